// Interface nodes drawn on a real GL device and read back: the device, the
// interface engine, the scale of the window against the 1024 x 768 layout,
// and a root node named "desktop" to hang the nodes under.
#pragma once
#include <cstdint>
#include <string>

#include "core/Paths.h"
#include "core/eClasses.h"
#include "core/misc.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "support/ReportCapture.h"
#include "tests/platform/GLTestDevice.h"
#include "ui/IE_Input.h"
#include "ui/IE_OpacityNode.h"
#include "ui/IE_desktop.h"

namespace vltest {

class InterfaceDrawFixture : public GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    HaltAtOnceForReports();
    d3dd = dev_;
    StateCacheReset();
    InitInterfaceEngine();
    InterfaceScaleX = static_cast<float>(width_) / 1024.0f;
    InterfaceScaleY = static_cast<float>(height_) / 768.0f;
    root = new TOpacityNode();
    root->SetName("desktop");
  }
  void TearDown() override {
    if (root) root->Release();
    DestroyManager().Process();
    ReleaseDeviceBuffers();
    InterfaceScaleX = InterfaceScaleY = 1.0f;
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }

  // A 64 x 64 picture, the upper half one colour and the lower half another
  // (ARGB), known to the texture manager under the name that IMAGE takes,
  // which is answered. The name is new each time: the manager keeps the
  // nodes of earlier devices.
  std::string AddTwoColourImage(uint32_t upper, uint32_t lower) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(dev_->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    if (!tex) return {};
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = y < 32 ? upper : lower;
    tex->UnlockRect(0);
    static int serial = 0;
    const std::string name = "halves" + std::to_string(++serial) + ".dds";
    ITextureNode* node = nullptr;
    TextureManager().AddTexture(UpperCase(DataRoot + "TEXTURES/" + name), tex, node);
    // The node holds its own reference.
    tex->Release();
    return name;
  }

  TOpacityNode* root = nullptr;
};

}  // namespace vltest
