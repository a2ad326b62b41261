/*
 * Starts effects from lists of texts given by scripts and holds the configuration objects that
 * tell an effect where it begins and ends. FXSpawn takes the template's handle from the list, lets
 * the template's kind decide how the other entries are read into a descriptor, and has the chosen
 * parent spawn the effect. A bad handle is reported where it is read and unwinds to FXSpawn as
 * BadEntry, which turns it into null. The configurations are filled through their SetData methods
 * and asked through QueryInterface, which builds position sources on demand. They need an owner
 * for that, and their unit pointers are borrowed: Free clears them without freeing the units.
 */
#include "fx/FX_Spawn.h"

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_TEngine.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_GameOps.h"
#include "core/LuaArgs.h"
#include "sound/SE_SoundEngine.h"

namespace {

// Raised after a bad entry was reported: the spawn goes no further.
struct BadEntry {};

// An index past the end reads as an empty text, so short lists need no checks of their own. The
// empty text is static because a reference to it is returned.
const std::string& Entry(const std::vector<std::string>& list, size_t i) {
  static const std::string none;
  return i < list.size() ? list[i] : none;
}

// A unit entry: a live render unit or a report.
TBaseRenderUnit* UnitEntry(const std::vector<std::string>& list, size_t i, const std::string& context) {
  const std::string& text = Entry(list, i);
  uint32_t h = 0;
  // The report tells an empty entry from one that is not a handle. Throwing lets Spawn use the
  // result without testing for null.
  if (!ParseHandleText(text, h)) {
    ReportError((text.empty() ? "ads2i: _str=\"\": " : "Exception ads2i: _str=" + text + ": ") + context, "mhl");
    throw BadEntry{};
  }
  auto* unit = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(h));
  // A handle may resolve to an object that is no render unit, or to a unit flagged undefined; both
  // count as no unit.
  if (!unit || unit->_Is(BRU_UNDEFINED)) {
    ReportError("FXSpawn: " + context + ": no unit of handle " + text, "mhl");
    throw BadEntry{};
  }
  return unit;
}

// The template entry: a live effect template or a report.
FXBaseClass* TemplateEntry(const std::vector<std::string>& list) {
  const std::string context = "FXSpawn: template: " + Entry(list, 1) + ", fxtype: " + Entry(list, 0);
  uint32_t h = 0;
  if (!ParseHandleText(Entry(list, 1), h)) {
    ReportError((Entry(list, 1).empty() ? "ads2i: _str=\"\": " : "Exception ads2i: _str=" + Entry(list, 1) + ": ") +
                    context,
                "mhl");
    throw BadEntry{};
  }
  TEngineObject* obj = HandleRegistry().Resolve(h);
  // Being an effect is not enough: the object must be a registered template, so the handle of a
  // spawned copy is refused.
  auto* templ = IsFXTemplate(obj) ? dynamic_cast<FXBaseClass*>(obj) : nullptr;
  if (!templ) {
    ReportError(context + ": no effect template of this handle", "mhl");
    throw BadEntry{};
  }
  return templ;
}

bool IsAttached(TBaseRenderUnit* owner) {
  // A null owner or one that is not an effect counts as not attached.
  auto* fx = dynamic_cast<FXBaseClass*>(owner);
  return fx && fx->Attached();
}

float FloatEntry(const std::vector<std::string>& list, size_t i, const char* context) {
  return ads2f(Entry(list, i), context);
}

// A laser starts on a ship, or on a turret or ship part whose game ops find its ship.
bool CheckLaserStart(TBaseRenderUnit* start) {
  if (start->_Is(BRU_SHIP)) return true;
  if (start->_Is(BRU_TURRET | BRU_SHIPPART)) {
    IBRUComponent* ops = nullptr;
    TBaseRenderUnit* ship = nullptr;
    // The component comes back as an interface, so GetSelf leads to the object behind it before
    // the cast to the concrete class.
    auto* gameOps = start->GetGameOps(ops) ? dynamic_cast<GameOpsClass*>(ops->GetSelf()) : nullptr;
    if (gameOps && gameOps->GetParentShip(ship)) return true;
    ReportError("FXSpawn: not fgo.GetParentShip(TObject(bru))", "mhl");
    return false;
  }
  ReportError("FXSpawn: unknown attaker obj type", "mhl");
  return false;
}

// A sphere on a universal helper or a location moves under a helper of the
// root at the parent's place; the parent keeps a placeholder in its slot.
TBaseRenderUnit* SphereParent(TBaseRenderUnit* parent) {
  const std::string cls = parent->ClassName();
  TEngineClass* root = EngineRoot();
  if ((cls != "UniHelperClass" && cls != "WELocationClass") || !root) return parent;
  D3DXVECTOR3 at;
  parent->GetPosition(at);
  TBaseRenderUnit* helper = root->AddHelper("dbg_ve", at);
  // When no helper could be made the sphere goes under the given parent after all.
  return helper ? helper : parent;
}

