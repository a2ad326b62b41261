#include "render/RE_TEngine.h"

#include "core/Errors.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_RenderList.h"

TEngineClass::TEngineClass() {
  viewports_ = new TViewportClass();
  renderList_ = new TRenderListClass();
  Init(nullptr);
  viewports_->AddViewport(nullptr, GameEngineCamera());
}

void TEngineClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("3DEngine");
  _Include(BRU_ROOT);
}

void TEngineClass::Free() {
  delete viewports_;
  viewports_ = nullptr;
  if (renderList_) renderList_->Free();
  renderList_ = nullptr;
  TBaseRenderUnit::Free();
}

void TEngineClass::BeginScene() {
  ++scenesBegun;
  if (!d3dd || inScene_) return;
  CheckHR(d3dd->BeginScene(), "Failed RE_BeginScene ", "mhl");
  inScene_ = true;
}

void TEngineClass::RenderScene() {
  ++scenesRendered;
  if (d3dd) {
    CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000D1A26, 0.0f, 0), "TEngineClass.ClearTarget", "mhl");
    CheckHR(d3dd->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), "TEngineClass.ClearZBuffer", "mhl");
  }
  renderList_->ListTree(this);
  renderList_->Run();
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
