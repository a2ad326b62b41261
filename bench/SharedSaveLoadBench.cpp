// Shared saves loaded as F9 loads them and written as F6 writes them: the
// sample's loadData reads a file and makes a node per entry, the engine
// journals each node it makes, and past a bound of a data file it refuses
// the file and undoes the whole load. Every benchmark here reports the time
// per node ("us_per_node") and the memory a node costs at the peak of the
// load ("peak_bytes_per_node": how far the heap, the game's Lua state's
// included, rose at its peak over what it held before, per node); the loads
// of many nodes also count the heap blocks a node takes from the engine's
// allocator and from the Lua state's ("engine_allocations_per_node",
// "lua_allocations_per_node"), and the time of the fastest of their loads
// ("us_per_node_fastest": a load into a heap that already holds the pages a
// load before it freed; the first takes its pages fresh from the system).
// Goal on one quiet core: at most 2 us and 1 KiB a node, flat from 1000
// nodes to the bounds (a million nodes), and a refusal at any size within a
// second. What the files' own text costs to run, whoever reads them, is the
// bare side ("file_us_per_node": the save's files run in a Lua state of
// their own with nothing else in it, run between the loads: the fastest);
// "engine_us_per_node_fastest" is what the fastest load costs beyond it: the
// game's loader, the engine's nodes, the mirrors and the scripts told.
// "cpu_us_per_node" is the loading thread's processor time a node (less hit
// by other load on the machine than the clock). The two F6 pairs at the end
// (a slot handed to the player, a record of a million digests) time a whole
// F6 against a plain F6 of the same game instead (bench/BenchPair.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "bench/BenchPair.h"
#include "bench/ChildProcess.h"
#include "bench/SharedSaveLoad.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/ge_system.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "game/ge_settings.h"
#include "platform/FileRecord.h"
#include "platform/Platform.h"
#include "support/TestPaths.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using vlbench::CountedLuaAlloc;
using vlbench::PeakRise;

// A game with the sample's file functions, a player with a ship and the
// save "save_0" in the profile "pilot"; its items file is then replaced.
struct SavedGame {
  SavedGame() : savedRoot(DataRoot), savedProfiles(ProfilesFolder) {
    // The heap as the game's start-up sets it before anything loads.
    platform::SetUpHeapForDrawing();
    vltest::HaltAtOnceForReports();
    LuaInit();
    lua_State* L = LuaMachine()->State();
    luaAlloc.Count(L);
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
    luaAlloc.Release(LuaMachine()->State());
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
  // The player's file with objectives that a loop in it adds, and loaded
  // locations after them.
  void ObjectivesOf(int64_t objectives) { ObjectivesAndLocationsOf(objectives, 0); }
  void ObjectivesAndLocationsOf(int64_t objectives, int64_t locations) {
    const std::string saved = dir.Read("profiles/pilot/save/save_0/player.lua");
    dir.Write("profiles/pilot/save/save_0/player.lua", vlbench::ManyObjectivesFile(saved, objectives, locations));
  }
  // The items file: a loop that makes the entries as the file runs, in
  // lists of 1000 nodes (the list and 999 values), the last one shorter.
  void ItemsOf(int64_t entries) {
    dir.Write("profiles/pilot/save/save_0/items.lua",
              "local t, left = {}, " + std::to_string(entries) +
                  " local i = 0 while left > 0 do i = i + 1 local l = {engineType = 'TBaseGameObjectList'} "
                  "t['l' .. i] = l left = left - 1 local n = left < 999 and left or 999 "
                  "for j = 1, n do l['n' .. j] = '1' end left = left - n end return t\n");
  }
  CountedLuaAlloc luaAlloc;
  vltest::TempDir dir;
  std::string savedRoot, savedProfiles;
  TPlayer* player = nullptr;
};

// The bare side of a load: the files a load of save_0 runs (the save's
// record, the player's file, the items), each read from disk and run in a
// fresh Lua state with no library and no engine, as the game's loader runs
// it (a chunk in an empty table of globals): the seconds they take, or a
// negative number when a file did not run to its end (the bare side then
// did less than the load).
double BareFilesSeconds(const SavedGame& game) {
  lua_State* L = luaL_newstate();
  bool ran = true;
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"info.lua", "player.lua", "items.lua"}) {
    const std::string file = game.dir.Path() + "/profiles/pilot/save/save_0/" + name;
    if (!fs::exists(file)) continue;
    const std::string text = vltest::ReadFile(file);
    ran = luaL_loadbuffer(L, text.data(), text.size(), "=file") == 0;
    if (!ran) break;
    lua_newtable(L);
    lua_setfenv(L, -2);
    ran = lua_pcall(L, 0, 1, 0) == 0;
    if (!ran) break;
    lua_pop(L, 1);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  lua_close(L);
  return ran ? took.count() : -1;
}

