/*
 * Keeps one unit's place, orientation, velocity and parameter record, and steps them with one of
 * two motion models. The models are handed pointers to the unit's own data or to the unit itself,
 * so both modes work on the same state. Tick refreshes the cached sphere, runs the model of the
 * present mode, rebuilds the world matrix from orientation, scale and position, sets the jets and
 * tells the obstacle grid. SetMatrix and LoadFromString place the unit from outside and bring all
 * the matrices into line, while the position setters leave the matrix to the next rebuild.
 */
#include "physics/PE_BaseAIUnit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PE_ObstacleGrid.h"
#include "physics/PE_PFObjects.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PlayerPhysic.h"
#include "physics/PE_Roll.h"
#include "physics/PhysicUtils.h"

namespace {
D3DXVECTOR3 ToVector(const TVec3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
TVec3d ToVec3d(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }
// One NaN component is enough, as it spreads through the sum and the root.
bool IsNaNLength(const TVec3d& v) { return std::isnan(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); }
}  // namespace

// Null also when the render unit carries a physics object of another class, since the cast then
// fails.
BaseAIUnitClass* PhysicUnitOf(const TBaseRenderUnit* unit) {
  IBRUPhysicUnit* held = nullptr;
  if (!unit || !unit->GetBPU(held)) return nullptr;
  return dynamic_cast<BaseAIUnitClass*>(held->GetSelf());
}

BaseAIUnitClass::BaseAIUnitClass(TBaseRenderUnit* owner, IPhConfig* config)
    : TSaveDataClass(kInit), serial_(NextObstacleSerial()) {
  // 1. Attached to the render unit.
  owner_ = owner;
  owner_->SetPhysicUnit(this);
  // 2. The record.
  config->GetData(&params_, sizeof params_);
  // 3. Matrices, position and scale.
  D3DXMATRIX transform;
  owner_->GetTransformMatrix(transform);
  ownerMatrix_ = new MatrixClass(transform);
  orientation_ = new MatrixClass();
  worldMatrix_ = new MatrixClass();
  prevPosition_ = position_;
  // The scale has to be read before the rebuild that follows, which puts it on the axes.
  ownerMatrix_->GetScale(scale_);
  RebuildWorldMatrix();
  // 4. Values of the unit itself.
  params_.firstValue = 3.0f;
  // Set after the record is copied, so this replaces the record's value; ApplyVersatility may
  // change it later.
  params_.rotateMass = 0.25f;
  // 5. Vectors and banking.
  velocity_ = new TPhVector();
  angularVelocity_ = new TPhVector();
  // Made before both motion models, which are handed this same component.
  roll_ = new TRollComponent(orientation_, &params_);
  // 6. The player flight model on the render unit's physics view.
  void* physicOps = nullptr;
  if (owner_->QueryInterface(IID_IPhysicOps, &physicOps) != S_OK)
    ReportError("BaseAIUnitClass.Init: c_OwnerBRU.QueryInterface(IID_IPhysicOps, PhysOpsInterface)<>S_OK", "mhl");
  // The record, the vectors and the position are passed by pointer, not copied, so they must live
  // as long as this component; Free therefore releases it before them.
  player_ = new TPlayerCollisionPhysicComponent(static_cast<IEngineObject*>(physicOps), &params_, orientation_,
                                                velocity_, angularVelocity_, &position_, roll_, this);
  // 7. The NPC model, active.
  npc_ = new TNPCPhysicComponent(this, &params_, roll_);
  npc_->SetActive(true);
  // The grid is looked up once and kept, so that Tick and Free use the one the unit joined even if
  // Current later gives another.
  grid_ = &TObstacleGrid::Current();
  grid_->Add(this);
  // 8. NPC mode, jets not forced.
  playerMode_ = 0;
  jetsForced_ = 0;
}

HRESULT BaseAIUnitClass::QueryInterface(const TGUID& iid, void** out) {
  // The cast comes before the conversion to void*: with several bases the interface has its own
  // address, and the caller turns the pointer back into an IOwnerPhObj.
  if (out && (iid == IID_IPhObjInfo || iid == IID_IOwnerPhObj)) {
    *out = static_cast<IOwnerPhObj*>(this);
    return S_OK;
  }
  return TSaveDataClass::QueryInterface(iid, out);
}

void BaseAIUnitClass::Free() {
  // A render unit still holding this unit lets it go first.
  if (IBRUPhysicUnit* held = nullptr; owner_ && owner_->GetBPU(held) && held == this) owner_->SetPhysicUnit(nullptr);
  owner_ = nullptr;
  // The unit leaves the grid while its parts still exist; then the two models go before the
  // vectors, the roll component and the matrices.
  grid_->Remove(this);
  npc_->Free();
  player_->Free();
  velocity_->Free();
  angularVelocity_->Free();
  roll_->Free();
  for (MatrixClass* m : {orientation_, ownerMatrix_, worldMatrix_}) m->Free();
  TSaveDataClass::Free();
}

// The unit's place and motion as text: the position, the three axes of the
// orientation and the velocity, fifteen numbers each followed by a blank.
void BaseAIUnitClass::SaveToString(TStringStream& stream) {
  // Seventeen significant digits bring a double back exactly. The longest such number takes 24
  // characters, so 40 leave room for the blank and the end.
  char number[40];
  auto put = [&](double v) {
    std::snprintf(number, sizeof number, "%.17g ", v);
    stream.text += number;
  };
  for (double v : {position_.x, position_.y, position_.z}) put(v);
  // The orientation carries no scale, so the scale is not saved; loading uses the scale of the
  // unit that reads the text.
  const D3DXMATRIX o = orientation_->Matrix();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) put(o.m[row][column]);
  const D3DXVECTOR3 v = velocity_->Vector();
  for (float c : {v.x, v.y, v.z}) put(c);
}

