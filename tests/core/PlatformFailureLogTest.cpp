// Device creation failures reach the platform log with their reasons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/d3d9.h"

TEST(GLDeviceFailure, ADeviceThatCannotBeMadeLogsWhy) {
  std::vector<std::string> logged;
  platform::SetLogSink([&](const std::string& text) { logged.push_back(text); });
  std::string error;
  platform::WindowDesc desc;
  desc.caption = "device failure test";
  desc.width = 32;
  desc.height = 32;
  std::unique_ptr<platform::Window> window(platform::Window::Create(desc, nullptr, &error));
  ASSERT_NE(window, nullptr) << error;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.hDeviceWindow = window->Handle();
  pp.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;  // more than the software driver offers
  IDirect3DDevice9* dev = nullptr;
  const HRESULT hr =
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Handle(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
  platform::SetLogSink(nullptr);
  if (dev) dev->Release();
  d3d->Release();
  // The display and the driver's threads end with the test: the death tests
  // that follow fork children that must find no thread they cannot stop.
  window.reset();
  platform::CloseVideo();
  ASSERT_NE(hr, D3D_OK);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("16 samples asked"), std::string::npos) << logged[0];
}
