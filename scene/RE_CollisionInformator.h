// Collision records and what game code reads of them. A record names the
// other unit through a dynamic position (so it notices when that unit goes),
// the world hit point, the unit normal there and the tested segment. A unit
// that holds its latest record answers IBRUCollisionInfo through a
// CollisionInformatorClass bound to it.
#pragma once
#include "core/RE_Clam.h"
#include "platform/d3dx9math.h"

class DynamicPositionClass;
class TBaseRenderUnit;

// What bullets, damage and hit effects read of a collision.
// {8DC748E3-11E4-4DB3-905A-4B9FB2B947F4}
constexpr TGUID IID_IBRUCollisionInfo = {0x8DC748E3, 0x11E4, 0x4DB3, {0x90, 0x5A, 0x4B, 0x9F, 0xB2, 0xB9, 0x47, 0xF4}};
class IBRUCollisionInfo : public virtual IEngineObject {
 public:
  virtual void GetCollisionPoint(D3DXVECTOR3& out) = 0;
  // The other unit as its dynamic position reports it; null once it is gone.
  virtual TBaseRenderUnit* GetCollidedUnit() = 0;
  virtual void GetCollisionNormal(D3DXVECTOR3& out) = 0;

 protected:
  ~IBRUCollisionInfo() = default;
};

class CollisionInformatorClass : public ClamClass, public IBRUCollisionInfo {
 public:
  // Bound to the carrier; the other unit is required ("mhl" without it).
  CollisionInformatorClass(IEngineObject* carrier, TBaseRenderUnit* other);
  const char* ClassName() const override { return "CollisionInformatorClass"; }
  void Free() override;
  void SetPoint(const D3DXVECTOR3& p) { point_ = p; }
  void SetNormal(const D3DXVECTOR3& n) { normal_ = n; }
  void GetCollisionPoint(D3DXVECTOR3& out) override { out = point_; }
  TBaseRenderUnit* GetCollidedUnit() override;
  void GetCollisionNormal(D3DXVECTOR3& out) override { out = normal_; }

 protected:
  void CarrierLost() override;

 private:
  void DropOther();
  DynamicPositionClass* other_ = nullptr;
  D3DXVECTOR3 point_{0, 0, 0}, normal_{1, 0, 0};
};

// One collision; the caller of the test that made it owns it (Free).
class CollDataClass : public TEngineObject {
 public:
  // A normal of length 1e-5 or less becomes (1, 0, 0).
  CollDataClass(TBaseRenderUnit* other, const D3DXVECTOR3& point, const D3DXVECTOR3& normal,
                const D3DXVECTOR3& start, const D3DXVECTOR3& end);
  const char* ClassName() const override { return "CollDataClass"; }
  void Free() override;

  // The other unit while it lives.
  TBaseRenderUnit* GetOtherUnit() const;
  DynamicPositionClass* GetOtherPosition() const { return other_; }
  // An informator with this record's other unit, point and normal, bound to carrier.
  IBRUCollisionInfo* CreateCollisionInformator(IEngineObject* carrier) const;
  // The collision point in the other object's unscaled axes.
  void CalcLocalPoint();

  D3DXVECTOR3 start, end, sweep;
  D3DXVECTOR3 point, localPoint{0, 0, 0}, normal;
  float distance;

 private:
  DynamicPositionClass* other_ = nullptr;
};
