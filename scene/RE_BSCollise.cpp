/*
 * Finds what a moving unit strikes, by sweeping a segment along its velocity. CheckCollision
 * narrows the search from bounding spheres to child spheres and, for large objects, to mesh
 * triangles. The detector's records link its searches: FindStaticCollisions fills them with
 * resting objects ahead, and a later CheckCollision tries those before the ship list. A hit passes
 * to the caller as a record, and FireCollisionEvents can tell a unit's event object what it met.
 */
#include "scene/RE_BSCollise.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "render/RE_GameEvents.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Effects.h"
#include "render/RE_SizeClasses.h"
#include "render/RE_TEngine.h"

#include "scene/RE_BSphere.h"
#include "scene/RE_ColliseTriangles.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_GameInterfaces.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_ShipsOps.h"

namespace {

constexpr float kTriangleRadius = 100.0f;  // objects this large need a triangle hit
constexpr float kRestingSpeed = 1e-4f;

// normalise(v), or (1, 0, 0) for a zero vector.
D3DXVECTOR3 UnitOr(const D3DXVECTOR3& v) {
  // Lengths up to 1e-6 count as zero, which keeps the division from blowing up when a hit point
  // falls on a sphere's centre.
  const float len = D3DXVec3Length(&v);
  return len > 1e-6f ? v / len : D3DXVECTOR3(1, 0, 0);
}

float UnitRadius(TBaseRenderUnit* u) {
  float r = 0;
  u->CalcBoundingSphere(nullptr, nullptr, &r);
  return r;
}

// The triangles of the sphere's mesh nearest A along the sweep D for t in [t0, t1].
bool TriangleHit(BSphereClass* sphere, const D3DXVECTOR3& a, const D3DXVECTOR3& d, float t0, float t1,
                 D3DXVECTOR3& normal, D3DXVECTOR3& point) {
  MeshGeometryClass* g = sphere->GetMeshGeometry();
  // Without triangles there is no hit, so a large object with an empty mesh is not struck through
  // this test.
  if (!g || g->GetIndicesCount() == 0) return false;
  const MeshGeometryClass::View v = g->GetTransformedData();
  return ColliseDetectorTriangles(v.positions, v.indices, v.indexCount, t0, t1).NearestHit(a, d, normal, point);
}

// The segment a .. a + d of a query, for passing spheres over: MayMeet is
// false only when the segment plainly keeps out of the sphere, its nearest
// point lying beyond the radius by far more than the rounding of the full
// test (SectionIntersectsSphere), which it never contradicts.
class SegmentReach {
 public:
  // The largest coordinate in size is kept because float rounding grows with it; MayMeet widens
  // its margin to match.
  SegmentReach(const D3DXVECTOR3& a, const D3DXVECTOR3& d)
      : a_(a), d_(d), dd_(Dot(d, d)),
        farthest_(std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(d.x), std::fabs(d.y),
                            std::fabs(d.z)})) {}
  bool MayMeet(const D3DXVECTOR3& c, float r) const {
    const D3DXVECTOR3 ac = c - a_;
    // Projects the centre onto the segment and clamps to its ends. A unit at rest has a zero d,
    // and t = 0 then tests the point A alone.
    const float t = dd_ > 0 ? std::clamp(Dot(ac, d_) / dd_, 0.0f, 1.0f) : 0.0f;
    const D3DXVECTOR3 off = ac - d_ * t;
    const float farthest = std::max({farthest_, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    // With radius 10 and coordinates up to 1000 the reach is 10.01 + 0.001 + 0.1 = 10.111, so
    // borderline spheres go on to the full test.
    const float reach = r * 1.001f + 1e-3f + 1e-4f * farthest;
    // Written as a negated "greater" so that NaN coordinates answer true and leave the decision to
    // the full test.
    return !(Dot(off, off) > reach * reach);
  }

 private:
  static float Dot(const D3DXVECTOR3& u, const D3DXVECTOR3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
  D3DXVECTOR3 a_, d_;
  float dd_, farthest_;
};

}  // namespace

bool SegmentHitsSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const BSphereClass* sphere, D3DXVECTOR3& hit) {
  return SectionIntersectsSphere(a, b, sphere->GetWorldCenter(), sphere->GetWorldRadius(), hit, true);
}

