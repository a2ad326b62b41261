// The move point of a physics unit: a move point (scene/RE_MovePoint.h)
// that also tells what its target's physics unit says; and the dynamic target
// of the physics commands.
#pragma once
#include <functional>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"
#include "scene/RE_MovePoint.h"

class BaseAIUnitClass;
class BasePhysicUnitClass;
class DynamicTargetBRUClass;
class IDynamicTargetPosition;
class TBaseRenderUnit;

class TPhMovePoint : public TMovePoint {
 public:
  // The owner (the steering model, or null for other users) is borrowed.
  TPhMovePoint(BasePhysicUnitClass* owner, std::function<void()> onTargetGone);
  void Free() override;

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

 protected:
  ~TPhMovePoint() override = default;

 private:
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
