/*
 * Shows a beam as one camera-facing quad between two followed points, and strikes what lies on it.
 * CreateFromLua reads a template from the script's fx table, CreateCopy passes its values and
 * shared burst list to a new laser, and SetFromDescStruct attaches the two position sources,
 * starts the sounds and runs the hit test. After that Tick spends the life and dims the colour,
 * while RenderSelf reads both ends again and rebuilds the quad, so the beam moves with its units
 * but the hit stays as found at set-up.
 */
#include "fx/FX_Laser.h"

#include <cmath>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "render/RE_GameEvents.h"
#include "render/RE_D3D.h"
#include "render/RE_QuadsRenderer.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Ship.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

namespace {

// Compares the exact class name, so a derived class with another name does not match, unlike the
// dynamic_cast tests used for ships below. A null unit gives false.
bool IsClass(const TBaseRenderUnit* u, const char* name) { return u && std::string(u->ClassName()) == name; }

// A turret is followed at its first mesh child.
TBaseRenderUnit* TurretMesh(TBaseRenderUnit* turret) {
  if (const auto* c = turret->Children())
    for (TBaseRenderUnit* u : *c)
      if (IsClass(u, "MeshClass")) return u;
  // Null makes SetFromDescStruct report the unit as bad and stop.
  return nullptr;
}


}  // namespace

void FXLaserClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  total_ = remaining_ = 100;
  thickness_ = 10;
  color_ = current_ = 0x80FFFFFF;
  _Include(BRU_FX | BRU_BLENDED | BRU_LASER);
  // A new list, never a cleared one: copies share the vector of their template, so emptying it in
  // place would take their bursts too.
  bursts_ = std::make_shared<std::vector<BurstData>>();
  startSource_ = endSource_ = nullptr;
}

void FXLaserClass::DropSources() {
  // Both were made for the laser and release themselves with it.
  startSource_ = endSource_ = nullptr;
  SetPositionSourceObject(nullptr);
}

void FXLaserClass::FreeBeam() {
  if (!beam_) return;
  // The member is cleared before the object is freed, so a second call, as from DiscardBRU and
  // then Free, finds nothing to do.
  TRenderObject* ro = beam_;
  beam_ = nullptr;
  ro->Free();
}

void FXLaserClass::Free() {
  DropSources();
  FreeBeam();
  FXBaseClass::Free();
}

bool FXLaserClass::DiscardBRU() {
  FreeBeam();
  return FXBaseClass::DiscardBRU();
}

void FXLaserClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_TARGET_LOST || code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    // Losing an end does not end the laser: start_ or end_ keeps the last position read, and the
    // beam is drawn there until its life runs out.
    if (SameObject(sender, startSource_)) startSource_ = nullptr;
    if (SameObject(sender, endSource_)) endSource_ = nullptr;
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS && SameObject(sender, PositionSource())) SetPositionSourceObject(nullptr);
  }
  FXBaseClass::Message(sender, code, param);
}

TBaseRenderUnit* FXLaserClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* l = dynamic_cast<FXLaserClass*>(c);
  if (!l) return c;
  l->SetName("");
  // The copy starts with a full life, whatever the template has left.
  l->total_ = l->remaining_ = total_;
  l->color_ = l->current_ = color_;
  l->thickness_ = thickness_;
  // The burst templates are looked up once, on the template, and shared.
  for (BurstData& b : *bursts_)
    if (!b.templ) b.templ = FindFXTemplate(this, b.id);
  // The vector itself is shared, so a template still null here is filled in for this laser too
  // when a later copy's look-up succeeds. Until then UpdateTargetHit skips that entry.
  l->bursts_ = bursts_;
  return c;
}

void FXLaserClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const std::string& key) { return EvalLuaString(entry + "." + key); };
  // A key that is empty in the script leaves the value set by Init.
  if (std::string v = value("lifetime"); !v.empty()) total_ = remaining_ = ads2f(v, "fx[\"" + name + "\"].lifetime");
  // The script gives bare hexadecimal digits and the $ marks them as such: 80FF0000 is read as
  // $80FF0000, red with alpha 80.
  if (std::string v = value("color"); !v.empty())
    color_ = current_ = static_cast<uint32_t>(ads2i("$" + v, "fx[\"" + name + "\"].color"));
  if (std::string v = value("texture"); !v.empty()) SetTexture(v);
  if (std::string v = value("thickness"); !v.empty()) thickness_ = ads2f(v, "fx[\"" + name + "\"].thickness");
  const int32_t count = ads2i(ScriptLength(entry + ".bursts"),
                              "FXLaserClass.CreateFromLua: script_GetVar(length(fx." + name + ".bursts))");
  for (int32_t i = 1; i <= count; ++i) {
    const std::string b = "bursts[" + std::to_string(i) + "]";
    BurstData d;
    d.id = value(b + ".id");
    // The first entry without an id ends the list: with a count of 3 and no id in bursts[2], only
    // bursts[1] is kept.
    if (d.id.empty()) break;
    d.size = ads2f(value(b + ".size"), "script_GetVar(fx." + name + "." + b + ".size)");
    bursts_->push_back(d);
  }
}

