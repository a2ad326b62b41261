// The general-purpose render unit: a part made from one geometry object of a
// model, the root of a small scene drawn into a viewport of its own, and the
// empty "null" placeholder left in the slot of a child that was moved away.
#pragma once
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"

class IEngineObject;

class MultiroleBRUClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(MultiroleBRUClass)
  // Named "Multirole BRU"; BRU_MULTIROLE; ambient colour 0.
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // Only BRU_VIEWPORTRESET and BRU_MULTIROLE remain: a part that draws its
  // own render objects.
  void ResetFlags();
  void SetAmbientColor(D3DCOLOR color) { ambient_ = color; }
  D3DCOLOR GetAmbientColor() const { return ambient_; }
  // Off switches fog off while the unit draws its own render objects.
  void SetFog(bool on) { noFog_ = !on; }
  bool NoFog() const { return noFog_; }

  void RenderSelf() override;
  // A viewport scene gives the ambient back at its end.
  void RenderEnd() override;

 protected:
  friend class TBaseRenderUnit;
  MultiroleBRUClass() = default;

 private:
  D3DCOLOR ambient_ = 0;
  bool noFog_ = false;
};

// Makes any unit the root of a viewport scene: only BRU_VIEWPORTSCENE and
// BRU_MULTIROLE among the unit flags, the option flags ORed in, the viewport,
// sort value 1000000 and the preview layer for the whole subtree.
void InitViewportScene(TBaseRenderUnit* unit, int32_t viewport, uint64_t options);

// Draws a viewport scene at once, outside the frame's render list: its
// viewport and camera, the target cleared to black (unless BRUO_VIEWPORTROOT)
// and the depth always, its lights and ambient, its opaque then blended units;
// then the root's own viewport again.
void RenderViewport(TBaseRenderUnit* scene);

// The first morph-animated object of the subtree hands the event to its clip
// as the event fired when the clip ends; nothing without one or a clip.
void SetVideoCallback(TBaseRenderUnit* unit, IEngineObject* event);

// The placeholder of moved children becomes a multirole unit.
void RegisterMultiroleMakers();
