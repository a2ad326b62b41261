/*
 * Fits an ellipsoid round a unit and finds where a line enters it. GetEllipseMatrix, or CreateCopy
 * from another shield, has to supply the matrix first; IntersectShield then carries the line into
 * the space where the ellipsoid is a unit sphere, tests it there and carries the hit back.
 */
#include "scene/RE_Ellipsoid.h"

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"

EllipsoidShieldClass::EllipsoidShieldClass(TBaseRenderUnit* unit) : ClamClass(unit), unit_(unit) {}

EllipsoidShieldClass* EllipsoidShieldClass::CreateCopy(TBaseRenderUnit* unit) const {
  auto* c = new EllipsoidShieldClass(unit);
  c->matrix_ = matrix_;
  c->template_ = template_;
  return c;
}

void EllipsoidShieldClass::GetEllipseMatrix(const CMTreeClass& tree, const std::string& templateName) {
  if (const GeomObjStruct* shield = tree.GetGeomobject("shield")) {
    matrix_ = shield->matrix;
  } else if (unit_->RenderObjectCount() < 1 || !unit_->RenderObject(0)) {
    ReportError("ShipClass.GetEllipseMatrix: ROList.Count<1 [BASE]", "mhl");
  } else {
    D3DXMATRIX t;
    unit_->GetTransformMatrix(t);
    D3DXVECTOR3 s, lo, hi;
    MatrixGetScale(t, s);
    unit_->RenderObject(0)->GetBoundingBox(lo, hi);
    // These are semi-axes, because the sphere being scaled has radius 1: at scale 1 a box from -5
    // to 5 gives 10.
    D3DXMatrixScaling(&matrix_, (hi.x - lo.x) * s.x, (hi.y - lo.y) * s.y, (hi.z - lo.z) * s.z);
  }
  if (!templateName.empty()) template_ = TBaseRenderUnit::FindFXTemplate(unit_, templateName);
}

bool EllipsoidShieldClass::IntersectShield(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& hit) const {
  const D3DXVECTOR3 c = unit_->GetMainBSphere()->worldCenter;
  D3DXMATRIX t;
  unit_->GetTransformMatrix(t);
  // The centre comes from the bounding sphere and is added back at the end, so the unit's own
  // translation must not count as well.
  MatrixClearTranslation(t);
  D3DXMATRIX r, inv;
  D3DXMatrixMultiply(&r, &matrix_, &t);
  // A flat ellipsoid has no inside.
  if (!D3DXMatrixInverse(&inv, nullptr, &r)) return false;
  // Moved to the centre first, since the inverse holds no translation.
  D3DXVECTOR3 a1 = a - c, b1 = b - c;
  D3DXVec3TransformCoord(&a1, &a1, &inv);
  D3DXVec3TransformCoord(&b1, &b1, &inv);
  const D3DXVECTOR3 d = b1 - a1;
  if (D3DXVec3Length(&d) <= 1e-6f) return false;
  D3DXVECTOR3 h;
  const bool met = IntersectSegmentSphere(a1, b1, D3DXVECTOR3(0, 0, 0), 1.0f, nullptr, h, nullptr);
  D3DXVec3TransformCoord(&hit, &h, &r);
  hit += c;
  return met;
}
