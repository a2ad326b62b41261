// The goal of something that moves or aims: a fixed point with an end
// direction, or an object it follows. When the followed object goes away the
// move point forgets it, keeps its last position and calls the end callback.
// The physics units' move point (physics/PE_MovePoint.h) adds what the
// target's physics unit tells.
#pragma once
#include <functional>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;

class TMovePoint : public TEngineObject {
 public:
  // No target, position (0, 0, 0), direction (1, 0, 0).
  explicit TMovePoint(std::function<void()> onTargetGone);
  // Reports name it as they always have.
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
  TBaseRenderUnit* GetTargetBRU() const { return target_; }

 protected:
  ~TMovePoint() override = default;

  TBaseRenderUnit* target_ = nullptr;

 private:
  D3DXVECTOR3 position_{0, 0, 0};
  D3DXVECTOR3 direction_{1, 0, 0};
  std::function<void()> onTargetGone_;
};
