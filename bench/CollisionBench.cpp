// Collision queries of 200 moving units against 50 sample ships per frame:
// the swept test through the ships' sphere trees (triangles only in the
// sphere that was hit) against a bare loop asking the same question: one
// bounding-sphere test of the segment per ship, then every triangle of the
// first ship touched, over the same span of the segment (the sphere test over
// [0, 1], the triangles over [-1, 1], as the engine's query). The queries are
// a game's mix: one unit in five heads for a ship (some hit, some pass by,
// some fall short), the others cross the field between the ships and miss.
// Through the pair harness: both must find the same units hitting ("hits");
// "engine_x" is sphere trees / bare loop (goal: at most 1); the counters
// "engine_us_per_query" and "bare_us_per_query" give the cost of one query.
#include "support/TestPaths.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPair.h"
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
    if (!tree.TryLoadFromFile(vltest::GameDir() + "/data/models/ship.cm", error)) std::abort();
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
    // Movers fly at 3000 units per second (a sweep of 96). One in five heads
    // for a ship from 150 units away: some hit, some pass by, some fall
    // short. The others cross the field where no ship is near.
    for (int i = 0; i < kMovers; ++i) {
      D3DXVECTOR3 dir(unit(rng), unit(rng), unit(rng));
      D3DXVec3Normalize(&dir, &dir);
      D3DXVECTOR3 at;
      if (i % 5 == 0) {
        TBaseRenderUnit* target = ships[static_cast<size_t>(i / 5 % kShips)];
        D3DXVECTOR3 aim(target->WorldMatrix()._41 + 60 * unit(rng), target->WorldMatrix()._42 + 60 * unit(rng), 0);
        at = aim - dir * (100.0f + 50.0f * unit(rng));
      } else {
        // Between the ships' rows, half-way to the next row.
        at = D3DXVECTOR3(1800 + 1800 * unit(rng), 200 + 400 * float(i % 4) + 40 * unit(rng), 300 * unit(rng));
      }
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

// A frame's hits as a proof: which movers hit, folded into one number.
struct Hits {
  int count = 0;
  vlbench::Proof which = 14695981039346656037ull;
  void Add(size_t mover) {
    ++count;
    which = (which ^ mover) * 1099511628211ull;
  }
};

// One frame of swept queries.
Hits SphereTreeFrame(Scene& s) {
  ++RenderFrameNumber();
  Hits hits;
  for (size_t i = 0; i < s.movers.size(); ++i) {
    CollDataClass* rec = nullptr;
    if (GameOpsOf(s.movers[i])->GetCollDetector()->CheckCollision(kFrameMs, rec)) {
      hits.Add(i);
      rec->Free();
    }
  }
  DestroyManager().Process();
  return hits;
}

// Whether the segment a .. a + d comes within r of c.
bool SegmentTouchesSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& d, const D3DXVECTOR3& c, float r) {
  auto dot = [](const D3DXVECTOR3& u, const D3DXVECTOR3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
  const float dd = dot(d, d);
  const D3DXVECTOR3 ac = c - a;
  const float t = dd > 0 ? std::clamp(dot(ac, d) / dd, 0.0f, 1.0f) : 0.0f;
  const D3DXVECTOR3 off = ac - d * t;
  return dot(off, off) <= r * r;
}

// The same segments through one bounding-sphere test per ship and the
// triangles of the ships touched.
Hits BareLoopFrame(Scene& s) {
  ++RenderFrameNumber();
  Hits hits;
  for (size_t i = 0; i < s.movers.size(); ++i) {
    TBaseRenderUnit* u = s.movers[i];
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
        hits.Add(i);
        break;
      }
    }
  }
  return hits;
}

void BM_CollisionQueries200x50(benchmark::State& state) {
  Scene& s = TheScene();
  EngineRoot() = s.root;  // another benchmark may have set its own
  Hits tree, bare;
  if (!vlbench::RunPair(state, {[&] { tree = SphereTreeFrame(s); }, [&] { return tree.which; }},
                        {[&] { bare = BareLoopFrame(s); }, [&] { return bare.which; }}, {.unit = "us"}))
    return;
  state.counters["hits"] = bare.count;
  state.counters["engine_us_per_query"] = state.counters["engine_us"] / kMovers;
  state.counters["bare_us_per_query"] = state.counters["bare_us"] / kMovers;
}
BENCHMARK(BM_CollisionQueries200x50)->Iterations(2001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