// The processor time of the calling thread, in seconds.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Loads save_0 as F9 does, each run timed; the counters say whether it was
// taken (it must be when within), the time per node of the N made and the
// most memory a node cost at a load's peak.
void TimeLoads(benchmark::State& state, SavedGame& game, int64_t nodes, bool within) {
  bool taken = !within, bareRan = true;
  double seconds = 0, fastest = 0, bareFastest = 0, cpuSeconds = 0;
  int64_t peak = 0, engineAllocations = 0, luaAllocations = 0;
  for (auto _ : state) {
    const int64_t engineBefore = vltest::HeapAllocations(), luaBefore = game.luaAlloc.allocations;
    const PeakRise rise;
    const double startCpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    taken = game.player->LoadGame("save_0");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    cpuSeconds += ThreadCpuSeconds() - startCpu;
    peak = std::max(peak, rise.Rise());
    engineAllocations += vltest::HeapAllocations() - engineBefore;
    luaAllocations += game.luaAlloc.allocations - luaBefore;
    seconds += took.count();
    fastest = fastest == 0 ? took.count() : std::min(fastest, took.count());
    state.SetIterationTime(took.count());
    // The nodes the load destroyed are freed as the next tick frees them.
    GameGlobals().deleted->Tick(0);
    // The bare side runs between the loads, in the same minutes.
    const double bare = BareFilesSeconds(game);
    bareRan = bareRan && bare >= 0;
    bareFastest = bareFastest == 0 ? bare : std::min(bareFastest, bare);
  }
  if (taken != within) state.SkipWithError("the load was taken past a bound, or refused within them");
  if (!bareRan) state.SkipWithError("a file of the save did not run on its own");
  state.counters["taken"] = taken ? 1 : 0;
  state.counters["us_per_node"] = 1e6 * seconds / static_cast<double>(state.iterations() * nodes);
  state.counters["us_per_node_fastest"] = 1e6 * fastest / static_cast<double>(nodes);
  state.counters["cpu_us_per_node"] = 1e6 * cpuSeconds / static_cast<double>(state.iterations() * nodes);
  state.counters["peak_bytes_per_node"] = static_cast<double>(peak) / static_cast<double>(nodes);
  const double made = static_cast<double>(state.iterations() * nodes);
  state.counters["engine_allocations_per_node"] = static_cast<double>(engineAllocations) / made;
  state.counters["lua_allocations_per_node"] = static_cast<double>(luaAllocations) / made;
  const double file = 1e6 * bareFastest / static_cast<double>(nodes);
  state.counters["file_us_per_node"] = file;
  state.counters["engine_us_per_node_fastest"] = 1e6 * fastest / static_cast<double>(nodes) - file;
}

// BM_SharedSaveOfManyNodes/N loads a save whose items file makes N nodes in
// lists of 1000 from a few bytes: taken up to 1,000,000, the most a file
// makes; 1,000,001 is refused at the node past the bound, all made before
// undone.
template <void (SavedGame::*Make)(int64_t)>
void BM_SharedSaveOfMany(benchmark::State& state) {
  SavedGame game;
  const int64_t entries = state.range(0);
  (game.*Make)(entries);
  const bool items = Make == &SavedGame::ItemsOf;
  TimeLoads(state, game, entries,
            entries <= static_cast<int64_t>(items ? kDataFileEntries : kDataTableEntries));
}
BENCHMARK(BM_SharedSaveOfMany<&SavedGame::ItemsOf>)
    ->Name("BM_SharedSaveOfManyNodes")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(1'000'001)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_SharedSaveOfLargeFile/N loads a save whose items file, a file from
