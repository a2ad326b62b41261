// A shared save whose items file makes many nodes from a few bytes (a loop
// in the file), loaded as F9 loads a save: the sample's loadData reads the
// file and makes a node per entry, the engine journals each node it makes,
// and past a bound of a data file it refuses the file and undoes the whole
// load. BM_SharedSaveOfManyNodes/N loads the save with N entries in its
// items file (50001: refused at the bound of a table's entries; fewer:
// taken); its counters give the load's time per node ("us_per_node", which
// stays flat as N grows: the load costs in proportion to its nodes) and
// whether the save was taken. Goal: the refusal within 1 s on one core of
// the CI machine (it held the game for minutes while a freed node walked the
// whole journal and each new node searched its list one child at a time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/ge_system.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "game/ge_settings.h"
#include "support/TestPaths.h"
#include "support/CountingNew.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A game with the sample's file functions, a player with a ship and the
// save "save_0" in the profile "pilot"; its items file is then replaced.
struct SavedGame {
  SavedGame() : savedRoot(DataRoot), savedProfiles(ProfilesFolder) {
    vltest::HaltAtOnceForReports();
    LuaInit();
    CreateGameRoot();
    CreateGameLists();
    DataRoot = dir.Path() + "/";
    ProfilesFolder = DataRoot + "profiles/";
    Run("dofile(" + LuaQuote(vltest::SourceDir() + "/sample/game/data/Scripts/files.lua") + ")");
    Run("function getUniqId() return 1 end player = {} service = {}");
    // What the game does with the objectives a load adds and clears.
    Run("shown = 0 function AddObjectiveReal() shown = shown + 1 end function ClearObjectivesReal() shown = 0 end");
    fs::create_directories(ProfilesFolder + "pilot/save");
    GameGlobals().ini->SetParam("curPlayerProfile", "pilot");
    player = GameGlobals().player;
    player->setPShip(new TBaseGameSceneObject("pship", GameGlobals().obj));
    Run("engine_Execute('player', 'save', 'save_0')");
  }
  ~SavedGame() {
    GameGlobals().deleted->Tick(0);
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    DataRoot = savedRoot;
    ProfilesFolder = savedProfiles;
  }
  static void Run(const std::string& statement) { LuaMachine()->RunCommand(statement); }
  // The items file: lists nested levels deep, made by a loop as the file runs.
  void NestedItemsOf(int64_t levels) {
    dir.Write("profiles/pilot/save/save_0/items.lua",
              "local t = {} for i = 1, " + std::to_string(levels) +
                  " do t = {engineType = 'TBaseGameObjectList', inner = t} end return {crate = t}\n");
  }
  // The player's file with objectives that a loop in it adds.
  void ObjectivesOf(int64_t objectives) {
    const std::string saved = dir.Read("profiles/pilot/save/save_0/player.lua");
    dir.Write("profiles/pilot/save/save_0/player.lua",
              "local t = " + saved.substr(saved.find('{')) +
                  " t.objectives = t.objectives or {engineType = 'TGameObjectives'} for i = 1, " +
                  std::to_string(objectives) + " do t.objectives['o' .. i] = 'Reach the station' end return t\n");
  }
  // The items file: a loop that makes the entries as the file runs.
  void ItemsOf(int64_t entries) {
    dir.Write("profiles/pilot/save/save_0/items.lua",
              "local t = {} for i = 1, " + std::to_string(entries) + " do t['n' .. i] = '1' end return t\n");
  }

  vltest::TempDir dir;
  std::string savedRoot, savedProfiles;
  TPlayer* player = nullptr;
};

// Loads save_0 as F9 does, each run timed; the counters say whether it was
// taken (it must be when within) and the time per node of the N made.
void TimeLoads(benchmark::State& state, SavedGame& game, int64_t nodes, bool within) {
  bool taken = !within;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    taken = game.player->LoadGame("save_0");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
    state.SetIterationTime(took.count());
    // The nodes the load destroyed are freed as the next tick frees them.
    GameGlobals().deleted->Tick(0);
  }
  if (taken != within) state.SkipWithError("the load was taken past a bound, or refused within them");
  state.counters["taken"] = taken ? 1 : 0;
  state.counters["us_per_node"] = 1e6 * seconds / static_cast<double>(state.iterations() * nodes);
}

// A save whose file Make writes with N entries in a table (taken up to the
// most a table of a file holds), loaded three times.
template <void (SavedGame::*Make)(int64_t)>
void BM_SharedSaveOfMany(benchmark::State& state) {
  SavedGame game;
  const int64_t entries = state.range(0);
  (game.*Make)(entries);
  TimeLoads(state, game, entries, entries <= static_cast<int64_t>(kDataTableEntries));
}
BENCHMARK(BM_SharedSaveOfMany<&SavedGame::ItemsOf>)
    ->Name("BM_SharedSaveOfManyNodes")
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(50'001)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_SharedSaveOfDeepLists/N loads a save whose items file nests lists N
// levels deep: up to 100 levels it is taken, its time per level
// ("us_per_level") and heap allocations per level ("allocations_per_level")
// flat; deeper it is refused at the level past 100, its time and
// allocations those of 100 levels whatever N (it took minutes and
// gigabytes at 20000 levels while the loader resolved each level by its
// whole path and each destroyed node took its whole chain as its name).
void BM_SharedSaveOfDeepLists(benchmark::State& state) {
  SavedGame game;
  const int64_t levels = state.range(0);
  game.NestedItemsOf(levels);
  bool taken = true;
  double seconds = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    const int64_t allocated = vltest::HeapAllocations();
    const auto start = std::chrono::steady_clock::now();
    taken = game.player->LoadGame("save_0");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    GameGlobals().deleted->Tick(0);
    allocations += vltest::HeapAllocations() - allocated;
    seconds += took.count();
    state.SetIterationTime(took.count());
  }
  if (taken != (levels <= 100)) state.SkipWithError("the load was taken past the depth bound, or refused within it");
  const double perLevel = static_cast<double>(state.iterations() * levels);
  state.counters["taken"] = taken ? 1 : 0;
  state.counters["us_per_level"] = 1e6 * seconds / perLevel;
  state.counters["allocations_per_level"] = static_cast<double>(allocations) / perLevel;
}
BENCHMARK(BM_SharedSaveOfDeepLists)
    ->Arg(50)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(20'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_SharedSaveOfManyObjectives/N loads a save whose player's file adds N
// objectives with a loop (a few hundred bytes), as F9 does, the scripts told
// of each: up to 50000, the most a table of a file holds, it is taken, its
// time per objective ("us_per_node") flat from 1000 to 50000 (the heads-up
// display refreshed its whole list for each row added, and a load of 45000
// took minutes); at 50001 it is refused as the loader makes the objective
// past the bound, the 50000 made before undone, in time per node flat too.
// Goal: every load and refusal here within 1 s on one core of the CI machine.
BENCHMARK(BM_SharedSaveOfMany<&SavedGame::ObjectivesOf>)
    ->Name("BM_SharedSaveOfManyObjectives")
    ->Arg(1'000)
    ->DenseRange(12'500, 50'000, 12'500)
    ->Arg(50'001)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
