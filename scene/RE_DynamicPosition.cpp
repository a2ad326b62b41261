/*
 * Follows a render unit or one of its helpers for a carrier and goes on answering after the unit
 * is gone. Bind subscribes to both and fills the caches; the getters refresh a cache while the
 * unit exists and otherwise hand out what is stored. Message hears of the unit's end, drops the
 * pointer and passes EM_TARGET_LOST on. The general position releases itself when its carrier
 * goes, while a physics target is freed by the DynamicTargetBRUClass that made it.
 */
#include "scene/RE_DynamicPosition.h"

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"


// Shared answers.

bool DynamicPositionBase::GetPosition(D3DXVECTOR3& out) {
  // Once the unit is gone the last value is still written to out, so only the false result tells a
  // caller that it is old.
  if (unit_) unit_->GetPosition(lastPosition_);
  out = lastPosition_;
  return unit_ != nullptr;
}

bool DynamicPositionBase::GetUnit(TBaseRenderUnit*& out) {
  out = unit_;
  return unit_ != nullptr;
}

bool DynamicPositionBase::GetVelocity(D3DXVECTOR3& out) {
  IBRUPhysicUnit* m = BPUOf(unit_);
  // Without a physics unit the cache itself is zeroed, so the last velocity is not kept as
  // position and matrix are.
  if (m) m->GetVelocity(&lastVelocity_, nullptr, nullptr);
  else lastVelocity_ = D3DXVECTOR3(0, 0, 0);
  out = lastVelocity_;
  return m != nullptr;
}

bool DynamicPositionBase::GetVelocityVector(IEngineObject*& out) {
  IBRUPhysicUnit* m = BPUOf(unit_);
  out = m ? m->GetVelocityObject() : nullptr;
  return m != nullptr;
}

bool DynamicPositionBase::GetMatrix(D3DXMATRIX& out) {
  if (unit_) unit_->GetWorldMatrix(lastMatrix_);
  out = lastMatrix_;
  return unit_ != nullptr;
}

bool DynamicPositionBase::GetDirection(D3DXVECTOR3& out) {
  // Set first, so that a unit without physics still leaves a usable unit vector in out.
  out = D3DXVECTOR3(0, 0, 1);
  IBRUPhysicUnit* m = BPUOf(unit_);
  if (m) m->GetBasis(&out, nullptr, nullptr);
  return m != nullptr;
}

void DynamicPositionBase::Free() {
  // With the carrier dropped first, a notice from it that arrives during the base Free no longer
  // matches.
  carrier_ = nullptr;
  TEngineObject::Free();
}

DynamicPositionBase::BindResult DynamicPositionBase::Bind(IEngineObject* carrier, const std::string& helperName,
                                                          TBaseRenderUnit* unit) {
  // The carrier is bound before anything can fail, so after NoUnit or NoHelper the caller must
  // still Free the object to undo the subscription.
  carrier_ = carrier;
  if (carrier_) AddMutualSubscriber(carrier_);
  TBaseRenderUnit* bound = unit;
  // With an empty name the unit itself is followed, and a null unit then still counts as Bound.
  // With a name, unit_ becomes the helper, and it is the helper's end that counts as the loss of
  // the target.
  if (!helperName.empty()) {
    if (!unit) return BindResult::NoUnit;
    if (!unit->GetHelper(helperName, bound)) return BindResult::NoHelper;
  }
  unit_ = bound;
  if (unit_) AddMutualSubscriber(unit_);
  // Called only for the side effect of the getters: a unit that goes before anyone has asked still
  // leaves its position and matrix behind.
  FillCaches();
  return BindResult::Bound;
}

void DynamicPositionBase::FillCaches() {
  D3DXVECTOR3 v;
  GetPosition(v);
  GetVelocity(v);
  D3DXMATRIX m;
  GetMatrix(m);
}

// The general position.

