// The recording device in place of the game's device (d3dd) for one test.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/RecordingDevice.h"
#include "render/RE_D3D.h"
#include "support/ReportCapture.h"

namespace vltest {

class RecordingD3DD : public ::testing::Test {
 protected:
  void SetUp() override {
    HaltAtOnceForReports();
    d3d_ = platform::CreateRecordingDirect3D(log_);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev_), D3D_OK);
    d3dd = dev_;
    log_->Clear();
  }
  void TearDown() override {
    d3dd = nullptr;
    SafeRelease(dev_);
    SafeRelease(d3d_);
  }

  std::shared_ptr<platform::RecordingLog> log_ = std::make_shared<platform::RecordingLog>();
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

}  // namespace vltest
