// The goal of something that moves or aims: a fixed point with an end
// direction, or an object it follows. When the followed object goes away the
// move point forgets it, keeps its last position and calls the end callback.
#pragma once
#include <functional>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class BaseAIUnitClass;
class BasePhysicUnitClass;
class DynamicTargetBRUClass;
class IDynamicTargetPosition;
class TBaseRenderUnit;

class TPhMovePoint : public TEngineObject {
 public:
  // No target, position (0, 0, 0), direction (1, 0, 0). The owner (the
  // steering model, or null for other users) is borrowed.
  TPhMovePoint(BasePhysicUnitClass* owner, std::function<void()> onTargetGone);
  const char* ClassName() const override { return "TPhMovePoint"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  // Target: followed with a mutual subscription while set.
  void SetTarget(TBaseRenderUnit* unit);
  void ClearTarget();
  bool HasTarget() const { return target_ != nullptr; }
  // Drops the target; the point is fixed.
  void SetPosition(const D3DXVECTOR3& p);
  // Null keeps the direction.
  void SetDirection(const D3DXVECTOR3* d);
  D3DXVECTOR3 GetDirection() const { return direction_; }
  // The target's world position when following (remembered), else the fixed point.
  D3DXVECTOR3 GetPos();

  // What the target's physics unit tells; false without a target or without
  // a physics unit (each out may be null).
  bool GetTargetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed);
  // The target's banked basis, or the unit axes for a target without physics;
  // answers whether there is a physics unit (false without a target).
  bool GetTargetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up);
  // The target's roll matrix, or the identity without physics; false without a target.
  bool GetTargetMatrix(D3DXMATRIX& out);
  // The point the target's physics unit gives this move point's owner, or
  // the target's world position without physics (answer false then, and
  // without a target, out untouched).
  bool GetTargetPoint(D3DXVECTOR3& out);
  BaseAIUnitClass* GetTargetBPU() const;
  TBaseRenderUnit* GetTargetBRU() const { return target_; }

 protected:
  ~TPhMovePoint() override = default;

 private:
  TBaseRenderUnit* target_ = nullptr;
  D3DXVECTOR3 position_{0, 0, 0};
  D3DXVECTOR3 direction_{1, 0, 0};
  std::function<void()> onTargetGone_;
  BasePhysicUnitClass* owner_;
};

// A target whose position, velocity and velocity vector come from a render
// unit through the scene's dynamic target (they stay at their last values
// when the unit goes). Without a target each getter is reported.
class IPhTarget : public virtual IEngineObject {
 public:
  virtual void GetPos(D3DXVECTOR3& out) = 0;
  virtual void GetVelocity(D3DXVECTOR3& out) = 0;
  virtual void GetVelocityVector(IEngineObject*& out) = 0;

 protected:
  ~IPhTarget() = default;
};

class TPhDynamicTargetObj : public TEngineObject, public IPhTarget {
 public:
  const char* ClassName() const override { return "TPhDynamicTargetObj"; }
  void Free() override;
  // Drops the old target and follows the unit's own position (no helper).
  void SetTarget(TBaseRenderUnit* unit);
  bool HasTarget() const { return target_ != nullptr; }

  // IPhTarget.
  void GetPos(D3DXVECTOR3& out) override;
  void GetVelocity(D3DXVECTOR3& out) override;
  void GetVelocityVector(IEngineObject*& out) override;

 protected:
  ~TPhDynamicTargetObj() override = default;

 private:
  void DropTarget();

  DynamicTargetBRUClass* maker_ = nullptr;
  IDynamicTargetPosition* target_ = nullptr;
};
