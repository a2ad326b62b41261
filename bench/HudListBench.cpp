// The heads-up mission list as a loaded game fills and empties it:
// BM_MissionListRows/N adds N rows (one per objective the load adds), lays
// the list out as the next frame's draw does, clears it (the next load's
// objectives cleared) and lays it out again. Its counter "us_per_row" stays
// flat from 2000 to 50000 rows: a row costs its own making and freeing, and
// the list is laid out once per draw (it was laid out again for every row
// added or released, and a load of 45000 objectives took minutes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/LuaAdapter.h"
#include "ui/IE_Lists.h"
#include "ui/IE_iTools.h"
#include "ui/IE_Input.h"

namespace {

struct ListScene {
  ListScene() {
    LuaInit();
    InitInterfaceEngine();
    root = new TSimpleNode();
    root->SetName("desktop");
    iTools()->SetTreeRoot(root);
    list = dynamic_cast<TMissionList*>(root->CreateChild("TMissionList", ""));
  }
  ~ListScene() {
    iTools()->SetTreeRoot(nullptr);
    root->Release();
    DestroyManager().Process();
  }
  TSimpleNode* root = nullptr;
  TMissionList* list = nullptr;
};

void BM_MissionListRows(benchmark::State& state) {
  ListScene scene;
  if (!scene.list) return state.SkipWithError("no mission list was made");
  const int64_t rows = state.range(0);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rows; ++i) scene.list->SetProperty("ADD", "o" + std::to_string(i));
    scene.list->LayOut();
    if (static_cast<int64_t>(scene.list->Rows().size()) != rows) state.SkipWithError("rows went missing");
    scene.list->RunMethod("CLEAR");
    scene.list->LayOut();
    DestroyManager().Process();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
    state.SetIterationTime(took.count());
  }
  state.counters["us_per_row"] = 1e6 * seconds / static_cast<double>(state.iterations() * rows);
}
BENCHMARK(BM_MissionListRows)->RangeMultiplier(5)->Range(2'000, 50'000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
