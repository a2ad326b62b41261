// 1000 tracers in flight among 20 sample ships: every frame each bullet
// ages, moves and runs its swept collision test against the ships' sphere
// trees. Bullets that struck or expired are replaced between frames (not
// timed). Counters: the cost per bullet and frame, the shots that struck
// and that expired per frame.
#include "support/TestPaths.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/eClasses.h"
#include "fx/FX_Bullet.h"
#include "render/CMParser.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Build.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_ShipsOps.h"
#include "core/LuaEval.h"

namespace {

constexpr int kShips = 20, kBullets = 1000, kGuns = 40;
constexpr float kShipScale = 15.0f;
constexpr float kFrameMs = 16.0f;

class BenchUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(BenchUnit)
};

// A resting physics unit: ships are found before each flight.
class BenchRest : public TEngineObject, public IBRUPhysicUnit {
 public:
  void OnOwnerRelease() override {}
  void SetOwnerBRU(TBaseRenderUnit*) override {}
  float GetCollDistFactor() override { return 1; }
  void UpdateOwnerMatrix() override {}
  void GetBasis(D3DXVECTOR3*, D3DXVECTOR3*, D3DXVECTOR3*) override {}
  IEngineObject* GetVelocityObject() override { return nullptr; }
  int32_t GetSizeClass() override { return 2; }
};

struct Field {
  TEngineClass* root = nullptr;
  FXBulletClass* templ = nullptr;
  std::vector<TBaseRenderUnit*> ships, guns;
  std::vector<FXBulletClass*> bullets;
  CMTreeClass tree;
  std::mt19937 rng{5};

  Field() {
    LuaInit();
    LuaMachine()->RunCommand(
        "function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end\n"
        "fx = {tracer = {id = 'tracer', type = 'bullet', velocity = 1500, lifetime = 1, len = 40}}");
    RegisterSceneMakers();
    root = new TEngineClass();
    EngineRoot() = root;
    std::string error;
    if (!tree.TryLoadFromFile(vltest::GameDir() + "/data/models/ship.cm", error)) std::abort();
    for (int i = 0; i < kShips; ++i) {
      auto* s = Add(D3DXVECTOR3(static_cast<float>(i % 5) * 500.0f, static_cast<float>(i / 5) * 500.0f, 0), kShipScale);
      for (const GeomObjStruct& g : tree.GeomObjects()) {
        D3DXVec3Minimize(&s->boxMin, &s->boxMin, &g.bboxMin);
        D3DXVec3Maximize(&s->boxMax, &s->boxMax, &g.bboxMax);
      }
      s->SetPhysicUnit(new BenchRest());
      MeshGeometryClass* lowpoly = PhysicOpsOf(s)->GetMeshGeometry();
      lowpoly->LoadFromCM("lowpoly", tree);
      BuildBSphereTree(s, tree, lowpoly, false);
      GameOpsOf(root)->GetShipsOps()->AddCreatedShip(s);
      ships.push_back(s);
    }
    // Guns 700 units in front of the field, firing at the ships.
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < kGuns; ++i)
      guns.push_back(Add(D3DXVECTOR3(1000 + 1000 * unit(rng), 750 + 750 * unit(rng), -700), 1));
    root->SmartTransform(nullptr);
    templ = static_cast<FXBulletClass*>(FXBulletClass::NewUnit(nullptr));
    templ->CreateFromLua("tracer");
    RegisterFXTemplate(templ);
    for (int i = 0; i < kBullets; ++i) bullets.push_back(Fire(i));
  }
  TBaseRenderUnit* Add(const D3DXVECTOR3& at, float scale) {
    auto* u = TBaseRenderUnit::Create<BenchUnit>(root);
    root->AddChild(u);
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, scale, scale, scale);
    m._41 = at.x, m._42 = at.y, m._43 = at.z;
    u->SetTransformMatrix(m);
    return u;
  }
  // A shot from a gun at a ship; it has flown a random share of its life
  // so that hits and expiries spread over the frames.
  FXBulletClass* Fire(int i) {
    FXBulletClass* b = FireBullet(templ, guns[static_cast<size_t>(i % kGuns)], "",
                                  ships[static_cast<size_t>(rng() % kShips)]);
    const int steps = static_cast<int>(rng() % 20);
    for (int k = 0; k < steps && b && !b->_Is(BRU_MARKEDFORRELEASE); ++k) b->_Tick(kFrameMs);
    return b;
  }
  // Spent bullets make way for new ones; counts those that struck or expired.
  void Refill(int64_t& struck, int64_t& expired) {
    for (size_t i = 0; i < bullets.size(); ++i)
      if (!bullets[i] || bullets[i]->_Is(BRU_MARKEDFORRELEASE)) {
        ++(bullets[i] && bullets[i]->LastCollision() ? struck : expired);
        bullets[i] = nullptr;
      }
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    for (size_t i = 0; i < bullets.size(); ++i)
      if (!bullets[i]) bullets[i] = Fire(static_cast<int>(i));
  }
};

Field& TheField() {
  static Field f;
  return f;
}

void BM_Bullets1000Against20Ships(benchmark::State& state) {
  Field& f = TheField();
  EngineRoot() = f.root;  // another benchmark may have set its own
  double seconds = 0;
  int64_t struck = 0, expired = 0;
  for (auto _ : state) {
    ++RenderFrameNumber();
    const auto t0 = std::chrono::steady_clock::now();
    for (FXBulletClass* b : f.bullets)
      if (b) b->_Tick(kFrameMs);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += t;
    state.SetIterationTime(t);
    f.Refill(struck, expired);
  }
  const double ticks = static_cast<double>(state.iterations()) * kBullets;
  state.counters["us_per_bullet"] = 1e6 * seconds / ticks;
  const double frames = static_cast<double>(state.iterations());
  state.counters["struck_per_frame"] = static_cast<double>(struck) / frames;
  state.counters["expired_per_frame"] = static_cast<double>(expired) / frames;
}
BENCHMARK(BM_Bullets1000Against20Ships)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
