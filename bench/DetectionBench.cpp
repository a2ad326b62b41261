// One detection tick of 200 stealthed targets and 50 detectors against a bare
// loop over the same surface distances; the tick should stay within twice the
// bare loop. BM_DetectionTickRatio alternates the two round by round in one
// run (the load of a shared machine hits both alike) and reports "ratio",
// tick over bare loop, and the microseconds of each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_gameroot.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr int kTargets = 200, kDetectors = 50;

struct DetectionWorld {
  DetectionWorld() {
    CreateGameRoot();
    CreateGameLists();
    auto* fractions = SystemNode("fractions");
    new TFraction("police", fractions);
    new TFraction("pirates", fractions);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> area(-20000, 20000);
    for (int i = 0; i < kTargets + kDetectors; ++i) {
      const bool detector = i >= kTargets;
      // Game objects, as the world holds them.
      auto* s = new TGameObject("o" + std::to_string(i), GameGlobals().obj);
      s->onCreated->Deactivate();
      s->fraction->stringUpdate(detector ? "police" : "pirates");
      s->isTargeted->Activate();
      if (detector) {
        s->detectRange->setValue(400);
        s->detectorsLink->Activate();
      }
      TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
      u->boxMin = D3DXVECTOR3(-50, 0, 0);
      u->boxMax = D3DXVECTOR3(50, 0, 0);
      u->GetMainBSphere();
      u->SetWorldPosition(D3DXVECTOR3(area(rng), area(rng), 0));
      s->SetBRUHex(u);
      units.push_back(u);
    }
  }
  ~DetectionWorld() {
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    for (TBaseRenderUnit* u : units) u->Free();
  }
  std::vector<TBaseRenderUnit*> units;
};

// Hostile pairs within 400 of each other's surfaces, counted bare.
int BareDetections(const DetectionWorld& w) {
  int hits = 0;
  for (int t = 0; t < kTargets; ++t)
    for (int d = kTargets; d < kTargets + kDetectors; ++d) hits += GetHexRange(w.units[d], w.units[t]) <= 400;
  return hits;
}

void BM_DetectionTick200x50(benchmark::State& state) {
  DetectionWorld w;
  auto* detectors = static_cast<TGameDetectors*>(GameGlobals().gameDetectors);
  for (auto _ : state) detectors->onTickFunc(nullptr, nullptr);
}
BENCHMARK(BM_DetectionTick200x50)->Unit(benchmark::kMicrosecond);

void BM_BareDistances200x50(benchmark::State& state) {
  DetectionWorld w;
  for (auto _ : state) benchmark::DoNotOptimize(BareDetections(w));
}
BENCHMARK(BM_BareDistances200x50)->Unit(benchmark::kMicrosecond);

void BM_DetectionTickRatio(benchmark::State& state) {
  DetectionWorld w;
  auto* detectors = static_cast<TGameDetectors*>(GameGlobals().gameDetectors);
  double tick = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    detectors->onTickFunc(nullptr, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareDetections(w));
    const auto t2 = std::chrono::steady_clock::now();
    tick += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["tick_us"] = n > 0 ? 1e6 * tick / n : 0;
  state.counters["bare_us"] = n > 0 ? 1e6 * bare / n : 0;
  state.counters["ratio"] = bare > 0 ? tick / bare : 0;
}
BENCHMARK(BM_DetectionTickRatio)->Unit(benchmark::kMicrosecond);

}  // namespace
