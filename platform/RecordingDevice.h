// A Direct3D object and device that draw nothing and record every call, for
// unit tests of the render engine. No GL context is needed. The device keeps
// the states it is given, so Get calls answer what was set, and its
// resources are plain memory.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9.h"

namespace platform {

// Formats a call the way the log records it: the name, then the arguments
// in decimal separated by commas, in parentheses ("CreateDevice(0,1,68)").
template <class... Args>
std::string CallText(const std::string& name, Args... args) {
  std::string s = name + "(";
  bool first = true;
  ((s += (first ? "" : ","), s += std::to_string(static_cast<int64_t>(args)), first = false), ...);
  return s + ")";
}

// The calls made, in order.
struct RecordingLog {
  std::vector<std::string> calls;
  // Calls whose text starts with the prefix ("SetRenderState(").
  std::vector<std::string> Matching(const std::string& prefix) const;
  size_t Count(const std::string& prefix) const { return Matching(prefix).size(); }
  bool Contains(const std::string& call) const;
  void Clear() { calls.clear(); }
};

// What the recording Direct3D object answers.
struct RecordingScript {
  std::vector<std::string> adapters{"Recording adapter"};
  D3DDISPLAYMODE displayMode{1024, 768, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> modes{{640, 480, 60, D3DFMT_X8R8G8B8},
                                    {800, 600, 60, D3DFMT_X8R8G8B8},
                                    {1024, 768, 60, D3DFMT_X8R8G8B8}};
  HRESULT checkDeviceType = D3D_OK;
  HRESULT getAdapterDisplayMode = D3D_OK;
  // Multisample types the adapter accepts (NONE always).
  std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes{D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
  // Result of CreateDevice for the given behaviour flags; success when empty.
  std::function<HRESULT(DWORD behaviorFlags)> createDevice;
  HRESULT getRenderTarget = D3D_OK;
  // Results of SetRenderState for single states (others succeed).
  std::map<uint32_t, HRESULT> renderStateResults;
  HRESULT present = D3D_OK;
  D3DCAPS9 caps = DefaultCaps();

  static D3DCAPS9 DefaultCaps();
};

// A recording Direct3D object; every device it creates logs to the same log.
IDirect3D9* CreateRecordingDirect3D(std::shared_ptr<RecordingLog> log, RecordingScript script = {});

// The present parameters as given to CreateDevice of the recording device (null for another device).
const D3DPRESENT_PARAMETERS* RecordedPresentParameters(IDirect3DDevice9* device);

}  // namespace platform