// Reads that text from the stream's position: all fifteen numbers, each one
// that the unit's own numbers (floats) can hold, and three axes of some
// length that span space, or the unit stays as it was (reported, false).
bool BaseAIUnitClass::LoadFromString(TStringStream& stream) {
  const auto refuse = [&](const std::string& why) {
    ReportError("BaseAIUnitClass.LoadFromString: not a place and motion (" + why + "): \"" +
                    ReportExcerpt(stream.text) + "\"",
                "m");
    return false;
  };
  // Laid out as written by SaveToString: 0 to 2 the position, 3 to 11 the axes row by row, 12 to
  // 14 the velocity.
  double n[15];
  // A position past the end is held at the closing zero, where the first number is then reported
  // as missing.
  const char* at = stream.text.c_str() + std::min(stream.position, stream.text.size());
  for (int k = 0; k < 15; ++k) {
    char* end = nullptr;
    n[k] = std::strtod(at, &end);
    if (end == at) return refuse("number " + std::to_string(k + 1) + " is missing");
    // A float holds no more than FLT_MAX: a larger number would become an infinity.
    if (!std::isfinite(n[k]) || std::fabs(n[k]) > double(FLT_MAX))
      return refuse("number " + std::to_string(k + 1) + " is not a float");
    at = end;
  }
  // The axes are measured in doubles (a float's square of 1e30 is infinite),
  // made of unit length, and must not lie in one plane.
  D3DXVECTOR3 axes[3];
  for (int row = 0; row < 3; ++row) {
    const double* a = n + 3 + row * 3;
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(length > 1e-4)) return refuse("axis " + std::to_string(row + 1) + " has no length");
    axes[row] = D3DXVECTOR3(float(a[0] / length), float(a[1] / length), float(a[2] / length));
  }
  D3DXVECTOR3 cross;
  D3DXVec3Cross(&cross, &axes[0], &axes[1]);
  // This is the volume the unit axes span: 1 when they are perpendicular, 0 when they are flat.
  // The absolute value lets mirrored sets through, and the negated test also refuses NaN.
  if (!(std::fabs(D3DXVec3Dot(&cross, &axes[2])) > 1e-3f)) return refuse("the axes lie in one plane");
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  for (int row = 0; row < 3; ++row) {
    // SetMatrix takes the scale from the matrix it is given, so the unit's scale goes back on the
    // axes; with bare unit axes it would be lost.
    const float scale = row == 0 ? scale_.x : row == 1 ? scale_.y : scale_.z;
    const D3DXVECTOR3 axis = axes[row] * scale;
    m.m[row][0] = axis.x, m.m[row][1] = axis.y, m.m[row][2] = axis.z;
  }
  // Moved only now that all checks have passed, so a refused text leaves the stream where it was.
  stream.position = size_t(at - stream.text.c_str());
  MatrixSetTranslation(m, D3DXVECTOR3(float(n[0]), float(n[1]), float(n[2])));
  SetMatrix(m);
  // SetMatrix took the position through floats; the doubles are put back here, and the world
  // matrix is built again from them.
  position_ = prevPosition_ = TVec3d{n[0], n[1], n[2]};
  RebuildWorldMatrix();
  SetVelocityVector(D3DXVECTOR3(float(n[12]), float(n[13]), float(n[14])));
  return true;
}

