/*
 * Builds a tree of spheres from a model, keeps it in step with its unit's transforms and tests
 * segments against spheres. BuildBSphereTree gives the container its first radius, then
 * BuildFromCM adds the child spheres before the mesh builder runs, because the builder cuts or
 * loads one mesh part for each child it finds. SmartTransform later turns local radii into world
 * radii. Low-poly render objects come last, from the meshes then in place.
 */
#include "scene/RE_BSphere.h"

#include <algorithm>
#include <cmath>

#include "core/Core.h"
#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_Effects.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSphereMeshBuilder.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_MeshGeometryRO.h"

namespace {

// The effect that shows each sphere of a tree built with its show switch on.
constexpr const char* kTestSphereFx = "fx_testsphere";

// Light kinds of the low-poly display.
constexpr uint64_t kLowpolyLightKinds = 2;

// An unevenly scaled sphere must still enclose its contents, so the largest axis counts: scales 1,
// 2 and 3 turn a radius of 10 into 30.
float LargestAxisScale(const D3DXMATRIX& m) {
  D3DXVECTOR3 s;
  MatrixGetScale(m, s);
  return std::max({s.x, s.y, s.z});
}

}  // namespace

// Spheres.

void BSphereClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  showLowpoly_ = LowPolyDebug;
  mesh_ = new MeshGeometryClass(this, GetName());
}

void BSphereClass::Free() {
  FreeLowpolyRO();
  SetMeshGeometry(nullptr);
  TBaseRenderUnit::Free();
}

void BSphereClass::SetMeshGeometry(MeshGeometryClass* g) {
  // Taking the geometry already held would free it and keep the dead pointer, so the call is
  // refused; null passes and just frees the old one.
  if (g && g == mesh_) {
    ReportError("BSphereClass.SetMeshGeometry: fMeshGeometry.GetSelf = _fMesh.GetSelf", "mhl");
    return;
  }
  if (mesh_) mesh_->Free();
  mesh_ = g;
}

D3DXVECTOR3 BSphereClass::GetCenter() const {
  D3DXMATRIX m;
  GetTransformMatrix(m);
  return {m._41, m._42, m._43};
}

D3DXVECTOR3 BSphereClass::GetWorldCenter() const {
  const D3DXMATRIX& m = WorldMatrix();
  return {m._41, m._42, m._43};
}

void BSphereClass::SetCenter(const D3DXVECTOR3& c) {
  D3DXMATRIX m;
  GetTransformMatrix(m);
  MatrixSetTranslation(m, c);
  SetTransformMatrix(m);
  // Until the next SmartTransform the local centre also serves as the world position, just as
  // SetRadius fills both radii.
  SetWorldPosition(c);
}

void BSphereClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  TBaseRenderUnit::SmartTransform(parentWorld);
  worldRadius_ = radius_ * LargestAxisScale(WorldMatrix());
}

void BSpheresContainerClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  if (TBaseRenderUnit* p = Parent()) {
    // The radius is half the box diagonal: a box of 6 x 8 x 24 has the diagonal 26 and gives 13.
    // It must be set before the base call, which scales it into the world radius.
    const D3DXVECTOR3 d = p->boxMax - p->boxMin;
    SetRadius(D3DXVec3Length(&d) * 0.5f);
  }
  BSphereClass::SmartTransform(parentWorld);
}

void BSphereClass::RenderInList(uint16_t layer, uint16_t pass) {
  if (!showLowpoly_) {
    ReportError("BSphereClass.RenderInList: bShowLowpoly", "mhl");
    return;
  }
  TBaseRenderUnit::RenderInList(layer, pass);
}

void BSpheresContainerClass::RenderInList(uint16_t layer, uint16_t pass) {
  // The tree is listed only for the low-poly display, and only under a unit
  // of its own: a tree kept under the render root as the template of later
  // copies of its mesh draws nothing.
  if (LowPolyDebug && Parent() != EngineRoot()) BSphereClass::RenderInList(layer, pass);
}

