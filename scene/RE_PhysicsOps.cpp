#include "scene/RE_PhysicsOps.h"

#include <algorithm>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_ShipsOps.h"

PhysicOpsClass::PhysicOpsClass(TBaseRenderUnit* unit)
    : ClamClass(unit), mesh_(new MeshGeometryClass(unit, unit->Describe())), unit_(unit) {}

void PhysicOpsClass::Free() {
  if (mesh_) mesh_->Free();
  mesh_ = nullptr;
  ClamClass::Free();
}

void PhysicOpsClass::GetMainSphere(D3DXVECTOR3& centre, float& radius) const {
  const BRUSphereStruct* s = unit_->GetMainBSphere();
  D3DXVECTOR3 scale;
  MatrixGetScale(unit_->WorldMatrix(), scale);
  centre = s->worldCenter;
  radius = s->radius * std::max({scale.x, scale.y, scale.z});
}

void PhysicOpsClass::GetCollisionMesh(const D3DXVECTOR3*& positions, const uint32_t*& indices,
                                      int32_t& indexCount) const {
  const MeshGeometryClass::View v = mesh_->GetTransformedData();
  positions = v.positions;
  indices = v.indices;
  indexCount = v.indexCount;
}

void PhysicOpsClass::GetPosition(D3DXVECTOR3& out) const { unit_->GetPosition(out); }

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
  list->clear();
  GameOpsClass* root = GameOpsOf(EngineRoot());
  if (!root) return 0;
  for (TBaseRenderUnit* u : root->GetShipsOps()->GetShips(BRU_SHIP))
    if (u != unit_) list->push_back(u);
  return static_cast<int32_t>(list->size());
}

void PhysicOpsClass::GetBBInfo(D3DXMATRIX& matrix, D3DXVECTOR3& size) const {
  matrix = unit_->WorldMatrix();
  MatrixNormalizeAxes(matrix);
  size = unit_->boxMax - unit_->boxMin;
}

PhysicOpsClass* PhysicOpsOf(TBaseRenderUnit* unit) {
  void* ops = nullptr;
  if (!unit || unit->QueryInterface(IID_IPhysicOps, &ops) != S_OK || !ops) return nullptr;
  return dynamic_cast<PhysicOpsClass*>(static_cast<IEngineObject*>(ops)->GetSelf());
}