// Entry 1 is the template and entries from 2 on depend on its kind. The effect goes under the
// engine root unless a case picks another parent, as shields and spheres do. Null comes back when
// a check fails or the spawn itself gives nothing.
TBaseRenderUnit* Spawn(const std::vector<std::string>& list) {
  FXBaseClass* templ = TemplateEntry(list);
  FXDescrStruct d;
  TBaseRenderUnit* under = EngineRoot();
  std::string name;
  bool hexName = true;
  switch (templ->SpawnKind()) {
    case FXSpawnKind::Shield: {
      // The whole list is logged before the units are looked up, so it is on record even when one
      // of them turns out bad.
      std::string text = "FXSpawn: ";
      for (const std::string& e : list) text += e + ", ";
      WriteEngineLog(text);
      d.shield.ship = UnitEntry(list, 2, "template.ClassType=FXShieldClass 0xbad");
      d.shield.spawner = UnitEntry(list, 3, "template.ClassType=FXShieldClass 0xbad");
      // The flash computes its matrix in the ship's frame, so it has to hang under the ship.
      under = d.shield.ship;
      break;
    }
    case FXSpawnKind::Burst:
      d.burst.target = UnitEntry(list, 2, "fxdesc.BurstTargetBRU");
      d.burst.helper = Entry(list, 3);
      break;
    case FXSpawnKind::Sound:
      // Checked before the target is read: with sound off nothing is reported, not even a bad
      // handle. FXSoundClass would refuse the copy anyway.
      if (!SoundEngine() || !SoundEngine()->IsSoundEnabled()) return nullptr;
      d.sound.target = UnitEntry(list, 2, "fxdesc.SoundTargetBRU");
      break;
    case FXSpawnKind::Laser:
      d.laser.startUnit = UnitEntry(list, 2, "fxdesc.LaserStartBRU");
      d.laser.startHelper = Entry(list, 3);
      // A start that does not fit ends the spawn here, before the end unit is looked up.
      if (!CheckLaserStart(d.laser.startUnit)) return nullptr;
      d.laser.endUnit = UnitEntry(list, 4, "fxdesc.LaserEndBRU");
      d.laser.endHelper = Entry(list, 5);
      break;
    case FXSpawnKind::Sphere: {
      // Radius, colour and opacity must all be there, so the length is checked exactly: two
      // leading entries, the parent and these three.
      if (list.size() != 6) {
        ReportError("FXSpawn: sphere: 6 entries expected, got " + std::to_string(list.size()), "mhl");
        return nullptr;
      }
      TBaseRenderUnit* parent = UnitEntry(list, 2, "FXSpawn:  sphere: SphereBRU");
      d.sphere.radius = FloatEntry(list, 3, "FXSpawn:  sphere: SphereRadius");
      // The script gives bare hex digits; the $ put in front is the Pascal mark for hex, so FF8000
      // is parsed as $FF8000.
      d.sphere.color = static_cast<uint32_t>(ads2i("$" + Entry(list, 4), "FXSpawn:  sphere: SphereColor"));
      d.sphere.opacity = FloatEntry(list, 5, "FXSpawn:  sphere: SphereOpacity");
      d.sphere.parent = parent;
      under = SphereParent(parent);
      // A sphere keeps the name it got from its creation; the other kinds are renamed after the
      // spawn.
      hexName = false;
      break;
    }
    case FXSpawnKind::Smoke:
      d.smoke.target = UnitEntry(list, 2, "fxdesc.SmokeTargetBRU");
      d.smoke.helper = Entry(list, 3);
      name = "smoke_";
      break;
    case FXSpawnKind::Mesh:
      d.mesh.target = UnitEntry(list, 2, "fxdesc.MeshTargetBRU(1)");
      d.mesh.helper = Entry(list, 3);
      break;
    case FXSpawnKind::DirectedMesh:
      d.mesh.target = UnitEntry(list, 2, "fxdesc.MeshTargetBRU(2)");
      d.mesh.helper = Entry(list, 3);
      d.mesh.destination = UnitEntry(list, 4, "fxdesc.MeshDestBRU(2)");
      d.mesh.directed = 0;
      break;
    case FXSpawnKind::None:
      return nullptr;
  }
  if (!under) return nullptr;
  TBaseRenderUnit* unit = under->SpawnEffect(templ, &d);
  // A smoke with the id 1F becomes "smoke_1F", another effect just "1F". The null test matters
  // because a spawn may give no unit.
  if (unit && hexName) unit->SetName(name + unit->GetHexID());
  return unit;
}

}  // namespace

