#include "physics/PE_NPCPhysic.h"

#include <exception>

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_Matrix.h"

TNPCPhysicComponent::TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
    : BasePhysicUnitClass(owner, params, roll) {}

void TNPCPhysicComponent::SetActive(bool on) {
  active_ = on;
  if (on) return;
  ClearStates();
  ClearRegime();
}

void TNPCPhysicComponent::Tick(float ms) {
  if (!owner_->GetOwnerBRU()) {
    ReportError("TNPCPhysicComponent.Tick: OwnerBRU=nil - tick was called after obj release", "mhl");
    return;
  }
  try {
    dt_ = ms * 0.001f;
    if (dt_ > 1.0f) return;
    owner_->GetOrientationMatrix()->GetAxes(&forward_, nullptr, nullptr);
    BasePhysicUnitClass::Tick(ms);
  } catch (const std::exception&) {
    ReportError("TNPCPhysicComponent.Tick: AV", "mhl");
  }
}

void TNPCPhysicComponent::OnCommandEnd() {
  if (endCallback_) endCallback_();
}