// elsewhere, is N bytes long (a comment after an empty table):
// "peak_bytes_per_file_byte" is how far the heap, the game's Lua state's
// included, rose at the load's peak per byte of the file. The engine holds
// no copy of such a file while its loader reads it: what is left is the
// loader's own text of it and what it makes of that.
void BM_SharedSaveOfLargeFile(benchmark::State& state) {
  SavedGame game;
  const int64_t bytes = state.range(0);
  game.dir.Write("profiles/pilot/save/save_0/items.lua",
                 "return {}\n--" + std::string(static_cast<size_t>(bytes), 'x') + "\n");
  bool taken = false;
  int64_t peak = 0;
  for (auto _ : state) {
    const PeakRise rise;
    taken = game.player->LoadGame("save_0");
    peak = std::max(peak, rise.Rise());
    GameGlobals().deleted->Tick(0);
  }
  if (!taken) state.SkipWithError("the load was refused");
  state.counters["peak_bytes_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
}
BENCHMARK(BM_SharedSaveOfLargeFile)->Arg(int64_t{256} << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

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
// of each: up to 500,000, the most children a node holds, it is taken; at
// 500,001 it is refused as the loader makes the objective past the bound,
// all made before undone.
BENCHMARK(BM_SharedSaveOfMany<&SavedGame::ObjectivesOf>)
    ->Name("BM_SharedSaveOfManyObjectives")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(500'000)
    ->Arg(500'001)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_SharedSaveOfObjectivesAndLocations/objectives/locations: the player's
// file adds that many objectives and loaded locations, a million nodes with
// the save's own; the same files as the sample's row below.
void BM_SharedSaveOfObjectivesAndLocations(benchmark::State& state) {
  SavedGame game;
  game.ObjectivesAndLocationsOf(state.range(0), state.range(1));
  TimeLoads(state, game, state.range(0) + state.range(1), true);
}
BENCHMARK(BM_SharedSaveOfObjectivesAndLocations)
    ->ArgNames({"objectives", "locations"})
    ->Args({500'000, 499'000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_SharedSaveOfManyObjectivesThroughTheSample/objectives/locations: the
// same files loaded through the sample's own scripts, as F9 loads them
// (game.loadSave: the sample's loader, its objectives told, logged and shown
// in its list on the screen), in the sample game started in a process of
// its own (vl_sampleload_child) that flies until the player's ship is in the
// world and saves as F6 does. Three loads, a frame between them; the
// counters as the rows above. Goal: within 2x of the rows above on the same
// files, and at most 1 KiB a node at the peak.
struct SampleLoads {
  std::vector<double> seconds, cpuSeconds;
  int64_t peak = 0;
  bool taken = true;
};

SampleLoads LoadThroughTheSample(const std::string& folder, int64_t objectives, int64_t locations, int loads) {
  SampleLoads s;
  // The figures on descriptor 3; what the game prints is dropped.
  const std::string text = vlbench::ChildFigures(
      {VL_SAMPLELOAD_CHILD, folder, std::to_string(objectives), std::to_string(locations), std::to_string(loads)});
  std::istringstream in(text);
  int taken = 0;
  double took = 0, cpu = 0;
  int64_t peak = 0;
  while (in >> taken >> took >> cpu >> peak) {
    s.taken = s.taken && taken == 1;
    s.seconds.push_back(took);
    s.cpuSeconds.push_back(cpu);
    s.peak = std::max(s.peak, peak);
  }
  return s;
}

void BM_SharedSaveOfManyObjectivesThroughTheSample(benchmark::State& state) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sampleload-bench");
  // The sample as it is; only the opening fly-by is left out and the
  // mission starts with the menu still up.
  dir.Write("data/Scripts/autorun.lua",
            "function intro.play() intro.started, intro.done = true, true end\n"
            "local sampleTick = obj_Tick\n"
            "function obj_Tick(ms) if not game.started then game.start() end sampleTick(ms) end\n");
  const int64_t nodes = state.range(0) + state.range(1);
  constexpr int kLoads = 3;
  SampleLoads loads;
  for (auto _ : state) {
    loads = LoadThroughTheSample(dir.Path(), state.range(0), state.range(1), kLoads);
    if (loads.seconds.size() != kLoads) {
      state.SkipWithError("the sample's game did not start, save or load");
      return;
    }
    double sum = 0;
    for (double t : loads.seconds) sum += t;
    state.SetIterationTime(sum / kLoads);
  }
  if (!loads.taken) state.SkipWithError("the sample refused a load within the bounds");
  double sum = 0, cpu = 0;
  for (double t : loads.seconds) sum += t;
  for (double t : loads.cpuSeconds) cpu += t;
  const double perNode = 1e6 / static_cast<double>(nodes);
  state.counters["taken"] = loads.taken ? 1 : 0;
  state.counters["us_per_node"] = perNode * sum / kLoads;
  state.counters["us_per_node_fastest"] = perNode * *std::min_element(loads.seconds.begin(), loads.seconds.end());
  state.counters["cpu_us_per_node"] = perNode * cpu / kLoads;
  state.counters["peak_bytes_per_node"] = static_cast<double>(loads.peak) / static_cast<double>(nodes);
}
BENCHMARK(BM_SharedSaveOfManyObjectivesThroughTheSample)
    ->ArgNames({"objectives", "locations"})
    ->Args({500'000, 0})
    ->Args({500'000, 499'000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_SharedSaveWrittenAndRead/N/viewed: F6 and F9 of a game whose player's
// file holds N nodes, most of them in its vars (lists of 1000: the list and
// 999 values), as the keys run
// them: the save written ("f6_seconds"), then read back into a game whose
// vars were emptied, so the load makes every node again ("f9_seconds"), its
// time and peak memory per node. Goal: each of F6 and F9 within half a
// second at 100,000 nodes, and in the time the goal per node gives at
// 1,000,000. With viewed 1 every table the loader hands the engine has a
// metatable (an empty __index: the values are its own), so each value is
// read as Lua reads it; with 0 the tables are plain and read raw, a path
// that must cost what it cost before metatables were followed.
void BM_SharedSaveWrittenAndRead(benchmark::State& state) {
  SavedGame game;
  const int64_t nodes = state.range(0);
  if (state.range(1) != 0)
    SavedGame::Run("local update, meta = engine_UpdateToEngine, {__index = {}} "
                   "local function view(t) for _, v in pairs(t) do if type(v) == 'table' then view(v) end end "
                   "setmetatable(t, meta) end "
                   "engine_UpdateToEngine = function(path, name) view(_G[name]) return update(path, name) end");
  TBaseGameObject* vars = game.player->Find("vars");
  // The player's file holds N nodes: its own and those of its vars.
  int64_t held = 0;
  for (std::vector<TBaseGameObject*> stack{game.player}; !stack.empty();) {
    TBaseGameObject* n = stack.back();
    stack.pop_back();
    if (n->Children())
      for (TBaseGameObject* c : *n->Children())
        if (c && c->Parent() == n) ++held, stack.push_back(c);
  }
  const int64_t inVars = nodes - held;
  for (int64_t made = 0, list = 1; made < inVars; ++list) {
    auto* l = new TBaseGameObjectList("l" + std::to_string(list), vars);
    ++made;
    for (int64_t j = 1; j < 1000 && made < inVars; ++j, ++made)
      (new TGameObjectStringParam("n" + std::to_string(j), l))->setValue("Reach the station " + std::to_string(j));
  }
  double saving = 0, loading = 0;
  int64_t peak = 0;
  bool done = true;
  std::string failure;  // what the game reported of a save or load that failed
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::string why = vltest::FirstLogged([&] { done = game.player->SaveGame("save_0") == "save_0" && done; });
        !why.empty())
      failure = why;
    const auto saved = std::chrono::steady_clock::now();
    vars->DestroyChildren();
    GameGlobals().deleted->Tick(0);
    const PeakRise rise;
    const auto loadStart = std::chrono::steady_clock::now();
    if (std::string why = vltest::FirstLogged([&] { done = game.player->LoadGame("save_0") && done; }); !why.empty())
      failure = why;
    const auto loaded = std::chrono::steady_clock::now();
    peak = std::max(peak, rise.Rise());
    GameGlobals().deleted->Tick(0);
    const std::chrono::duration<double> f6 = saved - start, f9 = loaded - loadStart;
    saving += f6.count();
    loading += f9.count();
    state.SetIterationTime(f6.count() + f9.count());
  }
  if (!done || vars->ChildCount() != (inVars + 999) / 1000)
    state.SkipWithError(("the save was not written or not read back: " + failure.substr(0, 300)).c_str());
  const double runs = static_cast<double>(state.iterations());
  state.counters["f6_seconds"] = saving / runs;
  state.counters["f9_seconds"] = loading / runs;
  state.counters["f6_us_per_node"] = 1e6 * saving / runs / static_cast<double>(nodes);
  state.counters["f9_us_per_node"] = 1e6 * loading / runs / static_cast<double>(nodes);
  state.counters["peak_bytes_per_node"] = static_cast<double>(peak) / static_cast<double>(nodes);
}
BENCHMARK(BM_SharedSaveWrittenAndRead)
    ->ArgNames({"nodes", "viewed"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);


// A side of a pair that saves the game into the slot id of saves (done
// false from a save that fails on), its proof the player's file it wrote.
vlbench::Side SaveIntoSlot(SavedGame& game, bool& done, const std::string& saves, const std::string& id) {
  return vlbench::Side{[&game, &done, id] { done = game.player->SaveGame(id) == id && done; },
                       [&saves, id] { return vlbench::Proof(std::hash<std::string>{}(vltest::ReadFile(saves + id + "/player.lua"))); }};
}

// The record of written files the game opens at its start, kept in folder
// while it stands.
struct TOpenRecord {
  explicit TOpenRecord(const std::string& folder) { open = platform::WrittenFiles().Open(folder, nullptr); }
  ~TOpenRecord() { platform::WrittenFiles().Close(); }
  TOpenRecord(const TOpenRecord&) = delete;
  TOpenRecord& operator=(const TOpenRecord&) = delete;
  bool open;
};

// BM_F6OfASlotOf100000FilesAndA2GiBSparseFileAgainstAPlainSlot: F6 into a
// slot the player was handed holding 100,000 empty files and a 2 GiB file
// with no byte on disk, against F6 into a plain slot of the same game. A
// save sets aside its own files only and copies nothing, so what else
// stands in a slot costs an F6 nothing: "extra_ms", the engine side's
// median over the plain one's, goal under 500 on a quiet core. Both write
// the same player's file (the proof).
void BM_F6OfASlotOf100000FilesAndA2GiBSparseFileAgainstAPlainSlot(benchmark::State& state) {
  SavedGame game;
  SavedGame::Run("engine_Execute('player', 'save', 'save_1')");
  const std::string saves = game.dir.Path() + "/profiles/pilot/save/";
  const std::string handed = saves + "save_1";
  const int fd = open((handed + "/big.bin").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  const bool sparse = fd >= 0 && ftruncate(fd, off_t{2} << 30) == 0;
  if (fd >= 0) close(fd);
  bool made = sparse;
  if (const int folder = open(handed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    char name[32];
    for (int i = 0; i < 100'000 && made; ++i) {
      std::snprintf(name, sizeof name, "kept%06d", i);
      made = mknodat(folder, name, S_IFREG | 0644, 0) == 0;
    }
    close(folder);
  }
  if (!made) {
    state.SkipWithError("the handed slot could not be made");
    return;
  }
  bool done = true;
  auto side = [&](const std::string& id) { return SaveIntoSlot(game, done, saves, id); };
  if (!vlbench::RunPair(state, side("save_1"), side("save_0"))) return;
  if (!done) state.SkipWithError("a save was not written");
  state.counters["extra_ms"] = state.counters["engine_ms"] - state.counters["bare_ms"];
}
BENCHMARK(BM_F6OfASlotOf100000FilesAndA2GiBSparseFileAgainstAPlainSlot)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_F6OfASlotOf100000LinksAgainstAPlainSlot/first:N: F6 into a slot the
// player was handed holding 100,000 links to a file outside the game,
// against F6 into a plain slot of the same game holding the same save. A
// save looks at the names it writes alone, so the links cost it nothing:
// "engine_x", the ratio of the medians, goal at most 1.2, for the first F6
// into the slot ("first" 1: each round's two slots are made anew before
// it, untimed, the links side's with its links) and for every later one
// ("first" 0: the same two slots through all rounds). Each side saves into
// a slot of its own; both write the same player's file (the proof).
void BM_F6OfASlotOf100000LinksAgainstAPlainSlot(benchmark::State& state) {
  const bool first = state.range(0) != 0;
  state.counters["first"] = first;
  SavedGame game;
  const TOpenRecord record(game.dir.Path() + "/record");
  const std::string saves = game.dir.Path() + "/profiles/pilot/save/";
  const std::string kept = game.dir.Path() + "/kept save";
  std::error_code ec;
  fs::copy(saves + "save_0", kept, fs::copy_options::recursive, ec);
  vltest::WriteFile(game.dir.Path() + "/outside.txt", "outside\n");
  // A slot made anew: the kept save's files, and as many links beside them.
  auto handed = [&](const std::string& id, int links) {
    const std::string slot = saves + id;
    std::error_code ec;
    fs::remove_all(slot, ec);
    fs::copy(kept, slot, fs::copy_options::recursive, ec);
    const int folder = open(slot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool made = !ec && folder >= 0;
    char name[32];
    for (int i = 0; i < links && made; ++i) {
      std::snprintf(name, sizeof name, "link%06d", i);
      made = symlinkat((game.dir.Path() + "/outside.txt").c_str(), folder, name) == 0;
    }
    // The slot's entries on disk before the save is timed: the save syncs its
    // folder, which would otherwise commit the links made here on its time.
    if (made) made = fsync(folder) == 0;
    if (folder >= 0) close(folder);
    return made;
  };
  if (ec || !record.open || !handed("save_1", 100'000) || !handed("save_2", 0)) {
    state.SkipWithError("the handed slot or the record could not be made");
    return;
  }
  bool done = true, made = true;
  auto side = [&](const std::string& id, int links) {
    std::function<void()> before;
    if (first) before = [&made, &handed, id, links] { made = handed(id, links) && made; };
    return vlbench::Side{[&game, &done, id] { done = game.player->SaveGame(id) == id && done; },
                         [&saves, id] { return vlbench::Proof(std::hash<std::string>{}(vltest::ReadFile(saves + id + "/player.lua"))); },
                         before};
  };
  if (!vlbench::RunPair(state, side("save_1", 100'000), side("save_2", 0))) return;
  if (!made) state.SkipWithError("a slot could not be made anew");
  if (!done) state.SkipWithError("a save was not written");
}
BENCHMARK(BM_F6OfASlotOf100000LinksAgainstAPlainSlot)
    ->ArgName("first")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_F6OfASlotWithA20GiBJournalItsSaveAppendsToAgainstAPlainSlot: F6 into
// a slot the player was handed holding a 20 GiB file with no byte on disk at
// the name the game's saveData appends to ("journal.txt", beside the save),
// against F6 into a plain slot of the same game holding the same save, whose
// saveData appends there too. A file past the most a load reads is from
// elsewhere at once, unread, so the journal costs the save nothing:
// "engine_x", the ratio of the medians, goal at most 1.2. Each side saves
// into a slot of its own; both write the same player's file (the proof).
void BM_F6OfASlotWithA20GiBJournalItsSaveAppendsToAgainstAPlainSlot(benchmark::State& state) {
  SavedGame game;
  const TOpenRecord record(game.dir.Path() + "/record");
  // The game's saveData appends a line to the journal beside the save.
  SavedGame::Run("benchSave = benchSave or saveData "
                 "saveData = function(path, file) benchSave(path, file) "
                 "local f = io.open(file:match('^(.*/)') .. 'journal.txt', 'a') "
                 "if f then f:write('saved\\n') f:close() end end");
  const std::string saves = game.dir.Path() + "/profiles/pilot/save/";
  std::error_code ec;
  for (const char* id : {"save_1", "save_2"}) fs::copy(saves + "save_0", saves + id, fs::copy_options::recursive, ec);
  const int fd = open((saves + "save_1/journal.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const bool sparse = fd >= 0 && ftruncate(fd, off_t{20} << 30) == 0;
  if (fd >= 0) close(fd);
  if (ec || !record.open || !sparse) {
    state.SkipWithError("the handed slot or the record could not be made");
    return;
  }
  bool done = true;
  auto side = [&](const std::string& id) { return SaveIntoSlot(game, done, saves, id); };
  const bool ran = vlbench::RunPair(state, side("save_1"), side("save_2"));
  SavedGame::Run("saveData = benchSave");
  if (ran && !done) state.SkipWithError("a save was not written");
}
BENCHMARK(BM_F6OfASlotWithA20GiBJournalItsSaveAppendsToAgainstAPlainSlot)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A record of the engine's written files kept in the folder, holding the
// digests of count other files (as a long game leaves them).
bool RecordOfDigests(const std::string& folder, size_t count, platform::FileRecord& record) {
  if (!platform::FileRecord().Open(folder, nullptr)) return false;  // its key
  vltest::WriteFile(folder + "/files", vltest::OtherDigestsText(count));
  vltest::WriteFile(folder + "/tally", std::to_string(count) + "\n");
  return record.Open(folder, nullptr) && record.Size() == count;
}

// BM_F6WithARecordOfAMillionDigestsAgainstTen: F6 of the same game while
// the record of written files holds 1,000,000 digests, against F6 while it
// holds 10: a save adds its files' digests at the record's end and renames
// a small tally, whatever the record holds (goal: "engine_x" at most 1.2).
// Both write the same player's file (the proof).
void BM_F6WithARecordOfAMillionDigestsAgainstTen(benchmark::State& state) {
  SavedGame game;
  platform::FileRecord records[2];
  if (!RecordOfDigests(game.dir.Path() + "/million", 1'000'000, records[0]) ||
      !RecordOfDigests(game.dir.Path() + "/ten", 10, records[1])) {
    state.SkipWithError("the records could not be made");
    return;
  }
  // The record the game's writes use is the running game's: each side's
  // record takes its place for its runs, and the game's own comes back.
  int inUse = -1;
  auto use = [&](int which) {
    if (inUse == which) return;
    if (inUse >= 0) std::swap(platform::WrittenFiles(), records[inUse]);
    if (which >= 0) std::swap(platform::WrittenFiles(), records[which]);
    inUse = which;
  };
  bool done = true;
  const std::string player = game.dir.Path() + "/profiles/pilot/save/save_0/player.lua";
  auto side = [&](int which) {
    return vlbench::Side{[&game, &done] { done = game.player->SaveGame("save_0") == "save_0" && done; },
                         [&player] { return vlbench::Proof(std::hash<std::string>{}(vltest::ReadFile(player))); },
                         [&use, which] { use(which); }};
  };
  const bool ran = vlbench::RunPair(state, side(0), side(1));
  use(-1);
  if (ran && !done) state.SkipWithError("a save was not written");
}
BENCHMARK(BM_F6WithARecordOfAMillionDigestsAgainstTen)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
