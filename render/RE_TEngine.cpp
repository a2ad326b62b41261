#include "render/RE_TEngine.h"

#include "core/Errors.h"

void TEngineClass::BeginScene() {
  ++scenesBegun;
  if (!d3dd || inScene_) return;
  CheckHR(d3dd->BeginScene(), "Failed RE_BeginScene ", "mhl");
  inScene_ = true;
}

void TEngineClass::RenderScene() {
  ++scenesRendered;
  if (!d3dd) return;
  CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000D1A26, 0.0f, 0), "TEngineClass.ClearTarget", "mhl");
  CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), "TEngineClass.ClearZBuffer", "mhl");
}

void TEngineClass::EndScene() {
  if (!d3dd || !inScene_) return;
  CheckHR(d3dd->EndScene(), "Failed d3dd.EndScene() ", "mhl");
  inScene_ = false;
}

void TEngineClass::Present() {
  ++presents;
  // The result is not acted on, a lost device included.
  if (d3dd) d3dd->Present(nullptr, nullptr, nullptr, nullptr);
}

TEngineClass*& EngineRoot() {
  static TEngineClass* e = nullptr;
  return e;
}
