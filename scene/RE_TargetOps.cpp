/*
 * Places an aim helper where a shot should meet a moving unit. The constructor adds the helper to
 * the unit and subscribes to both, and Message clears the pointer of the one that ends. Both aim
 * calls move the helper to the computed lead point and return it, or null when there is none.
 */
#include "scene/RE_TargetOps.h"

#include "render/RE_Camera.h"
#include "render/RE_BaseRenderUnit.h"


namespace {
constexpr float kLeadSpeed = 3000.0f;  // world units per second of the shots the lead assumes
constexpr float kMinLeadSpeed = 1.0f;
}  // namespace

TargetOpsClass::TargetOpsClass(TBaseRenderUnit* unit) : unit_(unit) {
  helper_ = unit->AddHelper("targetH_" + unit->GetHexID(), D3DXVECTOR3(0, 0, 0));
  if (!helper_) return;
  helper_->SmartTransform(&unit->WorldMatrix());
  AddMutualSubscriber(helper_);
  AddMutualSubscriber(unit_);
}

void TargetOpsClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    if (sender->GetSelf() == helper_) helper_ = nullptr;
    if (sender->GetSelf() == unit_) unit_ = nullptr;
  }
  TEngineObject::Message(sender, code, param);
}

D3DXVECTOR3 TargetOpsClass::LeadPoint(const TBaseRenderUnit* shooter) const {
  D3DXVECTOR3 target(0, 0, 0), from(0, 0, 0);
  if (!unit_) return target;
  unit_->GetPosition(target);
  if (shooter) shooter->GetPosition(from);
  IBRUPhysicUnit* m = BPUOf(unit_);
  if (!m) return target;
  D3DXVECTOR3 velocity;
  float speed = 0;
  m->GetVelocity(&velocity, nullptr, &speed);
  if (speed < kMinLeadSpeed) return target;
  const D3DXVECTOR3 d = target - from;
  // The flight time comes from the present distance: 6000 units take 2 seconds, so a velocity of
  // 100 along x leads by 200. Without a shooter the distance is measured from the world origin.
  return target + velocity * (D3DXVec3Length(&d) / kLeadSpeed);
}

TBaseRenderUnit* TargetOpsClass::GetAimTransform(const TBaseRenderUnit* shooter) {
  if (helper_) helper_->SetWorldPosition(LeadPoint(shooter));
  return helper_;
}

TBaseRenderUnit* TargetOpsClass::GetAimScreenOps(const TBaseRenderUnit* shooter) {
  D3DXVECTOR3 p = LeadPoint(shooter);
  if (shooter && shooter->strID == "playership1")
    if (IRenderCamera* cam = shooter->GetCamera()) {
      D3DXVECTOR3 eye, ship;
      cam->GetPosition(eye);
      shooter->GetPosition(ship);
      // Shifting the point by the same offset keeps the line from the camera parallel to the
      // ship's line of aim.
      p += eye - ship;
    }
  if (helper_) helper_->SetWorldPosition(p);
  return helper_;
}