// Descends the sphere tree from s, following at each level the child struck nearest A. The outputs
// hold the deepest sphere reached. They are also written on a miss, so they mean something only
// when the answer is true.
bool CollDetectorClass::IsRayIntersectObject(BSphereClass* s, const D3DXVECTOR3& a, BSphereClass*& hit,
                                             D3DXVECTOR3& normal, D3DXVECTOR3& point, const D3DXVECTOR3& b) {
  hit = nullptr;
  normal = D3DXVECTOR3(1, 0, 0);
  if (!s->GetMeshGeometry()) return false;
  if (!SegmentHitsSphere(a, b, s, point)) return false;
  hit = s;
  normal = UnitOr(point - s->GetWorldCenter());
  // The child whose hit lies strictly nearest A.
  BSphereClass* winner = nullptr;
  D3DXVECTOR3 winnerPoint;
  float best = 1e10f;
  int32_t i = 0;
  while (BSphereClass* c = s->NextChildSphere(i)) {
    D3DXVECTOR3 h;
    if (!SegmentHitsSphere(a, b, c, h)) continue;
    const D3DXVECTOR3 ah = h - a;
    const float dist = D3DXVec3Length(&ah);
    if (dist < best) {
      best = dist;
      winner = c;
      winnerPoint = h;
    }
  }
  // The outer sphere alone is enough for a hit: when no child is struck, its own point and normal
  // stand.
  if (!winner) return true;
  point = winnerPoint;
  normal = UnitOr(point - winner->GetWorldCenter());
  hit = winner;
  BSphereClass* deeper = nullptr;
  D3DXVECTOR3 n, p;
  // Separate outputs are needed because the call resets its hit and normal even when it fails. It
  // fails for a winner without mesh geometry, and then the winner itself remains the hit.
  if (IsRayIntersectObject(winner, a, deeper, n, p, b)) {
    hit = deeper;
    normal = n;
    point = p;
  }
  return true;
}

// The detector.

CollDetectorClass::CollDetectorClass(TBaseRenderUnit* unit) : unit_(unit) {
  // The unit sits inside its own spheres and would otherwise strike itself at once; its parent
  // ship is left out as well.
  excluded_.push_back(unit);
  TBaseRenderUnit* ship = nullptr;
  if (GameOpsClass* ops = GameOpsOf(unit); ops && ops->GetParentShip(ship) && ship != unit) excluded_.push_back(ship);
  // An effect never strikes what carries it.
  void* p = nullptr;
  if (unit->QueryInterface(IID_IFXPosition, &p) == S_OK && p) ExcludeUnits(static_cast<IFXPosition*>(p)->GetCarrierObject());
}

// The detector owns its records. One that is to be handed out must leave the list before this
// runs.
void CollDetectorClass::FreeRecords() {
  for (CollDataClass* r : records_) r->Free();
  records_.clear();
}

void CollDetectorClass::Free() {
  FreeRecords();
  TEngineObject::Free();
}

void CollDetectorClass::ExcludeUnits(TBaseRenderUnit* unit) {
  if (!unit) return;
  for (TBaseRenderUnit* u : unit->ListUnitsWithFlags(BRU_OPAQUE)) excluded_.push_back(u);
}

bool CollDetectorClass::Excluded(const TBaseRenderUnit* u) const {
  return std::find(excluded_.begin(), excluded_.end(), u) != excluded_.end();
}

bool CollDetectorClass::Accepts(TBaseRenderUnit* u, Kind kind) const {
  IBRUPhysicUnit* bpu = nullptr;
  // Units without a physics unit cannot be struck through this filter.
  if (!u->GetBPU(bpu) || Excluded(u)) return false;
  // A physics unit without a motion view counts as resting.
  IBRUPhysicUnit* m = BPUOf(u);
  float speed = 0;
  if (m) {
    if (m->GetSizeClass() == kPhClassFieldNoCollision) return false;
    m->GetVelocity(nullptr, nullptr, &speed);
  }
  // Both bounds include 1e-4, so a unit at exactly that speed passes as resting and as moving. In
  // static mode Moving accepts units at any speed.
  return kind == Kind::Any || (kind == Kind::Resting && speed <= kRestingSpeed) ||
         (kind == Kind::Moving && (staticMode_ || speed >= kRestingSpeed));
}

std::vector<TBaseRenderUnit*> CollDetectorClass::FilterUnits(const std::vector<TBaseRenderUnit*>& candidates,
                                                             Kind kind) const {
  std::vector<TBaseRenderUnit*> out;
  for (TBaseRenderUnit* u : candidates)
    if (Accepts(u, kind)) out.push_back(u);
  return out;
}

