// A ship's energy shield as an ellipsoid: a matrix that maps the unit sphere
// onto the ellipsoid in the ship's axes, and the effect template that draws
// it. A component of the unit; it goes with it.
#pragma once
#include <string>

#include "core/RE_Clam.h"
#include "platform/d3dx9math.h"

class CMTreeClass;
class TBaseRenderUnit;

class EllipsoidShieldClass : public ClamClass {
 public:
  explicit EllipsoidShieldClass(TBaseRenderUnit* unit);
  const char* ClassName() const override { return "EllipsoidShieldClass"; }
  // A shield of another unit with the same matrix and template.
  EllipsoidShieldClass* CreateCopy(TBaseRenderUnit* unit) const;
  // The matrix of the model's "shield" object, else the full extents of the
  // unit's first render object's box times the unit's scale; the template by name.
  void GetEllipseMatrix(const CMTreeClass& tree, const std::string& templateName);
  bool GetShieldTemplate(TBaseRenderUnit*& out) const {
    out = template_;
    return out != nullptr;
  }
  // The line through the world points A and B against the ellipsoid: H is
  // the entry point on A's side (the line's point nearest the centre on a
  // miss, left alone for A = B).
  bool IntersectShield(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& hit) const;
  const D3DXMATRIX& GetMatrix() const { return matrix_; }

 private:
  D3DXMATRIX matrix_;
  TBaseRenderUnit* template_ = nullptr;
  TBaseRenderUnit* unit_;
};
