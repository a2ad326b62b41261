// The physics-facing side of a render unit: the one place through which the
// physics reads a scene object's position, main bounding sphere, box, low-
// poly collision mesh, collision event and the list of other ships. Made on
// the unit's first IPhysicOps request; it goes with the unit.
#pragma once
#include <cstdint>
#include <vector>

#include "core/RE_Clam.h"
#include "platform/d3dx9math.h"
#include "scene/RE_CollisionBRU.h"

class MeshGeometryClass;
class TBaseRenderUnit;

class PhysicOpsClass : public ClamClass, public IOwnerBRU, public IOwnerBBInfo, public ICollisionBRU {
 public:
  explicit PhysicOpsClass(TBaseRenderUnit* unit);
  const char* ClassName() const override { return "PhysicOpsClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;

  // The collision interfaces (the owner's side and the other body's side).
  int32_t GetBRUListWithSpecFlag(std::vector<TBaseRenderUnit*>* list, uint32_t flags) override;
  int32_t GetBRUList(std::vector<TBaseRenderUnit*>* list) override;
  HRESULT GetBBInterface(IOwnerBBInfo*& out) override;
  IEngineObject* GetCollisionEvent() override;
  TBaseRenderUnit* GetBRU() override { return unit_; }
  // World matrix with unit axes and the half sizes of the box.
  void GetBB(D3DXMATRIX& matrix, D3DXVECTOR3& extents) override;
  // Refreshed for this frame first.
  void GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override;
  TTriangleList GetTriangles() override;
  void GetPosition(D3DXVECTOR3& out) override;

  // The low-poly mesh, owned by the component; empty until "lowpoly" is loaded into it.
  MeshGeometryClass* GetMeshGeometry() const { return mesh_; }
  // World centre and world radius of the unit's main bounding sphere.
  void GetMainSphere(D3DXVECTOR3& centre, float& radius) const;
  // The low-poly mesh in world space (transformed at most once per rendered frame).
  void GetCollisionMesh(const D3DXVECTOR3*& positions, const uint32_t*& indices, int32_t& indexCount) const;
  void GetPosition(D3DXVECTOR3& out) const;
  IEngineObject* GetCollisionEvent() const;
  // The engine's cached ship list without this unit; the count.
  int32_t GetBRUList(std::vector<TBaseRenderUnit*>* list) const;
  // The unit's world matrix without scale and its box extents.
  void GetBBInfo(D3DXMATRIX& matrix, D3DXVECTOR3& size) const;
  TBaseRenderUnit* GetOwnerUnit() const { return unit_; }

 private:
  MeshGeometryClass* mesh_;
  TBaseRenderUnit* unit_;
};

// The unit's physics ops (made on first request); null without the maker.
PhysicOpsClass* PhysicOpsOf(TBaseRenderUnit* unit);
