// Polygon nodes drawn on the GL back end at 1024 x 768 and 1280 x 1024 and
// read back: fill and frame colours, the turn by ANGLE, and the opacity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/eClasses.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "ui/IE_iTools.h"
#include "support/ReportCapture.h"
#include "tests/ui/InterfaceDrawFixture.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_desktop.h"

namespace {

struct Screen {
  int width, height;
};

class PolygonDraw : public vltest::InterfaceDrawFixture, public ::testing::WithParamInterface<Screen> {
 protected:
  PolygonDraw() {
    windowWidth_ = GetParam().width;
    windowHeight_ = GetParam().height;
  }
  TPolygonNode* Polygon(const std::string& name, TSimpleNode* parent = nullptr) {
    auto* n = new TPolygonNode();
    n->SetName(name);
    TSimpleNode* holder = parent ? parent : root;
    n->SetParent(holder);
    holder->AddChild(n);
    return n;
  }
  static void Place(TSimpleNode* n, int left, int top, int width, int height) {
    n->SetProperty("LEFT", std::to_string(left));
    n->SetProperty("TOP", std::to_string(top));
    n->SetProperty("WIDTH", std::to_string(width));
    n->SetProperty("HEIGHT", std::to_string(height));
  }
  // One frame of the tree over black, as the desktop draws it.
  void DrawTree() {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->BeginScene();
    root->GeometryWalk(false);
    root->DrawWalk();
    dev_->EndScene();
  }
  // The pixel at a point of the 1024 x 768 layout.
  vltest::Rgba At(float x, float y) {
    return Pixel(static_cast<int>(x * InterfaceScaleX), static_cast<int>(y * InterfaceScaleY));
  }
  // Whether a pixel within two rows of layout row y (at layout column x) shows
  // white at alpha 127/255: green and blue near 127, over the red fill or the
  // black background (the outline's row may lie on either side of the edge).
  bool HalfWhiteLineNear(float x, float y) {
    const int px = static_cast<int>(x * InterfaceScaleX), py = static_cast<int>(y * InterfaceScaleY);
    for (int dy = -2; dy <= 2; ++dy) {
      const vltest::Rgba c = Pixel(px, py + dy);
      if (std::abs(c.g - 127) <= 4 && std::abs(c.b - 127) <= 4 && (c.r >= 123)) return true;
    }
    return false;
  }

};

TEST_P(PolygonDraw, RedRectangleWithAHalfTransparentWhiteFrame) {
  TPolygonNode* p = Polygon("box");
  Place(p, 100, 100, 200, 100);
  p->SetProperty("COLOR", "FF0000");
  DrawTree();
  EXPECT_RGB(At(200, 150), 255, 0, 0);  // inside the fill
  EXPECT_RGB(At(99, 150), 0, 0, 0);     // left of it
  EXPECT_RGB(At(200, 210), 0, 0, 0);    // below it
  EXPECT_FALSE(HalfWhiteLineNear(200, 100));

  p->SetProperty("FRAMECOLOR", "7FFFFFFF");
  DrawTree();
  // The top and bottom edges of the outline.
  EXPECT_TRUE(HalfWhiteLineNear(200, 100));
  EXPECT_TRUE(HalfWhiteLineNear(200, 200));
  EXPECT_RGB(At(200, 150), 255, 0, 0);  // the outline leaves the inside alone
}

TEST_P(PolygonDraw, FourPointsTurnedByAngleZeroDrawTheOtherHalf) {
  TPolygonNode* p = Polygon("half");
  Place(p, 100, 100, 200, 100);
  p->SetProperty("COLOR", "00FF00");
  // The left half of the rectangle, wound as the rectangle's own points (the
  // interface material culls the other winding).
  const int xy[4][2] = {{0, 100}, {100, 100}, {100, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    p->SetProperty("X" + std::to_string(i), std::to_string(xy[i][0]));
    p->SetProperty("Y" + std::to_string(i), std::to_string(xy[i][1]));
  }
  p->SetProperty("POINTCOUNT", "4");
  DrawTree();
  EXPECT_RGB(At(150, 150), 0, 255, 0);  // the default angle pi draws it unturned
  EXPECT_RGB(At(250, 150), 0, 0, 0);
  p->SetProperty("ANGLE", "0");
  DrawTree();
  // Half a turn about the centre (200, 150): the right half.
  EXPECT_RGB(At(150, 150), 0, 0, 0);
  EXPECT_RGB(At(250, 150), 0, 255, 0);
  EXPECT_RGB(At(250, 110), 0, 255, 0);
  // POINTCOUNT 5 draws the rectangle, whatever the points.
  p->SetProperty("POINTCOUNT", "5");
  DrawTree();
  EXPECT_RGB(At(150, 150), 0, 255, 0);
  EXPECT_RGB(At(250, 150), 0, 255, 0);
}

TEST_P(PolygonDraw, HalfOpacityHalvesTheDrawnAlpha) {
  auto* panel = new TOpacityNode();
  panel->SetParent(root);
  root->AddChild(panel);
  panel->SetName("panel");
  TPolygonNode* p = Polygon("box", panel);
  Place(p, 100, 100, 200, 100);
  p->SetProperty("COLOR", "FFFFFF");
  panel->SetOpacity(0.5f);
  DrawTree();
  // Alpha 255 x 0.5 -> 128: white over black at about half.
  EXPECT_RGB(At(200, 150), 128, 128, 128);
  panel->SetOpacity(1.0f);
  DrawTree();
  EXPECT_RGB(At(200, 150), 255, 255, 255);
}

TEST_P(PolygonDraw, TooFewPointsDrawNoFill) {
  TPolygonNode* p = Polygon("line");
  Place(p, 100, 100, 200, 100);
  p->SetProperty("COLOR", "FF0000");
  p->SetProperty("X1", "200");
  const auto reports = vltest::Reports([&] {
    for (const char* count : {"0", "1", "2"}) {
      p->SetProperty("POINTCOUNT", count);
      DrawTree();
      EXPECT_RGB(At(200, 150), 0, 0, 0) << count;
    }
  });
  EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, PolygonDraw, ::testing::Values(Screen{1024, 768}, Screen{1280, 1024}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
