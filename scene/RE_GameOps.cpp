#include "scene/RE_GameOps.h"

#include <filesystem>

#include "core/Errors.h"
#include "core/GameClock.h"
#include "render/CMParser.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_Ellipsoid.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_RayOps.h"
#include "scene/RE_ShipsOps.h"
#include "scene/RE_TargetOps.h"
#include "scene/RE_TurretSlot.h"

GameOpsClass::GameOpsClass(TBaseRenderUnit* unit) : ClamClass(unit), unit_(unit) {}

void GameOpsClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    if (unit_ && sender && sender->GetSelf() == unit_) unit_ = nullptr;
    ClearRefIfSame(sender, linked_);
  }
  ClamClass::Message(sender, code, param);
}

void GameOpsClass::Free() {
  if (shipsOps_) shipsOps_->Free();
  shipsOps_ = nullptr;
  if (collDetector_) collDetector_->Free();
  collDetector_ = nullptr;
  if (targetOps_) targetOps_->Free();
  targetOps_ = nullptr;
  defectTemplate_ = nullptr;
  rayOps_ = nullptr;  // a component of these ops: it goes with them
  ClamClass::Free();
}

IBRUComponent* GameOpsClass::CopyToCarrier(TBaseRenderUnit* carrier) {
  auto* c = new GameOpsClass(carrier);
  if (shield_) c->shield_ = shield_->CreateCopy(carrier);
  c->cmTree_ = cmTree_;
  return c;
}

void GameOpsClass::LinkWith(GameOpsClass* other) {
  if (!other || other == this) return;
  // Each side hears when the other goes.
  if (!IsSubscriber(other)) AddMutualSubscriber(other);
  linked_ = other;
  other->linked_ = this;
}

void GameOpsClass::OnFrameRendered() {
  if (shipsOps_) shipsOps_->ClearCache();
}

bool GameOpsClass::GetParentShip(TBaseRenderUnit*& out) {
  out = nullptr;
  if (!unit_) return false;
  if (unit_->_Is(BRU_SHIP)) out = unit_;
  for (TBaseRenderUnit* p = unit_->Parent(); p; p = p->Parent())
    if (p->_Is(BRU_SHIP)) {
      out = p;
      break;
    }
  return out != nullptr;
}

bool GameOpsClass::TimeGate() {
  return TimeGateAt(GameClockUs(), 1000000);
}

bool GameOpsClass::TimeGateAt(int64_t now, int64_t frequency) {
  constexpr double kGateSeconds = 0.25;
  const bool open = !gateUsed_ || static_cast<double>(now - stamp_ - offset_) / static_cast<double>(frequency) >
                                      kGateSeconds;
  if (!open) return false;
  gateUsed_ = true;
  stamp_ = now;
  return true;
}

bool GameOpsClass::AttachSlot(const std::string& modelFile, const std::string& slot, TBaseRenderUnit*& out) {
  out = nullptr;
  std::error_code ec;
  if (modelFile.empty() || !std::filesystem::exists(modelFile, ec)) {
    ReportError("GameOpsClass.AttachSlot: (_CMPath=')or(not FileExists(_CMPath)): " + modelFile, "mhl");
    return false;
  }
  CMTreeClass* tree = CMTreeManager().GetCMTree(modelFile);
  return tree && MakeSlot(*tree, slot, "AttachSlot", out);
}

bool GameOpsClass::AttachSlot2(const CMTreeClass& tree, const std::string& slot, TBaseRenderUnit*& out) {
  out = nullptr;
  return MakeSlot(tree, slot, "AttachSlot2", out);
}

bool GameOpsClass::MakeSlot(const CMTreeClass& tree, const std::string& slot, const char* caller,
                            TBaseRenderUnit*& out) {
  const GeomObjStruct* g = tree.GetGeomobject(slot);
  if (!g || !unit_) {
    ReportError(std::string("GameOpsClass.") + caller + ": pgeomobj=nil; there is not  slot \"" + slot + "\" in [" +
                    (unit_ ? unit_->ClassName() : "nil") + "]\"" + (unit_ ? unit_->GetName() : "") + "\"",
                "mhl");
    return false;
  }
  auto* s = TBaseRenderUnit::Create<TurretSlotClass>(unit_);
  unit_->AddChild(s);
  s->SetBaseMatrix(g->matrix);
  s->SetName(slot + "slot_" + s->GetHexID());
  s->strID = slot;
  out = s;
  return true;
}

std::string GameOpsClass::GetFileName() {
  if (!cmTree_) {
    ReportError("GameOpsClass.GetFileName: fCMTreeInfo.GetCMTree", "mhl");
    return {};
  }
  return cmTree_->GetFileName();
}

ShipsOpsClass* GameOpsClass::GetShipsOps() {
  if (!shipsOps_) shipsOps_ = new ShipsOpsClass(unit_);
  return shipsOps_;
}

EllipsoidShieldClass* GameOpsClass::GetShield() {
  if (!shield_ && unit_) shield_ = new EllipsoidShieldClass(unit_);
  return shield_;
}

CollDetectorClass* GameOpsClass::GetCollDetector() {
  if (!collDetector_ && unit_) collDetector_ = new CollDetectorClass(unit_);
  return collDetector_;
}

TargetOpsClass* GameOpsClass::GetTargetOps() {
  if (!targetOps_ && unit_) targetOps_ = new TargetOpsClass(unit_);
  return targetOps_;
}

RayOpsClass* GameOpsClass::GetRaysInit() {
  if (!rayOps_) rayOps_ = new RayOpsClass(this);
  return rayOps_;
}

GameOpsClass* GameOpsOf(TBaseRenderUnit* unit) {
  IBRUComponent* c = nullptr;
  if (!unit || !unit->GetGameOps(c)) return nullptr;
  return dynamic_cast<GameOpsClass*>(c);
}

void RegisterGameOpsMakers() {
  BRUMakers().gameOps = [](TBaseRenderUnit* u) -> IBRUComponent* { return new GameOpsClass(u); };
  BRUMakers().physicOps = [](TBaseRenderUnit* u) -> IEngineObject* { return new PhysicOpsClass(u); };
}