bool CollDetectorClass::CheckCollision(float frameMs, CollDataClass*& result) {
  result = nullptr;
  // 1-2. The segment of two frames' travel.
  D3DXVECTOR3 a, v(0, 0, 0);
  unit_->GetPosition(a);
  if (IBRUPhysicUnit* m = BPUOf(unit_)) m->GetVelocity(&v, nullptr, nullptr);
  else if (auto* state = dynamic_cast<IPhysicState*>(unit_)) state->GetVelocity(v);
  // At 100 units per second a 20 ms frame gives a segment of 100 x 0.02 x 2 = 4 units.
  const D3DXVECTOR3 d = v * (frameMs * 0.001f * 2.0f);
  const D3DXVECTOR3 b = a + d;
  BSphereClass* hit = nullptr;
  D3DXVECTOR3 n, h;
  bool ended = false;
  // 4. The objects of the last records first.
  for (CollDataClass* rec : records_) {
    TBaseRenderUnit* u = rec->GetOtherUnit();
    if (!u) continue;
    BSpheresContainerClass* tree = BSContainerOf(u);
    if (!tree) {
      // A recorded unit without a sphere container ends the whole search: new candidates are not
      // tried either, and the records stay.
      ended = true;
      break;
    }
    if (!IsRayIntersectObject(tree, a, hit, n, h, b)) continue;
    // For small objects, or a struck sphere without a mesh, the sphere hit is good enough and the
    // triangles are not asked.
    if (!hit->GetMeshGeometry() || UnitRadius(u) < kTriangleRadius) {
      result = new CollDataClass(u, h, n, a, b);
      break;
    }
    D3DXVECTOR3 tn, tp;
    if (TriangleHit(hit, a, d, 0, 1, tn, tp)) {
      // The old record is brought up to date and becomes the result, so it is still in the list at
      // this point.
      rec->point = tp;
      rec->normal = tn;
      rec->sweep = d;
      result = rec;
      break;
    }
  }
  // 5. New candidates. Most lie far from the segment: their outer sphere
  // passes them over before anything else is asked of them.
  if (!result && !ended) {
    const Kind kind = staticMode_ ? Kind::Any : Kind::Moving;
    const SegmentReach segment(a, d);
    for (TBaseRenderUnit* u : CollisionCandidates()) {
      BSpheresContainerClass* tree = BSContainerOf(u);
      if (!tree || !tree->GetMeshGeometry() || !segment.MayMeet(tree->GetWorldCenter(), tree->GetWorldRadius()))
        continue;
      if (!Accepts(u, kind) || !IsRayIntersectObject(tree, a, hit, n, h, b)) continue;
      if (!hit->GetMeshGeometry() || UnitRadius(u) < kTriangleRadius) {
        result = new CollDataClass(u, h, n, a, b);
        break;
      }
      D3DXVECTOR3 tn, tp;
      // Here t starts at -1, not 0 as for the records, so a surface up to one sweep length behind
      // A is found too.
      if (TriangleHit(hit, a, d, -1, 1, tn, tp)) {
        result = new CollDataClass(u, tp, tn, a, b);
        break;
      }
      // Outside static mode a large object whose spheres are struck but whose triangles are missed
      // ends the search; static mode goes on to the next candidate.
      if (!staticMode_) break;
    }
  }
  // A miss keeps the records, so the next call tries them again.
  if (!result) return false;
  // 6-7. The caller owns the result; the other records go.
  std::erase(records_, result);
  FreeRecords();
  // Comes last because a reused record has only now received its new point.
  result->CalcLocalPoint();
  return true;
}

// Replaces the records with the resting candidates whose spheres the segment strikes; triangles
// are left to CheckCollision. The finds lie in the records, as the return value is 0 in each case.
// The segment is direction x scale long: (0, 0, 1) with scale 50 looks 50 units ahead.
int32_t CollDetectorClass::FindStaticCollisions(const D3DXVECTOR3& direction,
                                                const std::vector<TBaseRenderUnit*>& candidates, float scale) {
  FreeRecords();
  D3DXVECTOR3 a;
  unit_->GetPosition(a);
  const D3DXVECTOR3 b = a + direction * scale;
  BSphereClass* hit = nullptr;
  D3DXVECTOR3 n, h;
  for (TBaseRenderUnit* u : FilterUnits(candidates, Kind::Resting))
    if (BSpheresContainerClass* tree = BSContainerOf(u); tree && IsRayIntersectObject(tree, a, hit, n, h, b))
      records_.push_back(new CollDataClass(u, h, n, a, b));
  return 0;
}

int32_t CollDetectorClass::CheckCollisionWithStaticObject(TBaseRenderUnit* ship, const D3DXVECTOR3&,
                                                          const std::vector<TBaseRenderUnit*>&, float) {
  TBaseRenderUnit* parent = nullptr;
  GameOpsClass* ops = GameOpsOf(ship);
  if (!ops || !ops->GetParentShip(parent)) {
    ReportError("CheckCollisionWithStaticObject: not fgo.GetParentShip(ship)", "mhl");
    return 0;
  }
  FreeRecords();
  return 0;
}

void FireCollisionEvents(TBaseRenderUnit* unit, TBaseRenderUnit* other) {
  IEngineObject *mine = nullptr, *theirs = nullptr;
  // Both units need a collision event, yet only the first one's is fired, with the other's event
  // object as its data. Telling the other side takes a second call with the units swapped.
  if (!unit || !other || !unit->GetCollisionEvent(mine) || !other->GetCollisionEvent(theirs)) return;
  auto* event = dynamic_cast<IGameCollisionEvent*>(mine);
  auto* otherEvent = dynamic_cast<IGameCollisionEvent*>(theirs);
  if (!event || !otherEvent) return;
  event->SetEventData(otherEvent->GetEventObject());
  event->Event();
}

const std::vector<TBaseRenderUnit*>& CollisionCandidates() {
  // Static, so that the returned reference stays valid when there is no root to ask for ships.
  static const std::vector<TBaseRenderUnit*> none;
  GameOpsClass* root = GameOpsOf(EngineRoot());
  return root ? root->GetShipsOps()->GetCreatedShips() : none;
}
