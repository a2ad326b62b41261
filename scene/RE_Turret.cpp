/*
 * Turns a gun turret toward a target: the unit itself yaws about z and its child "burel" pitches
 * about y. AimAtTarget checks that the target is within the limits, hands it to the move point and
 * sets the wanted angles. Tick refreshes them from the move point, and TransformTurret turns both
 * parts no faster than their speeds allow. A target that leaves the limits resets the aim, and the
 * turret then turns back to zero. Angles are in radians, and pitch_ runs toward the negative of
 * the wanted pitch.
 */
#include "scene/RE_Turret.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "render/CMParser.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_LOD.h"
#include "scene/RE_MovePoint.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

namespace {

using vlmath::kPi;
using vlmath::kTwoPi;
// Both angles this close to the target count as aimed; at rest below the second.
constexpr float kAimedRad = 0.01f, kRestRad = 0.001f;
// Limits this close to a whole turn let the yaw wrap.
constexpr float kFullCircleSlack = 0.05f;

float Sign(float v) { return static_cast<float>((v > 0) - (v < 0)); }
// Rounding can push a ratio just past 1, where acos would give NaN.
float Acos(float v) { return std::acos(std::clamp(v, -1.0f, 1.0f)); }

D3DXVECTOR3 IntoFrame(const D3DXVECTOR3& p, const D3DXMATRIX& frame) {
  D3DXMATRIX inv;
  D3DXMatrixInverse(&inv, nullptr, &frame);
  D3DXVECTOR4 o;
  D3DXVec3Transform(&o, &p, &inv);
  return {o.x, o.y, o.z};
}

std::string GunValue(const std::string& gun, const std::string& path) {
  return EvalLuaString("gunmodel[" + LuaQuote(gun) + "]" + path);
}

}  // namespace

std::string GunModelFile(const std::string& gun) {
  // The folder comes from the mesh entry that the gun names, the file name from the gun itself:
  // folder "guns" and gun "g1" give "guns/g1.cm".
  return EvalLuaString("mesh[" + LuaQuote(GunValue(gun, ".mesh")) + "].path") + "/" + gun + ".cm";
}

void AddGunModelPart(TBaseRenderUnit& unit, CMTreeClass& tree, const char* object, std::vector<TRenderObject*>& drawn) {
  // A model without the object adds nothing to draw, but its spheres and helpers are still taken
  // over.
  if (TRenderObject* ro = tree.GetGeomobject(object) ? tree.CreateRO(object, 0, kGunOptions) : nullptr) {
    UseMaterialSpecular(ro);
    unit.AddRenderObject(ro);
    drawn.push_back(ro);
  }
  unit.AddBoundingSpheres(ModelBoundingSpheres(tree));
  unit.AddHelpersFromCM(&tree);
}

int32_t& LiveTurretCount() {
  static int32_t n = 0;
  return n;
}

void TurretClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_OPAQUE | BRU_TURRET | BRU_MOUNTED);
  _Include2(BRUO_ENVAMBIENT | BRUO_TRANSFORMSPHERES);
  Reset();
  barrel_ = nullptr;
  drawn_.clear();
  attached_.clear();
  IBRUComponent* ops = nullptr;
  GetGameOps(ops);
  ++LiveTurretCount();
  movePoint_ = new TMovePoint([this] { ResetAim(); });
}

void TurretClass::Free() {
  if (movePoint_) {
    // The member is cleared before the move point is freed, so a ResetAim called back meanwhile
    // finds no move point to touch.
    TMovePoint* p = movePoint_;
    movePoint_ = nullptr;
    p->Free();
  }
  --LiveTurretCount();
  TBaseRenderUnit::Free();
}

void TurretClass::Reset() {
  // The defaults are 50 degrees a second for both axes, a whole turn of yaw and a pitch from level
  // to straight up. The limits have to be set before DecideFullCircle reads them.
  yawSpeed_ = pitchSpeed_ = DegToRad(50);
  right_ = DegToRad(180), left_ = DegToRad(-180);
  up_ = DegToRad(90), down_ = 0;
  DecideFullCircle();
  yaw_ = pitch_ = targetYaw_ = targetPitch_ = 0;
  aimed_ = false;
  returning_ = true;
  timeStepS_ = 0.02f;
  onAimed_ = nullptr;
}

