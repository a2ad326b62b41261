// Dynamic positions: small engine objects that follow a render unit, or one
// of its named helpers, for a carrier (an effect at a muzzle, a jet at a
// nozzle, a collision record naming the other object, a physics target).
// They keep the last position and matrix when the unit goes, answer the
// velocity (0, 0, 0) and the direction (0, 0, 1) from then on, and tell
// their subscribers EM_TARGET_LOST. A position lives while its carrier lives.
#pragma once
#include <string>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;

class IDynamicTargetPosition : public virtual IEngineObject {
 public:
  // Each answers true while the bound unit (and, where needed, its physics unit) exists.
  virtual bool GetPosition(D3DXVECTOR3& out) = 0;
  virtual bool GetUnit(TBaseRenderUnit*& out) = 0;
  virtual bool GetVelocity(D3DXVECTOR3& out) = 0;
  virtual bool GetVelocityVector(IEngineObject*& out) = 0;
  virtual bool GetMatrix(D3DXMATRIX& out) = 0;
  virtual bool GetDirection(D3DXVECTOR3& out) = 0;

 protected:
  ~IDynamicTargetPosition() = default;
};

// The caches and answers both kinds share.
class DynamicPositionBase : public TEngineObject, public IDynamicTargetPosition {
 public:
  bool GetPosition(D3DXVECTOR3& out) override;
  bool GetUnit(TBaseRenderUnit*& out) override;
  bool GetVelocity(D3DXVECTOR3& out) override;
  bool GetVelocityVector(IEngineObject*& out) override;
  bool GetMatrix(D3DXMATRIX& out) override;
  bool GetDirection(D3DXVECTOR3& out) override;
  void Free() override;

 protected:
  // Binds the unit or its helper of that name.
  enum class BindResult { Bound, NoUnit, NoHelper };
  BindResult Bind(IEngineObject* carrier, const std::string& helperName, TBaseRenderUnit* unit);
  void FillCaches();

  IEngineObject* carrier_ = nullptr;
  TBaseRenderUnit* unit_ = nullptr;
  D3DXVECTOR3 lastPosition_{0, 0, 0}, lastVelocity_{0, 0, 0};
  D3DXMATRIX lastMatrix_;
};

// The general position; it can be cloned onto another carrier.
class DynamicPositionClass : public DynamicPositionBase {
 public:
  const char* ClassName() const override { return "DynamicPositionClass"; }
  // A new position for the carrier following the unit (empty helper name) or
  // its named helper; a failure is reported ("mhl").
  static DynamicPositionClass* Init(IEngineObject* carrier, const std::string& helperName, TBaseRenderUnit* unit);
  // A new position for the other carrier following the same unit with the same caches.
  DynamicPositionClass* Clone(IEngineObject* newCarrier);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  const std::string& GetHelperName() const { return helperName_; }

 private:
  std::string helperName_;
};

// The same for physics targets; owned by its DynamicTargetBRUClass.
class DynamicTargetPositionClass : public DynamicPositionBase {
 public:
  const char* ClassName() const override { return "DynamicTargetPositionClass"; }
  static DynamicTargetPositionClass* Init(IEngineObject* carrier, const std::string& helperName,
                                          TBaseRenderUnit* unit);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
};

// Makes one target position on demand for a carrier and releases itself with it.
class DynamicTargetBRUClass : public TEngineObject {
 public:
  const char* ClassName() const override { return "DynamicTargetBRUClass"; }
  explicit DynamicTargetBRUClass(IEngineObject* carrier);
  // The first call makes the position with its arguments; later calls return it whatever they pass.
  bool GetTargetPosition(IDynamicTargetPosition*& out, IEngineObject* carrier, const std::string& helperName,
                         TBaseRenderUnit* unit);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

 private:
  IEngineObject* carrier_ = nullptr;
  DynamicTargetPositionClass* target_ = nullptr;
};
