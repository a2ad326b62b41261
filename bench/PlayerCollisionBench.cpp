// One collision step of the player's box against a 50,000-triangle station
// inside the broad phase, against the bare box/triangle tests over the same
// world-space triangles. Counters: microseconds per step of each and their
// ratio (the step's overhead over the bare tests).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "physics/PE_Collision.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Build.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"

namespace {

class StationUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(StationUnit)
};

struct World {
  TEngineClass* root = nullptr;
  TBaseRenderUnit* station = nullptr;
  TBaseRenderUnit* player = nullptr;
  static constexpr int kCols = 125, kRows = 200;  // 50,000 triangles

  World() {
    RegisterSceneMakers();
    root = new TEngineClass();
    EngineRoot() = root;
    // A wavy plate of 1000 x 1000 around the origin; the box floats above it.
    station = TBaseRenderUnit::Create<StationUnit>(root);
    root->AddChild(station);
    station->_Include(BRU_SHIP);
    station->boxMin = D3DXVECTOR3(-500, -500, -2);
    station->boxMax = D3DXVECTOR3(500, 500, 2);
    station->AddBoundingSphere(D3DXVECTOR3(0, 0, 0), 800, 0);
    std::vector<D3DXVECTOR3> pos;
    for (int r = 0; r <= kRows; ++r)
      for (int c = 0; c <= kCols; ++c)
        pos.push_back({-500 + 1000.0f * c / kCols, -500 + 1000.0f * r / kRows, ((r + c) % 2) * 1.0f});
    MeshGeometryClass* mesh = PhysicOpsOf(station)->GetMeshGeometry();
    mesh->SetVertexData(pos, pos, std::vector<D3DXVECTOR3>(pos.size()), std::vector<D3DXVECTOR3>(pos.size()));
    std::vector<uint32_t>& idx = mesh->Indices();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const uint32_t a = static_cast<uint32_t>(r * (kCols + 1) + c), b = a + 1, d = a + kCols + 1, e = d + 1;
        idx.insert(idx.end(), {a, b, e, a, e, d});
      }
    player = TBaseRenderUnit::Create<StationUnit>(root);
    root->AddChild(player);
    player->boxMin = D3DXVECTOR3(-10, -5, -2);
    player->boxMax = D3DXVECTOR3(10, 5, 2);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 3, 7, 6);
    player->SetTransformMatrix(m);
    root->SmartTransform(nullptr);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_PlayerCollisionStep50k(benchmark::State& state) {
  World& w = TheWorld();
  EngineRoot() = w.root;  // another benchmark may have set its own
  TCollisionComponet step(PhysicOpsOf(w.player));
  TOBBClass bare(PhysicOpsOf(w.player));
  double inStep = 0, bareTests = 0;
  int hits = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    step.CalcIntersection();
    hits += step.HasContact();
    step.ClearCandidates();
    const auto t1 = std::chrono::steady_clock::now();
    // The same world triangles, bare.
    bare.Update();
    const D3DXVECTOR3* v = nullptr;
    const uint32_t* i = nullptr;
    int32_t ic = 0, vc = 0;
    PhysicOpsOf(w.station)->GetTriangles(v, i, ic, vc);
    for (int32_t k = 0; k + 2 < ic; k += 3)
      if (bare.OverlapsTriangle(v[i[k]], v[i[k + 1]], v[i[k + 2]])) ++hits;
    const auto t2 = std::chrono::steady_clock::now();
    inStep += std::chrono::duration<double>(t1 - t0).count();
    bareTests += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["step_us"] = 1e6 * inStep / n;
  state.counters["bare_us"] = 1e6 * bareTests / n;
  state.counters["ratio"] = bareTests > 0 ? inStep / bareTests : 0;
  state.counters["hits"] = hits;
}
BENCHMARK(BM_PlayerCollisionStep50k)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
