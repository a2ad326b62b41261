// NPC steering at scale: 100 to 2000 ships at one density (200 in a
// 3000 x 3000 x 600 box), in formations of five (a leader going to a far
// point and four followers in formation places), every ship registered as a
// mutual obstacle of the others, stepped per 30 ms physics tick. Reports the
// cost of one ship's step (it should not grow with the fleet), of building
// the whole world and of creating its last ship (its mutual obstacle
// registration meets every other ship).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPair.h"
#include "game/ge_gameroot.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_world.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PE_ObstacleGrid.h"
#include "physics/PE_PhysicParams.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Build.h"
#include "scene/RE_ShipsOps.h"
#include "support/CountingNew.h"

namespace {

constexpr int kShips = 200;
constexpr int kGroup = 5;
constexpr float kTickMs = 30;
constexpr int kTile = 100;
constexpr float kTileGap = 2000;
// The widest reach of a ship's avoidance here: its sphere, the margin and the other's sphere.
constexpr float kNear = 35 + 150 + 35;

TBaseGameObject* ShipType() {
  static TGameMesh* type = [] {
    auto* t = new TGameMesh("ship", nullptr);
    TBaseGameObject* p = t->Find("physic_params");
    const std::pair<const char*, const char*> values[] = {
        {"ph_Type", "small"},          {"ph_UseInFindWay", "true"},      {"ph_MaxVelocity", "200"},
        {"ph_AccelerateTime", "4"},    {"ph_StaticRotate90Time", "2"},   {"ph_StartMoveAngle", "30"},
        {"ph_MaxPitchAngle", "60"},    {"ph_RotateDistance", "300"},     {"ph_RotateForceMultiply", "4"},
        {"ph_RotateFading", "2"},      {"ph_MaxRotateVelocity", "90"},   {"ph_RollForceMultiply", "8"},
        {"ph_RollFading", "4"},        {"ph_MaxRollAngle", "45"}};
    for (const auto& [k, v] : values) p->Find(k)->stringUpdate(v);
    return t;
  }();
  return type;
}

// A world of its own: its units meet no unit of another world (a benchmark
// may hold two at once), in an obstacle grid of its own.
struct World {
  TObstacleGrid grid;
  TEngineClass* root = nullptr;
  std::vector<TBaseRenderUnit*> units;
  std::vector<BaseAIUnitClass*> ships;

