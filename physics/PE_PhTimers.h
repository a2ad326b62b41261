// Time-based ramps of the physics: a countdown timer with an end callback, a
// speed ramped toward the record's current top speed, a velocity made of a
// direction and such a speed, and the afterburner ramp. Times are seconds.
// A ramp time of 0 means "at once": the value reaches its target in that step.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/d3dx9math.h"

class IPhVector;
class TPhVector;
struct TShipPhysicParams;

class TPhTimer {
 public:
  // Stopped, duration 0; the callback gets the overshoot past the duration.
  explicit TPhTimer(std::function<void(float overshoot)> callback = nullptr) : callback_(std::move(callback)) {}
  void SetCallback(std::function<void(float)> callback) { callback_ = std::move(callback); }
  // duration := |t|, then Reset.
  void SetDuration(float t);
  void Start() { stopped_ = false; }
  void Stop() { stopped_ = true; }
  // elapsed := 0, stopped.
  void Reset();
  // elapsed / duration; 0 for a duration of 0.
  float Progress() const;
  // Nothing while stopped; at the end: elapsed := duration, stopped, callback(overshoot).
  void Tick(float dt);
  float Duration() const { return duration_; }
  float Elapsed() const { return elapsed_; }
  bool Stopped() const { return stopped_; }

 private:
  float duration_ = 0;
  float elapsed_ = 0;
  bool stopped_ = true;
  std::function<void(float)> callback_;
};

// A speed that ramps toward the record's current top speed at
// ph_MaxVelocity / ph_AccelerateTime per second; never negative.
class TPhVelocityAbs {
 public:
  // The record is borrowed and read live.
  explicit TPhVelocityAbs(const TShipPhysicParams* params) : params_(params) {}
  void SetValue(float x) { value_ = x > 0 ? x : 0; }
  float GetValue() const { return value_; }
  // Stops exactly on the target when the step would pass it.
  void Step(float dt);
  float Rate() const { return rate_; }

 private:
  float value_ = 0;
  const TShipPhysicParams* params_;
  float rate_ = 0;
  float dt_ = 0;
};

// A unit direction and a ramped speed; the velocity is their product.
class TPhVelocity {
 public:
  // Direction (1, 0, 0), velocity zero.
  explicit TPhVelocity(const TShipPhysicParams* params);
  ~TPhVelocity();
  TPhVelocity(const TPhVelocity&) = delete;
  TPhVelocity& operator=(const TPhVelocity&) = delete;

  IPhVector* GetVelocityVector();
  // Ramp step, then velocity := direction x speed.
  void Step(float dt);
  // A zero vector keeps the old direction; else both vectors take its direction.
  void SetDirection(const D3DXVECTOR3& d);
  void SetSpeed(float s);
  void SetVelocity(const D3DXVECTOR3& v);
  float GetSpeed() const { return speed_.GetValue(); }
  // The unit direction (kept while the speed is 0).
  const D3DXVECTOR3& Direction() const;

 private:
  TPhVelocityAbs speed_;
  TPhVector* direction_;
  TPhVector* velocity_;
};

// The afterburner ramp: rises to a top speed, then falls back and ends when
// the next step would undercut the base speed.
class TPhForsageVelocityControl {
 public:
  enum State : int32_t { kIdle = 0, kRising = 1, kFalling = 3 };
  explicit TPhForsageVelocityControl(std::function<void()> onEnd = nullptr) : onEnd_(std::move(onEnd)) {}
  // Everything 0, idle.
  void Reset();
  // Rises from start at top / upTime per second; falls later at top / downTime.
  void Start(float start, float top, float base, float upTime, float downTime);
  void StartDown() { state_ = kFalling; }
  void Step(float dt);
  // Callback, then idle.
  void End();
  float GetValue() const { return value_; }
  float GetTop() const { return top_; }
  State GetState() const { return state_; }

 private:
  float value_ = 0, top_ = 0, base_ = 0;
  float rateUp_ = 0, rateDown_ = 0;  // per second; 0 with a zero time: at once
  float dt_ = 0;
  State state_ = kIdle;
  bool upAtOnce_ = false, downAtOnce_ = false;
  std::function<void()> onEnd_;
};
