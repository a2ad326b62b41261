// Fixtures of the player-model tests: the record of a player ship and a
// collision event as the game object's handler receives it.
#pragma once
#include "game/ge_events.h"
#include "physics/PE_PhysicParams.h"

namespace phtest {

// Top speed 200 (target 100, 4 s to it), turning at 1.5 rad/s, rotation mass 0.25 s.
inline TShipPhysicParams PlayerParams() {
  TShipPhysicParams p;
  p.ph_MaxVelocity = 200;
  p.curMaxVelocity = 100;
  p.ph_AccelerateTime = 4;
  p.ph_MaxRotateVelocity = 1.5f;
  p.rotateMass = 0.25f;
  p.ph_MaxRollAngle = 0.7f;
  p.ph_RollForceMultiply = 8;
  p.ph_RollFading = 4;
  return p;
}

// Counts its firings and keeps the data it was given.
class FixtureEvent : public TEngineObject, public IGameCollisionEvent {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IGameCollisionEvent) {
      *out = static_cast<IGameCollisionEvent*>(this);
      return S_OK;
    }
    return TEngineObject::QueryInterface(iid, out);
  }
  void Event() override { ++fired; }
  void SetEventData(TEngineObject* d) override { data = d; }
  TEngineObject* GetEventObject() override { return this; }
  int fired = 0;
  TEngineObject* data = nullptr;
};

}  // namespace phtest
