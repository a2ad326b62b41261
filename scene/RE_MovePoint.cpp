/*
 * Holds a goal that is either a fixed point or a followed unit; GetPos reads the unit's position
 * into the stored one, which remains once the unit is gone.
 */
#include "scene/RE_MovePoint.h"

#include <exception>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"

TMovePoint::TMovePoint(std::function<void()> onTargetGone) : onTargetGone_(std::move(onTargetGone)) {}

void TMovePoint::Message(IEngineObject* sender, int32_t code, int32_t param) {
  try {
    // Both sides go through GetSelf, since one object may be known by different interface
    // pointers.
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS && target_ && sender && sender->GetSelf() == target_->GetSelf()) {
      target_->GetPosition(position_);  // the last known position stays
      target_ = nullptr;
      // The target is already cleared here, so the callback may set a new one.
      if (onTargetGone_) onTargetGone_();
    }
  } catch (const std::exception&) {
    ReportError("TPhMovePoint.Message AV", "mhl");
  }
  TEngineObject::Message(sender, code, param);
}

void TMovePoint::Free() {
  ClearTarget();
  onTargetGone_ = nullptr;
  TEngineObject::Free();
}

void TMovePoint::SetTarget(TBaseRenderUnit* unit) {
  ClearTarget();
  target_ = unit;
  if (target_) AddMutualSubscriber(target_);
}

void TMovePoint::ClearTarget() {
  if (target_) RemoveMutualSubscriber(target_);
  target_ = nullptr;
}

void TMovePoint::SetPosition(const D3DXVECTOR3& p) {
  // Must come first: with a target left, GetPos would overwrite the fixed point.
  ClearTarget();
  position_ = p;
}

void TMovePoint::SetDirection(const D3DXVECTOR3* d) {
  if (d) direction_ = *d;
}

D3DXVECTOR3 TMovePoint::GetPos() {
  if (target_) target_->GetPosition(position_);
  return position_;
}