// Limits of -178 and 180 degrees miss a whole turn by 0.035 and still count as a full circle; -175
// and 180 miss it by 0.087 and do not.
void TurretClass::DecideFullCircle() { fullCircle_ = std::fabs(kTwoPi - (right_ - left_)) <= kFullCircleSlack; }

void TurretClass::SetLimits(float left, float right, float down, float up) {
  left_ = left, right_ = right, down_ = down, up_ = up;
  // Whether the yaw may wrap follows the limits in force.
  DecideFullCircle();
}

TBaseRenderUnit* TurretClass::FindBarrel(const char* failText) {
  TBaseRenderUnit* b = FindChildBRU("burel");
  if (!b) ReportError(failText, "mhl");
  return b;
}

bool TurretClass::LoadFromGunModel(const std::string& gun) {
  CMTreeClass* tree = GameModel(GunModelFile(gun));
  if (!tree) return false;
  // The barrel is loaded from the same file as the base, under the name by which FindBarrel looks
  // it up.
  const std::string file = tree->GetFileName();
  // 1. The base.
  AddGunModelPart(*this, *tree, "base", drawn_);
  // 2. The barrel.
  auto* barrel = TBaseRenderUnit::Create<MeshClass>(this);
  barrel->_Include(BRU_MOUNTED);
  barrel->LoadFromCM(file, "burel", "burel");
  barrel->AddROFromCM(file, "cannon");
  AddChild(barrel);
  barrel_ = barrel;
  // 3. Speeds and limits given in degrees; an empty value keeps the default.
  const struct {
    const char* key;
    float* field;
  } values[] = {{"TurretRotV", &yawSpeed_},     {"BurrelRotV", &pitchSpeed_},   {"RighTurretAngle", &right_},
                {"LefTurretAngle", &left_},     {"UpBurrelAngle", &up_},        {"DownBurrelAngle", &down_}};
  for (const auto& v : values) {
    const std::string text = GunValue(gun, std::string(".physic_params.") + v.key);
    if (!text.empty()) *v.field = DegToRad(ads2f(text, "TurretClass.LoadFromGunModel: " + gun + ": " + v.key));
  }
  // Decided on the limits loaded: a turret limited short of a full turn
  // never wraps through its forbidden sector.
  DecideFullCircle();
  return true;
}

bool TurretClass::GetObjSphericalCoord(const D3DXVECTOR3& world, TurretAngles& out, D3DXVECTOR3* local) {
  TBaseRenderUnit* barrel = FindBarrel("TurretClass.GetObjSphericalCoord: ChildBurrel = nil");
  if (!barrel) return false;
  // Both frames are built from the base matrices, not the turned ones, so the angles do not depend
  // on where the turret points now and can be compared with the limits.
  D3DXMATRIX base, baseFrame, barrelBase, barrelFrame;
  GetBaseMatrix(base);
  const D3DXMATRIX parentWorld = Parent() ? Parent()->WorldMatrix() : D3DXMATRIX();
  D3DXMatrixMultiply(&baseFrame, &base, &parentWorld);
  // 1. Yaw in the base frame; a point straight above keeps the current yaw.
  const D3DXVECTOR3 p = IntoFrame(world, baseFrame);
  const float flat = std::sqrt(p.x * p.x + p.y * p.y);
  // The arc cosine gives the size of the angle and y its side: (3, -4) has length 5 and gives
  // -acos(0.6), about -0.927.
  out.yaw = flat > 0 ? Sign(p.y) * Acos(p.x / flat) : yaw_;
  // 2. Distance and pitch in the barrel frame.
  barrel->GetBaseMatrix(barrelBase);
  D3DXMatrixMultiply(&barrelFrame, &barrelBase, &baseFrame);
  const D3DXVECTOR3 q = IntoFrame(world, barrelFrame);
  out.distance = D3DXVec3Length(&q);
  // The pitch is measured from the barrel's xy plane: (3, 0, 4) gives acos(3 / 5), about 0.927. At
  // almost no distance it is 0, which avoids the division.
  out.pitch = out.distance <= 0.0001f ? 0.0f : Sign(q.z) * Acos(std::sqrt(q.x * q.x + q.y * q.y) / out.distance);
  if (local) *local = q;
  return true;
}

