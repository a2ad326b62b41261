/*
 * Moves the camera with a ship, either from a cockpit eye point or from a chase position behind
 * and above it. After Start, each Step asks the ship's handle for the live ship, reads its basis
 * and motion, and writes direction, eye and up vector to the camera. The look inputs of the
 * cockpit view set only target angles, which later steps approach. A step that finds the ship gone
 * resets its component, and later steps do nothing until the next Start.
 */
#include "physics/CA_CockpitFly.h"

#include <algorithm>
#include <cmath>

#include "physics/PE_PhVector.h"
#include "physics/PhysicUtils.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr float kDegToRad = 1.0f / 57.3f;

float Unit01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// current moves toward target by (target - current) x f, never past it.
float Approach(float current, float target, float f) {
  const float diff = target - current;
  float move = diff * f;
  // With a turn speed of 4, a step longer than 0.25 gives a factor above 1; taking the whole
  // difference then lands on the target instead of swinging past it.
  if (std::fabs(move) > std::fabs(diff)) move = diff;
  return current + move;
}

D3DXVECTOR3 VectorOf(IPhVector* v) {
  D3DXVECTOR3 out(0, 0, 0);
  if (v) v->GetVector(out);
  return out;
}

}  // namespace

// ---- Cockpit ----

TCockpitComponent::TCockpitComponent(ICameraPosition* camera)
    : camera_(camera),
      yawLeft_(30 * kDegToRad),
      yawRight_(30 * kDegToRad),
      pitchUp_(30 * kDegToRad),
      pitchDown_(10 * kDegToRad),
      turnSpeed_(4) {}

void TCockpitComponent::Start(IPhObjInfo* ship, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit, float lean,
                              float acceleration) {
  ship_.Set(ship);
  eyeUnit_.Set(eyeUnit);
  secondUnit_.Set(secondUnit);
  leanFactor_ = lean;
  accFactor_ = acceleration;
  smoothedAcc_ = 0;
  active_ = true;
  if (ship) ship->SetFullRoll(false);
}

// The ship gets its full roll back before its handle is cleared, since afterwards it could no
// longer be reached. Get gives null for a ship that is gone, so only a live one is called.
void TCockpitComponent::Reset() {
  if (IPhObjInfo* ship = ship_.Get()) ship->SetFullRoll(true);
  ship_.Clear();
  eyeUnit_.Clear();
  secondUnit_.Clear();
  active_ = false;
  stepTime_ = 0;
  pitch_ = yaw_ = pitchTarget_ = yawTarget_ = 0;
  leanFactor_ = accFactor_ = smoothedAcc_ = 0;
}

// Up and down write the same target with opposite signs, so the later call wins. LookUp(0.5) asks
// for half of 30 degrees, about 0.26 rad.
void TCockpitComponent::LookUp(float x) { pitchTarget_ = Unit01(x) * pitchUp_; }
void TCockpitComponent::LookDown(float x) { pitchTarget_ = -Unit01(x) * pitchDown_; }
void TCockpitComponent::LookLeft(float x) { yawTarget_ = -Unit01(x) * yawLeft_; }
void TCockpitComponent::LookRight(float x) { yawTarget_ = Unit01(x) * yawRight_; }
void TCockpitComponent::LookReset() { yawTarget_ = pitchTarget_ = 0; }

void TCockpitComponent::Step(float dt) {
  stepTime_ = dt;
  if (!active_ || !camera_) return;
  IPhObjInfo* ship = ship_.Get();
  if (!ship) {
    Reset();  // the ship is gone: the view lets go of it
    return;
  }
  // The position step writes the ship's own direction and up vector, and the look step reads them
  // back and turns them. In the other order the head turn would be overwritten.
  HeadPositionStep(ship);
  HeadLookStep();
}

