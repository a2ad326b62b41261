// The player's collision with meshes: the owner's oriented box, the box
// tests against spheres and triangles, the broad phase over the engine's
// ships (main sphere, then extra spheres; at most 10 candidates) and the
// narrow phase over the candidates' world triangles (the first hit counts).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3dx9math.h"
#include "scene/RE_CollisionBRU.h"

// The owner's oriented bounding box, refreshed from its IOwnerBBInfo.
class TOBBClass {
 public:
  // The twelve edges in the order the contact search tries them.
  static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                        {6, 7}, {7, 4}, {0, 4}, {7, 3}, {1, 5}, {6, 2}};
  explicit TOBBClass(IOwnerBBInfo* owner) : owner_(owner) { D3DXMatrixIdentity(&matrix); }
  // Matrix, centre, extents, radius and corners from the owner.
  void Update();
  // Sets the box directly (rows of axes are made unit by the caller).
  void Set(const D3DXMATRIX& m, const D3DXVECTOR3& halfSizes);
  D3DXVECTOR3 Axis(int i) const { return {matrix.m[i][0], matrix.m[i][1], matrix.m[i][2]}; }
  // Strict pretest, then the squared distance to the box; touching overlaps.
  bool OverlapsSphere(const D3DXVECTOR3& c, float r) const;
  // Sphere pretest, then the 13-axis separation test; touching overlaps.
  bool OverlapsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) const;

  D3DXMATRIX matrix;  // unit axes in rows 1-3, no translation
  D3DXVECTOR3 centre{0, 0, 0};
  D3DXVECTOR3 extents{0, 0, 0};
  D3DXVECTOR3 corners[8] = {};
  float radius = 0;

 private:
  IOwnerBBInfo* owner_;
};

// Broad phase only.
class TSphereCollision {
 public:
  static constexpr int kMaxCandidates = 10;
  // Asks the owner for its box source (reported when it has none).
  explicit TSphereCollision(IOwnerBRU* owner);
  virtual ~TSphereCollision() = default;
  TSphereCollision(const TSphereCollision&) = delete;
  TSphereCollision& operator=(const TSphereCollision&) = delete;
  // Box update and broad phase.
  virtual void CalcIntersection();
  // Every entry set to null; the count stays until the next broad phase.
  void ClearCandidates();
  const std::vector<ICollisionBRU*>& Candidates() const { return candidates_; }
  TOBBClass& Box() { return box_; }

 protected:
  TOBBClass box_;
  std::vector<ICollisionBRU*> candidates_;
  IOwnerBRU* owner_;
  bool hasBox_ = false;

 private:
  std::vector<TBaseRenderUnit*> units_;
};

// One contact: the struck triangle, its normal (B - A) x (C - A) and the
// contact point.
struct TContactRecord {
  D3DXVECTOR3 a, b, c, normal, point;
};

// Broad and narrow phase.
class TCollisionComponet : public TSphereCollision {
 public:
  explicit TCollisionComponet(IOwnerBRU* owner);
  void CalcIntersection() override;
  bool HasContact() const { return contactCount_ != 0; }
  // The contact normal, or zero without a contact.
  D3DXVECTOR3 GetContactNormal() const;
  bool GetContactPoint(D3DXVECTOR3& p) const;
  // The body whose triangle was struck; false without a contact.
  bool GetCollidedBody(ICollisionBRU*& body) const;

 private:
  std::vector<TContactRecord> records_;
  int32_t contactCount_ = 0;
  ICollisionBRU* struck_ = nullptr;
};
