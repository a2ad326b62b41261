/*
 * Creates the program's one Direct3D object and device from the settings record and takes them
 * down again. InitDevices validates the record, fills D3DPresentParams, tries the creation flags
 * in turn, keeps a reference to render target 0 and registers ReleaseGlobals for the halt. A
 * record that cannot be used leads to the setup program. Multisampling that is refused is not
 * fatal: the device is created without it and the check's result is returned. ReleaseDevices takes
 * the device down earlier and minimises the window.
 */
#include "render/RE_D3D.h"

#include <cstring>
#include <string>

#include "core/Core.h"
#include "core/Errors.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TEngine.h"

IDirect3D9* d3d = nullptr;
IDirect3DDevice9* d3dd = nullptr;
D3DPRESENT_PARAMETERS D3DPresentParams{};
D3DDISPLAYMODE D3DDisplayMode{};
void (*StateCacheResetHook)() = &StateCacheReset;
void (*ReleaseDevicesSleep)(uint32_t ms) = [](uint32_t ms) { platform::SleepMs(ms); };

namespace {

// The record cannot be used: the setup program writes a new one.
[[noreturn]] void FailWithSetup(const std::string& text) {
  // Without a display the text goes to stderr instead of a modal box.
  platform::MessageBox(text, "error");
  TCore::RunSetupAndHalt();
}

}  // namespace

D3DRoutineClass::~D3DRoutineClass() { SafeRelease(DeviceRenderTargetSurface); }

