// The two camera components that ride along with a ship: the cockpit view
// (eye at a helper of the ship, leaning with the turn rate, moving with the
// acceleration, the head turned within limits) and the chase view (behind
// and above the ship, swinging with its turns). Both read the ship's
// unbanked basis, so neither view follows the bank that turning adds.
// Both hold the ship and their helper units by handle: a view whose ship is
// freed or released ends at its next step and never reads the ship again.
#pragma once
#include "core/ObjectRef.h"
#include "physics/CA_Components.h"
#include "render/RE_Camera.h"

class TCockpitComponent : public ICameraCockpit {
 public:
  explicit TCockpitComponent(ICameraPosition* camera);
  void Start(IPhObjInfo* ship, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit, float lean,
             float acceleration) override;
  void Reset() override;
  // Each input is limited to 0..1.
  void LookUp(float x) override;
  void LookDown(float x) override;
  void LookLeft(float x) override;
  void LookRight(float x) override;
  void LookReset() override;
  void Step(float dt) override;

  bool Active() const { return active_; }
  float PitchTarget() const { return pitchTarget_; }
  float YawTarget() const { return yawTarget_; }
  float Pitch() const { return pitch_; }
  float Yaw() const { return yaw_; }
  float SmoothedAcceleration() const { return smoothedAcc_; }

 private:
  void HeadPositionStep(IPhObjInfo* ship);
  void HeadLookStep();

  TInterfaceRef<IPhObjInfo> ship_;
  TInterfaceRef<TBaseRenderUnit> eyeUnit_;
  TInterfaceRef<TBaseRenderUnit> secondUnit_;
  ICameraPosition* camera_;
  bool active_ = false;
  float stepTime_ = 0;
  float pitch_ = 0, yaw_ = 0;
  float pitchTarget_ = 0, yawTarget_ = 0;
  float yawLeft_, yawRight_, pitchUp_, pitchDown_;  // radians
  float turnSpeed_;
  float leanFactor_ = 0;
  float accFactor_ = 0;
  float smoothedAcc_ = 0;
};

class TFlyComponent2 : public ICameraFly {
 public:
  explicit TFlyComponent2(ICameraPosition* camera) : camera_(camera) {}
  void Start(IPhObjInfo* ship, TBaseRenderUnit* helper, float speed) override;
  void Stop() override;
  void Step(float dt) override;

  bool Active() const { return active_; }

 private:
  TInterfaceRef<IPhObjInfo> ship_;
  TInterfaceRef<TBaseRenderUnit> helper_;
  ICameraPosition* camera_;
  bool active_ = false;
  float stepTime_ = 0;
  float speed_ = 0;
  D3DXVECTOR3 smoothed_{0, 0, 0};
};
