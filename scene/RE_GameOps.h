// The game-facing component of a render unit: it finds the ship a part
// belongs to and makes on first request what game code needs around a ship:
// the list of ship units, the collision detector, the target operations,
// the ellipsoid shield and the ray groups. It keeps the model tree the unit
// was built from and the unit's defect effect template. A component bound to
// its unit: it goes with it.
#pragma once
#include <cstdint>
#include <string>

#include "core/RE_Clam.h"
#include "render/RE_BaseRenderUnit.h"

class CollDetectorClass;
class EllipsoidShieldClass;
class RayOpsClass;
class ShipsOpsClass;
class TargetOpsClass;

class GameOpsClass : public ClamClass, public IBRUComponent {
 public:
  explicit GameOpsClass(TBaseRenderUnit* unit);
  const char* ClassName() const override { return "GameOpsClass"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;
  // The copy for another unit: a copy of the shield (when there is one) and the model tree.
  IBRUComponent* CopyToCarrier(TBaseRenderUnit* carrier) override;
  // The ships list drops its per-frame cache.
  void OnFrameRendered() override;

  TBaseRenderUnit* Unit() const { return unit_; }
  // The unit itself when it is a ship, else its nearest ancestor that is.
  bool GetParentShip(TBaseRenderUnit*& out);
  // True at most once every 0.25 s of the game's clock; the first call answers true.
  bool TimeGate();
  // The same on a given counter reading and counter frequency (ticks per second).
  bool TimeGateAt(int64_t now, int64_t frequency);
  // A turret slot under the unit at the model object's matrix, named
  // "<slot>slot_<id>" with the slot name as its string identity. A missing
  // file or object is reported ("mhl").
  bool AttachSlot(const std::string& modelFile, const std::string& slot, TBaseRenderUnit*& out);
  bool AttachSlot2(const CMTreeClass& tree, const std::string& slot, TBaseRenderUnit*& out);
  // The file name of the unit's model tree; none is reported ("mhl").
  std::string GetFileName();

  // Made on first request.
  ShipsOpsClass* GetShipsOps();
  EllipsoidShieldClass* GetShield();
  CollDetectorClass* GetCollDetector();
  bool HasCollDetector() const { return collDetector_ != nullptr; }
  TargetOpsClass* GetTargetOps();
  // The ray groups: made on request for adding rays, null for control until then.
  RayOpsClass* GetRaysInit();
  RayOpsClass* GetRaysController() const { return rayOps_; }

  // What the builder hands over.
  void SetCMTree(CMTreeClass* tree) { cmTree_ = tree; }
  CMTreeClass* GetCMTree() const { return cmTree_; }
  void SetDefectTemplate(TBaseRenderUnit* t) { defectTemplate_ = t; }
  // Null until the builder set one.
  TBaseRenderUnit* GetDefectTemplate() const { return defectTemplate_; }

  // A rocket and its launcher: each one's ops know the other's (a launcher
  // the last rocket it put out). A borrowed reference, dropped when the
  // other ops go.
  void LinkWith(GameOpsClass* other);
  GameOpsClass* Linked() const { return linked_; }

 private:
  bool MakeSlot(const CMTreeClass& tree, const std::string& slot, const char* caller, TBaseRenderUnit*& out);

  TBaseRenderUnit* unit_;
  ShipsOpsClass* shipsOps_ = nullptr;
  int64_t stamp_ = 0, offset_ = 0;
  bool gateUsed_ = false;
  CollDetectorClass* collDetector_ = nullptr;
  TargetOpsClass* targetOps_ = nullptr;
  EllipsoidShieldClass* shield_ = nullptr;
  TBaseRenderUnit* defectTemplate_ = nullptr;
  RayOpsClass* rayOps_ = nullptr;
  CMTreeClass* cmTree_ = nullptr;
  GameOpsClass* linked_ = nullptr;
};

// The unit's game ops (made on first request); null without the maker.
GameOpsClass* GameOpsOf(TBaseRenderUnit* unit);
// Registers the game ops and the physics ops as the render units' makers.
void RegisterGameOpsMakers();