  World() {
    RegisterSceneMakers();
    root = new TEngineClass();
    EngineRoot() = root;
  }
  ~World() {
    EngineRoot() = root;
    for (BaseAIUnitClass* s : ships) s->Free();
    for (TBaseRenderUnit* u : units) u->MarkForRelease();
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    EngineRoot() = nullptr;
    root->Free();
    DestroyManager().Process();
  }
  BaseAIUnitClass* Add(const D3DXVECTOR3& p) {
    auto* u = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
    u->_Include(BRU_SHIP);
    u->strID = "s" + std::to_string(units.size());
    u->boxMin = D3DXVECTOR3(-20, -20, -20);
    u->boxMax = D3DXVECTOR3(20, 20, 20);
    root->AddChild(u);
    u->GetMainBSphere()->worldCenter = p;
    auto* config = new PhConfigObjClass(ShipType(), u);
    TObstacleGrid* before = TObstacleGrid::Use(&grid);
    auto* s = new BaseAIUnitClass(u, config);
    TObstacleGrid::Use(before);
    config->Free();
    s->SetPosition(p);
    units.push_back(u);
    ships.push_back(s);
    return s;
  }
  void Populate(int count, int density = kShips) {
    std::mt19937 rng(11);
    const float half = 1500.0f * std::cbrt(float(count) / float(density));
    std::uniform_real_distribution<float> area(-half, half);
    for (int i = 0; i < count; ++i) {
      Add(D3DXVECTOR3(area(rng), area(rng), area(rng) * 0.2f));
      RootShipsOps()->ClearCache();
    }
  }
  // Copies of one block of kTile ships side by side along y, far enough apart
  // that no ship of one block reaches another's: every ship has the same
  // neighbours whatever the fleet's size.
  void PopulateTiles(int count) {
    const float half = 1500.0f * std::cbrt(float(kTile) / float(kShips));
    for (int tile = 0; tile * kTile < count; ++tile) {
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> area(-half, half);
      const float y0 = float(tile) * (2 * half + kTileGap);
      for (int i = 0; i < kTile && tile * kTile + i < count; ++i) {
        Add(D3DXVECTOR3(area(rng), y0 + area(rng), area(rng) * 0.2f));
        RootShipsOps()->ClearCache();
      }
    }
  }
  void GiveCommands() {
    for (size_t i = 0; i < ships.size(); ++i) {
      TNPCPhysicComponent* npc = ships[i]->NPCComponent();
      if (i % kGroup == 0)
        npc->GoToPoint(D3DXVECTOR3(50000, ships[i]->GetPosition().y, 0), nullptr, nullptr);
      else
        npc->DoFollowToObject(units[i - i % kGroup], false, nullptr, kFormationPlace, 100);
    }
  }
  // Ships per ship whose centres lie within kNear of its own.
  double NeighboursPerShip() const {
    int64_t pairs = 0;
    for (size_t i = 0; i < ships.size(); ++i)
      for (size_t j = i + 1; j < ships.size(); ++j) {
        const D3DXVECTOR3 d = ships[i]->GetPosition() - ships[j]->GetPosition();
        if (D3DXVec3LengthSq(&d) < kNear * kNear) pairs += 2;
      }
    return ships.empty() ? 0 : double(pairs) / double(ships.size());
  }
  void Tick() {
    for (BaseAIUnitClass* s : ships) s->Tick(kTickMs);
    for (size_t i = 0; i < ships.size(); ++i) units[i]->GetMainBSphere()->worldCenter = ships[i]->GetPosition();
  }
};

// Every size steps the same number of ticks from the same start, so that
// each measures the same stretch of the fleets' flight; the cost per ship is
// the processor time of the median tick, which neither a moment of load nor
// the other programs' turns on a shared machine move.
constexpr int kMeasuredTicks = 200;

using vlbench::ThreadSeconds;

void NPCShipStep(benchmark::State& state, bool tiles) {
  const int ships = static_cast<int>(state.range(0));
  World w;
  if (tiles) w.PopulateTiles(ships);
  else w.Populate(ships);
  w.GiveCommands();
  for (int i = 0; i < 100; ++i) w.Tick();  // formations gather, obstacle lists fill
  int64_t allocations = 0;
  std::vector<double> tickSeconds;
  tickSeconds.reserve(kMeasuredTicks);
  for (auto _ : state) {
    const int64_t before = vltest::HeapAllocations();
    const double t0 = ThreadSeconds();
    w.Tick();
    tickSeconds.push_back(ThreadSeconds() - t0);
    allocations += vltest::HeapAllocations() - before;
  }
  state.SetItemsProcessed(state.iterations() * ships);
  if (tickSeconds.empty()) return;
  std::nth_element(tickSeconds.begin(), tickSeconds.begin() + std::ptrdiff_t(tickSeconds.size() / 2),
                   tickSeconds.end());
  state.counters["seconds_per_ship"] = tickSeconds[tickSeconds.size() / 2] / ships;
  state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(tickSeconds.size());
  state.counters["neighbours_per_ship"] = w.NeighboursPerShip();
}

// One box: a small fleet's ships have fewer neighbours, the box's sides being nearer.
void BM_NPCShipStep(benchmark::State& state) { NPCShipStep(state, false); }
BENCHMARK(BM_NPCShipStep)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(kMeasuredTicks)
    ->Unit(benchmark::kMicrosecond);

// Blocks of 100: the same neighbours at every size, so the cost per ship shows
// only what the fleet's size adds.
void BM_NPCShipStepTiled(benchmark::State& state) { NPCShipStep(state, true); }
BENCHMARK(BM_NPCShipStepTiled)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(kMeasuredTicks)
    ->Unit(benchmark::kMicrosecond);

// The goal as one ratio in one run: a fleet of 2000 and one of 100 at the
// same density, made and gathered as above, each in a world of its own (its
// root and obstacle grid: a tick of one never touches the other's units),
// ticked in turn through the pair harness and timed, as above, by the
// thread's processor time; "per_ship_x" is the cost of a ship's step in the
// large fleet over its cost in the small one (goal: at most 1.5). The two fleets do different amounts of work, so they prove
// nothing to each other.
void BM_NPCShipStepScaling(benchmark::State& state) {
  constexpr int kSmall = 100, kLarge = 2000;
  World small, large;
  EngineRoot() = small.root;
  small.Populate(kSmall);
  small.GiveCommands();
  EngineRoot() = large.root;
  large.Populate(kLarge);
  large.GiveCommands();
  for (World* w : {&large, &small}) {
    EngineRoot() = w->root;
    for (int i = 0; i < 100; ++i) w->Tick();  // formations gather, obstacle lists fill
  }
  // Before each timed tick an untimed one of the same fleet: a fleet's tick
  // finds its own units in the caches, as it does when it flies alone, and
  // nothing the other fleet's tick left.
  auto before = [](World& w) {
    return [&w] {
      EngineRoot() = w.root;
      w.Tick();
    };
  };
  if (vlbench::RunPair(state, {[&] { large.Tick(); }, {}, before(large)}, {[&] { small.Tick(); }, {}, before(small)},
                       {.unit = "us", .threadTime = true}))
    state.counters["per_ship_x"] = state.counters["engine_x"] * kSmall / kLarge;
  EngineRoot() = small.root;
}
BENCHMARK(BM_NPCShipStepScaling)->Iterations(kMeasuredTicks)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NPCBuildWorld(benchmark::State& state) {
  for (auto _ : state) {
    auto w = std::make_unique<World>();
    w->Populate(static_cast<int>(state.range(0)));
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NPCBuildWorld)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NPCCreateTheLastShip(benchmark::State& state) {
  World w;
  w.Populate(static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) {
    BaseAIUnitClass* s = w.Add(D3DXVECTOR3(0, 0, 0));
    state.PauseTiming();
    // Back to one ship fewer for the next round.
    s->Free();
    w.ships.pop_back();
    w.units.back()->MarkForRelease();
    w.units.pop_back();
    w.root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    RootShipsOps()->ClearCache();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NPCCreateTheLastShip)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The world's walk over "obj" against stepping the same physics units
// directly: 500 game objects, each with its "ph" link, going to points.
constexpr int kWorldObjects = 500;

struct GameWorld : World {
  GameWorld() {
    CreateGameRoot();
    CreateGameLists();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> area(-20000, 20000);
    for (int i = 0; i < kWorldObjects; ++i) {
      BaseAIUnitClass* s = Add(D3DXVECTOR3(area(rng), area(rng), 0));
      RootShipsOps()->ClearCache();
      s->NPCComponent()->GoToPoint(D3DXVECTOR3(area(rng), area(rng), 0), nullptr, nullptr);
      auto* o = new TBaseGameObjectList("ship" + std::to_string(i), GameGlobals().obj);
      for (const char* n : {"param", "events", "slots", "mesh", "fraction"}) new TBaseGameObjectList(n, o);
      (new TGameObjectFreeLink("ph", o))->setValue(s);
    }
  }
  ~GameWorld() {
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
  }
};

void BM_WorldTickPhys500(benchmark::State& state) {
  GameWorld w;
  for (auto _ : state) Env()->TickPhys(kTickMs);
}
BENCHMARK(BM_WorldTickPhys500)->Unit(benchmark::kMicrosecond);

void BM_DirectStep500(benchmark::State& state) {
  GameWorld w;
  for (auto _ : state)
    for (BaseAIUnitClass* s : w.ships) {
      s->Tick(kTickMs);
      UpdateBRUFromBPU(s->GetOwnerBRU());
    }
}
BENCHMARK(BM_DirectStep500)->Unit(benchmark::kMicrosecond);

}  // namespace
