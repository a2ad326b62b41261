// Capturing the reports of code that ends the game, inside one test process.
#pragma once
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/SErrorLog.h"
#include "support/TestSupport.h"

namespace vltest {

// Halts throw HaltCalled; the orderly end runs once first, so that every
// later report that ends the game stops at once with its own text last.
inline void HaltAtOnceForReports() {
  ThrowOnHalt();
  static bool done = [] {
    try {
      TCore::Shutdown();
    } catch (const HaltCalled&) {
    }
    return true;
  }();
  (void)done;
}

// Runs f and answers the texts it queued for the error report, in order (a
// report that ends the game stops f at once).
template <class F>
std::vector<std::string> Reports(F&& f) {
  const size_t n0 = QueuedErrors().size();
  try {
    f();
  } catch (const HaltCalled&) {
  }
  return std::vector<std::string>(QueuedErrors().begin() + n0, QueuedErrors().end());
}

// The first text f reported, or "" when it reported nothing.
template <class F>
std::string FirstReport(F&& f) {
  auto r = Reports(f);
  return r.empty() ? std::string() : r.front();
}

}  // namespace vltest