TBaseRenderUnit* FXSpawn(const std::vector<std::string>& list) {
  // The first entry must be empty; any text there is refused before the template is looked up.
  if (!Entry(list, 0).empty()) {
    ReportError("FXSpawn: [" + Entry(list, 0) + "][" + Entry(list, 1) + "] script must give hex", "mhl");
    return nullptr;
  }
  try {
    return Spawn(list);
  } catch (const BadEntry&) {
    // The report was made where the exception was thrown, so nothing is added here. Exceptions of
    // other types pass through to the caller.
    return nullptr;
  }
}

// ---- FXConfigBase ----

HRESULT FXConfigBase::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IFXConfigBase) {
    *out = static_cast<IFXConfigBase*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void FXConfigBase::Free() {
  owner_ = nullptr;
  TEngineObject::Free();
}

// A missing owner is reported but null is still returned, so callers have to test the result.
TBaseRenderUnit* FXConfigBase::GetOwner() {
  if (!owner_) ReportError("FXConfigBase.GetOwner: Owner = nil: use set owner", "mhl");
  return owner_;
}

// A missing unit gives null without a report, a missing owner gives null with the one from
// GetOwner.
IDynamicTargetPosition* FXConfigBase::MakeSource(TBaseRenderUnit* unit, const std::string& helper) {
  TBaseRenderUnit* owner = GetOwner();
  if (!owner || !unit) return nullptr;
  return DynamicPositionClass::Init(owner, helper, unit);
}

// Writes the pointer even when it is null, so a failed query leaves no stale value in out. The
// caller must have checked that out is not null.
HRESULT FXConfigBase::Answer(void** out, IDynamicTargetPosition* source) {
  *out = source;
  return source ? S_OK : E_NOINTERFACE;
}

// ---- FXConfigBulletClass ----

HRESULT FXConfigBulletClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IFXConfigBullet) {
    *out = static_cast<IFXConfigBase*>(this);
    return S_OK;
  }
  // Start and target are not kept as sources: another query makes another source from the units
  // stored by SetData.
  if (out && iid == IID_IFXInitiator) return Answer(out, MakeSource(start_, helper_));
  if (out && iid == IID_IFXTarget) return Answer(out, MakeSource(target_, ""));
  return FXConfigBase::QueryInterface(iid, out);
}

void FXConfigBulletClass::Free() {
  start_ = target_ = nullptr;
  FXConfigBase::Free();
}

TBaseRenderUnit* FXConfigBulletClass::GetParent() { return EngineRoot(); }

void FXConfigBulletClass::SetData(TBaseRenderUnit* start, const std::string& helper, TBaseRenderUnit* target) {
  if (start && start->_Is(BRU_TURRET)) {
    TBaseRenderUnit* barrel = nullptr;
    // GetChild returning false ends the search. The first usable child named "burel" takes the
    // turret's place as the start; without one the turret itself stays.
    for (int32_t i = 0; start->GetChild(i, barrel); ++i)
      if (barrel && !barrel->_Is(BRU_UNDEFINED) && TextEquals(barrel->GetName(), "burel")) {
        start = barrel;
        break;
      }
  }
  start_ = start;
  helper_ = helper;
  target_ = target;
}

// ---- The burst configurations ----

void FXConfigBurstBase::Free() {
  root_ = nullptr;
  FXConfigBase::Free();
}

// On failure root_ is null and the SetData methods return before storing the unit. The initiator
// queries test root_, so they answer nothing afterwards, even if a unit from an earlier call is
// still there.
bool FXConfigBurstBase::TakeRoot(TBaseRenderUnit* unit, const char* cls) {
  root_ = unit ? unit->GetRoot() : nullptr;
  if (root_) return true;
  ReportError(std::string(cls) + ".SetData:  = nil: no root for " + (unit ? unit->Describe() : std::string("nil")),
              "mhl");
  return false;
}

// Needs a non-null out; both callers send a null one to the base class instead.
HRESULT FXConfigBurstBase::AnswerOwn(const TGUID& iid, void** out) {
  if (iid == IID_IFXConfigBurst) {
    *out = static_cast<IFXConfigBase*>(this);
    return S_OK;
  }
  return FXConfigBase::QueryInterface(iid, out);
}

