/*
 * Ties a subtree's ticks to its being transformed. SmartTransform stores the frame number, and
 * Update, called by the global updater, compares it with the current one before ticking.
 */
#include "scene/RE_Scene.h"

#include "core/Errors.h"
#include "core/RE_Pause.h"
#include "render/RE_FrameCounter.h"

void SceneClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_ROOT);
  if (GlobalUpdater()) GlobalUpdater()->AddClient(this);
  lastFrame_ = -1;
}

void SceneClass::Free() {
  // Leaves the updater before the base is freed, so that it holds no pointer to a freed scene.
  if (GlobalUpdater()) GlobalUpdater()->RemoveClient(this);
  TBaseRenderUnit::Free();
}

HRESULT SceneClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IUpdatableInterface) {
    *out = static_cast<IUpdatableInterface*>(this);
    return S_OK;
  }
  return TBaseRenderUnit::QueryInterface(iid, out);
}

void SceneClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  lastFrame_ = static_cast<int64_t>(RenderFrameNumber());
  TBaseRenderUnit::SmartTransform(parentWorld);
}

TBaseRenderUnit* SceneClass::CreateCopy(TBRUClass, TBaseRenderUnit*) {
  ReportError("SceneClass.CreateCopy: not supported", "mhl");
  return nullptr;
}

void SceneClass::Update(float ms) {
  // A scene transformed in frame 41 ticks in frame 42; if it is not transformed again, it does not
  // tick in 43.
  if (RenderPause() && RenderPause()->IsPaused()) return;
  // -1: never transformed, whatever frame the counter is at.
  if (lastFrame_ >= 0 && static_cast<int64_t>(RenderFrameNumber()) == lastFrame_ + 1) MakeTicks(ms);
}
