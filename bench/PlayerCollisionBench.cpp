// One collision step of the player's box against a 50,000-triangle station
// inside the broad phase, against a bare loop doing the same narrow phase on
// the same world-space triangles: the same bounds reject before the full
// box/triangle test, the first hit's contact point, the search ended at the
// next hit. The box rests on the plate, so contacts are found and timed.
// Through the pair harness: both must find the same contact point;
// "engine_x" is the step over the bare loop (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/BenchPair.h"
#include "physics/PE_Collision.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"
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
    // A wavy plate of 1000 x 1000 around the origin (heights 0 and 1); the box rests on it.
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
    std::vector<uint32_t> idx;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const uint32_t a = static_cast<uint32_t>(r * (kCols + 1) + c), b = a + 1, d = a + kCols + 1, e = d + 1;
        idx.insert(idx.end(), {a, b, e, a, e, d});
      }
    mesh->SetIndices(std::move(idx));
    player = TBaseRenderUnit::Create<StationUnit>(root);
    root->AddChild(player);
    player->boxMin = D3DXVECTOR3(-10, -5, -2);
    player->boxMax = D3DXVECTOR3(10, 5, 2);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 3, 7, 2.5f);
    player->SetTransformMatrix(m);
    root->SmartTransform(nullptr);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

// A contact point as a proof; zero for none.
vlbench::Proof PointProof(bool contact, const D3DXVECTOR3& p) {
  if (!contact) return 0;
  uint32_t bits[3];
  std::memcpy(bits, &p, sizeof bits);
  return (vlbench::Proof(bits[0]) << 32 | bits[1]) ^ (vlbench::Proof(bits[2]) << 16) ^ 1;
}

// The bare narrow phase: the box's world bounds (widened as the step widens
// them) reject the triangles wholly beyond them; the others get the full
// test; the first hit gives the contact point, the second ends the search.
// It works on copies of its own, taken once, of the station's world-space
// triangles and of the player's box: no engine object, nor memory the
// engine's objects sit beside, is read by its timed run, so the layout of
// the engine's objects does not move its time. Its loop starts on a cache
// line of its own, as the engine's does (physics/PE_Collision.cpp).
class BareNarrowPhase {
 public:
  explicit BareNarrowPhase(World& w) : box_(nullptr) {
    PhysicOpsOf(w.player)->GetBB(boxMatrix_, boxExtents_);
    const TTriangleList t = PhysicOpsOf(w.station)->GetTriangles();
    vertices_.assign(t.vertices, t.vertices + t.vertexCount);
    indices_.assign(t.indices, t.indices + t.indexCount);
  }
  [[gnu::noinline, gnu::aligned(64)]] void Run() {
    box_.Set(boxMatrix_, boxExtents_);
    D3DXVECTOR3 lo = box_.corners[0], hi = box_.corners[0];
    for (const D3DXVECTOR3& c : box_.corners) {
      D3DXVec3Minimize(&lo, &lo, &c);
      D3DXVec3Maximize(&hi, &hi, &c);
    }
    const float farthest = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x),
                                     std::fabs(hi.y), std::fabs(hi.z)});
    const float slack = 1e-3f + 1e-5f * farthest;
    lo -= D3DXVECTOR3(slack, slack, slack);
    hi += D3DXVECTOR3(slack, slack, slack);
    const D3DXVECTOR3* v = vertices_.data();
    const uint32_t* idx = indices_.data();
    const int32_t ic = static_cast<int32_t>(indices_.size());
    contact_ = false;
    const float loX = lo.x, loY = lo.y, loZ = lo.z, hiX = hi.x, hiY = hi.y, hiZ = hi.z;
    for (int32_t k = 0; k + 2 < ic; k += 3) {
      const D3DXVECTOR3 &a = v[idx[k]], &b = v[idx[k + 1]], &c = v[idx[k + 2]];
      if ((a.x < loX && b.x < loX && c.x < loX) || (a.x > hiX && b.x > hiX && c.x > hiX) ||
          (a.y < loY && b.y < loY && c.y < loY) || (a.y > hiY && b.y > hiY && c.y > hiY) ||
          (a.z < loZ && b.z < loZ && c.z < loZ) || (a.z > hiZ && b.z > hiZ && c.z > hiZ))
        continue;
      if (!box_.OverlapsTriangle(a, b, c)) continue;
      if (contact_) return;
      contact_ = true;
      point_ = (a + b + c) / 3.0f;
      for (const auto& edge : TOBBClass::kEdges) {
        D3DXVECTOR3 p;
        if (IntersectSegmentTriangle(box_.corners[edge[0]], box_.corners[edge[1]], a, b, c, p)) {
          point_ = p;
          break;
        }
      }
    }
  }
  vlbench::Proof Proof() const { return PointProof(contact_, point_); }
  bool Contact() const { return contact_; }

 private:
  TOBBClass box_;
  D3DXMATRIX boxMatrix_;
  D3DXVECTOR3 boxExtents_{0, 0, 0};
  std::vector<D3DXVECTOR3> vertices_;
  std::vector<uint32_t> indices_;
  bool contact_ = false;
  D3DXVECTOR3 point_{0, 0, 0};
};

void BM_PlayerCollisionStep50k(benchmark::State& state) {
  World& w = TheWorld();
  EngineRoot() = w.root;  // another benchmark may have set its own
  TCollisionComponet step(PhysicOpsOf(w.player));
  BareNarrowPhase bare(w);
  vlbench::Proof stepProof = 0;
  auto engineRun = [&] {
    step.CalcIntersection();
    D3DXVECTOR3 p(0, 0, 0);
    const bool contact = step.GetContactPoint(p);
    stepProof = PointProof(contact, p);
    step.ClearCandidates();
  };
  if (vlbench::RunPair(state, {engineRun, [&] { return stepProof; }},
                       {[&] { bare.Run(); }, [&] { return bare.Proof(); }}, {.unit = "us"}))
    state.counters["contact"] = bare.Contact();
}
BENCHMARK(BM_PlayerCollisionStep50k)->Iterations(1001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