// Step.

void BaseAIUnitClass::Tick(float ms) {
  // The early return for field and big classes leaves the whole method, so the grid is not told
  // either. An exception from the step is reported and ends the step, but the grid still hears of
  // the unit.
  try {
    // 1. Units that never move under their own physics.
    if (params_.sizeClass == kPhClassField || params_.sizeClass == kPhClassFieldNoCollision ||
        params_.sizeClass == kPhClassBig)
      return;
    // 2. The sphere of this step.
    if (owner_) cachedSphere_ = owner_->GetMainBSphere();
    TObstacleGrid& grid = *grid_;
    grid.Stepped(this);
    // The units that step next, brought into the cache meanwhile.
    for (int stage = 1; stage <= 3; ++stage)
      if (const BaseAIUnitClass* next = grid.UnitAfter(this, uint32_t(stage))) next->Prefetch(stage);
    // 3. The model of the mode.
    stepFinished_ = 0;
    // The player model counts in seconds and the NPC model in milliseconds: a step of 20 ms gives
    // them 0.02 and 20.
    if (playerMode_)
      player_->Tick(ms / 1000.0f);
    else
      npc_->Tick(ms);
    stepFinished_ = 1;
    // 4. Matrix and jets.
    RebuildWorldMatrix();
    UpdateJets();
  } catch (const std::exception&) {
    ReportError("BaseAIUnitClass.Tick: AV [1]", "mhl");
  }
  grid_->Moved(this);
}

void BaseAIUnitClass::RebuildWorldMatrix() {
  // A copy is scaled and moved, so orientation_ itself keeps unit axes and no translation.
  D3DXMATRIX m = orientation_->Matrix();
  MatrixScaleAxes(m, scale_);
  if (IsNaNLength(position_)) {
    // A NaN position falls back to the previous one. If that is NaN too, the world matrix keeps
    // its last contents.
    position_ = prevPosition_;
    if (IsNaNLength(position_)) return;  // nothing sound to place it at
  }
  MatrixSetTranslation(m, ToVector(position_));
  worldMatrix_->Set(m);
}

// Tick asks for stage 3 of the unit three places on, stage 2 of the next but one and stage 1 of
// the next, so a unit passes through all three before its own turn.
void BaseAIUnitClass::Prefetch(int stage) const {
  switch (stage) {
    case 3:
      PhPrefetch(this);
      break;
    case 2:
      PhPrefetch(npc_);
      PhPrefetch(velocity_);
      PhPrefetch(angularVelocity_);
      PhPrefetch(orientation_);
      PhPrefetch(worldMatrix_);
      PhPrefetch(roll_);
      PhPrefetch(owner_);
      PhPrefetch(cachedSphere_);
      break;
    default:
      // The NPC parts are left out in player mode, where the NPC model is not stepped.
      if (!playerMode_) npc_->PrefetchParts();
      PhPrefetch(roll_->Reference());
      break;
  }
}

const D3DXMATRIX& BaseAIUnitClass::WorldMatrix() const { return worldMatrix_->Matrix(); }

// The position setters do not touch the matrix, so it is rebuilt before it is handed over.
void BaseAIUnitClass::UpdateOwnerMatrix() {
  RebuildWorldMatrix();
  if (owner_) owner_->SetTransformMatrix(worldMatrix_->Matrix());
}

void BaseAIUnitClass::UpdateJets() {
  void* found = nullptr;
  if (!owner_ || owner_->QueryInterface(IID_INozzlesThrust, &found) != S_OK || !found) return;
  auto* jets = static_cast<INozzlesThrust*>(found);
  const float speed = velocity_->Length();
  // Above speed 1 the last argument is the share of the target speed: 50 with a top of 200 gives
  // 0.25. At 1 or less it is 1 or 0, as the jets are forced or not.
  if (speed > 1.0f && stepFinished_) {
    // A unit whose top speed is 0 burns at full intensity rather than at infinity.
    const float top = params_.curMaxVelocity;
    jets->SetThrust(0.1f, 1.0f, top > 0 ? speed / top : 1.0f);
  } else {
    jets->SetThrust(0.1f, 0.1f, jetsForced_ ? 1.0f : 0.0f);
  }
}

// Position and orientation.