DynamicPositionClass* DynamicPositionClass::Init(IEngineObject* carrier, const std::string& helperName,
                                                 TBaseRenderUnit* unit) {
  auto* p = new DynamicPositionClass();
  switch (p->Bind(carrier, helperName, unit)) {
    case BindResult::Bound:
      p->helperName_ = helperName;
      return p;
    case BindResult::NoUnit:
      ReportError("DynamicPositionClass.Init: bru=nil)", "mhl");
      break;
    case BindResult::NoHelper:
      ReportError("DynamicPositionClass.Init: not [" + unit->Describe() + "].GetHelper(\"" + helperName + "\",pHelper)",
                  "mhl");
      break;
  }
  p->Free();
  return nullptr;
}

DynamicPositionClass* DynamicPositionClass::Clone(IEngineObject* newCarrier) {
  auto* p = new DynamicPositionClass();
  p->carrier_ = newCarrier;
  if (newCarrier) p->AddMutualSubscriber(newCarrier);
  // This is already the helper where one was named, so no lookup is repeated and nothing can fail.
  // The caches are copied and not read anew, so a clone of a position whose unit is gone still
  // answers the last place.
  p->unit_ = unit_;
  if (unit_) p->AddMutualSubscriber(unit_);
  p->lastPosition_ = lastPosition_;
  p->lastVelocity_ = lastVelocity_;
  p->lastMatrix_ = lastMatrix_;
  p->helperName_ = helperName_;
  return p;
}

void DynamicPositionClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    // Compared through GetSelf, since one object can be reached through different interface
    // pointers.
    if (unit_ && sender && sender->GetSelf() == unit_->GetSelf()) {
      // Cleared before the notice goes out, so a subscriber that asks during EM_TARGET_LOST gets
      // the stored values and does not reach the unit.
      unit_ = nullptr;
      NotifyAllSubscribers(EM_TARGET_LOST, 0);
    } else if (ClearRefIfSame(sender, carrier_)) {
      Release();
    }
  }
  TEngineObject::Message(sender, code, param);
}

// Physics targets.

DynamicTargetPositionClass* DynamicTargetPositionClass::Init(IEngineObject* carrier, const std::string& helperName,
                                                             TBaseRenderUnit* unit) {
  auto* p = new DynamicTargetPositionClass();
  switch (p->Bind(carrier, helperName, unit)) {
    case BindResult::Bound:
      return p;
    case BindResult::NoUnit:
      ReportError("DynamicTargetPositionClass.Init: bru=nil)", "mhl");
      break;
    case BindResult::NoHelper:
      ReportError("DynamicTargetPositionClass.Init: not bru.GetHelper(\"" + helperName + "\",pHelper)", "mhl");
      break;
  }
  p->Free();
  return nullptr;
}

void DynamicTargetPositionClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Only the unit is watched here; the end of the carrier is handled by the owning
  // DynamicTargetBRUClass.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && unit_ && sender && sender->GetSelf() == unit_->GetSelf()) {
    NotifyAllSubscribers(EM_TARGET_LOST, 0);
    unit_ = nullptr;
  }
  TEngineObject::Message(sender, code, param);
}

// The maker of physics targets.

DynamicTargetBRUClass::DynamicTargetBRUClass(IEngineObject* carrier) : carrier_(carrier) {
  if (carrier_) AddMutualSubscriber(carrier_);
}

bool DynamicTargetBRUClass::GetTargetPosition(IDynamicTargetPosition*& out, IEngineObject* carrier,
                                              const std::string& helperName, TBaseRenderUnit* unit) {
  // A failed Init leaves target_ null, so the next call tries again with its own arguments.
  if (!target_) target_ = DynamicTargetPositionClass::Init(carrier, helperName, unit);
  out = target_;
  return target_ != nullptr;
}

void DynamicTargetBRUClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && carrier_) {
    if (sender && sender->GetSelf() == carrier_->GetSelf() && target_) {
      DynamicTargetPositionClass* t = target_;
      // Cleared before the call, so Free finds nothing left to free if it runs later or from
      // within.
      target_ = nullptr;
      t->Free();
    }
    carrier_ = nullptr;
    Release();
  }
  TEngineObject::Message(sender, code, param);
}

void DynamicTargetBRUClass::Free() {
  if (target_) {
    DynamicTargetPositionClass* t = target_;
    target_ = nullptr;
    t->Free();
  }
  TEngineObject::Free();
}
