// A recording Direct3D object and device for the render tests, released at scope end.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/RecordingDevice.h"

namespace vltest {

struct RecordingD3D {
  // A windowed device; with depth, a D24S8 depth buffer too.
  explicit RecordingD3D(bool depth = false, DWORD behaviour = 0) {
    d3d = platform::CreateRecordingDirect3D(log);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    if (depth) {
      pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
      pp.EnableAutoDepthStencil = TRUE;
      pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    }
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behaviour, &pp, &dev), D3D_OK);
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
