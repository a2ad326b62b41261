/*
 * Steers one unit by summing forces and integrating them once a step. Tick runs the speed ramps
 * first, then lets the command, brake, drift and avoidance steps add to forceSum_ as the state
 * flags ask, and Integrate finally turns the sum into velocity and position. MoveToPoint must come
 * early, because the distance and move direction it stores feed the orientation step. The
 * parameter record is written as well as read: its curMaxVelocity scales the forces and caps the
 * speed, and the afterburner stretches its accelerate time. StopMove clears the flags, and with no
 * flag set the unit neither turns by CalcOrientation nor avoids obstacles.
 */
#include "physics/PE_BasePhysicUnit.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/misc.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_MovePoint.h"
#include "physics/PE_ObstacleGrid.h"
#include "physics/PE_PFObjects.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_Roll.h"
#include "physics/PhysicUtils.h"
#include "render/RE_GeometryHelpers.h"

namespace {
using vlmath::kTwoPi;
const D3DXVECTOR3 kUp(0, 0, 1);

using vlmath::Dot;
float Len(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }
bool IsNaN(const D3DXVECTOR3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
// One NaN or infinite component makes the length NaN or infinite too, so a single test covers all
// three.
bool IsFinite(const D3DXVECTOR3& v) { return std::isfinite(Len(v)); }
// The direction of v with its elevation above the XY plane limited to
// maxPitch; v's own length is kept. fallback gives the heading of a vertical v.
D3DXVECTOR3 LimitElevation(const D3DXVECTOR3& v, float maxPitch, const D3DXVECTOR3& fallback) {
  // With v = (3, 0, 4) and maxPitch 0.5 the elevation is atan2(4, 3) = 0.93, over the limit, so
  // the result is (cos 0.5, 0, sin 0.5) * 5, about (4.39, 0, 2.40).
  const float len = Len(v);
  D3DXVECTOR3 flat(v.x, v.y, 0);
  const float flatLen = Len(flat);
  const float elevation = std::atan2(std::fabs(v.z), flatLen);
  if (elevation <= maxPitch) return v;
  // The fallback may be vertical too; +X is then the last resort, so no zero length is divided by.
  if (flatLen > 0)
    flat /= flatLen;
  else if (D3DXVECTOR3 f(fallback.x, fallback.y, 0); Len(f) > 0)
    flat = PhUnit(f);
  else
    flat = D3DXVECTOR3(1, 0, 0);
  const float sign = v.z >= 0 ? 1.0f : -1.0f;
  return (flat * std::cos(maxPitch) + kUp * (sign * std::sin(maxPitch))) * len;
}

}  // namespace

// The velocity and angular velocity pointers come from the owner and are not released in Free; the
// move point and the obstacle lists are created here and are.
BasePhysicUnitClass::BasePhysicUnitClass(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
    : owner_(owner), params_(params), roll_(roll), random_(std::make_unique<std::mt19937>(NextGameSeed())) {
  velocity_ = owner->GetVelocityVector();
  angularVelocity_ = owner->GetAngularVelocityVector();
  // The steering's move points end nothing when their object goes.
  movePoint_ = new TPhMovePoint(this, [] {});
  obstacles_ = new TPFObjectsManager(owner, params);
  // The order must match the PHS_ bits, since the flag doubles with each name: HARDSETPOS is the
  // twelfth and gets 2048. A name put in the middle would shift those after it.
  static const char* const kNames[] = {"DOMOVETOPOINT",
                                       "STOPINPOINT",
                                       "D0STOP",
                                       "DOFOLLOWTOOBJECT",
                                       "COLLDISABLE",
                                       "PATHFINDERENABLE",
                                       "STATE_MOVEPOINTFORCEDISABLED",
                                       "STATE_ORIUSEVELOCITYDIR",
                                       "ORIUSEENDDIR",
                                       "HORIZONTALALIGN",
                                       "CONTAINERMOVE",
                                       "HARDSETPOS",
                                       "FOLLOWUSERUNDOWN",
                                       "DONOTDRAWJETS",
                                       "USEFLUCTUATIONMOVE",
                                       "VELOCITYBRAKE",
                                       "VELOCITYACCELERATE"};
  uint64_t flag = 1;
  for (const char* name : kNames) {
    RegisterState(name, flag);
    flag <<= 1;
  }
}

// The parts created in the constructor go before the inherited Free, after which no member is
// touched.
void BasePhysicUnitClass::Free() {
  try {
    movePoint_->Free();
    movePoint_ = nullptr;
    obstacles_->Free();
    obstacles_ = nullptr;
    TEngineObject::Free();
  } catch (const std::exception&) {
    ReportError("BasePhysicUnitClass.Free: AV - inherited Free();", "mhl");
  }
}

// The flag is the key, not the name. A flag already present is reported and not added, so its
// first name stands.
void BasePhysicUnitClass::RegisterState(const std::string& name, uint64_t flag) {
  for (const auto& entry : stateNames_)
    if (entry.first == flag) {
      ReportError("BasePhysicUnitClass.RegisterState: такой флаг уже зарегистрирован: " + std::to_string(flag), "mhl");
      return;
    }
  stateNames_.emplace_back(flag, name);
}

// Names come in the order of registration. A state of 5 gives "DOMOVETOPOINT #R D0STOP #R ".
std::string BasePhysicUnitClass::GetStateText() const {
  std::string text;
  for (const auto& [flag, name] : stateNames_)
    if (state_ & flag) text += name + " #R ";
  return text;
}

// Guarded divisors.

float BasePhysicUnitClass::AccelerateTime() const {
  // A zero ramp time reaches the top speed within the step.
  return params_->ph_AccelerateTime > 0 ? params_->ph_AccelerateTime : std::max(dt_, 1e-3f);
}

// Callers use dt_ / Rotate90Time() as the share of a turn made this step. With a zero time and dt_
// of 1 ms or more that share is exactly 1, the whole turn at once.
float BasePhysicUnitClass::Rotate90Time() const {
  return params_->ph_StaticRotate90Time > 0 ? params_->ph_StaticRotate90Time : std::max(dt_, 1e-3f);
}

float BasePhysicUnitClass::Speed() const { return velocity_->GetLength(); }

D3DXVECTOR3 BasePhysicUnitClass::Position() const { return owner_->GetPosition(); }

// A zero or non-finite forward vector leaves the matrix as it was, so callers may pass a direction
// unchecked.
void BasePhysicUnitClass::RebuildOrientation(const D3DXVECTOR3& forward, const D3DXVECTOR3& up) {
  if (Len(forward) == 0 || !IsFinite(forward)) return;
  owner_->GetOrientationMatrix()->SetDirection(forward, up);
}

// Step.

void BasePhysicUnitClass::Tick(float) {
  // 1-4. Per-step states, speed ramps, forces.
  StateExclude(PHS_ORIUSEVELOCITYDIR);
  // Both ramps change curMaxVelocity, so they run ahead of the forces that scale with it and of
  // the cap in Integrate.
  if (regime_ & PHR_FORSAGE) ForsageRamp();
  if (rampActive_) SpeedRamp();
  ClearForces();
  // 5. The obstacle lists follow the unit.
  const int32_t cls = params_->sizeClass;
  if (cls == kPhClassSmall || cls == kPhClassBarga || cls == kPhClassPlayer || cls == kPhClassContainer)
    obstacles_->UpdatePosition(Position());
  // 6. Command, brake, orientation.
  MoveToPoint();
  // An arrival in MoveToPoint clears the states, so the brake then does nothing this step unless
  // OnCommandEnd has set its flag again.
  Brake();
  // Turning comes before Integrate because it also redirects the velocity: this step's forces are
  // added to the velocity already turned.
  OrientationStep();
  // 7. Container drift.
  if (cls == kPhClassContainer && StateIs(PHS_CONTAINERMOVE)) ContainerDrift();
  // 8. Avoidance.
  if (!StateIs(PHS_COLLDISABLE) && (cls == kPhClassSmall || cls == kPhClassPlayer) && state_ != 0) Avoidance();
  // 9. Integration.
  if (cls == kPhClassMissile || cls == kPhClassSmall || cls == kPhClassBarga || cls == kPhClassPlayer ||
      cls == kPhClassContainer)
    Integrate();
}

// Velocity is updated first and the position moves by the new velocity. From rest, a force of 100
// on mass 1 with dt 0.05 gives speed 5 and a move of 0.25 in the same step.
void BasePhysicUnitClass::Integrate() {
  // Velocity: a NaN speed starts again from rest; capped by the top speed.
  if (std::isnan(Speed())) velocity_->Set(D3DXVECTOR3(0, 0, 0));
  D3DXVECTOR3 v;
  velocity_->GetVector(v);
  v += forceSum_ / mass_ * dt_;
  // A negative top speed counts as zero and holds the unit still.
  const float top = std::max(params_->curMaxVelocity, 0.0f);
  if (Len(v) > top) v = PhUnit(v) * top;
  velocity_->Set(v);
  // Position through the owner, which keeps the previous one.
  TVec3d p = owner_->GetPositionD();
  // The sum is made in double, so that small steps are not rounded away at large coordinates.
  p.x += double(v.x) * dt_;
  p.y += double(v.y) * dt_;
  p.z += double(v.z) * dt_;
  owner_->SetPositionD(p);
  // At rest there is no flight direction to follow, so the orientation stays. The present up axis
  // is passed on here instead of kUp.
  if (Speed() != 0) {
    D3DXVECTOR3 up;
    owner_->GetOrientationMatrix()->GetAxes(nullptr, nullptr, &up);
    D3DXVECTOR3 dir;
    velocity_->GetDirection(dir);
    RebuildOrientation(dir, up);
  }
}

// Forces.

void BasePhysicUnitClass::ForceAdd(const D3DXVECTOR3& f) {
  // The 1001st force is still taken, the next one is reported and dropped. Only the sum is stored,
  // so the limit guards no array.
  if (forceCount_ > kMaxForces - 1) {
    ReportError("BasePhysicUnitClass.ForceAdd: ForceNum>MAX_FORCES_NUM", "mhl");
    return;
  }
  // A NaN in the sum would spread through Integrate into velocity and position. A dropped force is
  // not counted.
  if (!IsFinite(f)) return;
  forceSum_ += f;
  ++forceCount_;
}

void BasePhysicUnitClass::ClearForces() {
  forceCount_ = 0;
  forceSum_ = D3DXVECTOR3(0, 0, 0);
}

// Speed.

void BasePhysicUnitClass::SetTopSpeed(float v) { params_->curMaxVelocity = std::min(v, params_->ph_MaxVelocity); }

// Only arms the ramp; SpeedRamp does the lowering from the next Tick on. A second call replaces
// the target.
void BasePhysicUnitClass::StartSpeedRamp(float target) {
  rampTarget_ = target;
  rampActive_ = true;
}

// With ph_MaxVelocity 100, a ramp time of 2 and dt 0.1 the top speed falls by 5 a step. From 52
// toward 50 it would reach 47, so it lands on 50 and the ramp ends. A target above the present top
// speed is taken in one step, limited by SetTopSpeed.
void BasePhysicUnitClass::SpeedRamp() {
  float s = params_->curMaxVelocity - params_->ph_MaxVelocity / AccelerateTime() * dt_;
  if (s < rampTarget_) {
    s = rampTarget_;
    rampActive_ = false;
  }
  SetTopSpeed(s);
}

void BasePhysicUnitClass::ForsageOn(float x) {
  // The time is saved only while no afterburner runs. Otherwise a second call would save the
  // stretched value and stretch it again: 4 becomes 6 and must stay 6, not 9.
  if (!(regime_ & PHR_FORSAGE)) savedAccelerateTime_ = params_->ph_AccelerateTime;
  // A speed not above the present top speed changes nothing further, so repeating the same request
  // each step is harmless.
  if (x <= params_->curMaxVelocity) return;
  params_->ph_AccelerateTime = savedAccelerateTime_ * 1.5f;
  forsageSpeed_ = x;
  params_->curMaxVelocity = x;  // beyond ph_MaxVelocity
  regime_ = (regime_ & ~PHR_FORSAGE_DOWN) | PHR_FORSAGE | PHR_FORSAGE_UP;
}

void BasePhysicUnitClass::ForsageOff(float r) {
  if (!(regime_ & PHR_FORSAGE)) return;
  forsageReturnSpeed_ = r;
  // The descent starts from the speed actually flown, so the falling cap takes hold at once.
  // PHR_FORSAGE stays set, and IsForsage() true, until ForsageRamp ends the regime.
  params_->curMaxVelocity = Speed();
  regime_ = (regime_ & ~PHR_FORSAGE_UP) | PHR_FORSAGE_DOWN;
}

void BasePhysicUnitClass::ClearRegime() {
  // Only the accelerate time is put back; curMaxVelocity keeps its present value.
  if (regime_ & PHR_FORSAGE) params_->ph_AccelerateTime = savedAccelerateTime_;
  regime_ = 0;
}

void BasePhysicUnitClass::ForsageRamp() {
  if (!(regime_ & PHR_FORSAGE_DOWN)) return;
  // An afterburner speed of 200 with a stretched time of 3 and dt 0.06 lowers the cap by 4 a step.
  params_->curMaxVelocity -= forsageSpeed_ * dt_ / AccelerateTime();
  // Back to the return speed when it is a cruising speed of its own, else to ph_MaxVelocity.
  const bool keepOn = forsageReturnSpeed_ >= params_->ph_MaxVelocity;
  const float limit = keepOn ? forsageReturnSpeed_ : params_->ph_MaxVelocity;
  if (Speed() < limit && params_->curMaxVelocity < limit) params_->curMaxVelocity = limit;
  if (params_->curMaxVelocity > limit) return;
  params_->curMaxVelocity = limit;
  // With ph_MaxVelocity 100, a return speed of 120 leaves the afterburner running at 120, while a
  // return speed of 0 ends it at 100 and gives the accelerate time back.
  if (keepOn) {
    forsageSpeed_ = forsageReturnSpeed_;
    regime_ = (regime_ & ~PHR_FORSAGE_DOWN) | PHR_FORSAGE_UP;
  } else {
    params_->ph_AccelerateTime = savedAccelerateTime_;
    regime_ &= ~(PHR_FORSAGE_DOWN | PHR_FORSAGE);
  }
}

// Move to point.

void BasePhysicUnitClass::SetTargetPoint(const D3DXVECTOR3& p) {
  // A NaN target becomes the own position, which makes the distance 0, and MoveForce then adds
  // nothing.
  targetPoint_ = IsNaN(p) ? Position() : p;
  targetVector_ = targetPoint_ - Position();
  distance_ = Len(targetVector_);
  // At zero distance the last direction is kept, which avoids a division by zero.
  if (distance_ != 0) targetDirection_ = targetVector_ / distance_;
}

void BasePhysicUnitClass::MoveToPoint() {
  // StateIs is true when at least one of the given flags is set, so either command passes.
  if (!StateIs(PHS_DOMOVETOPOINT | PHS_DOFOLLOWTOOBJECT)) return;
  D3DXVECTOR3 p = targetPoint_;
  if (StateIs(PHS_DOFOLLOWTOOBJECT)) {
    if (!movePoint_->HasTarget()) {
      StopMove();
      return;
    }
    movePoint_->GetTargetPoint(p);
  }
  // With both commands set, the move point's own position replaces the followed object's target
  // point.
  if (StateIs(PHS_DOMOVETOPOINT)) p = movePoint_->GetPos();
  SetTargetPoint(p);
  endDirection_ = movePoint_->GetDirection();
  FluctuationStep();
  MoveForce();
  // Must follow MoveForce: when following, it clears the forces added so far and puts its own in
  // their place.
  FollowStep();
}

void BasePhysicUnitClass::StartFluctuationMove(float period, float minAngleDeg, float maxAngleDeg,
                                               float minDistance) {
  fluctPeriod_ = period;
  fluctMinAngle_ = DegToRad(minAngleDeg);
  fluctMaxAngle_ = DegToRad(maxAngleDeg);
  fluctMinDistance_ = minDistance;
  // A fluctuation already running takes the new limits but keeps its angle, phase and clock until
  // the period runs out.
  if (StateIs(PHS_USEFLUCTUATIONMOVE)) return;
  fluctClock_ = 0;
  NewFluctuation();
  StateInclude(PHS_USEFLUCTUATIONMOVE);
}

void BasePhysicUnitClass::NewFluctuation() {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Limits of 10 and 30 degrees with a draw of 0.5 give 20 degrees, held in radians. The amplitude
  // is drawn before the phase; swapping them would change the path that a given seed produces.
  fluctAmplitude_ = fluctMinAngle_ + (fluctMaxAngle_ - fluctMinAngle_) * unit(*random_);
  fluctPhase_ = kTwoPi * unit(*random_);
}

void BasePhysicUnitClass::FluctuationStep() {
  // Near the target the flag is removed for good, not just for this step: moving away again does
  // not bring the fluctuation back.
  if (distance_ < fluctMinDistance_) StateExclude(PHS_USEFLUCTUATIONMOVE);
  if (!StateIs(PHS_USEFLUCTUATIONMOVE)) {
    moveVector_ = targetVector_;
    moveDirection_ = targetDirection_;
    return;
  }
  fluctClock_ += dt_;
  if (fluctClock_ > fluctPeriod_) {
    NewFluctuation();
    fluctClock_ = 0;
  }
  if (fluctPhase_ > kTwoPi) fluctPhase_ = 0;
  // Tilted down by the amplitude, then spun about the target direction by the phase.
  const D3DXVECTOR3 tilt = PhCross(targetDirection_, kUp);
  D3DXVECTOR3 v = targetVector_, d = targetDirection_;
  // A target straight above or below has no cross product with kUp and so no tilt axis; the
  // direction then stays on the target.
  if (Len(tilt) > 0) {
    v = PhTurned(v, tilt, -fluctAmplitude_);
    d = PhTurned(d, tilt, -fluctAmplitude_);
  }
  if (Len(targetDirection_) > 0) {
    // The spin carries the tilted direction around a cone about the target direction, so the unit
    // still closes in while its heading wanders.
    v = PhTurned(v, targetDirection_, -fluctPhase_);
    d = PhTurned(d, targetDirection_, -fluctPhase_);
  }
  moveVector_ = v;
  moveDirection_ = d;
}

void BasePhysicUnitClass::MoveForce() {
  if (!StateIs(PHS_DOMOVETOPOINT) || distance_ == 0) return;
  // This force reaches the top speed from rest in the accelerate time: mass 1, top speed 100 and
  // time 4 give an acceleration of 25.
  const float f = mass_ * params_->curMaxVelocity / AccelerateTime();
  // Without a render unit the radius is 0, so neither radius test below can succeed.
  const float radius = owner_->GetOwnerBRU() ? owner_->GetOwnerBRU()->GetRadiusF() : 0.0f;
  switch (params_->sizeClass) {
    case kPhClassSmall:
      ForceAdd(moveDirection_ * f);
      // StopMove also clears the force added just above. A radius of 10 ends the command below a
      // distance of 20.
      if (2 * radius > distance_) StopMove();  // arrived
      break;
    case kPhClassPlayer:
      // Far off, the push goes along the nose and the unit flies a curve as it turns; near the
      // target it goes straight there. ph_PathFinderDist counts in radii: radius 10 and a value of
      // 5 switch at 50.
      ForceAdd((radius * params_->ph_PathFinderDist >= distance_ ? moveDirection_ : forward_) * f);
      break;
    default:
      ForceAdd(moveDirection_ * f);
      break;
  }
}

void BasePhysicUnitClass::FollowStep() {
  if (!StateIs(PHS_DOFOLLOWTOOBJECT)) return;
  // 1. The leader's motion.
  BaseAIUnitClass* leader = movePoint_->GetTargetBPU();
  if (!leader) {
    ReportError("CalcFollowVelocity: TargetBPU = nil", "mhl");
    return;
  }
  D3DXVECTOR3 n;
  float leaderSpeed = 0;
  leader->GetVelocity(nullptr, &n, &leaderSpeed);
  // May start or end an afterburner, so it runs before curMaxVelocity is used for the force below.
  CalcFollowVelocity();
  // 2-3. Only the follow forces count.
  ClearForces();
  // With n of length one, a is how far the unit lies ahead of the point along n. For a unit 220
  // straight behind, a is -220, c is -70 and f is 70, so the speed is blended and the catch-up
  // push applies as well.
  const float a = Dot(Position() - targetPoint_, n);
  const float c = a + 150.0f;
  const float f = distance_ - 150.0f;
  StateExclude(PHS_HARDSETPOS);
  // 4. Close behind: the speed blends from the own previous speed to the leader's.
  if (f >= 50 && f < 100 && c < 0) {
    const float s = LinearInterpolate(leaderSpeed, velocity_->GetPrevLength(), -50.0f, -100.0f, c);
    velocity_->SetLength(std::max(s, 0.0f));
  }
  // 5. Catch up, or ease off beside the slot.
  if (c < 0 || f > 100) {
    // Behind the point but within 200 of it, f is at most 50 and no force is added: the unit
    // coasts in.
    if (f > 50) ForceAdd(moveDirection_ * (mass_ * params_->curMaxVelocity / AccelerateTime()));
  } else if (Speed() > leaderSpeed / 2) {
    D3DXVECTOR3 dir;
    velocity_->GetDirection(dir);
    ForceAdd(-dir * (Speed() / 4));
  }
  // 6. The velocity turns toward the move direction.
  D3DXVECTOR3 dir;
  velocity_->GetDirection(dir);
  // With dt 0.05 and a time of 1, a twentieth of the difference is taken each step.
  D3DXVECTOR3 turned = dir + (moveDirection_ - dir) * (dt_ / Rotate90Time());
  velocity_->SetDirection(turned);
}

void BasePhysicUnitClass::CalcFollowVelocity() {
  if (!StateIs(PHS_FOLLOWUSERUNDOWN)) return;
  BaseAIUnitClass* leader = movePoint_->GetTargetBPU();
  if (!leader) {
    ReportError("BasePhysicUnitClass.CalcFollowVelocity() : not c_PhMovePoint.GetBPU", "mhl");
    return;
  }
  float leaderSpeed = 0;
  if (!movePoint_->GetTargetVelocity(nullptr, nullptr, &leaderSpeed)) {
    ReportError("BasePhysicUnitClass.CalcFollowVelocity(): not c_PhMovePoint.GetVelocity", "mhl");
    return;
  }
  const TShipPhysicParams& lp = leader->Params();
  // The first case that fits wins: a leader on afterburner, then a wide gap, then a slow leader,
  // and last the normal pace.
  if (leader->IsForsage()) {
    // A leader's top speed of 5000 asks for 10000; 8000 would ask for 16000 and gets 14000.
    ForsageOn(std::min(2 * lp.curMaxVelocity, 14000.0f));
  } else if (distance_ > 2500) {
    ForsageOn(2 * std::max(lp.ph_MaxVelocity, params_->ph_MaxVelocity));
  } else if (leaderSpeed < 0.9f * params_->ph_MaxVelocity) {
    // A return speed of 0 lies below ph_MaxVelocity, so the afterburner ends there. Without one
    // running the call does nothing.
    ForsageOff(0);
  } else {
    // A tenth above the leader's ph_MaxVelocity lets the follower close the gap; a faster
    // afterburner is brought down to the same value.
    const float s = 1.1f * lp.ph_MaxVelocity;
    if (!IsForsage())
      ForsageOn(s);
    else if (forsageSpeed_ > s)
      ForsageOff(s);
  }
}

// Brake and stop.

void BasePhysicUnitClass::Brake() {
  if (!StateIs(PHS_D0STOP)) return;
  // At a crawl the unit is put to rest outright, with or without PHS_STOPINPOINT. Clearing after
  // StopMove also drops what OnCommandEnd may have added.
  if (Speed() <= 1.0f) {
    StopMove();
    ClearForces();
    velocity_->Set(D3DXVECTOR3(0, 0, 0));
    return;
  }
  D3DXVECTOR3 dir;
  velocity_->GetDirection(dir);
  D3DXVECTOR3 force = -dir * (mass_ * params_->curMaxVelocity / AccelerateTime());
  // Keeps the brake from throwing the unit backwards. At speed 5 with force 200 and dt 0.05 the
  // step would take off 10; the force becomes 5 and, for mass 1, the speed falls to 4.75.
  if (Len(force) * dt_ > Speed()) force = PhUnit(force) * Speed();
  ForceAdd(force);
}

void BasePhysicUnitClass::StopMove() {
  ClearForces();
  // The flag must be read before ClearStates wipes it. OnCommandEnd comes last, so that states it
  // sets for a next command survive.
  if (StateIs(PHS_STOPINPOINT)) velocity_->Set(D3DXVECTOR3(0, 0, 0));
  ClearStates();
  OnCommandEnd();
}

// Orientation.

void BasePhysicUnitClass::OrientationStep() {
  StateExclude(PHS_MOVEPOINTFORCEDISABLED | PHS_DONOTDRAWJETS);
  MatrixClass* orientation = owner_->GetOrientationMatrix();
  D3DXVECTOR3 dir;
  velocity_->GetDirection(dir);
  switch (params_->sizeClass) {
    case kPhClassMissile:
      MissileTurn();
      // MissileTurn has just changed the velocity, so the direction is read again.
      velocity_->GetDirection(dir);
      RebuildOrientation(Speed() != 0 ? dir : forward_, kUp);
      break;
    case kPhClassSmall:
    case kPhClassBarga:
    case kPhClassPlayer: {
      D3DXVECTOR3 f;
      orientation->GetAxes(&f, nullptr, nullptr);
      CalcOrientation(f);
      // Needs the forward axis that CalcOrientation has just set.
      RollFeed();
      break;
    }
    case kPhClassContainer: {
      D3DXVECTOR3 axis;
      angularVelocity_->GetVector(axis);
      if (Len(axis) == 0) break;
      D3DXVECTOR3 rows[3];
      orientation->GetAxes(&rows[0], &rows[1], &rows[2]);
      // All three axes turn by the same angle about the same axis, so they stay at right angles to
      // each other.
      for (D3DXVECTOR3& r : rows) r = PhTurned(r, axis, containerSpin_ * dt_);
      orientation->SetAxes(&rows[0], &rows[1], &rows[2]);
      break;
    }
    default: {
      // The nose follows the flight, or at rest the level part of the last flight.
      D3DXVECTOR3 goal = dir;
      if (Speed() == 0) {
        velocity_->GetPrevVector(goal);
        goal = PhUnit(D3DXVECTOR3(goal.x, goal.y, 0));
      }
      if (Len(goal) == 0 || goal == forward_) break;
      // Half of the remaining difference is closed per second: dt 0.1 takes a twentieth of it.
      RebuildOrientation(forward_ + (goal - forward_) * std::min(1.0f, dt_ / 2), kUp);
      break;
    }
  }
}

void BasePhysicUnitClass::MissileTurn() {
  if (distance_ <= 0.001f || Speed() < 0.001f) return;
  D3DXVECTOR3 d;
  velocity_->GetDirection(d);
  const float top = params_->curMaxVelocity;
  // Nearer than one second's flight at top speed, the turn sharpens with closeness: top 1000 and
  // distance 250 take 0.75 of the difference in one step. A top speed of 0 falls to the other
  // branch, so it never divides.
  D3DXVECTOR3 turned = distance_ < top ? d + (moveDirection_ - d) * (1 - distance_ / top)
                                       : d + (moveDirection_ - d) * (dt_ / Rotate90Time());
  velocity_->SetDirection(turned);
}

// v comes in as the present nose axis and is turned in place into the new one.
void BasePhysicUnitClass::CalcOrientation(D3DXVECTOR3 v) {
  if (state_ == 0) return;
  // 1. The goal.
  D3DXVECTOR3 r = moveDirection_;
  if (StateIs(PHS_ORIUSEVELOCITYDIR))
    velocity_->GetDirection(r);
  else if (StateIs(PHS_ORIUSEENDDIR))
    r = endDirection_;
  float k = params_->ph_RotateForceMultiply;
  if (StateIs(PHS_HORIZONTALALIGN)) {
    r = PhUnit(D3DXVECTOR3(r.x, r.y, 0));
    k = params_->ph_RotateForceMultiply / 3.0f;
  }
  // A NaN goal is replaced by the present nose, which asks for no turn.
  if (IsNaN(r)) r = v;
  // 2. Pitch limit.
  r = LimitElevation(r, params_->ph_MaxPitchAngle, v);
  if (Len(r) > 1e-5f) r = PhUnit(r);
  // 3. The turn and its axis, kept near the vertical.
  D3DXVECTOR3 e = r - v * Dot(r, v);
  // e is the part of the goal at right angles to the nose, given the length sin(angle / 2). That
  // keeps growing past a right angle: 0.71 at 90 degrees and 0.97 at 150, where the plain sine
  // would have fallen to 0.5.
  if (Len(e) > 0) e = PhUnit(e);
  e *= std::sin(Vec3AngleBetween(r, v) / 2);
  D3DXVECTOR3 t = PhCross(v, e) * k;
  if (Len(t) > 0) {
    const float flatLen = Len(D3DXVECTOR3(t.x, t.y, 0));
    const float tilt = std::atan2(std::fabs(t.z), flatLen);
    const float least = 1.5707963f - params_->ph_MaxPitchAngle;
    // A pitch limit of 30 degrees wants the axis at least 60 degrees off the horizontal, so that
    // turns are mostly yaw. A flatter axis is raised to that angle with its length kept.
    if (tilt < least && flatLen > 0) {
      const float len = Len(t);
      const float sign = t.z >= 0 ? 1.0f : -1.0f;
      t = (D3DXVECTOR3(t.x, t.y, 0) / flatLen * std::cos(least) + kUp * (sign * std::sin(least))) * len;
    }
  }
  // 4. Angular velocity, capped.
  D3DXVECTOR3 w;
  angularVelocity_->GetVector(w);
  w += t * dt_;
  if (Len(w) > params_->ph_MaxRotateVelocity) w = PhUnit(w) * std::max(params_->ph_MaxRotateVelocity, 0.0f);
  // 5. The new forward axis.
  v += PhCross(w, v) * dt_;
  if (Len(v) == 0) {
    ReportError("BasePhysicUnitClass.CalcOrientation : v1 = 0", "mhl");
    return;
  }
  // 6. Orientation and flight take it.
  RebuildOrientation(v, kUp);
  velocity_->SetDirection(v);
  // 7. Damping.
  angularVelocity_->Set(w * (1.0f - params_->ph_RotateFading * dt_));
}

void BasePhysicUnitClass::RollFeed() {
  if (dt_ <= 0) return;
  D3DXVECTOR3 b, s, u, f;
  roll_->GetAxes(&b, &s, &u);
  owner_->GetOrientationMatrix()->GetAxes(&f, nullptr, nullptr);
  D3DXVECTOR3 projected;
  Vec3ProjectOntoPlane(f, b, s, projected);
  // The nose is projected onto the plane of the roll's b and s axes; its angle from b, signed by
  // the side it lies on, is what turned since. An angle of 0.02 over dt 0.05 is a rate of 0.4
  // radians a second.
  float angle = Vec3AngleBetween(b, projected);
  if (Dot(PhCross(f, b), u) < 0) angle = -angle;
  roll_->SetTurn(dt_, angle / dt_);
}

// Container drift.

void BasePhysicUnitClass::ContainerDrift() {
  const float top = params_->curMaxVelocity;
  if (Speed() > 1.0f && top > 0) {
    // Spin and brake both scale with the share of top speed: speed 50 of 100 gives half the full
    // spin and half the full braking force, so the drift fades gently.
    const float k = Speed() / top;
    containerSpin_ = k * params_->ph_MaxRotateVelocity;
    D3DXVECTOR3 dir;
    velocity_->GetDirection(dir);
    ForceAdd(dir * (-k * mass_ * top / AccelerateTime()));
  } else {
    // At rest, or without a top speed to drift at (no force, no spin): the drift ends.
    StateExclude(PHS_CONTAINERMOVE);
    velocity_->SetLength(0);
    // After an ordinary end the last spin is kept, and OrientationStep goes on turning the
    // container with it.
    if (top <= 0) containerSpin_ = 0;
  }
}

// Avoidance.

namespace {
// The widest margin a dynamic obstacle is kept at.
constexpr float kDynamicMargin = 150.0f;
// Up to this many dynamic obstacles the list is walked whole.
constexpr size_t kBroadPhaseFrom = 32;

// One obstacle near enough to push this step.
struct ObstacleRecord {
  float distance;
  D3DXVECTOR3 offset;  // own centre - obstacle centre
  // Centre distances: the push starts inside reach and is full from contact inward. Own radius 10,
  // other radius 20 and margin 150 give a reach of 180 and a contact of 80.
  float reach, contact;
  bool isStatic;
};
struct NearObstacle {
  uint64_t order;
  BaseAIUnitClass* unit;
};
// The lists of one unit's avoidance, shared by every unit's step (a step
// runs whole before the next): they keep their storage, so that steps
// allocate nothing once the lists are as long as the most crowded step
// needed, and they stay in the cache from one unit to the next.
struct AvoidanceLists {
  std::vector<ObstacleRecord> records;
  // The broad phase's units near enough and their places in the list's order.
  std::vector<BaseAIUnitClass*> nearUnits;
  std::vector<NearObstacle> nearOrdered;
};
AvoidanceLists& Lists() {
  // Units move on the main thread. (Not thread_local: the first use of one
  // with a destructor waits for the program loader's lock, which a library
  // loading beside the start holds for a long while.)
  static AvoidanceLists lists;
  return lists;
}
}  // namespace

void BasePhysicUnitClass::AvoidDynamic(TBaseRenderUnit* unit, BaseAIUnitClass* other) {
  // Relies on frame_ as filled by Avoidance in the same step.
  const AvoidanceFrame& a = frame_;
  auto record = [&](const D3DXVECTOR3& c, float r, float margin) {
    const D3DXVECTOR3 offset = a.centre - c;
    const float d = Len(offset);
    if (d >= a.ownR + margin + r) return;
    Lists().records.push_back({d, offset, a.ownR + margin + r, a.ownR + r + 50.0f, false});
  };
  if (!other || other == a.self) return;
  // Own followers and fellow followers of the same leader are left out, so a formation does not
  // push itself apart.
  if (owner_->IsFollower(other) || (a.leader && a.leader->IsFollower(other))) return;
  const BRUSphereStruct* sphere = other->GetCachedSphere();
  if (!sphere) return;
  // The followed unit gets a narrow margin, so that the follower can hold a place near it.
  const float margin = unit == a.followed ? 25.0f : kDynamicMargin;
  const int32_t cls = other->GetSizeClass();
  if (cls == kPhClassSmall || cls == kPhClassPlayer) {
    // Small units and players count as one sphere; other classes are taken sphere by sphere.
    record(sphere->worldCenter, sphere->worldRadius, margin);
  } else if (const BRUSphereList* extra = unit->GetBSphereList()) {
    for (const BRUSphereStruct& s : *extra) record(s.worldCenter, s.worldRadius, margin);
  }
}

void BasePhysicUnitClass::Avoidance() {
  const BRUSphereStruct* own = owner_->GetCachedSphere();
  const std::vector<TBaseRenderUnit*>& staticObstacles = obstacles_->Static();
  const size_t dynamicCount = static_cast<size_t>(obstacles_->DynamicCount());
  if (!own || (staticObstacles.empty() && dynamicCount == 0)) return;
  const D3DXVECTOR3 centre = own->worldCenter;
  const float ownR = own->worldRadius;
  const float speed = Speed();
  // At top speed this is six times the push of MoveForce, so avoidance outweighs the command; at
  // rest it is zero.
  const float f = speed * mass_ * 6 / AccelerateTime();
  TBaseRenderUnit* followed = StateIs(PHS_DOFOLLOWTOOBJECT) ? movePoint_->GetTargetBRU() : nullptr;
  BaseAIUnitClass* leader = followed ? movePoint_->GetTargetBPU() : nullptr;
  // The only owner a steering model has is its physics unit.
  auto* self = static_cast<BaseAIUnitClass*>(owner_);
  frame_ = {centre, ownR, followed, leader, self};

  AvoidanceLists& lists = Lists();
  std::vector<ObstacleRecord>& records = lists.records;
  records.clear();
  auto record = [&](const D3DXVECTOR3& c, float r, float margin, bool isStatic) {
    const D3DXVECTOR3 offset = centre - c;
    const float d = Len(offset);
    if (d >= ownR + margin + r) return;
    records.push_back({d, offset, ownR + margin + r, ownR + r + 50.0f, isStatic});
  };
  if (dynamicCount <= kBroadPhaseFrom) {
    for (TBaseRenderUnit* unit : obstacles_->Dynamic()) AvoidDynamic(unit, PhysicUnitOf(unit));
  } else {
    // Only units whose spheres lie within the widest margin can push; they
    // are visited in the list's order, so the forces add up as over the
    // whole list.
    obstacles_->PrefetchMembers();
    std::vector<BaseAIUnitClass*>& nearUnits = lists.nearUnits;
    std::vector<NearObstacle>& nearOrdered = lists.nearOrdered;
    // The radius must cover the widest margin AvoidDynamic uses, or units that should push would
    // be missed.
    self->Grid().Query(centre, ownR + kDynamicMargin, nearUnits);
    nearOrdered.clear();
    for (BaseAIUnitClass* u : nearUnits) {
      uint64_t order = 0;
      // The grid may return units that are not in this unit's obstacle list; those are dropped
      // here.
      if (obstacles_->DynamicOrderOf(u, order)) nearOrdered.push_back({order, u});
    }
    std::sort(nearOrdered.begin(), nearOrdered.end(),
              [](const NearObstacle& a, const NearObstacle& b) { return a.order < b.order; });
    for (const NearObstacle& n : nearOrdered) AvoidDynamic(n.unit->GetOwnerBRU(), n.unit);
  }
  for (TBaseRenderUnit* unit : staticObstacles) {
    if (!unit) continue;
    const BRUSphereStruct* main = unit->GetMainBSphere();
    // A cheap test on the main sphere spares the walk through the detailed spheres of far
    // obstacles.
    if (Len(centre - main->worldCenter) >= ownR + 200 + main->worldRadius) continue;
    const BRUSphereList* extra = unit->GetBSphereList();
    if (!extra || extra->empty()) {
      record(main->worldCenter, main->worldRadius, 200, true);
      continue;
    }
    for (const BRUSphereStruct& s : *extra) record(s.worldCenter, s.worldRadius, 200, true);
  }

  D3DXVECTOR3 dir;
  velocity_->GetDirection(dir);
  for (const ObstacleRecord& r : records) {
    // Only the part across the flight is kept, so the push steers aside rather than brakes: flying
    // along +X with offset (-50, 10, 0) it points to +Y.
    D3DXVECTOR3 p = r.offset - dir * Dot(r.offset, dir);
    // An obstacle dead ahead or astern leaves no sideways part, so the push goes straight away
    // from it.
    if (Len(p) < 1e-6f) p = r.offset;
    p = PhUnit(p);
    if (r.isStatic) {
      D3DXVECTOR3 v;
      velocity_->GetVector(v);
      // The offset points from the obstacle to the unit, so the factor is 1 when flying right at
      // it and 0 when flying away. At speed 100 that is 150 head-on and 75 when passing; the
      // distance does not matter within the margin.
      ForceAdd(p * (speed * 1.5f * (1 - Vec3CosAngle(v, r.offset)) / 2));
    } else if (r.distance <= r.contact) {
      ForceAdd(p * f);
    } else if (r.reach > r.contact) {
      // Falls evenly from full at contact to nothing at reach: with 80 and 180, a distance of 130
      // gives half of f.
      ForceAdd(p * (f * (r.reach - r.distance) / (r.reach - r.contact)));
    }
  }
}

// Teleports.

void BasePhysicUnitClass::SetUnitPosition(double x, double y, double z) { owner_->SetPositionD({x, y, z}); }

void BasePhysicUnitClass::ResetOrientation() {
  angularVelocity_->Set(D3DXVECTOR3(0, 0, 0));
  roll_->Reset();
  RebuildOrientation(D3DXVECTOR3(1, 0, 0), kUp);
}

void BasePhysicUnitClass::TeleportToMatrix(const D3DXMATRIX& m) {
  // Comes before SetMatrix, which would otherwise have its orientation overwritten by the reset to
  // +X.
  ResetOrientation();
  owner_->SetMatrix(m);
  // The first row of the matrix is the forward axis, so the flight points along the new nose.
  D3DXVECTOR3 first(m._11, m._12, m._13);
  velocity_->SetDirection(first);
}

void BasePhysicUnitClass::PrefetchParts() const {
  PhPrefetch(movePoint_);
  PhPrefetch(obstacles_);
}

std::vector<TBaseRenderUnit*>& BasePhysicUnitClass::StaticObstacles() { return obstacles_->Static(); }
const std::vector<TBaseRenderUnit*>& BasePhysicUnitClass::DynamicObstacles() const { return obstacles_->Dynamic(); }
