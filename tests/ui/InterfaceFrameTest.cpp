// Whole frames of the core in the modes that draw the interface without the
// 3D scene, on the GL back end, read back through the render root's frame
// copy: the interface draws over a cleared screen, never over what an
// earlier frame left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "NodeTestSupport.h"
#include "core/Core.h"
#include "core/eClasses.h"
#include "render/GoldenImage.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TEngine.h"
#include "support/TestSupport.h"
#include "tests/platform/GLTestDevice.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kWidth = 256, kHeight = 192;  // a quarter of the 1024 x 768 layout
// The colour the frame clears to, as 8-bit channels (red 0.05, green 0.1, blue 0.15).
constexpr int kClearR = 13, kClearG = 26, kClearB = 38;
// The picture an earlier frame left behind: a colour no frame of the test draws.
constexpr D3DCOLOR kEarlierPicture = 0xFFFF00FF;

class InterfaceFrame : public vltest::GLDeviceFixture {
 protected:
  InterfaceFrame() {
    windowWidth_ = kWidth;
    windowHeight_ = kHeight;
  }
  void SetUp() override {
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    vltest::HaltAtOnceForReports();
    d3dd = dev_;
    StateCacheReset();
    LuaInit();
    LuaMachine()->RunCommand("function obj_Tick() end");
    InitInterfaceEngine();
    InterfaceScaleX = static_cast<float>(width_) / 1024.0f;
    InterfaceScaleY = static_cast<float>(height_) / 768.0f;
    rootBefore_ = EngineRoot();
    root_ = new TEngineClass();
    EngineRoot() = root_;
    // The engine's viewport is the whole window, as the device's set-up makes it.
    root_->Viewports().SetRect(root_->EngineViewport(), {0, 0, width_, height_, 0.0f, 1.0f});
    root_->EnableCopyRenderDataToTexture(true);
    desktop_.emplace();
    desk = desktop_->desk;
    desk->drawingEnabled = true;
    desk->startupFraming = false;
    coreBefore_ = Core();
    core_ = new TCore();
    Core() = core_;
  }
  void TearDown() override {
    if (core_) {
      Core() = coreBefore_;
      core_->Free();
    }
    desktop_.reset();
    if (root_) {
      EngineRoot() = rootBefore_;
      root_->Free();
    }
    DestroyManager().Process();
    vltest::ReleaseDeviceBuffers();
    InterfaceScaleX = InterfaceScaleY = 1.0f;
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }

  // One frame of the core over the picture an earlier frame left, read back
  // as it was before the present.
  vltest::Image Frame() {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kEarlierPicture, 0.5f, 0);
    core_->FrameWithTime(16.0f);
    return root_->FrameCopy() ? vltest::ImageFromSurface(root_->FrameCopy()) : vltest::Image{};
  }

  TDeskTop* desk = nullptr;

 private:
  std::optional<uitest::ScopedDesktop> desktop_;
  TEngineClass* root_ = nullptr;
  TEngineClass* rootBefore_ = nullptr;
  TCore* core_ = nullptr;
  TCore* coreBefore_ = nullptr;
};

// Pixels of the image that are neither the clear colour nor, inside the
// node's rectangle (layout units), the node's colour over the clear colour
// once. Pixels on the rectangle's edges may be either.
int StrayPixels(const vltest::Image& img, int left, int top, int width, int height, const vltest::Rgba& inside) {
  const int x0 = left * kWidth / 1024, x1 = (left + width) * kWidth / 1024;
  const int y0 = top * kHeight / 768, y1 = (top + height) * kHeight / 768;
  auto near = [](const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
  };
  int stray = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.At(x, y);
      const bool in = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
      const bool edge = !in && x >= x0 - 1 && x <= x1 && y >= y0 - 1 && y <= y1;
      if (edge) continue;
      if (!(in ? near(p, inside.r, inside.g, inside.b) : near(p, kClearR, kClearG, kClearB))) ++stray;
    }
  return stray;
}

// A half-transparent white panel moves across the screen from frame to
// frame: in the main menu (mode 3), the video mode (6) and with rendering
// switched off in the game's modes, each frame shows the panel once over the
// clear colour, where it is now, and nothing of the picture before it.
TEST_F(InterfaceFrame, ATranslucentPanelMovingInTheModesWithoutTheSceneLeavesNoTrail) {
  auto* panel = new TPolygonNode();
  panel->SetName("panel");
  panel->SetParent(desk);
  desk->AddChild(panel);
  panel->SetProperty("COLOR", "80FFFFFF");
  panel->SetProperty("WIDTH", "200");
  panel->SetProperty("HEIGHT", "120");
  // White at alpha 128/255 over the clear colour: c + (255 - c) x 128 / 255.
  auto blend = [](int c) { return c + (255 - c) * 128 / 255; };
  const vltest::Rgba once{blend(kClearR), blend(kClearG), blend(kClearB), 0};
  const struct {
    uint8_t mode;
    bool renderOff;
  } cases[] = {{3, false}, {6, false}, {1, true}, {9, true}};
  // Places across the screen, off the axes: each frame's panel overlaps
  // neither the last one nor its own place of the frame before.
  const int places[][2] = {{40, 60}, {300, 250}, {620, 470}, {780, 40}};
  for (const auto& c : cases) {
    desk->interfaceMode = c.mode;
    desk->renderOff = c.renderOff;
    for (const auto& at : places) {
      panel->SetProperty("LEFT", std::to_string(at[0]));
      panel->SetProperty("TOP", std::to_string(at[1]));
      const vltest::Image img = Frame();
      ASSERT_EQ(img.width, kWidth);
      const bool drawn = c.mode != 9;  // mode 9 draws no node at all
      EXPECT_EQ(StrayPixels(img, at[0], at[1], drawn ? 200 : 0, drawn ? 120 : 0, once), 0)
          << "mode " << int(c.mode) << " render off " << c.renderOff << " panel at " << at[0] << "," << at[1];
    }
  }
  desk->renderOff = false;
}

}  // namespace