// Each check that fails returns at once and keeps what was attached before it, so a bad end unit
// leaves a start source but no sounds, points or hit test.
void FXLaserClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) return;
  TBaseRenderUnit* from = d->laser.startUnit;
  // 1. The laser follows the ship that fires it.
  TBaseRenderUnit* ship = nullptr;
  if (GameOpsClass* ops = GameOpsOf(from); ops && ops->GetParentShip(ship) && ship) SetPositionSource(ship);
  // 2. The start: a ship or cannon at its helper, or a turret's mesh.
  TBaseRenderUnit* startUnit = from;
  if (IsClass(from, "TurretClass")) startUnit = TurretMesh(from);
  else if (!dynamic_cast<ShipClass*>(from) && !IsClass(from, "CannonClass")) startUnit = nullptr;
  if (!startUnit) {
    ReportError("FXLaserClass.SetFromDescStruct FROM, not ship not turret - bad", "mhl");
    return;
  }
  startSource_ = DynamicPositionClass::Init(this, d->laser.startHelper, startUnit);
  // 3. The end, followed as a whole.
  TBaseRenderUnit* to = d->laser.endUnit;
  if (!to) {
    ReportError("FXLaserClass.SetFromDescStruct: LaserObjToBRU = nil: invalid params", "mhl");
    return;
  }
  TBaseRenderUnit* endUnit = to;
  if (IsClass(to, "TurretClass")) endUnit = TurretMesh(to);
  else if (!dynamic_cast<ShipClass*>(to) && !IsClass(to, "CannonClass") && !IsClass(to, "CursorClass") &&
           !dynamic_cast<HelperClass*>(to))
    endUnit = nullptr;
  if (!endUnit) {
    ReportError("FXLaserClass.SetFromDescStruct TO, not ship not turret - bad", "mhl");
    return;
  }
  endSource_ = DynamicPositionClass::Init(this, "", endUnit);
  // 4. The sounds follow the start.
  FXDescrStruct sound;
  sound.sound.target = from;
  sound.sound.positionSource = startSource_;
  SpawnSounds(EngineRoot(), &sound);
  // 5. The points, then the one hit test.
  start_ = d->laser.start;
  end_ = d->laser.end;
  // Replaces the described points with the followed positions, which must be in place before the
  // hit test sweeps from start_ to end_.
  RefreshPoints();
  UpdateTargetHit();
}

void FXLaserClass::RefreshPoints() {
  if (startSource_) startSource_->GetPosition(start_);
  if (endSource_) endSource_->GetPosition(end_);
}

bool FXLaserClass::UpdateTargetHit() {
  TBaseRenderUnit* from = nullptr;
  if (!startSource_ || !startSource_->GetUnit(from)) {
    ReportError("FXLaserClass.SetFromDescStruct: not FInitiator.GetObject(TObject(bru))", "mhl");
    return false;
  }
  // The beam's own segment is swept; a beam of no length meets nothing.
  const D3DXVECTOR3 beam = end_ - start_;
  if (D3DXVec3Length(&beam) <= 1e-6f) return false;
  TBaseRenderUnit* firing = nullptr;
  if (GameOpsClass* ops = GameOpsOf(from)) ops->GetParentShip(firing);
  TBaseRenderUnit* target = nullptr;
  D3DXVECTOR3 point(0, 0, 0);
  float nearest = 0;
  for (TBaseRenderUnit* u : CollisionCandidates()) {
    // The beam starts inside or beside the unit that fires, so that unit, its parent ship and
    // whatever contains it are left out, or the laser would strike its own side first.
    if (!u || u == from || u == firing || u->_Is(BRU_MARKEDFORRELEASE) || u->ContainsUnit(from)) continue;
    BSpheresContainerClass* tree = BSContainerOf(u);
    BSphereClass* hit = nullptr;
    D3DXVECTOR3 n, h;
    if (!tree || !CollDetectorClass::IsRayIntersectObject(tree, start_, hit, n, h, end_)) continue;
    const D3DXVECTOR3 along = h - start_;
    const float d = D3DXVec3Length(&along);
    // Candidates come in no order of distance, so all are tested. With hits at 300, 120 and 120
    // the first of the two at 120 is kept.
    if (!target || d < nearest) target = u, point = h, nearest = d;
  }
  if (!target) return false;
  GetEventConditions().Poll();
  // The point in the hit unit's own frame (its world matrix with unit axes).
  D3DXMATRIX w = target->WorldMatrix(), inv;
  // Unit axes keep the local point in world lengths. On a target scaled by 2, a hit 10 units along
  // an axis gives 10 here, where the plain inverse would give 5.
  for (int r = 0; r < 3; ++r) {
    D3DXVECTOR3 a(w.m[r][0], w.m[r][1], w.m[r][2]);
    D3DXVec3Normalize(&a, &a);
    w.m[r][0] = a.x, w.m[r][1] = a.y, w.m[r][2] = a.z;
  }
  if (!D3DXMatrixInverse(&inv, nullptr, &w)) D3DXMatrixIdentity(&inv);
  D3DXVECTOR3 local;
  D3DXVec3TransformCoord(&local, &point, &inv);
  for (const BurstData& b : *bursts_) {
    if (!b.templ) continue;
    // Each burst hangs on a helper of its own under the target, at the local hit point. The size
    // is rounded to a whole number, 2.6 to 3.
    if (TBaseRenderUnit* helper = target->AddHelper("coll", local))
      SpawnAt(b.templ, helper, static_cast<int32_t>(std::lround(b.size)));
  }
  // Both with collision events: the laser's learns what it hit and fires.
  IEngineObject *mine = nullptr, *theirs = nullptr;
  GetCollisionEvent(mine);
  target->GetCollisionEvent(theirs);
  auto* own = dynamic_cast<IGameCollisionEvent*>(mine);
  auto* other = dynamic_cast<IGameCollisionEvent*>(theirs);
  if (own && other) {
    own->SetEventData(other->GetEventObject());
    own->Event();
  }
  return true;
}

