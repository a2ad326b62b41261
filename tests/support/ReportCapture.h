// Capturing the reports of code that ends the game, inside one test process.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/Errors.h"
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

// The texts f reported, those that only write the error log included, in
// order (at most the last ErrorStats::kRecent).
template <class F>
std::vector<std::string> AllLogged(F&& f) {
  const ErrorStats& st = ReportedErrors();
  const int n0 = st.reports;
  try {
    f();
  } catch (const HaltCalled&) {
  }
  const size_t added = std::min(static_cast<size_t>(st.reports - n0), st.recent.size());
  return std::vector<std::string>(st.recent.end() - static_cast<std::ptrdiff_t>(added), st.recent.end());
}

// The first text f reported, those that only write the error log included;
// "" when it reported nothing.
template <class F>
std::string FirstLogged(F&& f) {
  auto r = AllLogged(f);
  return r.empty() ? std::string() : r.front();
}

}  // namespace vltest
