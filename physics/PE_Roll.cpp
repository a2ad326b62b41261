/*
 * Banks a ship into its turns and lets one direction chase another as if on a spring. The roll
 * component keeps its own unbanked frame beside the ship's orientation: each SetTurn moves that
 * frame along with the forward axis, drives the bank angle and writes the banked result into the
 * orientation. Steering code reads the unbanked axes, so the bank does not feed back into it. The
 * inert vector keeps its angular velocity between calls, so one instance should serve one chase.
 */
#include "physics/PE_Roll.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PhysicUtils.h"
#include "render/RE_GeometryHelpers.h"

TRollComponent::TRollComponent(MatrixClass* orientation, const TShipPhysicParams* params)
    : reference_(new MatrixClass()), freeRollMax_(DegToRad(90.0f)), orientation_(orientation), params_(params) {}

HRESULT TRollComponent::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IRollComponent) {
    *out = static_cast<IRollComponent*>(this);
    return S_OK;
  }
  if (out && iid == IID_IRollMatrix) {
    *out = static_cast<IRollMatrix*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TRollComponent::Free() {
  // The reference matrix is created by this component and freed with it; the orientation and the
  // parameters are borrowed.
  reference_->Free();
  reference_ = nullptr;
  TEngineObject::Free();
}

void TRollComponent::GetAxes(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) {
  reference_->GetAxes(first, second, third);
}

void TRollComponent::GetMatrix(D3DXMATRIX& out) { reference_->Get(out); }

// Clears the bank alone. The reference up and the free roll stay, and the orientation changes only
// at the next SetTurn.
void TRollComponent::Reset() { dt_ = rollSpeed_ = rollAngle_ = 0; }

// Zero means full strength, not stop: 0 and 1 both give 90 degrees per second, 0.5 gives 45. It
// has an effect only while autoLevel_ is off.
void TRollComponent::RollLeft(float value) { freeRollTarget_ = value == 0 ? freeRollMax_ : value * freeRollMax_; }

void TRollComponent::RollRight(float value) { freeRollTarget_ = value == 0 ? -freeRollMax_ : -(value * freeRollMax_); }

namespace {
const D3DXVECTOR3 kWorldUp(0, 0, 1);
}  // namespace

void TRollComponent::SetTurn(float dt, float turn) {
  // 1. The ship's forward axis.
  dt_ = dt;
  D3DXVECTOR3 f;
  orientation_->GetAxes(&f, nullptr, nullptr);
  // 2. The reference up: levelled toward world up, or turned by the free roll.
  freeRollSpeed_ += (freeRollTarget_ - freeRollSpeed_) * dt;
  const D3DXVECTOR3 side = PhUnit(PhCross(referenceUp_, f));
  const D3DXVECTOR3 u0 = PhUnit(PhCross(f, side));
  // World up with its part along f removed. It is zero when the ship points straight up or down;
  // the sign below is then 0 and no levelling takes place.
  const D3DXVECTOR3 w = PhCross(f, PhCross(kWorldUp, f));
  const float a = Vec3AngleBetween(u0, w);
  const D3DXVECTOR3 axis = PhCross(w, u0);
  // The sign tells to which side the reference up leans, so the turn goes back toward level.
  const float sign = D3DXVec3LengthSq(&axis) > 0 ? (D3DXVec3Dot(&f, &axis) > 0 ? 1.0f : -1.0f) : 0.0f;
  // Levelling removes dt of the lean per step: 30 degrees at dt 0.02 shrink by 0.6.
  const float turnUp = autoLevel_ ? dt * a * sign : freeRollSpeed_ * dt;
  const D3DXVECTOR3 up = PhUnit(PhTurned(referenceUp_, f, turnUp));
  if (D3DXVec3LengthSq(&up) > 0) referenceUp_ = up;
  reference_->SetDirection(f, referenceUp_);
  // 3. The bank angle follows the turn rate like a damped spring. Without a
  // rotate velocity there is no turn to bank into.
  const float maxRoll = fullRoll_ ? params_->ph_MaxRollAngle : params_->ph_MaxRollAngle / 3.0f;
  // At half the top turn rate and a ph_MaxRollAngle of 60 degrees the target bank is 10 degrees,
  // or 30 with fullRoll_.
  const float rate = params_->ph_MaxRotateVelocity != 0 ? turn / params_->ph_MaxRotateVelocity : 0.0f;
  // fabs keeps the lower bound below the upper one even for a negative roll angle, as std::clamp
  // requires.
  const float target = std::clamp(rate * maxRoll, -std::fabs(maxRoll), std::fabs(maxRoll));
  const float fading = fullRoll_ ? params_->ph_RollFading : 5.0f;
  rollSpeed_ += (target - rollAngle_) * params_->ph_RollForceMultiply * dt;
  const float angle = rollAngle_ + rollSpeed_ * dt;
  rollSpeed_ *= 1.0f - fading * dt;
  // 4. The banked orientation.
  rollAngle_ = angle;
  // The bank is applied to the unbanked up each time, so it does not add up from step to step.
  orientation_->SetDirection(f, PhTurned(referenceUp_, f, angle));
}

// Inert vector.

TInertVector::TInertVector(float speedCap, float force, float fading, float angleLimitDeg)
    : force_(force), speedCap_(speedCap), fading_(fading), angleLimit_(DegToRad(angleLimitDeg)) {}

// A null pointer leaves that setting as it is.
void TInertVector::Set(const float* speedCap, const float* force, const float* fading, const float* angleLimitDeg) {
  if (speedCap) speedCap_ = *speedCap;
  if (force) force_ = *force;
  if (fading) fading_ = *fading;
  if (angleLimitDeg) angleLimit_ = DegToRad(*angleLimitDeg);
}

D3DXVECTOR3 TInertVector::CalcValue(const D3DXVECTOR3& current, const D3DXVECTOR3& target, float dt) {
  // 1-3. Accelerated by the remaining angle, none at or beyond the limit.
  const float len = D3DXVec3Length(&current);
  const D3DXVECTOR3 c = PhUnit(current), t = PhUnit(target);
  D3DXVECTOR3 axis = PhCross(c, t);
  const float a = Vec3AngleBetween(c, t);
  // The pull grows with the angle. With force 80, fading 20 and dt 0.02, an angle of 60 degrees
  // adds 0.5 x 80 x 0.02 = 0.8 radians per second, and the damping at the end leaves 0.48 of it.
  // At the limit the pull stops, but the existing angular velocity still turns the vector.
  const float k = a >= angleLimit_ ? 0.0f : std::sin(a / 2);
  if (D3DXVec3LengthSq(&axis) > 0) axis = PhUnit(axis);
  angularVelocity_ += axis * (k * force_ * dt);
  // 4. The cap.
  const float speed = D3DXVec3Length(&angularVelocity_);
  // A cap of 0 means no cap; scaling the whole vector keeps its axis.
  if (speedCap_ != 0 && speed > speedCap_) angularVelocity_ *= speedCap_ / speed;
  // 5-6. The turn toward the target, at the old length.
  D3DXVECTOR3 result = c;
  const float omega = D3DXVec3Length(&angularVelocity_);
  if (omega > 0) result = PhTurned(c, angularVelocity_, -(omega * dt));
  if (D3DXVec3Length(&result) == 0)
    ReportError("TInertVector.CalcValue : result = 0", "mhl");
  else
    result = PhUnit(result) * len;
  // 7. Damping.
  angularVelocity_ *= 1.0f - dt * fading_;
  return result;
}