void FXLaserClass::Tick(float ms) {
  if (GamePaused()) return;
  remaining_ -= ms * 0.001f;
  if (remaining_ >= 0) {
    // Scaled from color_ and not from current_, otherwise the fade would compound from tick to
    // tick. The alpha of color_ sets how bright the beam starts.
    current_ = ScaleColorRGB(color_, ColorAlpha(color_) * LifeFraction(total_, remaining_));
  } else {
    MarkForRelease();
    current_ = 0;
  }
}

// The width is laid across the beam in the screen plane, so z plays no part in the direction. For
// s (0,0,5), e (10,0,5) and thickness 4, w is (0,-10,0) * 0.2 = (0,-2,0), and the corners lie 2
// units to either side of each end.
bool FXLaserClass::BuildBeamQuad(const D3DXVECTOR3& s, const D3DXVECTOR3& e, float thickness, D3DXVECTOR3 out[6]) {
  D3DXVECTOR3 d = e - s;
  d.z = 0;
  const float len = D3DXVec3Length(&d);
  if (len == 0) return false;
  const D3DXVECTOR3 w = D3DXVECTOR3(d.y, -d.x, 0) * (thickness / 2 / len);
  out[0] = s + w, out[1] = s - w, out[2] = e - w, out[3] = e - w, out[4] = e + w, out[5] = s + w;
  return true;
}

void FXLaserClass::RenderSelf() {
  if (!d3dd) return;
  D3DXMATRIX view, world, camView, identity;
  // The quad is built in view space already, so the device's own view and world are kept aside
  // while it is drawn.
  d3dd->GetTransform(D3DTS_VIEW, &view);
  d3dd->GetTransform(D3DTS_WORLD, &world);
  d3dd->SetTransform(D3DTS_VIEW, &identity);
  d3dd->SetTransform(D3DTS_WORLD, &identity);
  RefreshPoints();
  GetViewMatrix(camView);
  const D3DXMATRIX toView = WorldMatrix() * camView;
  D3DXVECTOR3 s, e;
  D3DXVec3TransformCoord(&s, &start_, &toView);
  D3DXVec3TransformCoord(&e, &end_, &toView);
  PreRender();
  D3DXVECTOR3 q[6];
  if (BuildBeamQuad(s, e, thickness_, q) && _Is(BRU_VISIBLE)) {
    if (!beam_) beam_ = MakeQuadRO(1, QuadBlend::Additive, "laser");
    TRenderObject* ro = beam_;
    void* data = nullptr;
    // The quad object's four corners: s + w, s − w, e − w, e + w.
    if (ro && ro->LockVertices(data, 0, 4, 0) == D3D_OK && data) {
      auto* v = static_cast<QuadVertex*>(data);
      // Entries 3 and 5 of the six repeat 2 and 0 for the second triangle; the quad object wants
      // each corner once.
      const D3DXVECTOR3 corners[4] = {q[0], q[1], q[2], q[4]};
      for (int k = 0; k < 4; ++k) {
        v[k].x = corners[k].x, v[k].y = corners[k].y, v[k].z = corners[k].z;
        v[k].color = current_;
      }
      ro->UnlockVertices();
      ROMaterialClass* m = ro->GetMaterial(0);
      m->SetStageTexture(0, GetTexture());
      m->SetPrimitiveCount(2);
      ro->Draw();
    }
  }
  // No path returns between the replacing of the transforms and this point, and none may, or
  // whatever is drawn next would use the laser's.
  d3dd->SetTransform(D3DTS_VIEW, &view);
  d3dd->SetTransform(D3DTS_WORLD, &world);
}

TBaseRenderUnit* FXLaserClass::GetFromObject() {
  TBaseRenderUnit* u = nullptr;
  return startSource_ && startSource_->GetUnit(u) ? u : nullptr;
}

// Gives the ends as last refreshed, at set-up or at the latest draw, without asking the sources
// again.
bool FXLaserClass::GetCrossLine(D3DXVECTOR3& start, D3DXVECTOR3& end) {
  start = start_;
  end = end_;
  return true;
}
