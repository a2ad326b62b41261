/*
 * Sums tick lengths as whole microseconds.
 */
#include "core/GameClock.h"

#include <cmath>

namespace {
int64_t& Clock() {
  static int64_t us = 0;
  return us;
}
}  // namespace

int64_t GameClockUs() { return Clock(); }

void AdvanceGameClock(float ms) {
  // Zero and negative steps add nothing, so time never runs back; 0.5 ms adds 500.
  if (ms > 0) Clock() += std::llround(static_cast<double>(ms) * 1000.0);
}
