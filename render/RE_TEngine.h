// The render tree root "3DEngine": scene begin and end, the 3D render and present.
#pragma once
#include <cstdint>

#include "core/eClasses.h"
#include "render/RE_D3D.h"
#include "render/RE_FrameCounter.h"

class TEngineClass : public TEngineObject {
 public:
  const char* ClassName() const override { return "TEngineClass"; }
  D3DRoutineClass& Routine() { return routine_; }

  void InitPostProcess() {}
  void CreateDrawObjects() {}
  // The frame on the device: begin, clear, end and present (each does nothing without d3dd).
  void BeginScene();
  void Clear() {}
  void RenderScene();
  void SetViewport() { ++viewportOnly; }
  void EndScene();
  void Present();
  void StopCapture() {}
  // Render-tree passes of the core's tick.
  void SortChilds() {}
  void SmartTransform(const void* parentMatrix) { (void)parentMatrix; }
  void MakeTicks(float) {}

  int scenesBegun = 0, scenesRendered = 0, viewportOnly = 0, presents = 0;

 private:
  D3DRoutineClass routine_;
  bool inScene_ = false;
};

TEngineClass*& EngineRoot();