bool TurretClass::CanAimAt(const D3DXVECTOR3& world) {
  TurretAngles a;
  // The limits themselves count as reachable. Without a barrel the first test fails and the angles
  // are not read.
  return GetObjSphericalCoord(world, a) && left_ <= a.yaw && a.yaw <= right_ && down_ <= a.pitch && a.pitch <= up_;
}

bool TurretClass::IsTurretTurget(TurretClass* turret, TBaseRenderUnit* unit) {
  if (!turret) {
    ReportError("IsTurretTurget : _turret = nil", "mhl");
    return false;
  }
  if (!unit) return false;
  D3DXVECTOR3 at;
  unit->GetPosition(at);
  return turret->CanAimAt(at);
}

bool TurretClass::GetBPU(IBRUPhysicUnit*& out) const {
  return ShipPartBPU(this, out, "TurretClass.GetBPU: fGameOps=nil");
}

void TurretClass::ResetAim() {
  // Zero is the rest position. Setting returning_ makes Tick turn there, and dropping the callback
  // keeps an abandoned aim from reporting success.
  targetYaw_ = targetPitch_ = 0;
  onAimed_ = nullptr;
  returning_ = true;
  aimed_ = false;
  if (movePoint_ && movePoint_->HasTarget()) movePoint_->ClearTarget();
}

void TurretClass::AimAtTarget(TBaseRenderUnit* target, std::function<void()> onAimed) {
  // Resetting first means that a null or unreachable target still ends the old aim and sends the
  // turret home. The new callback has to be stored after it, as the reset clears the member.
  ResetAim();
  if (!target) return;
  D3DXVECTOR3 at;
  target->GetPosition(at);
  if (!CanAimAt(at)) return;
  onAimed_ = std::move(onAimed);
  movePoint_->SetTarget(target);
  TurretAngles a;
  GetObjSphericalCoord(movePoint_->GetPos(), a);
  targetYaw_ = a.yaw, targetPitch_ = a.pitch;
}

void TurretClass::Tick(float ms) {
  // Milliseconds become seconds, because the speeds are in radians a second. A pause stops the
  // turning, not the base class's tick.
  timeStepS_ = ms * 0.001f;
  TBaseRenderUnit::Tick(ms);
  if (GamePaused()) return;
  if (movePoint_ && movePoint_->HasTarget()) {
    const D3DXVECTOR3 at = movePoint_->GetPos();
    TurretAngles a;
    // The limits are checked on every unpaused tick with a target, since the target or the ship
    // may have moved since the aim began.
    if (!CanAimAt(at)) {
      ResetAim();
      return;
    }
    GetObjSphericalCoord(at, a);
    targetYaw_ = a.yaw, targetPitch_ = a.pitch;
    TransformTurret();
    // The pitches are added because pitch_ settles at the negative of the target. The flag lets
    // the callback run once for each aim, even if the turret later drifts off and catches up.
    if (std::fabs(targetYaw_ - yaw_) <= kAimedRad && std::fabs(targetPitch_ + pitch_) <= kAimedRad && !aimed_) {
      aimed_ = true;
      if (onAimed_) onAimed_();
    }
  } else if (returning_) {
    TransformTurret();
    if (std::fabs(yaw_) <= kRestRad && std::fabs(pitch_) <= kRestRad) returning_ = false;
  }
}

