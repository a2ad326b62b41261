// The NPC motion model of a physics unit: the steering model with the
// commands the game drives it with. Until the steering is built in, it keeps
// its switch and moves nothing.
#pragma once
#include "core/eClasses.h"

class IOwnerPhObj;
class IRollComponent;
struct TShipPhysicParams;

class TNPCPhysicComponent : public TEngineObject {
 public:
  // Owner, record and roll are borrowed from the physics unit.
  TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
      : owner_(owner), params_(params), roll_(roll) {}
  const char* ClassName() const override { return "TNPCPhysicComponent"; }

  // Set while the unit is in NPC mode.
  void SetActive(bool on) { active_ = on; }
  bool IsActive() const { return active_; }
  // One step in milliseconds.
  virtual void Tick(float) {}
  bool IsForsage() const { return false; }
  float GetForsageSpeed() const { return 0; }
  // The speed command without end callback.
  void SetSpeed(float) {}
  void ForsageOn(float) {}
  void ForsageOff(float) {}
  bool IsFollower(const TNPCPhysicComponent*) const { return false; }
  // Kept; the steering does not use it.
  void SetEventInterface(IEngineObject* e) { event_ = e; }

 protected:
  ~TNPCPhysicComponent() override = default;

 private:
  IOwnerPhObj* owner_;
  TShipPhysicParams* params_;
  IRollComponent* roll_;
  IEngineObject* event_ = nullptr;
  bool active_ = false;
};