TBaseRenderUnit* BSphereClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  auto* s = dynamic_cast<BSphereClass*>(c);
  if (!s) return c;
  s->radius_ = radius_;
  s->worldRadius_ = worldRadius_;
  s->bsName_ = bsName_;
  s->showLowpoly_ = showLowpoly_;
  // Each sphere frees the mesh it holds, so the copy needs a clone of its own; sharing the pointer
  // would free it twice.
  s->SetMeshGeometry(mesh_ ? mesh_->CreateCopy(s) : nullptr);
  // The copy shows its own mesh in the low-poly display (in the colour of a
  // child sphere): the ship it belongs to is hidden in that mode.
  if (s->showLowpoly_) s->BuildLowpolyRO(false);
  return c;
}

BSphereClass* BSphereClass::GetContainer() {
  for (TBaseRenderUnit* p = Parent(); p; p = p->Parent())
    if (auto* s = dynamic_cast<BSphereClass*>(p); s && s->IsContainer()) return s;
  ReportError("BSphereClass.GetContainer: par=nil; БЫТЬ ТАКОГО НЕ МОЖЕТ!!!, " + Describe(), "mhl");
  return nullptr;
}

// The index is the caller's cursor: start it at 0, and it is left one past the sphere returned.
// With the children null, effect, sphere, the first call returns item 2 and leaves 3, and the next
// returns null. Changing the child list during a walk can skip or repeat spheres.
BSphereClass* BSphereClass::NextChildSphere(int32_t& index) const {
  const auto* children = Children();
  if (!children) return nullptr;
  while (index < static_cast<int32_t>(children->size())) {
    TBaseRenderUnit* c = (*children)[static_cast<size_t>(index++)];
    if (c && IsExactClass(c, &BSphereClass::NewUnit)) return static_cast<BSphereClass*>(c);
  }
  return nullptr;
}

void BSphereClass::ShowTestSphere() {
  FXDescrStruct d;
  d.sphere.parent = this;
  d.sphere.radius = radius_;
  d.sphere.color = mesh_ ? 0xFFFFFF : 0x00FF00;
  d.sphere.opacity = 1.0f;
  SpawnEffect(FindFXTemplate(this, kTestSphereFx), &d);
}

BSphereClass* BSphereClass::CreateChildSphere(const D3DXVECTOR3& centre, bool show, float radius) {
  auto* s = Create<BSphereClass>(this);
  s->SetCenter(centre);
  s->SetRadius(radius);
  s->SetName("bs_" + s->GetHexID());
  AddChild(s);
  // Shown last, because the effect takes its radius and colour from the sphere at this moment.
  if (show) s->ShowTestSphere();
  return s;
}

void BSphereClass::BuildFromCM(const CMTreeClass& tree, const MeshGeometryClass* sourceMesh, bool show) {
  for (const BoundingSphereStruct& b : tree.BoundingSpheres())
    CreateChildSphere(b.center, show, b.radius)->SetBSName(b.name);
  if (sourceMesh) {
    BSMeshBuilderClass builder;
    builder.SetSourceDate(tree.GetFileDate());
    builder.SetCacheFileName(CMCollisionCacheName(tree.GetFileName()));
    builder.Build(this, sourceMesh);
  }
  if (show) ShowTestSphere();
  if (!showLowpoly_) return;
  BuildLowpolyRO(true);
  int32_t i = 0;
  while (BSphereClass* child = NextChildSphere(i)) child->BuildLowpolyRO(false);
}

void BSphereClass::FreeLowpolyRO() {
  if (lowpolyRO_) lowpolyRO_->Free();
  lowpolyRO_ = nullptr;
}

void BSphereClass::BuildLowpolyRO(bool white) {
  FreeLowpolyRO();
  if (!mesh_ || mesh_->GetVerticesCount() == 0 || mesh_->GetIndicesCount() == 0) return;
  _Include(BRU_OPAQUE);
  ROMeshGeometyFactory factory;
  factory.SetWhite(white);
  lowpolyRO_ = factory.Build(*mesh_);
}

