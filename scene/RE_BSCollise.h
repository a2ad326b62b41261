// Collision detection of one moving render unit: the segment it would travel
// in two frames is tested against the bounding-sphere trees of the other
// scene objects, and, for objects of radius 100 or more, against the
// triangles of the sphere that was hit. The result is a CollDataClass record
// that the caller owns.
#pragma once
#include <cstdint>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class BSphereClass;
class CollDataClass;
class TBaseRenderUnit;

// The world-space segment test: centre and radius are the sphere's world
// values, and the entry point must lie on the segment. A segment of length
// 1e-6 or less hits nothing.
bool SegmentHitsSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const BSphereClass* sphere, D3DXVECTOR3& hit);

class CollDetectorClass : public TEngineObject {
 public:
  // Excludes the unit itself and its parent ship; for an effect, also the
  // opaque units of the subtree of the unit its position follows.
  explicit CollDetectorClass(TBaseRenderUnit* unit);
  const char* ClassName() const override { return "CollDetectorClass"; }
  void Free() override;

  // The swept test over twice the frame's travel (frameMs: the frame time)
  // against the engine's created ships; the record belongs to the caller.
  bool CheckCollision(float frameMs, CollDataClass*& result);
  // Records every resting candidate hit by the segment from the unit along direction x scale.
  int32_t FindStaticCollisions(const D3DXVECTOR3& direction, const std::vector<TBaseRenderUnit*>& candidates,
                               float scale);
  int32_t CheckCollisionWithStaticObject(TBaseRenderUnit* ship, const D3DXVECTOR3& direction,
                                         const std::vector<TBaseRenderUnit*>& candidates, float scale);
  // From now on resting objects are candidates too.
  void IncludeStaticObjects() { staticMode_ = true; }
  // Never reports the opaque units of the unit's subtree.
  void ExcludeUnits(TBaseRenderUnit* unit);
  size_t RecordCount() const { return records_.size(); }

  // The deepest sphere of the tree S that the segment A-B meets, with the
  // normal and point there; false when S holds no mesh or is missed.
  static bool IsRayIntersectObject(BSphereClass* s, const D3DXVECTOR3& a, BSphereClass*& hit, D3DXVECTOR3& normal,
                                   D3DXVECTOR3& point, const D3DXVECTOR3& b);

  // Which candidates a test looks at (by their physics unit's speed).
  enum class Kind { Resting = 1, Moving = 2, Any = 3 };
  std::vector<TBaseRenderUnit*> FilterUnits(const std::vector<TBaseRenderUnit*>& candidates, Kind kind) const;

 private:
  void FreeRecords();
  bool Accepts(TBaseRenderUnit* u, Kind kind) const;
  bool Excluded(const TBaseRenderUnit* u) const;

  std::vector<TBaseRenderUnit*> excluded_;
  TBaseRenderUnit* unit_;
  std::vector<CollDataClass*> records_;
  bool staticMode_ = false;
};

// When the unit and the other unit both carry a collision event, the unit's
// event gets the other's event object as its data and fires.
void FireCollisionEvents(TBaseRenderUnit* unit, TBaseRenderUnit* other);

// The candidates of the swept test: the engine's created ships.
const std::vector<TBaseRenderUnit*>& CollisionCandidates();
