// Bounding-sphere trees: a container sphere under a render unit that
// encloses the whole object, with one child sphere per bounding sphere of
// the model. Each sphere may hold the part of the object's low-poly mesh
// that lies in it (positions relative to the sphere's centre), so that a
// collision test first finds the spheres a segment meets and then tests only
// their triangles. The spheres are render units and follow the object
// through the tree's transforms; they draw only in the debug displays (the
// low-poly meshes, and the spheres as the effect "fx_testsphere").
#pragma once
#include <string>

#include "render/RE_BaseRenderUnit.h"

class MeshGeometryClass;
class TRenderObject;

class BSphereClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(BSphereClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  void RenderInList(uint16_t layer, uint16_t pass) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // The container this sphere belongs to (itself for a container).
  virtual BSphereClass* GetContainer();
  virtual bool IsContainer() const { return false; }

  // Sphere.
  const std::string& GetBSName() const { return bsName_; }
  void SetBSName(const std::string& name) { bsName_ = name; }
  // Centre and radius in the parent's space; world values follow the transforms.
  D3DXVECTOR3 GetCenter() const;
  D3DXVECTOR3 GetWorldCenter() const;
  float GetSphereRadius() const { return radius_; }
  float GetWorldRadius() const { return worldRadius_; }
  void SetCenter(const D3DXVECTOR3& c);
  void SetRadius(float r) { radius_ = worldRadius_ = r; }
  // The next direct child of exactly this class from index on (the
  // container and other units are skipped); null at the end.
  BSphereClass* NextChildSphere(int32_t& index) const;

  // Mesh. The sphere owns its geometry; a new one replaces (and frees) the old.
  MeshGeometryClass* GetMeshGeometry() const { return mesh_; }
  void SetMeshGeometry(MeshGeometryClass* g);
  void ClearMeshGeometry() { SetMeshGeometry(nullptr); }

  // Tree building.
  // With show, the new sphere shows as the effect "fx_testsphere" (white
  // while it holds a mesh geometry, else green).
  BSphereClass* CreateChildSphere(const D3DXVECTOR3& centre, bool show, float radius);
  // One child per bounding sphere of the model; with a source mesh, each
  // sphere gets its part of it, from the model's ".cm2" cache when that is
  // current, else cut anew and cached. With show, this sphere and each child
  // show as "fx_testsphere"; in the low-poly display each sphere gets its
  // render object (this one white).
  void BuildFromCM(const CMTreeClass& tree, const MeshGeometryClass* sourceMesh, bool show);
  // The low-poly display: a render object of the sphere's mesh (white or a
  // random red), drawn at the mesh's world positions; none without a mesh.
  void BuildLowpolyRO(bool white);
  TRenderObject* LowpolyRO() const { return lowpolyRO_; }
  void RenderSelf() override;

 private:
  void FreeLowpolyRO();
  void ShowTestSphere();
  TRenderObject* lowpolyRO_ = nullptr;
  std::string bsName_;
  float radius_ = 0, worldRadius_ = 0;
  MeshGeometryClass* mesh_ = nullptr;
  bool showLowpoly_ = false;
};

class BSpheresContainerClass : public BSphereClass {
 public:
  VL_BRU_CLASS(BSpheresContainerClass)
  void Init(TBaseRenderUnit* parent) override;
  void OnAddedToParent(TBaseRenderUnit* parent) override;
  // The radius follows the parent's bounding box at every transform.
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  void MakeTicks(float) override {}
  void RenderInList(uint16_t layer, uint16_t pass) override;
  BSphereClass* GetContainer() override { return this; }
  bool IsContainer() const override { return true; }
};

// Whether the segment A-B meets the sphere (centre and radius in the space
// of A and B); H is the entry point on A's side, A or B when inside. Ends on
// the same side of the centre count only when one lies within r x sqrt(2).
// With onSegment, the line's point nearest the centre must lie between A and B.
bool SectionIntersectsSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& centre, float r,
                             D3DXVECTOR3& hit, bool onSegment = false);

// The unit's sphere tree from its model: the container named "main_sphere"
// (radius half the diagonal of the model's "base" object when it has one)
// with the model's spheres, each holding its part of the low-poly mesh when
// one is given (borrowed; the spheres keep copies).
BSpheresContainerClass* BuildBSphereTree(TBaseRenderUnit* unit, const CMTreeClass& tree,
                                         const MeshGeometryClass* lowpoly, bool show);
// The unit's sphere container; null without one.
BSpheresContainerClass* BSContainerOf(TBaseRenderUnit* unit);
// Registers the sphere container as the render units' maker.
void RegisterBSphereMakers();
