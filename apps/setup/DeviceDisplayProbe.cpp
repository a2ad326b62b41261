/*
 * Answers questions about the displays through a Direct3D 9 object, without creating a device.
 * Each query first goes through Available(), which creates that object on first use and remembers
 * the outcome. Failures and negative adapter numbers become empty lists, zeroed modes or false.
 */
#include <algorithm>
#include <tuple>

#include "apps/setup/DisplayProbe.h"
#include "platform/d3d9.h"

namespace {

class DeviceDisplayProbe final : public IDisplayProbe {
 public:
  ~DeviceDisplayProbe() override {
    if (d3d_) d3d_->Release();
  }

  bool Available() override {
    if (!tried_) {
      // Set before the attempt, so a failed creation is not tried again.
      tried_ = true;
      d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    }
    return d3d_ != nullptr;
  }

  std::vector<std::string> Adapters() override {
    std::vector<std::string> names;
    if (!Available()) return names;
    for (UINT i = 0; i < d3d_->GetAdapterCount(); ++i) {
      D3DADAPTER_IDENTIFIER9 id{};
      // An unreadable adapter still gets an empty name; skipping it would shift the index of those
      // after it.
      names.push_back(d3d_->GetAdapterIdentifier(i, 0, &id) == D3D_OK ? id.Description : "");
    }
    return names;
  }

  std::vector<ProbeMode> Modes(int adapter) override {
    std::vector<ProbeMode> modes;
    if (!Available() || adapter < 0) return modes;
    const UINT count = d3d_->GetAdapterModeCount(UINT(adapter), D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
      D3DDISPLAYMODE m{};
      if (d3d_->EnumAdapterModes(UINT(adapter), D3DFMT_X8R8G8B8, i, &m) == D3D_OK)
        modes.push_back({m.Width, m.Height, m.RefreshRate, int32_t(m.Format)});
    }
    // The displays list their largest modes first; the dialog lists them smallest first.
    std::sort(modes.begin(), modes.end(), [](const ProbeMode& a, const ProbeMode& b) {
      // Compares width, then height, then rate: 1024 x 768 @ 75 comes before 1280 x 720 @ 60.
      return std::tie(a.width, a.height, a.refreshRate) < std::tie(b.width, b.height, b.refreshRate);
    });
    return modes;
  }

  ProbeMode DesktopMode(int adapter) override {
    D3DDISPLAYMODE m{};
    if (!Available() || adapter < 0 || d3d_->GetAdapterDisplayMode(UINT(adapter), &m) != D3D_OK) return {};
    return {m.Width, m.Height, m.RefreshRate, int32_t(m.Format)};
  }

  ProbeMode LargestSize(int adapter) override {
    D3DCAPS9 caps{};
    if (!Available() || adapter < 0 || d3d_->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &caps) != D3D_OK) return {};
    // This is a size limit, not a display mode, so rate and format stay 0.
    return {caps.MaxTextureWidth, caps.MaxTextureHeight, 0, 0};
  }

  bool PixelShaders2(int adapter) override {
    D3DCAPS9 caps{};
    // The version is read only after GetDeviceCaps succeeds; a later version such as 3.0 compares
    // greater and passes.
    return Available() && adapter >= 0 && d3d_->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &caps) == D3D_OK &&
           caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
  }

  // The sample count is cast straight to the Direct3D type, so 4 asks for four samples.
  bool Multisample(int adapter, int samples, bool windowed) override {
    return Available() && adapter >= 0 &&
           d3d_->CheckDeviceMultiSampleType(UINT(adapter), D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, windowed,
                                            D3DMULTISAMPLE_TYPE(samples), nullptr) == D3D_OK;
  }

 private:
  bool tried_ = false;
  IDirect3D9* d3d_ = nullptr;
};

}  // namespace

std::unique_ptr<IDisplayProbe> CreateDeviceDisplayProbe() { return std::make_unique<DeviceDisplayProbe>(); }
