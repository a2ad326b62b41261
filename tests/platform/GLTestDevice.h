// A real OpenGL device on a small SDL window for the pixel tests (headless
// under SDL's offscreen driver).
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Window.h"
#include "platform/d3d9.h"

namespace vltest {

struct Rgba {
  int r, g, b, a;
};

inline std::string ToText(const Rgba& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a) + ")";
}

// True when every channel but alpha is within the tolerance.
inline bool Near(const Rgba& a, const Rgba& b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

#define EXPECT_RGB(actual, er, eg, eb) \
  EXPECT_PRED2([](const vltest::Rgba& a, const vltest::Rgba& e) { return vltest::Near(a, e); }, actual, \
               (vltest::Rgba{er, eg, eb, 0}))

inline void PrintTo(const Rgba& c, std::ostream* os) { *os << ToText(c); }

// A pre-transformed vertex with its colour.
struct TLVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};
inline constexpr DWORD kTLFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class GLDeviceFixture : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    // The GL driver's disk-cache thread, still writing a new shader when a
    // test ended, raced the leak checker's stop of all threads at exit,
    // which then crashed ("Tracer caught signal 11") after a passed test.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::string error;
    platform::WindowDesc desc;
    desc.caption = "device test";
    desc.width = windowWidth_;
    desc.height = windowHeight_;
    window_.reset(platform::Window::Create(desc, nullptr, &error));
    ASSERT_NE(window_, nullptr) << error;
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window_->Handle();
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    pp.MultiSampleType = multiSample_;
    HRESULT hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_->Handle(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                    &dev_);
    ASSERT_EQ(hr, D3D_OK);
    params_ = pp;
    ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
    D3DSURFACE_DESC d;
    backBuffer_->GetDesc(&d);
    width_ = d.Width;
    height_ = d.Height;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack_,
                                                nullptr),
              D3D_OK);
  }

  void TearDown() override {
    SafeRelease(readBack_);
    SafeRelease(backBuffer_);
    SafeRelease(dev_);
    SafeRelease(d3d_);
    window_.reset();
  }

  // Reads the back buffer (or another render target); rows count from the top.
  Rgba Pixel(int x, int y, IDirect3DSurface9* target = nullptr) {
    IDirect3DSurface9* dest = readBack_;
    if (target) {
      D3DSURFACE_DESC d;
      target->GetDesc(&d);
      EXPECT_EQ(dev_->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &dest,
                                                  nullptr),
                D3D_OK);
    }
    EXPECT_EQ(dev_->GetRenderTargetData(target ? target : backBuffer_, dest), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(dest->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4;
    Rgba c{p[2], p[1], p[0], p[3]};
    dest->UnlockRect();
    if (target) dest->Release();
    return c;
  }

  D3DMULTISAMPLE_TYPE multiSample_ = D3DMULTISAMPLE_NONE;
  // Fixtures that need another window size set these in their constructor.
  int windowWidth_ = kSize, windowHeight_ = kSize;
  std::unique_ptr<platform::Window> window_;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  IDirect3DSurface9* backBuffer_ = nullptr;
  IDirect3DSurface9* readBack_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
  UINT width_ = 0, height_ = 0;
};

}  // namespace vltest
