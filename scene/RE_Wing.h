// Wings: exchangeable ship parts built from a mesh entry (one base object,
// helpers, spheres), mounted on a turret slot. A wing has nozzles of its own:
// while it is attached to a ship, the ship's nozzles controller drives the
// wing's jets and glows too; detached, they finish and go.
#pragma once
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Nozzles.h"

class TRenderObject;

class WingClass : public TBaseRenderUnit, public INozzlesOwner {
 public:
  VL_BRU_CLASS(WingClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  // Drawn whether in view or not.
  void RenderSelf() override;
  // Makes the wing's nozzles and hands them to the parent ship's controller.
  void OnAttach(TBaseRenderUnit* parent) override;
  // The parent ship's controller lets the wing's jets finish and its glows go;
  // the wing's own controller goes.
  void OnDetach() override;
  bool DiscardBRU() override;
  bool GetBPU(IBRUPhysicUnit*& out) const override;

  // Builds the wing from the mesh entry with the wing builder flags.
  static void Build(WingClass* wing, const std::string& mesh, const std::string& unitName);
  const std::string& MeshName() const { return mesh_; }
  // Made on first request; Nozzles() never makes one.
  NozzlesController* GetNozzles() override;
  NozzlesController* Nozzles() const override { return nozzles_; }

 private:
  std::string mesh_;
  NozzlesController* nozzles_ = nullptr;
  std::vector<TRenderObject*> drawn_;
};
