// The game's clock: the milliseconds of the core's ticks, summed since
// start-up. Game code that asks "how long since" reads this, never the
// system's clock, so the same frames give the same answers on any machine.
#pragma once
#include <cstdint>

// Microseconds of game time.
int64_t GameClockUs();
// The core's tick adds its milliseconds (tests may too).
void AdvanceGameClock(float ms);
