#include "physics/PE_Collision.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"

namespace {
float DotF(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 CrossF(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float LengthSq(const D3DXVECTOR3& v) { return DotF(v, v); }

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIXPTR, reinterpret_cast<uintptr_t>(p));
  return text;
}
}  // namespace

// Box.

void TOBBClass::Set(const D3DXMATRIX& m, const D3DXVECTOR3& halfSizes) {
  matrix = m;
  centre = D3DXVECTOR3(m._41, m._42, m._43);
  matrix._41 = matrix._42 = matrix._43 = 0;
  extents = halfSizes;
  radius = std::sqrt(LengthSq(extents));
  const D3DXVECTOR3 x = Axis(0) * extents.x, y = Axis(1) * extents.y, z = Axis(2) * extents.z;
  corners[0] = centre + x + y + z;
  corners[1] = centre - x + y + z;
  corners[2] = centre - x + y - z;
  corners[3] = centre + x + y - z;
  corners[4] = centre + x - y + z;
  corners[5] = centre - x - y + z;
  corners[6] = centre - x - y - z;
  corners[7] = centre + x - y - z;
}

void TOBBClass::Update() {
  if (!owner_) return;
  D3DXMATRIX m;
  D3DXVECTOR3 e;
  owner_->GetBB(m, e);
  Set(m, e);
}

bool TOBBClass::OverlapsSphere(const D3DXVECTOR3& c, float r) const {
  const D3DXVECTOR3 d = c - centre;
  if (!(LengthSq(d) < (r + radius) * (r + radius))) return false;
  const float e[3] = {extents.x, extents.y, extents.z};
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    const float p = DotF(d, Axis(i));
    if (p < -e[i]) sum += (p + e[i]) * (p + e[i]);
    else if (p > e[i]) sum += (p - e[i]) * (p - e[i]);
  }
  return r * r >= sum;
}

bool TOBBClass::OverlapsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) const {
  // The triangle's sphere against the box's sphere.
  const D3DXVECTOR3 mid = (a + b + c) / 3.0f;
  const float tr = std::sqrt(std::max({LengthSq(a - mid), LengthSq(b - mid), LengthSq(c - mid)}));
  if (!(LengthSq(mid - centre) < (tr + radius) * (tr + radius))) return false;
  // Separating axes; strict separation, so touching overlaps.
  const D3DXVECTOR3 v[3] = {a - centre, b - centre, c - centre};
  const D3DXVECTOR3 ax[3] = {Axis(0), Axis(1), Axis(2)};
  const float e[3] = {extents.x, extents.y, extents.z};
  auto separated = [&](const D3DXVECTOR3& axis) {
    const float p0 = DotF(v[0], axis), p1 = DotF(v[1], axis), p2 = DotF(v[2], axis);
    const float r = std::fabs(DotF(axis, ax[0])) * e[0] + std::fabs(DotF(axis, ax[1])) * e[1] +
                    std::fabs(DotF(axis, ax[2])) * e[2];
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
  };
  const D3DXVECTOR3 e0 = b - a, e1 = c - a, e2 = e1 - e0;
  const D3DXVECTOR3 n = CrossF(e0, e1);
  if (std::fabs(DotF(n, v[0])) > std::fabs(DotF(n, ax[0])) * e[0] + std::fabs(DotF(n, ax[1])) * e[1] +
                                    std::fabs(DotF(n, ax[2])) * e[2])
    return false;
  for (const D3DXVECTOR3& axis : ax)
    if (separated(axis)) return false;
  for (const D3DXVECTOR3& axis : ax)
    for (const D3DXVECTOR3* edge : {&e0, &e1, &e2})
      if (separated(CrossF(axis, *edge))) return false;
  return true;
}

// Broad phase.