IPhVector* BaseAIUnitClass::GetVelocityVector() { return velocity_; }
IPhVector* BaseAIUnitClass::GetAngularVelocityVector() { return angularVelocity_; }
D3DXVECTOR3 BaseAIUnitClass::GetPosition() { return ToVector(position_); }
D3DXVECTOR3 BaseAIUnitClass::GetPrevPosition() { return ToVector(prevPosition_); }

void BaseAIUnitClass::SetPosition(const D3DXVECTOR3& v) { SetPositionD(ToVec3d(v)); }

// Each call shifts the old position into prevPosition_, so after two calls in one step the
// previous position is the one in between.
void BaseAIUnitClass::SetPositionD(const TVec3d& v) {
  prevPosition_ = position_;
  position_ = v;
}

void BaseAIUnitClass::SetPrevPosition(const D3DXVECTOR3& v) { prevPosition_ = ToVec3d(v); }

void BaseAIUnitClass::GetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up) {
  roll_->GetAxes(forward, side, up);
}

void BaseAIUnitClass::GetRollMatrix(D3DXMATRIX& out) { roll_->GetMatrix(out); }

void BaseAIUnitClass::SetFullRoll(bool on) { roll_->SetFullRoll(on); }

void BaseAIUnitClass::SetMatrix(const D3DXMATRIX& m) {
  worldMatrix_->Set(m);
  ownerMatrix_->Set(m);
  ownerMatrix_->GetScale(scale_);
  // The orientation gets its own copy with unit axes and no translation; the scale was taken out
  // just above.
  D3DXMATRIX o = m;
  MatrixNormalizeAxes(o);
  MatrixClearTranslation(o);
  orientation_->Set(o);
  D3DXVECTOR3 t;
  MatrixGetTranslation(m, t);
  // Both positions are set, so a unit placed anew shows no movement between the previous and the
  // present one. The velocity stays as it was.
  position_ = prevPosition_ = ToVec3d(t);
  if (owner_) owner_->SetBaseMatrix(m);
}

void BaseAIUnitClass::SetVelocityDirection(const D3DXVECTOR3& d) {
  D3DXVECTOR3 direction = d;
  velocity_->SetDirection(direction);
  player_->SetVelocityDirection(d);
}

// Reads the render unit's present sphere, not the one cached at the start of the step; without an
// owner an empty sphere comes back.
BRUSphereStruct BaseAIUnitClass::GetBoundingSphere() {
  return owner_ ? *owner_->GetMainBSphere() : BRUSphereStruct{};
}

bool BaseAIUnitClass::IsFollower(BaseAIUnitClass* other) {
  return other && npc_->IsFollower(other->NPCComponent());
}

// Motion.

void BaseAIUnitClass::GetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed) {
  if (velocity) *velocity = velocity_->Vector();
  if (direction) *direction = velocity_->Direction();
  if (speed) *speed = velocity_->Length();
}

float BaseAIUnitClass::GetSpeed() { return velocity_->Length(); }

void BaseAIUnitClass::SetVelocityVector(const D3DXVECTOR3& v) { velocity_->Set(v); }

D3DXVECTOR3 BaseAIUnitClass::GetFollowPoint(BasePhysicUnitClass* follower) {
  // The unit's own position is the starting value and stands if CalcFollowPoint leaves it alone.
  D3DXVECTOR3 p = GetPosition();
  npc_->CalcFollowPoint(follower, p);
  return p;
}

D3DXVECTOR3 BaseAIUnitClass::GetCollisionPoint() {
  D3DXVECTOR3 contact;
  if (playerMode_ && player_->GetContactPoint(contact)) return contact;
  return GetPosition();
}

bool BaseAIUnitClass::IsForsage() { return playerMode_ ? player_->IsForsage() : npc_->IsForsage(); }

float BaseAIUnitClass::GetForsageSpeed() {
  return playerMode_ ? player_->GetForsageTop() : npc_->GetForsageSpeed();
}

// Modes.

void BaseAIUnitClass::SetPlayerPhType() {
  if (playerMode_) return;
  // The mode is set first because SetTargetSpeed goes by it; otherwise the saved speed would be
  // given to the NPC model. The saved speed is 0 until player mode has been left once.
  playerMode_ = 1;
  SetTargetSpeed(savedTargetSpeed_);
  npc_->SetActive(false);
  roll_->SetAutoLevel(false);
}

