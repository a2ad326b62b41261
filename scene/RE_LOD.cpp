#include "scene/RE_LOD.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/RE_Pause.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"

namespace {
void SortByDistance(std::vector<LodStruct>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const LodStruct& a, const LodStruct& b) { return a.distance < b.distance; });
}
// Options of a plain model part's render object.
constexpr uint64_t kMeshPartOptions = 194;
// Options of the render objects of a level-of-detail list.
constexpr uint64_t kLevelOptions = 192;
// Light kinds the model parts use.
constexpr uint64_t kPartLightKinds = 2;
}  // namespace

void TBRULOD::AddLevel(const std::string& name, TRenderObject* ro, float distance) {
  list_.push_back({name, distance, ro});
  SortByDistance(list_);
}

void TBRULOD::SetList(std::vector<LodStruct> list) {
  for (LodStruct& l : list) list_.push_back(std::move(l));
  SortByDistance(list_);
}

TRenderObject* TBRULOD::Select(float value) const {
  TRenderObject* choice = nullptr;
  for (const LodStruct& l : list_) {
    choice = l.ro;
    if (value < l.distance) break;
  }
  return choice;
}

TRenderObject* TBRULOD::GetRO(size_t index) const { return index < list_.size() ? list_[index].ro : nullptr; }

float LODScreenValue(TBaseRenderUnit* unit) {
  float r = 0;
  unit->CalcBoundingSphere(nullptr, nullptr, &r);
  return r / (unit->DistanceToCamera() + 1.0f) * 100.0f;
}

void UseMaterialSpecular(TRenderObject* ro) {
  IRenderStatesInterface* states = nullptr;
  ro->GetRenderStates(states);
  if (!states) return;
  states->AddSetState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL, "");
  states->AddRestoreState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2, "");
}

void UseEnvironmentEmissive(TRenderObject* ro, const TBRUEnvironmentView& env) {
  if (ROMaterialClass* m = ro->MaterialCount() > 0 ? ro->GetMaterial(0) : nullptr)
    m->GetD3DMaterialPtr()->Emissive = env.emissive;
}

std::vector<BRUSphereStruct> ModelBoundingSpheres(CMTreeClass& tree) {
  std::vector<BRUSphereStruct> out;
  for (const BoundingSphereStruct& s : tree.BoundingSpheres()) {
    BRUSphereStruct b;
    b.name = s.name;
    b.name2 = s.name2;
    b.name3 = s.name3;
    b.center = s.center;
    b.radius = s.radius;
    b.matrix = s.matrix;
    out.push_back(std::move(b));
  }
  return out;
}

// MeshClass.

void MeshClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_OPAQUE);
  _Include2(BRUO_TRANSFORMSPHERES);
  IBRUComponent* ops = nullptr;
  GetGameOps(ops);
}

bool MeshClass::LoadFromCM(const std::string& file, const std::string& unitName, const std::string& id) {
  CMTreeClass* tree = CMTreeManager().GetCMTree(file);
  if (!tree) return false;
  SetName(unitName);
  strID = id;
  AddBoundingSpheres(ModelBoundingSpheres(*tree));
  AddHelpersFromCM(tree);
  return true;
}

bool MeshClass::AddROFromCM(const std::string& file, const std::string& object) {
  CMTreeClass* tree = CMTreeManager().GetCMTree(file);
  TRenderObject* ro = tree && tree->GetGeomobject(object) ? tree->CreateRO(object, 0, kMeshPartOptions) : nullptr;
  if (!ro) {
    ReportError("MeshClass.AddROFromCM: ro not found. " + file + ", " + object, "mhl");
    return false;
  }
  SetBaseMatrix(ro->Matrix);
  UseMaterialSpecular(ro);
  AddRenderObject(ro);
  drawn_.push_back(ro);
  return true;
}

void RenderModelPart(TBaseRenderUnit& unit, const std::vector<TRenderObject*>& ros) {
  if (!d3dd || !unit.IsInView()) return;
  unit.SetLights(kPartLightKinds);
  unit.PreRender();
  d3dd->SetTransform(D3DTS_WORLD, &unit.WorldMatrix());
  if (unit._Is(BRU_VISIBLE))
    for (TRenderObject* ro : ros) ro->Draw();
  unit.ClearDynamicLights();
}

void DrawAtIdentity(const std::vector<TRenderObject*>& ros) {
  if (!d3dd || ros.empty()) return;
  D3DMATRIX saved;
  d3dd->GetTransform(D3DTS_WORLD, &saved);
  const D3DXMATRIX identity;
  d3dd->SetTransform(D3DTS_WORLD, &identity);
  for (TRenderObject* ro : ros) ro->Draw();
  d3dd->SetTransform(D3DTS_WORLD, &saved);
}

void MeshClass::RenderSelf() { RenderModelPart(*this, drawn_); }

// TCylinder.

void TCylinder::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("Cylinder");
  _Include(BRU_OPAQUE | BRU_CYLINDER);
  _Include2(BRUO_ENVAMBIENT);
  lod_ = new TBRULOD();
}

void TCylinder::Free() {
  if (lod_) lod_->Free();
  lod_ = nullptr;
  TBaseRenderUnit::Free();
}

HRESULT TCylinder::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IRenderPause && RenderPause()) {
    *out = static_cast<IRenderPause*>(RenderPause());
    return S_OK;
  }
  return TBaseRenderUnit::QueryInterface(iid, out);
}

void TCylinder::LoadLevels(CMTreeClass& tree, const TBRUEnvironmentView& env) {
  lod_->SetList(tree.CreateLODs("base", kLevelOptions));
  for (const LodStruct& l : lod_->Levels()) {
    if (!l.ro) continue;
    UseEnvironmentEmissive(l.ro, env);
    AddRenderObject(l.ro);
    UseMaterialSpecular(l.ro);
  }
  if (TRenderObject* first = lod_->GetRO(0)) {
    SetTransformMatrix(first->Matrix);
    AddRenderObject(first);
  }
  CalcBoundingSphere(nullptr, nullptr, nullptr);
  _Include(BRU_MOUNTED);
  AddHelpersFromCM(&tree);
}

void TCylinder::RenderSelf() {
  if (!d3dd) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(kPartLightKinds);
  PreRender();
  if (TRenderObject* ro = lod_->Select(LODScreenValue(this))) ro->Draw();
  ClearDynamicLights();
}
