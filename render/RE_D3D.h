// The Direct3D device of the game: the one Direct3D object and the one
// device on the main window, created once at start-up.
#pragma once
#include "platform/d3d9.h"

namespace platform {
class Window;
}

// The program-wide references; null until the device is created. d3dd is
// null again after D3DRoutineClass::ReleaseDevices.
extern IDirect3D9* d3d;
extern IDirect3DDevice9* d3dd;
// The present parameters the device was created with, and the display
// mode read in windowed mode.
extern D3DPRESENT_PARAMETERS D3DPresentParams;
extern D3DDISPLAYMODE D3DDisplayMode;

// Behaviour flags of the three creation tries, in order.
constexpr DWORD kCreateTries[3] = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                   D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED};

class D3DRoutineClass {
 public:
  D3DRoutineClass() = default;
  D3DRoutineClass(const D3DRoutineClass&) = delete;
  D3DRoutineClass& operator=(const D3DRoutineClass&) = delete;
  ~D3DRoutineClass();

  // Creates d3d and d3dd on the window from the settings record; nothing
  // when d3d exists. Returns the result of the multisample check. Failures
  // report and halt, or start the setup program and halt.
  HRESULT InitDevices(platform::Window* window);
  // Hands out render target 0 of the fresh device, with a reference of its own.
  void GetDeviceRenderTarget(IDirect3DSurface9** surface);
  // Ends the scene, releases the device and the Direct3D object, minimises
  // the main window and waits 2 s; nothing without a device.
  static void ReleaseDevices();
  // Releases d3dd and then d3d at the end of the program.
  static void ReleaseGlobals();

  IDirect3DSurface9* DeviceRenderTargetSurface = nullptr;
  bool MultisamplingSupported = false;
};

// The render-state cache registers its reset here; called once the device exists.
extern void (*StateCacheResetHook)();
// Tests replace the 2-second wait of ReleaseDevices.
extern void (*ReleaseDevicesSleep)(uint32_t ms);

// The routine of the render root, or null before the render engine exists.
D3DRoutineClass* D3DRoutine();