TSphereCollision::TSphereCollision(IOwnerBRU* owner) : box_(nullptr), owner_(owner) {
  IOwnerBBInfo* info = nullptr;
  if (!owner_ || owner_->GetBBInterface(info) != S_OK || !info) {
    ReportError("TSphereCollision.Init : c_OwnerBRU.GetBBInterface( OwnerBBInfo) <> S_OK", "mhl");
    return;
  }
  box_ = TOBBClass(info);
  hasBox_ = true;
  candidates_.reserve(kMaxCandidates);
}

void TSphereCollision::ClearCandidates() { std::fill(candidates_.begin(), candidates_.end(), nullptr); }

void TSphereCollision::CalcIntersection() {
  candidates_.clear();
  if (!hasBox_) return;
  box_.Update();
  owner_->GetBRUList(&units_);
  TBaseRenderUnit* self = owner_->GetBRU();
  for (TBaseRenderUnit* unit : units_) {
    if (!unit || unit == self) continue;
    void* ops = nullptr;
    if (unit->QueryInterface(IID_IPhysicOps, &ops) != S_OK || !ops) {
      ReportError("TSphereCollision.CalcIntersection: bru.QueryInterface(IID_IPhysicOps, fPhOps)<>S_OK", "mhl");
      continue;
    }
    void* body = nullptr;
    if (static_cast<IEngineObject*>(ops)->QueryInterface(IID_ICollisionBRU, &body) != S_OK || !body) continue;
    auto* collisionBody = static_cast<ICollisionBRU*>(body);
    D3DXVECTOR3 c;
    float r = 0;
    collisionBody->GetBoundingSphere(c, r);
    if (!box_.OverlapsSphere(c, r)) continue;
    const BRUSphereList* extra = unit->GetBSphereList();
    if (!extra) continue;
    // The extra spheres where the unit stands now.
    const D3DXMATRIX& w = unit->WorldMatrix();
    D3DXVECTOR3 scale;
    MatrixGetScale(w, scale);
    const float grow = std::max({scale.x, scale.y, scale.z});
    for (const BRUSphereStruct& s : *extra) {
      D3DXVECTOR3 centre;
      D3DXVec3TransformCoord(&centre, &s.center, &w);
      if (!box_.OverlapsSphere(centre, s.radius * grow)) continue;
      candidates_.push_back(collisionBody);
      break;
    }
    if (static_cast<int>(candidates_.size()) >= kMaxCandidates) break;
  }
}

// Narrow phase.

namespace {
// The box's world bounds, widened; see CalcIntersection.
struct Bounds {
  float loX, loY, loZ, hiX, hiY, hiZ;
};

// The first triangle from cur on that is not wholly beyond the bounds on a
// world axis, or (when its indices are checked) whose indices pass the vertex
// array; ic when there is none. A body whose list is known to be in range is
// read without the check. A NaN coordinate is never beyond: such a triangle
// goes to the full test. Nearly every triangle of a body is passed over here,
// in a loop that calls nothing, so that the arrays, counts and bounds stay in
// registers. It starts on a cache line of its own: where the linker happens
// to put it (any code added before it moves it) then no longer changes how
// the processor fetches the loop, which moved the collision step's time by a
// fifth.
template <bool kCheckIndices>
[[gnu::aligned(64)]] int32_t NextNear(const Bounds b, const D3DXVECTOR3* pv, const uint32_t* pi, int32_t cur,
                                      const int32_t ic, const uint32_t vertexCount) {
  for (; cur + 2 < ic; cur += 3) {
    const uint32_t i0 = pi[cur], i1 = pi[cur + 1], i2 = pi[cur + 2];
    if (kCheckIndices && std::max({i0, i1, i2}) >= vertexCount) return cur;
    const D3DXVECTOR3 &p = pv[i0], &q = pv[i1], &r = pv[i2];
    const bool beyond = (p.x < b.loX && q.x < b.loX && r.x < b.loX) || (p.x > b.hiX && q.x > b.hiX && r.x > b.hiX) ||
                        (p.y < b.loY && q.y < b.loY && r.y < b.loY) || (p.y > b.hiY && q.y > b.hiY && r.y > b.hiY) ||
                        (p.z < b.loZ && q.z < b.loZ && r.z < b.loZ) || (p.z > b.hiZ && q.z > b.hiZ && r.z > b.hiZ);
    if (!beyond) return cur;
  }
  return ic;
}
}  // namespace

