#include "render/RE_D3D.h"

#include "platform/Platform.h"
#include "platform/Window.h"
#include "render/RE_TEngine.h"

void D3DRoutineClass::InitDevices(platform::Window* window) {
  window_ = window;
  hasDevice_ = true;
}

void D3DRoutineClass::ReleaseDevices() {
  if (!hasDevice_) return;
  hasDevice_ = false;
  ++releases;
  if (window_) window_->Minimize();
}

D3DRoutineClass* D3DRoutine() { return EngineRoot() ? &EngineRoot()->Routine() : nullptr; }
