/*
 * Turns performance counter readings into frame durations and a frame rate over ten slots of a
 * tenth of a second, newest first. Each update closes every full tenth that has built up; the rate
 * is worked out from the slots on demand.
 */
#include "core/TimerUnit.h"

#include "core/misc.h"
#include "platform/Platform.h"

TTimerSystem::TTimerSystem() {
  frequency_ = platform::QueryPerformanceFrequency();
  lastReading_ = platform::QueryPerformanceCounter();
  Reset();
}

void TTimerSystem::Reset() {
  frames_ = 0;
  accumulator_ = 0.0;
  slots_.fill(0);
}

void TTimerSystem::Update() {
  int64_t now = platform::QueryPerformanceCounter();
  double dt = static_cast<double>(now - lastReading_) / static_cast<double>(frequency_);
  lastReading_ = now;
  UpdateWith(dt);
}

void TTimerSystem::UpdateWith(double dt) {
  last_ = dt;
  total_ += dt;
  ++frames_;
  accumulator_ += dt;
  while (accumulator_ >= 0.1) {
    accumulator_ -= 0.1;
    for (size_t i = slots_.size() - 1; i > 0; --i) slots_[i] = slots_[i - 1];
    slots_[0] = frames_;
    frames_ = 0;
  }
}

int64_t TTimerSystem::GetFPS() const {
  uint64_t sum = 0;
  int nonZero = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    sum += slots_[i];
    if (i >= 1 && slots_[i] != 0) ++nonZero;
  }
  // Slot 0 counts even when empty, so the divisor is never zero: three slots of 6 give 18 / 0.3 =
  // 60.
  double n = 1 + nonZero;
  return RoundHalfEven(static_cast<double>(sum) / (n / 10.0));
}

TTimerSystem& FrameTimer() {
  static auto* t = new TTimerSystem();
  return *t;
}
