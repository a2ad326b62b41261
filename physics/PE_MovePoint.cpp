/*
 * Answers questions about a target by forwarding them to the object behind it. The move point
 * looks up the target's physics unit anew on each call and falls back to fixed axes, an identity
 * matrix or the plain position when there is none. The dynamic target instead keeps an interface
 * obtained from a maker object, so SetTarget must succeed before its getters deliver anything.
 */
#include "physics/PE_MovePoint.h"

#include "scene/RE_DynamicPosition.h"

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"

TPhMovePoint::TPhMovePoint(BasePhysicUnitClass* owner, std::function<void()> onTargetGone)
    : TMovePoint(std::move(onTargetGone)), owner_(owner) {}

void TPhMovePoint::Free() {
  owner_ = nullptr;
  TMovePoint::Free();
}

BaseAIUnitClass* TPhMovePoint::GetTargetBPU() const { return PhysicUnitOf(target_); }

bool TPhMovePoint::GetTargetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed) {
  BaseAIUnitClass* bpu = GetTargetBPU();
  if (!bpu) return false;
  bpu->GetVelocity(velocity, direction, speed);
  return true;
}

bool TPhMovePoint::GetTargetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up) {
  if (!target_) return false;
  if (BaseAIUnitClass* bpu = GetTargetBPU()) {
    bpu->GetBasis(forward, side, up);
    return true;
  }
  // The outputs are filled although the answer is false; without a target they stay untouched.
  if (forward) *forward = D3DXVECTOR3(1, 0, 0);
  if (side) *side = D3DXVECTOR3(0, 1, 0);
  if (up) *up = D3DXVECTOR3(0, 0, 1);
  return false;
}

// Unlike GetTargetBasis, this answers true for the identity fallback too.
bool TPhMovePoint::GetTargetMatrix(D3DXMATRIX& out) {
  if (!target_) return false;
  if (BaseAIUnitClass* bpu = GetTargetBPU())
    bpu->GetRollMatrix(out);
  else
    D3DXMatrixIdentity(&out);
  return true;
}

bool TPhMovePoint::GetTargetPoint(D3DXVECTOR3& out) {
  if (!target_) return false;
  if (BaseAIUnitClass* bpu = GetTargetBPU()) {
    // The owner is passed along because the point depends on who follows.
    out = bpu->GetFollowPoint(owner_);
    return true;
  }
  target_->GetPosition(out);
  return false;
}

// Dynamic targets.

void TPhDynamicTargetObj::DropTarget() {
  // The interface came from the maker, so it is forgotten before the maker is freed.
  target_ = nullptr;
  if (maker_) maker_->Free();
  maker_ = nullptr;
}

void TPhDynamicTargetObj::SetTarget(TBaseRenderUnit* unit) {
  DropTarget();
  maker_ = new DynamicTargetBRUClass(this);
  IDynamicTargetPosition* target = nullptr;
  // On failure target_ stays null, so HasTarget answers false; the maker is kept until the next
  // DropTarget.
  if (!maker_->GetTargetPosition(target, this, "", unit) || !target) {
    ReportError("TPhDynamicTargetObj.SetTarget : not dtc.GetIDynamicTargetPositionInterface", "mhl");
    return;
  }
  target_ = target;
}

void TPhDynamicTargetObj::GetPos(D3DXVECTOR3& out) {
  // Without a target the caller's vector is left unchanged, so it should be initialised
  // beforehand.
  if (!target_) {
    ReportError("TPhDynamicTargetObj.GetPos: c_ITarget = nil", "mhl");
    return;
  }
  target_->GetPosition(out);
}

void TPhDynamicTargetObj::GetVelocity(D3DXVECTOR3& out) {
  if (!target_) {
    ReportError("TPhDynamicTargetObj.GetVelocity: c_ITarget = nil", "mhl");
    return;
  }
  target_->GetVelocity(out);
}

void TPhDynamicTargetObj::GetVelocityVector(IEngineObject*& out) {
  if (!target_) {
    ReportError("TPhDynamicTargetObj.GetVelocity: c_ITarget = nil", "mhl");
    return;
  }
  target_->GetVelocityVector(out);
}

void TPhDynamicTargetObj::Free() {
  DropTarget();
  TEngineObject::Free();
}