void TurretClass::TransformTurret() {
  // 1. Yaw, the short way round when the turret turns full circle.
  float d = targetYaw_ - yaw_;
  // From 170 to -170 degrees the difference is -340, which becomes +20. A turret with narrower
  // limits keeps the long way, as the short one could cross its forbidden sector.
  if (fullCircle_ && std::fabs(d) > kPi) d = -Sign(d) * (kTwoPi - std::fabs(d));
  // At 50 degrees a second and a step of 0.02 seconds the turret turns at most 1 degree.
  const float maxYaw = yawSpeed_ * timeStepS_;
  d = std::clamp(d, -maxYaw, maxYaw);
  yaw_ += d;
  // The yaw is kept within half a turn to either side: 190 degrees becomes -170.
  if (std::fabs(yaw_) > kPi) yaw_ = -Sign(yaw_) * (kTwoPi - std::fabs(yaw_));
  // 2. Pitch.
  const float maxPitch = pitchSpeed_ * timeStepS_;
  // A positive rotation about y turns x toward negative z, so raising the barrel takes a negative
  // angle.
  pitch_ += std::clamp(-targetPitch_ - pitch_, -maxPitch, maxPitch);
  // 3. The matrices.
  TBaseRenderUnit* barrel = FindBarrel("TurretClass.TransformTurret: ChildBurrel = nil");
  if (!barrel) return;
  D3DXMATRIX yawRot, base, m;
  D3DXMatrixRotationZ(&yawRot, yaw_);
  D3DXMatrixRotationY(&pitchRot_, pitch_);
  GetBaseMatrix(base);
  D3DXMatrixMultiply(&m, &base, &yawRot);
  SetTransformMatrix(m);
  barrel->GetBaseMatrix(base);
  // With row vectors the left matrix acts first: the barrel pitches about its own origin and is
  // then put in place by its base matrix.
  D3DXMatrixMultiply(&m, &pitchRot_, &base);
  barrel->SetTransformMatrix(m);
  // The helper container follows at once (and at every transform after).
  TransformHelpers();
}

void TurretClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  TBaseRenderUnit::SmartTransform(parentWorld);
  // Runs after the base class because it needs the new world matrix.
  TransformHelpers();
}

void TurretClass::TransformHelpers() {
  TBaseRenderUnit* helpers = HelpersUnit();
  if (!helpers) return;
  D3DXMATRIX m;
  // The turret's own helpers get the pitch as well as the yaw, so they follow the direction of the
  // barrel.
  D3DXMatrixMultiply(&m, &pitchRot_, &WorldMatrix());
  helpers->SmartTransform(&m);
}

void TurretClass::RenderSelf() {
  if (!IsInView()) return;
  RenderModelPart(*this, drawn_);
  DrawAtIdentity(attached_);
}

void TurretClass::OnAttach(TBaseRenderUnit* parent) {
  TBaseRenderUnit* barrel = FindBarrel("TurretClass.OnAttach: not FindChildBRU(burel)");
  if (!barrel || !parent) return;
  D3DXMATRIX mount;
  parent->GetTransformMatrix(mount);
  ScaleMuzzleHelpers(barrel, mount);
}

void ScaleMuzzleHelpers(TBaseRenderUnit* holder, const D3DXMATRIX& mountTransform) {
  D3DXVECTOR3 scale;
  MatrixGetScale(mountTransform, scale);
  auto moveOut = [&](const std::string& name) {
    TBaseRenderUnit* h = nullptr;
    if (!holder->GetHelper(name, h)) return false;
    D3DXMATRIX m;
    h->GetTransformMatrix(m);
    // Only the offset is scaled, not the axes: at scale 2 an offset of (1, 0, 3) becomes (2, 0,
    // 6). It is changed in place, so another call multiplies it again.
    m._41 *= scale.x, m._42 *= scale.y, m._43 *= scale.z;
    h->SetTransformMatrix(m);
    return true;
  };
  // The plain pair comes first and the numbered pairs follow from 1 to 100. The first missing name
  // ends the search, so the numbering must have no gaps.
  if (!moveOut("weapon") || !moveOut("weapon_out")) return;
  for (int i = 1; i <= 100; ++i)
    if (!moveOut("weapon" + std::to_string(i)) || !moveOut("weapon_out" + std::to_string(i))) return;
}
