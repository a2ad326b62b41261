// The one harness of every comparison in the benchmarks: the engine's side
// and a bare side of the same work, measured in one benchmark.
// - Same work, proven: after each timed run, a side's proof (untimed) says
//   what it found or drew (hits, a pixel checksum); the two sides' proofs
//   must agree every round, or the benchmark stops with an error.
// - Warmed: each side runs a few untimed rounds first, so that neither pays
//   first-touch costs (page faults, shader compiles, caches) in timed rounds.
// - Alternating: the sides take turns round by round (each goes first every
//   other time), so load on a shared machine hits both alike.
// - Medians: the counters give the median time of each side and "engine_x",
//   the ratio of the medians, and "rounds", the timed rounds they rest on.
//   Times are by the clock, or by the thread's processor time for sides
//   whose work is all on the thread (PairOptions::threadTime).
// A pair's benchmark is registered with a fixed number of rounds and manual
// time, ->Iterations(rounds)->UseManualTime(), so that neither a slow first
// round nor a shorter run time (random interleaving) cuts the rounds short;
// a run of fewer than kMinRounds rounds is reported as an error, not as a
// figure. The benchmark's own time is the engine side's.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vlbench {

// The fewest timed rounds a median is given on.
inline constexpr int kMinRounds = 7;

// What a side found or drew in its last run; the two sides' must be equal.
using Proof = uint64_t;

// One side of a comparison. Only run is timed.
struct Side {
  std::function<void()> run;
  // Untimed, after each run: what it found or drew. None: the side proves nothing (nor must the other).
  std::function<Proof()> proof = {};
  // Untimed, before each run: its GL context, the program's globals, a reset.
  std::function<void()> before = {};
};

struct PairOptions {
  // Unit of the time counters: "ms", "us" or "ns".
  std::string unit = "ms";
  // Untimed rounds of each side before the timed ones.
  int warmRounds = 3;
  // Calls or items in one run: the counters then also give the time of one, in
  // nanoseconds ("engine_ns_per_call", "bare_ns_per_call").
  int calls = 0;
  // Time the sides by this thread's processor time instead of the clock:
  // for sides whose work is all on this thread, so that the other programs'
  // turns on a shared machine, which hit a long run more often than a short
  // one, do not count.
  bool threadTime = false;
};

// This thread's processor time, in seconds.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The median of the values (the upper one of an even count).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Runs the two sides as the header says. False when the benchmark stopped with an error.
inline bool RunPair(benchmark::State& state, const Side& engine, const Side& bare, const PairOptions& options = {}) {
  if (state.max_iterations < kMinRounds) {
    state.SkipWithError(("only " + std::to_string(state.max_iterations) + " rounds: a median needs at least " +
                         std::to_string(kMinRounds))
                            .c_str());
    return false;
  }
  if (bool(engine.proof) != bool(bare.proof)) {
    state.SkipWithError("one side proves its work and the other does not");
    return false;
  }
  auto once = [&options](const Side& side) {
    if (side.before) side.before();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = options.threadTime ? ThreadSeconds() : 0;
    side.run();
    const double seconds = options.threadTime
                               ? ThreadSeconds() - c0
                               : std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return std::pair<double, Proof>{seconds, side.proof ? side.proof() : 0};
  };
  auto differ = [&](Proof e, Proof b) {
    if (e == b) return false;
    state.SkipWithError(("the sides did not do the same work: the engine's proof is " + std::to_string(e) +
                         ", the bare side's " + std::to_string(b))
                            .c_str());
    return true;
  };
  for (int i = 0; i < options.warmRounds; ++i) {
    const Proof e = once(engine).second, b = once(bare).second;
    if (differ(e, b)) {
      if (engine.before) engine.before();
      return false;
    }
  }
  std::vector<double> engineTimes, bareTimes;
  engineTimes.reserve(size_t(state.max_iterations));
  bareTimes.reserve(size_t(state.max_iterations));
  bool engineFirst = true, same = true;
  for (auto _ : state) {
    std::pair<double, Proof> e, b;
    if (engineFirst) {
      e = once(engine);
      b = once(bare);
    } else {
      b = once(bare);
      e = once(engine);
    }
    engineFirst = !engineFirst;
    state.SetIterationTime(e.first);
    engineTimes.push_back(e.first);
    bareTimes.push_back(b.first);
    if (differ(e.second, b.second)) {
      same = false;
      break;
    }
  }
  if (engine.before) engine.before();
  if (!same) return false;
  const double scale = options.unit == "us" ? 1e6 : options.unit == "ns" ? 1e9 : 1e3;
  const double e = Median(engineTimes), b = Median(bareTimes);
  state.counters["engine_" + options.unit] = e * scale;
  state.counters["bare_" + options.unit] = b * scale;
  state.counters["engine_x"] = b > 0 ? e / b : 0;
  state.counters["rounds"] = double(engineTimes.size());
  if (options.calls > 0) {
    state.counters["engine_ns_per_call"] = e * 1e9 / options.calls;
    state.counters["bare_ns_per_call"] = b * 1e9 / options.calls;
  }
  return true;
}

}  // namespace vlbench
