// A recording Direct3D object and device for the render tests, released at scope end.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/RecordingDevice.h"

namespace vltest {

struct RecordingD3D {
  RecordingD3D() {
    d3d = platform::CreateRecordingDirect3D(log);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3D_OK);
    log->Clear();
  }
  ~RecordingD3D() {
    SafeRelease(dev);
    SafeRelease(d3d);
  }
  RecordingD3D(const RecordingD3D&) = delete;
  RecordingD3D& operator=(const RecordingD3D&) = delete;

  std::shared_ptr<platform::RecordingLog> log = std::make_shared<platform::RecordingLog>();
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
};

}  // namespace vltest