HRESULT D3DRoutineClass::InitDevices(platform::Window* window) {
  // A second call returns at once and leaves the present parameters as they are.
  if (d3d) return D3D_OK;
  d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) {
    ReportError("Failed RE_InitDevices.Direct3DCreate (D3D_SDK_VERSION)", "mhl");
    return E_FAIL;  // not reached: "mhl" ends the game
  }
  const SettingsRecord& rec = Settings();
  // The adapter whose description the record names; the last one read stays for the failure text.
  D3DADAPTER_IDENTIFIER9 id{};
  std::string wanted = rec.AdapterText();
  // The loop fills id for the failure text; which adapter is used does not depend on the name
  // found.
  for (UINT i = 0; i < d3d->GetAdapterCount(); ++i) {
    d3d->GetAdapterIdentifier(i, 0, &id);
    if (wanted == id.Description) break;
  }
  // The record's ordinal is the adapter used; one that does not exist is a bad record.
  if (rec.adapterOrdinal < 0 || UINT(rec.adapterOrdinal) >= d3d->GetAdapterCount())
    FailWithSetup("config.bin: adapter " + std::to_string(rec.adapterOrdinal) + " does not exist");
  UINT adapter = UINT(rec.adapterOrdinal);
  auto devType = static_cast<D3DDEVTYPE>(rec.deviceType);
  // The window's inside, the back buffer, the viewport and the textures of
  // the screen's size (post-processing, capture) all take the record's size:
  // one past the largest the device draws is a bad record.
  D3DCAPS9 caps{};
  // When the capabilities cannot be read the size check is left out, and creation decides.
  if (SUCCEEDED(d3d->GetDeviceCaps(adapter, devType, &caps)) &&
      (rec.width > caps.MaxTextureWidth || rec.height > caps.MaxTextureHeight))
    FailWithSetup("config.bin: the display size " + std::to_string(rec.width) + " x " + std::to_string(rec.height) +
                  " is larger than the device draws (at most " + std::to_string(caps.MaxTextureWidth) + " x " +
                  std::to_string(caps.MaxTextureHeight) + ")");
  auto msType = static_cast<D3DMULTISAMPLE_TYPE>(rec.multisample);
  HRESULT msResult = D3D_OK;
  D3DPRESENT_PARAMETERS& pp = D3DPresentParams;
  // Zero is meaningful for fields not set below: Windowed stays FALSE for full screen, and a
  // windowed back buffer of 0 x 0 takes the size of the window's client area.
  std::memset(&pp, 0, sizeof pp);
  if (rec.fullScreen == 1) {
    auto bbFormat = static_cast<D3DFORMAT>(rec.backBufferFormat);
    if (FAILED(d3d->CheckDeviceType(adapter, devType, bbFormat, bbFormat, FALSE)))
      FailWithSetup("d3d.CheckDeviceType(fullscreen) failed");
    msResult = d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, msType, nullptr);
    MultisamplingSupported = SUCCEEDED(msResult);
    pp.BackBufferWidth = rec.width;
    pp.BackBufferHeight = rec.height;
    pp.BackBufferFormat = bbFormat;
    pp.FullScreen_RefreshRateInHz = UINT(rec.refreshRate);
    pp.BackBufferCount = 1;
  } else if (rec.fullScreen == 0) {
    msResult = d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, msType, nullptr);
    MultisamplingSupported = SUCCEEDED(msResult);
    CheckHR(d3d->GetAdapterDisplayMode(adapter, &D3DDisplayMode), "Failed RE_InitDevices.GetDisplayAdapter(wm): ",
            "mhl");
    pp.Windowed = TRUE;
    // In windowed mode the back buffer follows the desktop's current format.
    pp.BackBufferFormat = D3DDisplayMode.Format;
  } else {
    // The setup program writes only 0 and 1.
    FailWithSetup("config.bin: full-screen switch " + std::to_string(rec.fullScreen) + " is not 0 or 1");
  }
  pp.MultiSampleType = MultisamplingSupported ? msType : D3DMULTISAMPLE_NONE;
  pp.MultiSampleQuality = 0;
  // Direct3D 9 accepts multisampling only with this swap effect.
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  HWND hwnd = window ? window->Handle() : nullptr;
  pp.hDeviceWindow = hwnd;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = static_cast<D3DFORMAT>(rec.depthFormat);
  pp.Flags = 0;
  // Present does not wait for the vertical retrace.
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  bool created = false;
  for (DWORD flags : kCreateTries) {
    // CreateDevice may change the parameters it is given, so each try works on a copy and a failed
    // one leaves pp intact for the next; the successful copy is kept.
    D3DPRESENT_PARAMETERS tryParams = pp;
    if (SUCCEEDED(d3d->CreateDevice(adapter, devType, hwnd, flags, &tryParams, &d3dd)) && d3dd) {
      pp = tryParams;
      created = true;
      break;
    }
  }
  if (!created) FailWithSetup(std::string("d3d.CreateDevice failed(") + id.Description + ")");
  // GetRenderTarget overwrites the pointer with a new reference, so one still held has to go
  // first.
  SafeRelease(DeviceRenderTargetSurface);
  CheckHR(d3dd->GetRenderTarget(0, &DeviceRenderTargetSurface), "d3dd.GetRenderTarget(0,DeviceRenderTargetSurface)",
          "mhl");
  if (StateCacheResetHook) StateCacheResetHook();
  if (rec.multisample != 0)
    CheckHR(d3dd->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE),
            "d3dd.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,iTrue)", "mhl");
  platform::AtHalt(&D3DRoutineClass::ReleaseGlobals);
  return msResult;
}

void D3DRoutineClass::GetDeviceRenderTarget(IDirect3DSurface9** surface) {
  if (!surface) return;
  *surface = DeviceRenderTargetSurface;
  // The caller owns the added reference and must release it.
  if (*surface) (*surface)->AddRef();
}

void D3DRoutineClass::ReleaseDevices() {
  if (!d3d || !d3dd) return;
  d3dd->EndScene();
  // An outstanding surface reference would keep the device alive after its own release.
  if (D3DRoutineClass* r = D3DRoutine()) SafeRelease(r->DeviceRenderTargetSurface);
  // The device holds its own reference to the Direct3D object, so releasing d3d first does not
  // destroy it under the device.
  SafeRelease(d3d);
  SafeRelease(d3dd);
  if (Core() && Core()->MainWindow()) Core()->MainWindow()->Minimize();
  ReleaseDevicesSleep(2000);
}

void D3DRoutineClass::ReleaseGlobals() {
  if (D3DRoutineClass* r = D3DRoutine()) SafeRelease(r->DeviceRenderTargetSurface);
  SafeRelease(d3dd);
  SafeRelease(d3d);
}

D3DRoutineClass* D3DRoutine() { return EngineRoot() ? &EngineRoot()->Routine() : nullptr; }