void TCockpitComponent::HeadPositionStep(IPhObjInfo* ship) {
  const TShipPhysicParams params = ship->GetPhysicParams();
  // The speed excess below is measured against this value: speed 80, current maximum 100 and vMax
  // 200 give k = -0.1.
  const float vMax = ship->IsForsage() ? ship->GetForsageSpeed() : params.ph_MaxVelocity;
  const D3DXVECTOR3 velocity = VectorOf(ship->GetVelocityVector());
  const float speed = D3DXVec3Length(&velocity);
  // A ship without a top speed gives no shift (no division by zero).
  const float k = vMax != 0 ? (speed - params.curMaxVelocity) / vMax : 0.0f;
  D3DXVECTOR3 dir, side, up;
  ship->GetBasis(&dir, &side, &up);
  camera_->SetDirection(dir * 100.0f);
  dir = PhUnit(dir);
  const D3DXVECTOR3 w = VectorOf(ship->GetAngularVelocityVector());
  const float wLen = D3DXVec3Length(&w);
  D3DXVECTOR3 lean(0, 0, 0);
  // A ship without a turn-rate limit gives no lean.
  if (params.ph_MaxRotateVelocity != 0 && wLen > 0)
    lean = PhCross(PhUnit(w), dir) * (leanFactor_ * wLen / params.ph_MaxRotateVelocity);
  // Closes a share of 2 x step of the gap to k, a tenth at a step of 0.05, so the eye slides along
  // the ship's axis instead of jumping.
  smoothedAcc_ += (k - smoothedAcc_) * 2.0f * stepTime_;
  const D3DXVECTOR3 shift = dir * (smoothedAcc_ * accFactor_);
  D3DXVECTOR3 eye(0, 0, 0);
  if (TBaseRenderUnit* eyeUnit = eyeUnit_.Get()) {
    const D3DXMATRIX& m = eyeUnit->WorldMatrix();
    eye = D3DXVECTOR3(m._41, m._42, m._43);
  }
  camera_->SetEyePosition(eye + lean + shift);
  camera_->SetUpVector(up);
}

void TCockpitComponent::HeadLookStep() {
  yaw_ = Approach(yaw_, yawTarget_, stepTime_ * turnSpeed_);
  pitch_ = Approach(pitch_, pitchTarget_, stepTime_ * turnSpeed_);
  D3DXVECTOR3 dir, up;
  camera_->GetDirection(dir);
  camera_->GetUpVector(up);
  Vec3RotateAroundAxisCopy(dir, up, yaw_, dir);
  // The side axis comes from the direction already yawed, so pitch tilts the head where it now
  // looks.
  const D3DXVECTOR3 side = PhCross(up, dir);
  Vec3RotateAroundAxisCopy(dir, side, pitch_, dir);
  camera_->SetDirection(dir);
}

// ---- Chase view ----

void TFlyComponent2::Start(IPhObjInfo* ship, TBaseRenderUnit* helper, float speed) {
  ship_.Set(ship);
  helper_.Set(helper);
  speed_ = speed;
  active_ = true;
  if (ship) ship->SetFullRoll(true);
}

void TFlyComponent2::Stop() {
  if (IPhObjInfo* ship = ship_.Get()) ship->SetFullRoll(true);
  ship_.Clear();
  helper_.Clear();
  active_ = false;
  stepTime_ = 0;
  speed_ = 0;
  smoothed_ = D3DXVECTOR3(0, 0, 0);
}

void TFlyComponent2::Step(float dt) {
  stepTime_ = dt;
  if (!active_ || !camera_) return;
  IPhObjInfo* ship = ship_.Get();
  if (!ship) {
    Stop();  // the ship is gone: the view lets go of it
    return;
  }
  D3DXVECTOR3 dir, side, up;
  ship->GetBasis(&dir, &side, &up);
  camera_->SetDirection(dir * 100.0f);
  dir = PhUnit(dir);
  side = PhUnit(side);
  up = PhUnit(up);
  // Only the turn about the ship's up and side axes is used below; a pure roll about the forward
  // axis adds no swing.
  const D3DXVECTOR3 w = -VectorOf(ship->GetAngularVelocityVector());
  const float a = D3DXVec3Dot(&up, &w);
  const float b = -D3DXVec3Dot(&side, &w);
  smoothed_.y += (a - smoothed_.y) * 2.0f * dt;
  smoothed_.z += (b - smoothed_.z) * 2.0f * dt;
  const D3DXVECTOR3 swing = (side * smoothed_.y + up * smoothed_.z) * speed_;
  // Without swing the eye is 149 behind the ship (-150 plus one unit of dir) and 40 above it.
  const D3DXVECTOR3 eye = ship->GetPosition() + dir * -150.0f + up * 40.0f + swing + dir;
  camera_->SetEyePosition(eye);
  camera_->SetUpVector(up);
}
