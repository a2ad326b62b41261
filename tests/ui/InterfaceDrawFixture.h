// Interface nodes drawn on a real GL device and read back: the device, the
// interface engine, the scale of the window against the 1024 x 768 layout,
// and a root node named "desktop" to hang the nodes under.
#pragma once
#include "core/eClasses.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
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
    BuffersManager().ReleaseAll();
    InterfaceScaleX = InterfaceScaleY = 1.0f;
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }

  TOpacityNode* root = nullptr;
};

}  // namespace vltest
