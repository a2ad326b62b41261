/*
 * A running total and an interval count grow with each Stop, measured from a stamp the caller
 * keeps from Start, until Reset zeroes both; the log line also carries the current frame number.
 */
#include "render/RE_Perfomance.h"

#include <cstdio>

#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_FrameCounter.h"

void PerfomanceCounterClass::Reset() {
  time_ = 0.0f;
  count_ = 0;
}

void PerfomanceCounterClass::Start(int64_t& stamp) { QueryTimer(stamp); }

void PerfomanceCounterClass::Stop(int64_t stamp) {
  time_ += ElapsedMicrosec(stamp);
  ++count_;
}

std::string PerfomanceCounterClass::LogLine() const {
  char t[64];
  std::snprintf(t, sizeof t, "%.15g", static_cast<double>(time_));
  return "  " + name_ + "[" + std::to_string(count_) + "](" + std::to_string(RenderFrameNumber()) + "):\t" + t;
}

void PerfomanceCounterClass::WriteToLog() {
  WriteEngineLog(LogLine());
}
