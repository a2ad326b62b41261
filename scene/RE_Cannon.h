// Cannons: the guns of a ship, either a gun model of the script table
// gunmodel (its "cannon" object drawn) or a ray object of the ship built
// from its own mesh entry, whose additional sub-objects are its visible
// parts. Mounted on a turret slot; their muzzle helpers follow the mount's scale.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class CMTreeClass;
class TRenderObject;

class CannonClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(CannonClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  // Nothing when out of view.
  void RenderSelf() override;
  // The muzzle helpers move out by the mount's scale.
  void OnAttach(TBaseRenderUnit* parent) override;
  // The physics unit of the ship the cannon is mounted on.
  bool GetBPU(IBRUPhysicUnit*& out) const override;

  // A ray's cannon from the mesh entry: the model's spheres and helpers and
  // the entry's "adsubobjects" as visible multirole children. False after
  // the report of a mesh without a path.
  bool LoadFromFile(const std::string& mesh, const std::string& ray);
  // The gun model's "cannon" object, spheres and helpers. The model is
  // "<mesh path>/<mesh>.cm" with a mesh name, else
  // "<path of gunmodel[gun].mesh>/<gun>.cm". False after a report.
  bool LoadGunModel(const std::string& gun, const std::string& mesh);

 private:
  std::vector<TRenderObject*> drawn_;
};

int32_t& LiveCannonCount();


// The physics unit of the ship a mounted part belongs to (through its game
// ops); false without a parent ship. A part without game ops is reported
// with the text given.
bool ShipPartBPU(const TBaseRenderUnit* part, IBRUPhysicUnit*& out, const char* noOpsText);