HRESULT FXConfigBurstClass::QueryInterface(const TGUID& iid, void** out) {
  if (!out || iid != IID_IFXInitiator) return out ? AnswerOwn(iid, out) : FXConfigBase::QueryInterface(iid, out);
  TBaseRenderUnit* owner = GetOwner();
  if (!owner || !root_ || !info_) return Answer(out, nullptr);
  D3DXVECTOR3 point(0, 0, 0);
  info_->GetCollisionPoint(point);
  // An effect that is not attached gets a helper on the root at the collision point and stays
  // there when the unit moves on. The attached case below hangs the helper on the hit unit, so it
  // travels along.
  if (!IsAttached(owner) || !unit_) {
    TBaseRenderUnit* h = root_->AddHelper("!attached", point);
    return Answer(out, h ? MakeSource(h, "") : nullptr);
  }
  // The point in the hit unit's own frame (its world matrix with normalised axes).
  D3DXMATRIX w = unit_->WorldMatrix();
  // Takes the scale out of the axes so that the offset keeps its world length. For a unit at (100,
  // 0, 0) scaled by 2 and a hit at (110, 0, 0) the helper lands at (10, 0, 0); with the scale left
  // in it would be (5, 0, 0).
  for (int r = 0; r < 3; ++r) {
    D3DXVECTOR3 a(w.m[r][0], w.m[r][1], w.m[r][2]);
    D3DXVec3Normalize(&a, &a);
    w.m[r][0] = a.x, w.m[r][1] = a.y, w.m[r][2] = a.z;
  }
  D3DXMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, &w)) inv = D3DXMATRIX();
  D3DXVECTOR4 local;
  D3DXVec3Transform(&local, &point, &inv);
  TBaseRenderUnit* h = unit_->AddHelper("attached", D3DXVECTOR3(local.x, local.y, local.z));
  return Answer(out, h ? MakeSource(h, "") : nullptr);
}

void FXConfigBurstClass::Free() {
  unit_ = nullptr;
  info_ = nullptr;
  FXConfigBurstBase::Free();
}

void FXConfigBurstClass::SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* collisionInfo) {
  if (!TakeRoot(unit, "FXConfigBurstClass")) return;
  unit_ = unit;
  info_ = collisionInfo;
}

// The burst interface has two ways to give data and each burst class takes one of them; the other
// is reported and changes nothing.
void FXConfigBurstClass::SetDataDynamicPos(TBaseRenderUnit*, const std::string&) {
  ReportError("FXConfigBurstClass.SetDataDynamicPos: not supported", "mhl");
}

HRESULT FXConfigBurstDynamicPosClass::QueryInterface(const TGUID& iid, void** out) {
  if (!out || iid != IID_IFXInitiator) return out ? AnswerOwn(iid, out) : FXConfigBase::QueryInterface(iid, out);
  TBaseRenderUnit* owner = GetOwner();
  if (!owner || !unit_ || !root_) return Answer(out, nullptr);
  // An attached effect gets a source on the unit and its helper and keeps following them.
  // Otherwise the unit's position at the time of the query is fixed with a helper on the root.
  if (IsAttached(owner)) return Answer(out, MakeSource(unit_, helper_));
  D3DXVECTOR3 at;
  unit_->GetPosition(at);
  TBaseRenderUnit* h = root_->AddHelper("!attached", at);
  return Answer(out, h ? MakeSource(h, "") : nullptr);
}

void FXConfigBurstDynamicPosClass::Free() {
  unit_ = nullptr;
  FXConfigBurstBase::Free();
}

void FXConfigBurstDynamicPosClass::SetDataCollise(TBaseRenderUnit*, IBRUCollisionInfo*) {
  ReportError("FXConfigBurstDynamicPosClass.SetDataCollise: not supported", "mhl");
}

void FXConfigBurstDynamicPosClass::SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helper) {
  if (!TakeRoot(unit, "FXConfigBurstDynamicPosClass")) return;
  unit_ = unit;
  helper_ = helper;
}

// ---- FXConfigDefectClass ----

HRESULT FXConfigDefectClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IFXConfigDefect) {
    *out = static_cast<IFXConfigBase*>(this);
    return S_OK;
  }
  // Passes on the stored collision info itself. Without one, out is set to null and the query
  // fails.
  if (out && iid == IID_IBRUCollisionInfo) {
    *out = info_;
    return info_ ? S_OK : E_NOINTERFACE;
  }
  return FXConfigBase::QueryInterface(iid, out);
}

void FXConfigDefectClass::Free() {
  parent_ = nullptr;
  info_ = nullptr;
  FXConfigBase::Free();
}

void FXConfigDefectClass::SetData(TBaseRenderUnit* parent, IBRUCollisionInfo* collisionInfo, float sizeFactor) {
  parent_ = parent;
  info_ = collisionInfo;
  size_ = sizeFactor;
}

// Created at the first call and shared by all callers after that, so it does not depend on the
// order in which globals are constructed.
FXConfiguratorClass& FXConfigurator() {
  static FXConfiguratorClass c;
  return c;
}
