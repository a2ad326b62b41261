// Reading the post-effect mode list of the extra settings file.
#include <benchmark/benchmark.h>

#include <string>

#include "core/SExtraSettings.h"

namespace {
// A list of n mode names: the time grows in proportion to n.
void BM_ParsePostFXModes(benchmark::State& state) {
  std::string value;
  for (int64_t i = 0; i < state.range(0); ++i) value += i % 2 ? "space;" : "game;";
  for (auto _ : state) {
    ParsePostFXModes(value);
    benchmark::DoNotOptimize(PostFXModes);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParsePostFXModes)->Arg(1000)->Arg(16000)->Arg(160000)->Complexity(benchmark::oN);
}  // namespace
