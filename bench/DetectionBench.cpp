// One detection tick of 200 stealthed targets and 50 detectors against a bare
// loop doing the same work on the same units: every target undetected, then
// each detected by the first detector within 400 of its surface, pairs whose
// centres lie plainly farther apart passed over on the squared distance (the
// tick's shortcut), the others measured by the surface distance. Through the
// pair harness: both must detect the same targets ("detected"); "engine_x"
// is tick / bare loop (goal: at most 2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPair.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_gameroot.h"
#include "game/ge_params.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr int kTargets = 200, kDetectors = 50;
constexpr float kRange = 400;

struct DetectionWorld {
  DetectionWorld() {
    CreateGameRoot();
    CreateGameLists();
    auto* fractions = SystemNode("fractions");
    auto* police = new TFraction("police", fractions);
    new TFraction("pirates", fractions);
    police->attitudes->Find("pirates")->stringUpdate("10");  // hostile: the police detect pirates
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
        s->detectRange->setValue(kRange);
        s->detectorsLink->Activate();
      }
      TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
      u->boxMin = D3DXVECTOR3(-50, 0, 0);
      u->boxMax = D3DXVECTOR3(50, 0, 0);
      u->GetMainBSphere();
      u->SetWorldPosition(D3DXVECTOR3(area(rng), area(rng), 0));
      s->SetBRUHex(u);
      units.push_back(u);
      objects.push_back(s);
    }
  }
  ~DetectionWorld() {
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    for (TBaseRenderUnit* u : units) u->Free();
  }
  // The targets detected by the last tick.
  int Detected() const {
    int n = 0;
    for (int t = 0; t < kTargets; ++t) n += objects[size_t(t)]->invisible->detected->Value() != 0;
    return n;
  }
  std::vector<TBaseRenderUnit*> units;
  std::vector<TGameObject*> objects;
};

// The bare loop: the units' places read, every target undetected, then each
// target detected by the first detector within range; the number detected.
class BareDetection {
 public:
  int Tick(const DetectionWorld& w) {
    for (size_t i = 0; i < w.units.size(); ++i) {
      const D3DXMATRIX& m = w.units[i]->WorldMatrix();
      places_[i] = {m._41, m._42, m._43, w.units[i]->GetRadius()};
    }
    int detected = 0;
    for (int t = 0; t < kTargets; ++t) {
      detected_[size_t(t)] = 0;
      const Place& pt = places_[size_t(t)];
      for (int d = kTargets; d < kTargets + kDetectors; ++d) {
        const Place& pd = places_[size_t(d)];
        // Plainly beyond the range: the surface distance truncated exceeds it.
        const double reach = std::floor(double(kRange)) + 2 + pd.radius + pt.radius;
        const double dx = pd.x - pt.x, dy = pd.y - pt.y, dz = pd.z - pt.z;
        if (dx * dx + dy * dy + dz * dz > reach * reach) continue;
        if (GetHexRange(w.units[size_t(d)], w.units[size_t(t)]) > kRange) continue;
        detected_[size_t(t)] = 1;
        ++detected;
        break;
      }
    }
    return detected;
  }

 private:
  struct Place {
    double x, y, z, radius;
  };
  std::vector<Place> places_ = std::vector<Place>(kTargets + kDetectors);
  std::vector<char> detected_ = std::vector<char>(kTargets);
};

void BM_DetectionTick200x50(benchmark::State& state) {
  DetectionWorld w;
  auto* detectors = static_cast<TGameDetectors*>(GameGlobals().gameDetectors);
  for (auto _ : state) detectors->onTickFunc(nullptr, nullptr);
}
BENCHMARK(BM_DetectionTick200x50)->Unit(benchmark::kMicrosecond);

void BM_DetectionTickRatio(benchmark::State& state) {
  DetectionWorld w;
  auto* detectors = static_cast<TGameDetectors*>(GameGlobals().gameDetectors);
  BareDetection bare;
  int bareDetected = 0;
  if (vlbench::RunPair(state,
                       {[&] { detectors->onTickFunc(nullptr, nullptr); }, [&] { return vlbench::Proof(w.Detected()); }},
                       {[&] { bareDetected = bare.Tick(w); }, [&] { return vlbench::Proof(bareDetected); }},
                       {.unit = "us"}))
    state.counters["detected"] = bareDetected;
}
BENCHMARK(BM_DetectionTickRatio)->Iterations(5001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
