// The player flight model of a physics unit, as the unit drives it: it runs
// in player mode from the player's input. Until the flight model and its
// collisions are built in, it keeps what it is given and moves nothing.
#pragma once
#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class BaseAIUnitClass;
class MatrixClass;
class TPhVector;
class TRollComponent;
struct TShipPhysicParams;

class TPlayerCollisionPhysicComponent : public TEngineObject {
 public:
  // Everything is borrowed from the physics unit that owns the component.
  TPlayerCollisionPhysicComponent(IEngineObject* physicOps, TShipPhysicParams* params, MatrixClass* orientation,
                                  TPhVector* velocity, TPhVector* angularVelocity, TRollComponent* roll,
                                  BaseAIUnitClass* unit)
      : physicOps_(physicOps), params_(params), orientation_(orientation), velocity_(velocity),
        angularVelocity_(angularVelocity), roll_(roll), unit_(unit) {}
  const char* ClassName() const override { return "TPlayerCollisionPhysicComponent"; }

  // One step in seconds.
  void Tick(float) {}
  bool IsForsage() const { return false; }
  // The top speed of the afterburner ramp.
  float GetForsageTop() const { return 0; }
  // The flight direction follows the unit's velocity direction.
  void SetVelocityDirection(const D3DXVECTOR3&) {}
  // The 180-degree turn with sideways and up-down intensities.
  void Turn(float, float) {}
  // Strafe input: +1 left, -1 right, 0 none.
  void SetStrafe(float) {}
  // Takes the record's rotation values again after versatility changed them.
  void RefreshRotationParams() {}
  // The contact point of the last collision; false when none.
  bool GetContactPoint(D3DXVECTOR3&) const { return false; }

 protected:
  ~TPlayerCollisionPhysicComponent() override = default;

 private:
  IEngineObject* physicOps_;
  TShipPhysicParams* params_;
  MatrixClass* orientation_;
  TPhVector* velocity_;
  TPhVector* angularVelocity_;
  TRollComponent* roll_;
  BaseAIUnitClass* unit_;
};
