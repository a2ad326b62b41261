/*
 * Keeps collision results tied to the other unit through a DynamicPositionClass instead of a bare
 * unit pointer. CollDataClass records one hit and can turn it into a CollisionInformatorClass,
 * which takes over the point and normal and tracks the same unit with a position object of its
 * own. Both unsubscribe from that object before releasing it.
 */
#include "scene/RE_CollisionInformator.h"

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"
#include "scene/RE_DynamicPosition.h"

// Informators.

CollisionInformatorClass::CollisionInformatorClass(IEngineObject* carrier, TBaseRenderUnit* other)
    : ClamClass(carrier) {
  if (!other) {
    ReportError("CollisionInformatorClass.Init: bru2 = nil", "mhl");
    return;
  }
  other_ = DynamicPositionClass::Init(this, "", other);
}

void CollisionInformatorClass::DropOther() {
  if (!other_) return;
  DynamicPositionClass* p = other_;
  // Cleared before the release, so CarrierLost followed by Free drops the reference once.
  other_ = nullptr;
  RemoveMutualSubscriber(p);
  p->Release();
}

void CollisionInformatorClass::CarrierLost() { DropOther(); }

void CollisionInformatorClass::Free() {
  DropOther();
  ClamClass::Free();
}

TBaseRenderUnit* CollisionInformatorClass::GetCollidedUnit() {
  TBaseRenderUnit* u = nullptr;
  if (other_) other_->GetUnit(u);
  return u;
}

// Records.

CollDataClass::CollDataClass(TBaseRenderUnit* other, const D3DXVECTOR3& p, const D3DXVECTOR3& n,
                             const D3DXVECTOR3& a, const D3DXVECTOR3& b)
    : start(a), end(b), sweep(a - b), point(p), normal(n) {
  other_ = DynamicPositionClass::Init(this, "", other);
  const float len = D3DXVec3Length(&normal);
  // A normal too short to divide by becomes +X; otherwise (0,3,4) becomes (0,0.6,0.8).
  normal = len <= 1e-5f ? D3DXVECTOR3(1, 0, 0) : normal / len;
  const D3DXVECTOR3 d = point - start;
  distance = D3DXVec3Length(&d);
}

void CollDataClass::Free() {
  if (other_) {
    DynamicPositionClass* p = other_;
    other_ = nullptr;
    RemoveMutualSubscriber(p);
    p->Release();
  }
  TEngineObject::Free();
}

TBaseRenderUnit* CollDataClass::GetOtherUnit() const {
  TBaseRenderUnit* u = nullptr;
  if (other_) other_->GetUnit(u);
  return u;
}

IBRUCollisionInfo* CollDataClass::CreateCollisionInformator(IEngineObject* carrier) const {
  auto* info = new CollisionInformatorClass(carrier, GetOtherUnit());
  info->SetPoint(point);
  info->SetNormal(normal);
  return info;
}

// Moves the world-space hit point into the other unit's frame. The axes are normalized first, so
// scale is left out: 4 world units along an axis stay 4 on a unit scaled by 2. A matrix without an
// inverse leaves localPoint unchanged.
void CollDataClass::CalcLocalPoint() {
  D3DXMATRIX m;
  if (other_) other_->GetMatrix(m);
  MatrixNormalizeAxes(m);
  D3DXMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, &m)) return;
  D3DXVec3TransformCoord(&localPoint, &point, &inv);
}
