// The engine's side and the bare side of one comparison measured in one
// benchmark. The two sides alternate iteration by iteration (each goes
// first every other time), so load on a shared machine hits both alike;
// each side runs once untimed before the first timed pair, so that neither
// pays first-touch costs (page faults, shader compiles, caches) in the timed
// runs. The benchmark's time is the engine side's; the counters give the
// median time of each side and "engine_x", the ratio of the medians.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vlbench {

// Runs engine() and bare() alternately; before and after them the hooks switch
// what each side needs (its GL context, the program's globals), outside the timed spans.
template <class Engine, class Bare, class ToEngine, class ToBare>
void RunPair(benchmark::State& state, Engine&& engine, Bare&& bare, ToEngine&& toEngine, ToBare&& toBare,
             const std::string& unit = "ms") {
  const double scale = unit == "us" ? 1e6 : unit == "ns" ? 1e9 : 1e3;
  auto timed = [](auto& side) {
    const auto t0 = std::chrono::steady_clock::now();
    side();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  toEngine();
  engine();
  toBare();
  bare();
  std::vector<double> engineTimes, bareTimes;
  bool engineFirst = true;
  for (auto _ : state) {
    double e = 0, b = 0;
    if (engineFirst) {
      toEngine();
      e = timed(engine);
      toBare();
      b = timed(bare);
    } else {
      toBare();
      b = timed(bare);
      toEngine();
      e = timed(engine);
    }
    engineFirst = !engineFirst;
    state.SetIterationTime(e);
    engineTimes.push_back(e);
    bareTimes.push_back(b);
  }
  toEngine();
  if (engineTimes.empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double e = median(engineTimes), b = median(bareTimes);
  state.counters["engine_" + unit] = e * scale;
  state.counters["bare_" + unit] = b * scale;
  if (b > 0) state.counters["engine_x"] = e / b;
}

// A pair of blocks of `calls` calls each, as RunPair runs them: the counters
// are "ns_per_call" and "bare_ns_per_call" (the medians of the blocks) and
// "ratio", engine over bare.
template <class Engine, class Bare>
void RunCallPair(benchmark::State& state, int calls, Engine&& engine, Bare&& bare) {
  auto none = [] {};
  RunPair(state, engine, bare, none, none, "ns");
  if (!state.counters.count("engine_ns")) return;
  state.counters["ns_per_call"] = state.counters["engine_ns"] / calls;
  state.counters["bare_ns_per_call"] = state.counters["bare_ns"] / calls;
  state.counters["ratio"] = state.counters["engine_x"];
  for (const char* name : {"engine_ns", "bare_ns", "engine_x"}) state.counters.erase(name);
}

}  // namespace vlbench
