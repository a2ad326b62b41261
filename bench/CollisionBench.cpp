// Collision queries of 200 moving units against 50 sample ships per frame:
// the swept test through the ships' sphere trees (triangles only in the
// sphere that was hit) against a bare loop asking the same question: one
// bounding-sphere test of the segment per ship, then every triangle of the
// first ship touched, over the same span of the segment (the sphere test over
// [0, 1], the triangles over [-1, 1], as the engine's query). Counters: the
// cost per query of both, "speedup" = bare loop / sphere trees, and the hits
// of both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Build.h"
#include "scene/RE_ColliseTriangles.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_ShipsOps.h"

namespace {

constexpr int kShips = 50, kMovers = 200;
constexpr float kShipScale = 15.0f;  // a bounding radius above 100: the ships need triangle hits
constexpr float kFrameMs = 16.0f;

class BenchUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(BenchUnit)
};

// A physics unit with a fixed velocity.
class BenchMotion : public TEngineObject, public IBRUPhysicUnit {
 public:
  explicit BenchMotion(const D3DXVECTOR3& v) : v_(v) {}
  void OnOwnerRelease() override {}
  void SetOwnerBRU(TBaseRenderUnit*) override {}
  float GetCollDistFactor() override { return 1; }
  void UpdateOwnerMatrix() override {}
  void GetVelocity(D3DXVECTOR3* v, D3DXVECTOR3*, float* speed) override {
    if (v) *v = v_;
    if (speed) *speed = D3DXVec3Length(&v_);
  }
  void GetBasis(D3DXVECTOR3*, D3DXVECTOR3*, D3DXVECTOR3*) override {}
  IEngineObject* GetVelocityObject() override { return nullptr; }
  int32_t GetSizeClass() override { return 2; }

 private:
  D3DXVECTOR3 v_;
};

struct Scene {
  TEngineClass* root = nullptr;
  std::vector<TBaseRenderUnit*> ships;
  std::vector<TBaseRenderUnit*> movers;
  CMTreeClass tree;

  Scene() {
    RegisterSceneMakers();
    root = new TEngineClass();
    EngineRoot() = root;
    std::string error;
    if (!tree.TryLoadFromFile(std::string(VL_GAME_DIR) + "/data/models/ship.cm", error)) std::abort();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < kShips; ++i) {
      auto* s = TBaseRenderUnit::Create<BenchUnit>(root);
      root->AddChild(s);
      for (const GeomObjStruct& g : tree.GeomObjects()) {
        D3DXVec3Minimize(&s->boxMin, &s->boxMin, &g.bboxMin);
        D3DXVec3Maximize(&s->boxMax, &s->boxMax, &g.bboxMax);
      }
      D3DXMATRIX m;
      D3DXMatrixScaling(&m, kShipScale, kShipScale, kShipScale);
      m._41 = static_cast<float>(i % 10) * 400.0f;
      m._42 = static_cast<float>(i / 10) * 400.0f;
      s->SetTransformMatrix(m);
      s->SetPhysicUnit(new BenchMotion(D3DXVECTOR3(0, 0, 0)));
      MeshGeometryClass* lowpoly = PhysicOpsOf(s)->GetMeshGeometry();
      lowpoly->LoadFromCM("lowpoly", tree);
      BuildBSphereTree(s, tree, lowpoly, false);
      GameOpsOf(root)->GetShipsOps()->AddCreatedShip(s);
      ships.push_back(s);
    }
    // Movers head for a ship from 150 units away at 3000 units per second
    // (a sweep of 96): some hit, some pass by, some fall short.
    for (int i = 0; i < kMovers; ++i) {
      TBaseRenderUnit* target = ships[static_cast<size_t>(i % kShips)];
      D3DXVECTOR3 aim(target->WorldMatrix()._41 + 60 * unit(rng), target->WorldMatrix()._42 + 60 * unit(rng), 0);
      D3DXVECTOR3 dir(unit(rng), unit(rng), unit(rng));
      D3DXVec3Normalize(&dir, &dir);
      D3DXVECTOR3 at = aim - dir * (100.0f + 50.0f * unit(rng));
      auto* u = TBaseRenderUnit::Create<BenchUnit>(root);
      root->AddChild(u);
      D3DXMATRIX m;
      D3DXMatrixTranslation(&m, at.x, at.y, at.z);
      u->SetTransformMatrix(m);
      u->SetPhysicUnit(new BenchMotion(dir * 3000.0f));
      GameOpsOf(u)->GetCollDetector()->IncludeStaticObjects();
      movers.push_back(u);
    }
    root->SmartTransform(nullptr);
  }
  ~Scene() {
    for (TBaseRenderUnit* u : root->Children() ? *root->Children() : std::vector<TBaseRenderUnit*>{})
      if (u) u->MarkForRelease();
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    EngineRoot() = nullptr;
    root->Free();
    DestroyManager().Process();
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

// One frame of swept queries; the number of hits.
int SphereTreeFrame(Scene& s) {
  ++RenderFrameNumber();
  int hits = 0;
  for (TBaseRenderUnit* u : s.movers) {
    CollDataClass* rec = nullptr;
    if (GameOpsOf(u)->GetCollDetector()->CheckCollision(kFrameMs, rec)) {
      ++hits;
      rec->Free();
    }
  }
  DestroyManager().Process();
  return hits;
}

// Whether the segment a .. a + d comes within r of c.
bool SegmentTouchesSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& d, const D3DXVECTOR3& c, float r) {
  const float dd = D3DXVec3Dot(&d, &d);
  const D3DXVECTOR3 ac = c - a;
  const float t = dd > 0 ? std::clamp(D3DXVec3Dot(&ac, &d) / dd, 0.0f, 1.0f) : 0.0f;
  const D3DXVECTOR3 off = ac - d * t;
  return D3DXVec3Dot(&off, &off) <= r * r;
}