void BaseAIUnitClass::SetNPCPhType() {
  if (!playerMode_) return;
  // Kept for the next SetPlayerPhType, which makes it the target speed again.
  savedTargetSpeed_ = params_.curMaxVelocity;
  playerMode_ = 0;
  npc_->SetActive(true);
  roll_->SetAutoLevel(true);
}

// The cap at ph_MaxVelocity is applied here only in player mode; the NPC model gets the value as
// given.
void BaseAIUnitClass::SetTargetSpeed(float v) {
  if (playerMode_)
    params_.curMaxVelocity = std::min(v, params_.ph_MaxVelocity);
  else
    npc_->SetSpeed(nullptr, v);
}

void BaseAIUnitClass::SetSpeedPercent(float p) {
  // The sign is dropped and the share capped at 1: with a ph_MaxVelocity of 200, -50 gives 100 and
  // 250 gives 200.
  SetTargetSpeed(std::min(std::fabs(p) / 100.0f, 1.0f) * params_.ph_MaxVelocity);
}

void BaseAIUnitClass::ForsageOn(float speed) {
  if (!playerMode_) npc_->ForsageOn(speed);
}

void BaseAIUnitClass::ForsageOff(float speed) {
  if (!playerMode_) npc_->ForsageOff(speed);
}

// Player input.

void BaseAIUnitClass::TurnRight() {
  if (playerMode_) player_->Turn(1.0f, 0.0f);
}

void BaseAIUnitClass::TurnLeft() {
  if (playerMode_) player_->Turn(-1.0f, 0.0f);
}

// The sign runs against that of Turn: left is +1 here and -1 there. Strafe and roll input is
// passed on in both modes.
void BaseAIUnitClass::StrafeLeft() { player_->SetStrafe(1.0f); }
void BaseAIUnitClass::StrafeRight() { player_->SetStrafe(-1.0f); }
void BaseAIUnitClass::StrafeStop() { player_->SetStrafe(0.0f); }
void BaseAIUnitClass::RollLeft(float v) { roll_->RollLeft(v); }
void BaseAIUnitClass::RollRight(float v) { roll_->RollRight(v); }
void BaseAIUnitClass::StopRoll() { roll_->StopRoll(); }

void BaseAIUnitClass::SetEventInterface(IEngineObject* e) { npc_->SetEventInterface(e); }

// Engine power and versatility.

namespace {
// The value at percent (clamped to 0 .. 100) on the line from "min" to "max" of the named range.
float OnRange(IPhMinMaxParams* ranges, const char* name, float percent) {
  const std::optional<PhMinMax> range = ranges->GetMinMax(name);
  // An unknown name gives 0, which the callers write into the record like any other value.
  if (!range) return 0.0f;
  // For a range of 100 to 300, 25 percent gives 150, and 120 percent counts as 100 and gives 300.
  const float t = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
  return range->min + (range->max - range->min) * t;
}
}  // namespace

void BaseAIUnitClass::ApplyEnginePower(IPhMinMaxParams* ranges, float maxVelocityPercent,
                                       float accelerateTimePercent) {
  params_.ph_MaxVelocity = OnRange(ranges, "maxVelocity", maxVelocityPercent);
  params_.ph_AccelerateTime = OnRange(ranges, "accelerateTime", accelerateTimePercent);
  // The target is only ever lowered: at 180, a new top of 150 brings it to 150, while a top of 250
  // leaves it at 180.
  params_.curMaxVelocity = std::min(params_.curMaxVelocity, params_.ph_MaxVelocity);
}

void BaseAIUnitClass::ApplyVersatility(IPhMinMaxParams* ranges, float percent) {
  params_.ph_RollForceMultiply = OnRange(ranges, "rollForceMultiply", percent);
  params_.ph_RollFading = OnRange(ranges, "rollFading", percent);
  // The ranges give angles in degrees and the record holds radians, so 180 is stored as pi.
  params_.ph_MaxRollAngle = DegToRad(OnRange(ranges, "rollAngle", percent));
  params_.ph_MaxRotateVelocity = DegToRad(OnRange(ranges, "rotateVelocity", percent));
  params_.rotateMass = OnRange(ranges, "rotateMass", percent);
  // Called last, once all five values are in the record.
  player_->RefreshRotationParams();
}

INPCPhysic* BaseAIUnitClass::GetNPCControllerInterface() { return npc_; }

IEngineObject* BaseAIUnitClass::GetVelocityObject() { return velocity_; }

IPhPlayerCollision* BaseAIUnitClass::GetPlayerControlInterface() { return player_; }
