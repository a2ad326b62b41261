// The 3D cursor of the render root: a unit kept far along the game camera's
// line of sight through the centre of the screen, which no clean-up removes.
#pragma once
#include "render/RE_BaseRenderUnit.h"

class TEngineClass;

class CursorClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(CursorClass)
  // Enters no render pass itself; named "cursor"; its own game ops.
  void Init(TBaseRenderUnit* parent) override;
  // Marked for release, it stays: unmarked and a child of the render root again.
  bool DiscardBRU() override;
  // At the far point of the centre ray, then its children.
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
};

// The root's cursor, made under it and added as its child.
CursorClass* CreateCursor(TEngineClass* root);
