// A shared save whose items file makes many nodes from a few bytes (a loop
// in the file), loaded as F9 loads a save: the sample's loadData reads the
// file and makes a node per entry, the engine journals each node it makes,
// and past 100000 nodes it refuses the file and undoes the whole load.
// BM_SharedSaveOfManyNodes/N loads the save with N entries in its items
// file (100001: refused at the bound; fewer: taken); its counters give the
// load's time per node ("us_per_node", which stays flat as N grows: the
// load costs in proportion to its nodes) and whether the save was taken.
// Goal: the refusal at 100001 nodes within 2 s on one core of the CI
// machine (it held the game for minutes while a freed node walked the whole
// journal and each new node searched its list one child at a time).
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
  // The items file: a loop that makes the entries as the file runs.
  void ItemsOf(int64_t entries) {
    dir.Write("profiles/pilot/save/save_0/items.lua",
              "local t = {} for i = 1, " + std::to_string(entries) + " do t['n' .. i] = '1' end return t\n");
  }

  vltest::TempDir dir;
  std::string savedRoot, savedProfiles;
  TPlayer* player = nullptr;
};

void BM_SharedSaveOfManyNodes(benchmark::State& state) {
  SavedGame game;
  const int64_t entries = state.range(0);
  game.ItemsOf(entries);
  bool taken = false;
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
  if (taken != (entries <= static_cast<int64_t>(kDataReadNodes)))
    state.SkipWithError("the load was taken past the node bound, or refused within it");
  state.counters["taken"] = taken ? 1 : 0;
  state.counters["us_per_node"] = 1e6 * seconds / static_cast<double>(state.iterations() * entries);
}
BENCHMARK(BM_SharedSaveOfManyNodes)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'001)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