TCollisionComponet::TCollisionComponet(IOwnerBRU* owner) : TSphereCollision(owner), records_(1) {}

void TCollisionComponet::CalcIntersection() {
  TSphereCollision::CalcIntersection();
  contactCount_ = 0;
  struck_ = nullptr;
  if (candidates_.empty()) return;
  // The box's corners bound it; a triangle wholly beyond them on a world axis
  // cannot touch it and skips the separation test. The bounds are widened by
  // far more than the test's rounding, so nothing it would find is skipped.
  D3DXVECTOR3 lo = box_.corners[0], hi = box_.corners[0];
  for (const D3DXVECTOR3& corner : box_.corners) {
    lo = {std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z)};
    hi = {std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z)};
  }
  const float farthest = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x),
                                   std::fabs(hi.y), std::fabs(hi.z)});
  const float slack = 1e-3f + 1e-5f * farthest;
  lo -= D3DXVECTOR3(slack, slack, slack);
  hi += D3DXVECTOR3(slack, slack, slack);
  const Bounds bounds{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  for (ICollisionBRU* body : candidates_) {
    if (!body) continue;
    const TTriangleList list = body->GetTriangles();
    const D3DXVECTOR3* pv = list.vertices;
    const uint32_t* pi = list.indices;
    const int32_t ic = list.indexCount;
    if (!pv || !pi) continue;
    const uint32_t vertexCount = static_cast<uint32_t>(std::max(list.vertexCount, 0));
    const bool checked = !list.indicesInRange;
    auto next = [&](int32_t from) {
      return checked ? NextNear<true>(bounds, pv, pi, from, ic, vertexCount)
                     : NextNear<false>(bounds, pv, pi, from, ic, vertexCount);
    };
    for (int32_t cur = next(0); cur + 2 < ic; cur = next(cur + 3)) {
      const uint32_t i0 = pi[cur], i1 = pi[cur + 1], i2 = pi[cur + 2];
      if (checked && std::max({i0, i1, i2}) >= vertexCount) {
        // An index past the vertex array: the body's list is not read further.
        ReportError("TCollisionComponet.CalcIntersection: AV while read create triangle: pv: " + Hex(pv) +
                        ", pi: " + Hex(pi) + ", ic: " + std::to_string(ic) + ", cur: " + std::to_string(cur),
                    "mhl");
        break;
      }
      const D3DXVECTOR3 &a = pv[i0], &b = pv[i1], &c = pv[i2];
      if (!box_.OverlapsTriangle(a, b, c)) continue;
      if (contactCount_ != 0) return;  // only the first hit counts
      TContactRecord& rec = records_[0];
      rec.a = a;
      rec.b = b;
      rec.c = c;
      rec.normal = CrossF(b - a, c - a);
      // The first box edge that crosses the triangle; its centre when none does.
      rec.point = (a + b + c) / 3.0f;
      for (const auto& edge : TOBBClass::kEdges) {
        D3DXVECTOR3 p;
        if (IntersectSegmentTriangle(box_.corners[edge[0]], box_.corners[edge[1]], a, b, c, p)) {
          rec.point = p;
          break;
        }
      }
      contactCount_ = 1;
      struck_ = body;
    }
  }
}

D3DXVECTOR3 TCollisionComponet::GetContactNormal() const {
  return contactCount_ ? records_[0].normal : D3DXVECTOR3(0, 0, 0);
}

bool TCollisionComponet::GetContactPoint(D3DXVECTOR3& p) const {
  if (!contactCount_) return false;
  p = records_[0].point;
  return true;
}

bool TCollisionComponet::GetCollidedBody(ICollisionBRU*& body) const {
  body = contactCount_ ? struck_ : nullptr;
  return body != nullptr;
}
