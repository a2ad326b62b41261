// Image nodes drawn on the GL back end and read back: the tint, and a clip
// that squeezes the upper half of the picture into the upper half of its area.
#include <gtest/gtest.h>

#include <string>

#include "core/Paths.h"
#include "core/eClasses.h"
#include "core/misc.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "ui/IE_iTools.h"
#include "support/ReportCapture.h"
#include "tests/ui/InterfaceDrawFixture.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_Input.h"
#include "ui/IE_desktop.h"

namespace {

class ImageDraw : public vltest::InterfaceDrawFixture {
 protected:
  ImageDraw() {
    windowWidth_ = 1024;
    windowHeight_ = 768;
  }
  void SetUp() override {
    InterfaceDrawFixture::SetUp();
    if (HasFatalFailure()) return;
    // The upper half red, the lower half green.
    imageName_ = AddTwoColourImage(0xFFFF0000, 0xFF00FF00);
  }
  TImageNode* Image() {
    TSimpleNode* n = root->CreateChild("TImageNode", "");
    n->SetName("img");
    for (auto [k, v] : {std::pair{"LEFT", "100"}, {"TOP", "100"}, {"WIDTH", "100"}, {"HEIGHT", "100"},
                        {"IMAGEWIDTH", "100"}, {"IMAGEHEIGHT", "100"}})
      n->SetProperty(k, v);
    n->SetProperty("IMAGE", imageName_);
    return static_cast<TImageNode*>(n);
  }
  void DrawTree() {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->BeginScene();
    root->GeometryWalk(false);
    root->DrawWalk();
    dev_->EndScene();
  }

  std::string imageName_;
};

TEST_F(ImageDraw, WithoutImageColourNothingShowsAndWhiteShowsThePicture) {
  TImageNode* n = Image();
  ASSERT_NE(n->Texture(), nullptr);
  DrawTree();
  EXPECT_RGB(Pixel(150, 120), 0, 0, 0);  // image colour 0: alpha 0
  n->SetProperty("IMAGECOLOR", "FFFFFF");
  DrawTree();
  EXPECT_RGB(Pixel(150, 120), 255, 0, 0);  // upper half of the picture
  EXPECT_RGB(Pixel(150, 180), 0, 255, 0);  // lower half
  EXPECT_RGB(Pixel(90, 150), 0, 0, 0);     // outside the node
}

// A node released in a frame (freed at its end) is no longer drawn in it.
TEST_F(ImageDraw, AReleasedNodeIsNotDrawnBeforeItIsFreed) {
  TImageNode* n = Image();
  n->SetProperty("IMAGECOLOR", "FFFFFF");
  DrawTree();
  EXPECT_RGB(Pixel(150, 120), 255, 0, 0);
  n->Release();
  ASSERT_EQ(root->ChildCount(), 1);
  DrawTree();
  EXPECT_RGB(Pixel(150, 120), 0, 0, 0);
}

TEST_F(ImageDraw, ClipBottomHalfSqueezesTheUpperHalfIntoTheUpperFiftyPixels) {
  TImageNode* n = Image();
  n->SetProperty("IMAGECOLOR", "FFFFFF");
  n->SetProperty("IMAGECLIPBOTTOM", "50");
  DrawTree();
  EXPECT_RGB(Pixel(150, 105), 255, 0, 0);
  EXPECT_RGB(Pixel(150, 145), 255, 0, 0);  // still red near the cut: only the upper half is drawn
  EXPECT_RGB(Pixel(150, 160), 0, 0, 0);    // below the cut nothing
}

TEST_F(ImageDraw, ClipsNeedTheImageSizeFirst) {
  TSimpleNode* n = root->CreateChild("TImageNode", "");
  n->SetName("bare");
  EXPECT_EQ(vltest::FirstReport([&] { n->SetProperty("IMAGECLIPTOP", "10"); }),
            "TImageNode.SetProperty fault: control - bare, property - IMAGECLIPTOP, value - 10");
  EXPECT_EQ(vltest::FirstReport([&] { n->SetProperty("TEXTECH", "ADD"); }),
            "TImageNode.SetProperty fault: control - bare, property - TEXTECH, value - ADD");
}

}  // namespace
