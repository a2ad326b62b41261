/*
 * Advances speeds and a timer by the step dt that the caller hands in. TPhVelocity joins a
 * TPhVelocityAbs with two TPhVector objects: each step moves the speed first and then rewrites the
 * velocity as direction times speed. The timer and the afterburner ramp stand alone and report
 * their end through a callback.
 */
#include "physics/PE_PhTimers.h"

#include <algorithm>
#include <cmath>

#include "physics/PE_PhVector.h"
#include "physics/PE_PhysicParams.h"

// Timer.

void TPhTimer::SetDuration(float t) {
  duration_ = std::fabs(t);
  Reset();
}

void TPhTimer::Reset() {
  elapsed_ = 0;
  stopped_ = true;
}

float TPhTimer::Progress() const { return duration_ == 0 ? 0.0f : elapsed_ / duration_; }

void TPhTimer::Tick(float dt) {
  if (stopped_) return;
  elapsed_ += dt;
  if (elapsed_ < duration_) return;
  const float overshoot = elapsed_ - duration_;
  elapsed_ = duration_;
  stopped_ = true;
  // The timer is already stopped at its end here, so the callback may set and start it again. With
  // duration 2, elapsed 1.9 and a dt of 0.3 it gets 0.2.
  if (callback_) callback_(overshoot);
}

// Ramped speed.

void TPhVelocityAbs::Step(float dt) {
  dt_ = dt;
  const float target = params_->curMaxVelocity;
  const float diff = target - value_;
  const float sign = diff > 0 ? 1.0f : (diff < 0 ? -1.0f : 0.0f);
  if (params_->ph_AccelerateTime <= 0) {
    // No ramp time: at once.
    rate_ = 0;
    value_ = std::max(target, 0.0f);
    return;
  }
  // A ph_MaxVelocity of 100 over 4 seconds gives 25 per second; from 90 with a target of 95 and a
  // dt of 0.5, next is 102.5 and the speed stops at 95.
  rate_ = sign * params_->ph_MaxVelocity / params_->ph_AccelerateTime;
  const float next = value_ + rate_ * dt;
  value_ = (sign > 0 && next > target) || (sign < 0 && next < target) ? target : next;
  if (value_ < 0) value_ = 0;
}

// Velocity.

TPhVelocity::TPhVelocity(const TShipPhysicParams* params)
    : speed_(params), direction_(new TPhVector()), velocity_(new TPhVector()) {
  // Set, because SetDirection scales by the current length, which is still 0.
  direction_->Set(D3DXVECTOR3(1, 0, 0));
}

TPhVelocity::~TPhVelocity() {
  direction_->Free();
  velocity_->Free();
}

IPhVector* TPhVelocity::GetVelocityVector() { return velocity_; }

void TPhVelocity::Step(float dt) {
  speed_.Step(dt);
  velocity_->Set(direction_->Direction() * speed_.GetValue());
}

void TPhVelocity::SetDirection(const D3DXVECTOR3& d) {
  if (d == D3DXVECTOR3(0, 0, 0)) return;
  // Two copies, because TPhVector::SetDirection normalises its argument in place.
  D3DXVECTOR3 a = d, b = d;
  direction_->SetDirection(a);
  velocity_->SetDirection(b);
}

const D3DXVECTOR3& TPhVelocity::Direction() const { return direction_->Direction(); }

void TPhVelocity::SetSpeed(float s) {
  speed_.SetValue(s);
  velocity_->Set(direction_->Direction() * speed_.GetValue());
}

void TPhVelocity::SetVelocity(const D3DXVECTOR3& v) {
  SetDirection(v);
  SetSpeed(D3DXVec3Length(&v));
}

// Afterburner ramp.

void TPhForsageVelocityControl::Reset() {
  value_ = top_ = base_ = rateUp_ = rateDown_ = 0;
  upAtOnce_ = downAtOnce_ = false;
  state_ = kIdle;
}

void TPhForsageVelocityControl::Start(float start, float top, float base, float upTime, float downTime) {
  Reset();
  value_ = start;
  top_ = top;
  base_ = base;
  upAtOnce_ = upTime == 0;
  downAtOnce_ = downTime == 0;
  // Both rates derive from top: 300 in 2 seconds is 150 per second.
  rateUp_ = upAtOnce_ ? 0 : top / upTime;
  rateDown_ = downAtOnce_ ? 0 : top / downTime;
  state_ = kRising;
}

void TPhForsageVelocityControl::Step(float dt) {
  dt_ = dt;
  if (state_ == kRising) {
    value_ = upAtOnce_ ? top_ : std::min(value_ + rateUp_ * dt, top_);
  } else if (state_ == kFalling) {
    if (downAtOnce_) {
      value_ = base_;
      End();
    } else if (value_ - rateDown_ * dt >= base_) {
      value_ -= rateDown_ * dt;
    } else {
      End();
    }
  }
}

void TPhForsageVelocityControl::End() {
  if (onEnd_) onEnd_();
  state_ = kIdle;
}
