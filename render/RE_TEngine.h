// The render tree root "3DEngine": scene begin and end, the 3D render and
// present, the viewports with their lights, and the render list.
#pragma once
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_Viewports.h"

class TRenderListClass;

class TEngineClass : public TBaseRenderUnit {
 public:
  // A root unit (BRU_ROOT) with the main viewport 0 on the game's engine camera.
  TEngineClass();
  const char* ClassName() const override { return "TEngineClass"; }
  // Its constructor initialises it already.
  static TBaseRenderUnit* NewUnit(TBaseRenderUnit*) { return new TEngineClass(); }
  TBRUClass GetClass() const override { return &TEngineClass::NewUnit; }
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;

  D3DRoutineClass& Routine() { return routine_; }

  void InitPostProcess() {}
  void CreateDrawObjects() {}
  // The frame on the device: begin, clear, end and present (each does nothing without d3dd).
  void BeginScene();
  void Clear() {}
  // Clears target and depth, lists the tree into the render list and runs it.
  void RenderScene();
  using TBaseRenderUnit::SetViewport;
  void SetViewport() { ++viewportOnly; }
  void EndScene();
  void Present();
  void StopCapture() {}

  TViewportClass& Viewports() { return *viewports_; }
  TRenderListClass& RenderList() { return *renderList_; }
  // Whether a planet-system environment was found at the start of the frame.
  bool HasEnvironment() const { return hasEnvironment; }
  bool hasEnvironment = false;

  int scenesBegun = 0, scenesRendered = 0, viewportOnly = 0, presents = 0;

 private:
  D3DRoutineClass routine_;
  bool inScene_ = false;
  TViewportClass* viewports_ = nullptr;
  TRenderListClass* renderList_ = nullptr;
};

TEngineClass*& EngineRoot();
