/*
 * Answers the physics' questions about one render unit, mostly by reading the unit's world matrix,
 * box and main sphere at the time of the call. The low-poly mesh is the part it owns; it is
 * created in the constructor and freed in Free. Several queries exist twice, as a const method for
 * direct callers and as an override for the collision interfaces, and they can differ in scale or
 * in where the centre comes from.
 */
#include "scene/RE_PhysicsOps.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_ShipsOps.h"

// The unit must not be null, since Describe is called on it while the members are being
// initialised.
PhysicOpsClass::PhysicOpsClass(TBaseRenderUnit* unit)
    : ClamClass(unit), mesh_(new MeshGeometryClass(unit, unit->Describe())), unit_(unit) {}

void PhysicOpsClass::Free() {
  if (mesh_) mesh_->Free();
  mesh_ = nullptr;
  ClamClass::Free();
}

// Takes the stored world centre as it is, whereas GetBoundingSphere computes it anew. The largest
// axis scale is used so that an unevenly scaled unit stays covered: radius 10 at scale (1, 2, 3)
// gives 30.
void PhysicOpsClass::GetMainSphere(D3DXVECTOR3& centre, float& radius) const {
  const BRUSphereStruct* s = unit_->GetMainBSphere();
  D3DXVECTOR3 scale;
  MatrixGetScale(unit_->WorldMatrix(), scale);
  centre = s->worldCenter;
  radius = s->radius * std::max({scale.x, scale.y, scale.z});
}

// The pointers come from the mesh's own view; the caller does not own them.
void PhysicOpsClass::GetCollisionMesh(const D3DXVECTOR3*& positions, const uint32_t*& indices,
                                      int32_t& indexCount) const {
  const MeshGeometryClass::View v = mesh_->GetTransformedData();
  positions = v.positions;
  indices = v.indices;
  indexCount = v.indexCount;
}

void PhysicOpsClass::GetPosition(D3DXVECTOR3& out) const { unit_->GetPosition(out); }
void PhysicOpsClass::GetPosition(D3DXVECTOR3& out) { unit_->GetPosition(out); }

IEngineObject* PhysicOpsClass::GetCollisionEvent() const {
  IEngineObject* e = nullptr;
  unit_->GetCollisionEvent(e);
  return e;
}

int32_t PhysicOpsClass::GetBRUList(std::vector<TBaseRenderUnit*>* list) const {
  if (!list) {
    ReportError("PhysicOpsClass.GetBRUList: _BRUList", "mhl");
    return 0;
  }
  // Cleared before the root is looked up, so without a root the caller gets an empty list and not
  // old entries.
  list->clear();
  GameOpsClass* root = GameOpsOf(EngineRoot());
  if (!root) return 0;
  for (TBaseRenderUnit* u : root->GetShipsOps()->GetShips(BRU_SHIP))
    if (u != unit_) list->push_back(u);
  return static_cast<int32_t>(list->size());
}

// The size is the full box in the unit's own space, without the scale. For a box from -2 to 2 at
// scale 3 this gives 4, while GetBB gives a half size of 6.
void PhysicOpsClass::GetBBInfo(D3DXMATRIX& matrix, D3DXVECTOR3& size) const {
  matrix = unit_->WorldMatrix();
  MatrixNormalizeAxes(matrix);
  size = unit_->boxMax - unit_->boxMin;
}

// The casts matter: with several base classes each interface has its own address inside the
// object, and a void pointer loses the type that would correct it.
HRESULT PhysicOpsClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IOwnerBRU) *out = static_cast<IOwnerBRU*>(this);
  else if (out && iid == IID_IOwnerBBInfo) *out = static_cast<IOwnerBBInfo*>(this);
  else if (out && iid == IID_ICollisionBRU) *out = static_cast<ICollisionBRU*>(this);
  else return ClamClass::QueryInterface(iid, out);
  return S_OK;
}

int32_t PhysicOpsClass::GetBRUListWithSpecFlag(std::vector<TBaseRenderUnit*>*, uint32_t) {
  ReportError("PhysicOpsClass.GetBRUListWithSpecFlag: XEP", "mhl");
  return 0;
}

// The cast selects the const overload; a plain call would come back to this method without end.
int32_t PhysicOpsClass::GetBRUList(std::vector<TBaseRenderUnit*>* list) {
  return static_cast<const PhysicOpsClass*>(this)->GetBRUList(list);
}

HRESULT PhysicOpsClass::GetBBInterface(IOwnerBBInfo*& out) {
  out = static_cast<IOwnerBBInfo*>(this);
  return S_OK;
}

IEngineObject* PhysicOpsClass::GetCollisionEvent() {
  return static_cast<const PhysicOpsClass*>(this)->GetCollisionEvent();
}

void PhysicOpsClass::GetBB(D3DXMATRIX& matrix, D3DXVECTOR3& extents) {
  // Rows 1-3 of the world matrix are the scaled box axes: each row made unit,
  // its length scales the half size along it; the centre is the box middle.
  const D3DXMATRIX& w = unit_->WorldMatrix();
  matrix = w;
  const D3DXVECTOR3 half = (unit_->boxMax - unit_->boxMin) * 0.5f;
  float* e[3] = {&extents.x, &extents.y, &extents.z};
  const float h[3] = {half.x, half.y, half.z};
  for (int r = 0; r < 3; ++r) {
    const float len = std::sqrt(w.m[r][0] * w.m[r][0] + w.m[r][1] * w.m[r][1] + w.m[r][2] * w.m[r][2]);
    // An axis scaled to zero has no direction; it falls back to the matching unit axis and its
    // extent becomes 0.
    for (int c = 0; c < 3; ++c) matrix.m[r][c] = len > 0 ? w.m[r][c] / len : (r == c ? 1.0f : 0.0f);
    *e[r] = std::fabs(h[r]) * len;
  }
  const D3DXVECTOR3 mid = (unit_->boxMax + unit_->boxMin) * 0.5f;
  D3DXVECTOR3 centre;
  // The box need not be centred on the unit's origin. A box from 0 to 4 at scale 2 has extent 4
  // and its centre 4 away from the origin.
  D3DXVec3TransformCoord(&centre, &mid, &w);
  MatrixSetTranslation(matrix, centre);
}

void PhysicOpsClass::GetBoundingSphere(D3DXVECTOR3& centre, float& radius) {
  // Where the unit stands now, drawn or not.
  const BRUSphereStruct* s = unit_->GetMainBSphere();
  const D3DXMATRIX& w = unit_->WorldMatrix();
  D3DXVECTOR3 scale;
  MatrixGetScale(w, scale);
  D3DXVec3TransformCoord(&centre, &s->center, &w);
  radius = s->radius * std::max({scale.x, scale.y, scale.z});
}

TTriangleList PhysicOpsClass::GetTriangles() {
  TTriangleList t;
  GetCollisionMesh(t.vertices, t.indices, t.indexCount);
  t.vertexCount = mesh_->GetVerticesCount();
  t.indicesInRange = mesh_->IndicesInRange();
  return t;
}

// The answer arrives as a void pointer and is read back as IEngineObject; GetSelf and the dynamic
// cast then lead to the full object, or to null if it is of another class.
PhysicOpsClass* PhysicOpsOf(TBaseRenderUnit* unit) {
  void* ops = nullptr;
  if (!unit || unit->QueryInterface(IID_IPhysicOps, &ops) != S_OK || !ops) return nullptr;
  return dynamic_cast<PhysicOpsClass*>(static_cast<IEngineObject*>(ops)->GetSelf());
}
