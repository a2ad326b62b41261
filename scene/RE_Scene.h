// A render unit rooting a subtree of its own, ticked by the global updater
// once per frame, and only in a frame that follows one in which the scene was
// transformed: a scene that is not drawn costs nothing per frame.
#pragma once
#include <cstdint>

#include "core/RE_Updater.h"
#include "render/RE_BaseRenderUnit.h"

class SceneClass : public TBaseRenderUnit, public IUpdatableInterface {
 public:
  VL_BRU_CLASS(SceneClass)
  // Carries BRU_ROOT and joins the global updater.
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // Records the frame number, then transforms the subtree.
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  // A scene is never torn down with its parent.
  bool DiscardBRU() override { return false; }
  // A scene is never copied: reported.
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // The updater's tick: the subtree ticks when the scene was transformed in
  // the frame before and the game is not paused.
  void Update(float ms) override;
  void AfterUpdate() override {}
  TEngineObject* _GetSelf() override { return this; }
  int64_t LastTransformedFrame() const { return lastFrame_; }

 private:
  int64_t lastFrame_ = -1;
};