// The same segments through one bounding-sphere test per ship and the
// triangles of the ships touched.
int BareLoopFrame(Scene& s) {
  ++RenderFrameNumber();
  int hits = 0;
  for (TBaseRenderUnit* u : s.movers) {
    D3DXVECTOR3 a, v, n, p;
    u->GetPosition(a);
    BPUOf(u)->GetVelocity(&v, nullptr, nullptr);
    const D3DXVECTOR3 d = v * (kFrameMs * 0.001f * 2.0f);
    for (TBaseRenderUnit* ship : s.ships) {
      // The ship's outer sphere, the one the engine's query tests first.
      const BSpheresContainerClass* outer = BSContainerOf(ship);
      if (!outer || !SegmentTouchesSphere(a, d, outer->GetWorldCenter(), outer->GetWorldRadius())) continue;
      const MeshGeometryClass::View w = PhysicOpsOf(ship)->GetMeshGeometry()->GetTransformedData();
      if (ColliseDetectorTriangles(w.positions, w.indices, w.indexCount, -1, 1).NearestHit(a, d, n, p)) {
        ++hits;
        break;
      }
    }
  }
  return hits;
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs one frame both ways; the time is the sphere trees'.
void BM_CollisionQueries200x50(benchmark::State& state) {
  Scene& s = TheScene();
  EngineRoot() = s.root;  // another benchmark may have set its own
  double tree = 0, bare = 0;
  int treeHits = 0, bareHits = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    treeHits = SphereTreeFrame(s);
    const double t = Seconds(t0);
    tree += t;
    t0 = std::chrono::steady_clock::now();
    bareHits = BareLoopFrame(s);
    bare += Seconds(t0);
    state.SetIterationTime(t);
  }
  const double queries = static_cast<double>(state.iterations()) * kMovers;
  state.counters["tree_us_per_query"] = 1e6 * tree / queries;
  state.counters["bare_us_per_query"] = 1e6 * bare / queries;
  state.counters["speedup"] = tree > 0 ? bare / tree : 0;
  state.counters["tree_hits"] = treeHits;
  state.counters["bare_hits"] = bareHits;
}
BENCHMARK(BM_CollisionQueries200x50)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
