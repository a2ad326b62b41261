#include "render/RE_TEngine.h"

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

void TEngineClass::RenderScene() {
  ++scenesRendered;
  renderList_->ListTree(this);
  renderList_->Run();
}

TEngineClass*& EngineRoot() {
  static TEngineClass* e = nullptr;
  return e;
}
