// The NPC motion model of a physics unit: the steering model, stepped while
// the unit is in NPC mode, with the end callback of the current command.
#pragma once
#include <functional>

#include "physics/PE_BasePhysicUnit.h"

class TNPCPhysicComponent : public BasePhysicUnitClass {
 public:
  // Owner, record and roll are borrowed from the physics unit; inactive
  // until the unit switches it on.
  TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll);
  const char* ClassName() const override { return "TNPCPhysicComponent"; }

  // Set while the unit is in NPC mode; switching off clears the state flags
  // and the speed regime.
  void SetActive(bool on);
  bool IsActive() const { return active_; }
  // One step in milliseconds; a step longer than a second is skipped.
  void Tick(float ms) override;
  // The speed command without end callback.
  void SetSpeed(float) {}
  bool IsFollower(const TNPCPhysicComponent*) const { return false; }
  // Called once when the current command ends; null for none.
  void SetEndCallback(std::function<void()> callback) { endCallback_ = std::move(callback); }
  // Kept; the steering does not use it.
  void SetEventInterface(IEngineObject* e) { event_ = e; }

 protected:
  ~TNPCPhysicComponent() override = default;
  void OnCommandEnd() override;

 private:
  std::function<void()> endCallback_;
  IEngineObject* event_ = nullptr;
  bool active_ = false;
};