void BSphereClass::RenderSelf() {
  if (!lowpolyRO_ || !d3dd) return;
  // The vertices written below are already in world space, so the device gets an identity matrix;
  // the sphere's own would move them twice.
  static const D3DXMATRIX identity;
  d3dd->SetTransform(D3DTS_WORLD, &identity);
  SetLights(kLowpolyLightKinds);
  PreRender();
  // The buffer is refilled only while the counts agree, so a mesh exchanged since the build cannot
  // cause writes past its end.
  if (mesh_ && static_cast<UINT>(mesh_->GetVerticesCount()) == lowpolyRO_->VertexCount) {
    const MeshGeometryClass::View world = mesh_->GetTransformedData();
    void* data = nullptr;
    if (lowpolyRO_->LockVertices(data, 0, lowpolyRO_->VertexCount, 0) == D3D_OK && data) {
      WritePositionNormals(data, world.positions, world.normals, lowpolyRO_->VertexCount);
      lowpolyRO_->UnlockVertices();
    }
  }
  lowpolyRO_->Draw();
  ClearDynamicLights();
}

// Containers.

void BSpheresContainerClass::Init(TBaseRenderUnit* parent) {
  BSphereClass::Init(parent);
  SetName((parent ? parent->GetName() : std::string("NO_PARENT")) + ".BSC_" + GetHexID());
}

void BSpheresContainerClass::OnAddedToParent(TBaseRenderUnit* parent) {
  if (parent) AddMutualSubscriber(parent);
  BSphereClass::OnAddedToParent(parent);
}

BSpheresContainerClass* BuildBSphereTree(TBaseRenderUnit* unit, const CMTreeClass& tree,
                                         const MeshGeometryClass* lowpoly, bool show) {
  unit->CreateBSContainer();
  BSpheresContainerClass* c = BSContainerOf(unit);
  if (!c) return nullptr;
  c->SetBSName("main_sphere");
  // This radius matters when the model has no child spheres, as the builder then cuts the mesh by
  // the container itself. The container's next SmartTransform under a parent replaces it.
  if (const GeomObjStruct* base = tree.GetGeomobject("base")) {
    const D3DXVECTOR3 d = base->bboxMax - base->bboxMin;
    c->SetRadius(D3DXVec3Length(&d) * 0.5f);
  }
  c->BuildFromCM(tree, lowpoly, show);
  return c;
}

BSpheresContainerClass* BSContainerOf(TBaseRenderUnit* unit) {
  IEngineObject* c = nullptr;
  if (!TBaseRenderUnit::GetBSContainer(unit, c)) return nullptr;
  return dynamic_cast<BSpheresContainerClass*>(c->GetSelf());
}

void RegisterBSphereMakers() {
  BRUMakers().bsContainer = [](TBaseRenderUnit* u) -> IEngineObject* {
    return TBaseRenderUnit::Create<BSpheresContainerClass>(u);
  };
}

// The segment test.

bool SectionIntersectsSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, float r,
                             D3DXVECTOR3& hit, bool onSegment) {
  const D3DXVECTOR3 d = b - a;
  const float len = D3DXVec3Length(&d);
  if (len <= 1e-6f) return false;
  const D3DXVECTOR3 u = (a - b) / len;
  const D3DXVECTOR3 ac = a - c, bc = b - c;
  const float r2 = r * r, a2 = D3DXVec3LengthSq(&ac), b2 = D3DXVec3LengthSq(&bc);
  if (a2 < r2) {
    hit = a;
    return true;
  }
  if (b2 < r2) {
    hit = b;
    return true;
  }
  // The point of the line nearest the centre, at a + t d.
  const D3DXVECTOR3 ca = c - a;
  const float t = D3DXVec3Dot(&ca, &d) / (len * len);
  const D3DXVECTOR3 p = a + d * t;
  // The output is written even when a later test fails, so callers may read it only after true.
  hit = p;
  const D3DXVECTOR3 pc = p - c;
  const float f2 = D3DXVec3LengthSq(&pc);
  if (f2 > r2) return false;
  // With both ends at least r x sqrt(2) away, a segment crossing the sphere spans 90 degrees or
  // more as seen from the centre, so a positive product means a miss. For r = 1 at the origin and
  // ends at x = 2 and x = 5, the product is 10 and the test fails.
  if (D3DXVec3Dot(&ac, &bc) > 0 && !(a2 < 2 * r2) && !(b2 < 2 * r2)) return false;
  if (onSegment && (t < 0 || t > 1)) return false;
  // The step back by half the chord runs towards A, as u points from B to A. From (0,0,0) to
  // (10,0,0) with centre (5,3,0) and r = 5, p is (5,0,0), f2 is 9, the step is 4 and the hit is
  // (1,0,0).
  hit = p + u * std::sqrt(r2 - f2);
  return true;
}
