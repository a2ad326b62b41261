// The recording device in place of the game's device (d3dd) for one test,
// with the device state cache forgotten so every call reaches the log.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "core/eClasses.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RecordingD3D.h"
#include "support/ReportCapture.h"

namespace vltest {

class RecordingD3DD : public ::testing::Test {
 protected:
  void SetUp() override {
    HaltAtOnceForReports();
    rec_ = std::make_unique<RecordingD3D>(true, 0x44);
    log_ = rec_->log;
    d3d_ = rec_->d3d;
    dev_ = rec_->dev;
    d3dd = dev_;
    StateCacheForget();
  }
  void TearDown() override {
    // The program-wide buffers made on this device go with it.
    DestroyManager().Process();
    ReleaseDeviceBuffers();
    d3dd = nullptr;
    rec_.reset();
  }

  std::unique_ptr<RecordingD3D> rec_;
  std::shared_ptr<platform::RecordingLog> log_;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

}  // namespace vltest
