// The player flight model of a physics unit: in player mode the steering
// input turns the velocity itself through first-order "jets", the nose chases
// the velocity through an inertial spring, strafing tilts the direction of
// travel, and the afterburner and a scripted turn drive the speed and the
// input. The collision step against meshes runs before each flight step.
#pragma once
#include <functional>
#include <memory>

#include "core/eClasses.h"
#include "physics/PE_PhTimers.h"
#include "physics/PE_Roll.h"
#include "platform/d3dx9math.h"
#include "render/RE_GeometryHelpers.h"

class BaseAIUnitClass;
class ICollisionBRU;
class IOwnerBRU;
class MatrixClass;
class TCollisionComponet;
class TPhVector;
struct TShipPhysicParams;

// {65B58037-6613-48BF-94AE-A7C7A7F28D8D}
constexpr TGUID IID_IPhPlayerPhysicComponent = {
    0x65B58037, 0x6613, 0x48BF, {0x94, 0xAE, 0xA7, 0xC7, 0xA7, 0xF2, 0x8D, 0x8D}};
// {4626A0BC-CEAC-4056-9BCB-589C6E59DA0A}
constexpr TGUID IID_IPhPlayerCollision = {0x4626A0BC, 0xCEAC, 0x4056, {0x9B, 0xCB, 0x58, 0x9C, 0x6E, 0x59, 0xDA, 0x0A}};

class IPhPlayerPhysicComponent : public virtual IEngineObject {
 public:
  // Yaw (H) and pitch (V) steering intensities for both jets.
  virtual void SetRotateInput(float h, float v) = 0;
  // The nose (row 1 of the orientation); (1, 0, 0) without a matrix.
  virtual void GetDirection(D3DXVECTOR3& out) = 0;

 protected:
  ~IPhPlayerPhysicComponent() = default;
};

class IPhPlayerCollision : public virtual IEngineObject {
 public:
  virtual void SetRotateInput(float h, float v) = 0;
  virtual void GetRotateInput(float& h, float& v) = 0;
  // The afterburner ramp from the current speed to topSpeed and back to ph_MaxVelocity.
  virtual void StartForsage(float topSpeed, float upTime, float downTime) = 0;
  virtual void StopForsage() = 0;
  // The scripted turn (ignored while one runs).
  virtual void StartTurn180(float h, float v) = 0;

 protected:
  ~IPhPlayerCollision() = default;
};

// A force vector; the timed one runs out after its duration.
class TPhForce {
 public:
  D3DXVECTOR3 vector{0, 0, 0};
};
class TPhTimeForce : public TPhForce {
 public:
  virtual ~TPhTimeForce() = default;
  virtual void Reset();
  void Step(float dt);
  float duration = 0, elapsed = 0;
  bool active = false;
};

// The pull of a jet: direction x intensity x multiplier against the driven
// angular velocity, plus the timed force.
class TPhTractionForce {
 public:
  D3DXVECTOR3 Force(const D3DXVECTOR3& omega) const;
  void SetDirection(const D3DXVECTOR3& d);
  void SetIntensity(float i) { intensity = i > 1 ? 1 : i; }
  D3DXVECTOR3 direction{1, 0, 0};
  float intensity = 0;
  float multiplier = 0;
  TPhTimeForce timed;
};

// A first-order angular velocity: omega += F dt / mass.
class TPhTractionVelocity {
 public:
  void Step(float dt);
  D3DXVECTOR3 omega{0, 0, 0};
  TPhTractionForce force;
  float mass = 0.25f;
};

// The jets: steering input into an angular velocity, and turning by it.
class TRotateByJetComponent {
 public:
  TRotateByJetComponent(IRollComponent* roll, float multiplier, float mass);
  // Torque axis f x (s H - u V) on the unbanked axes; intensity at most 1.
  void SetInput(float h, float v);
  void GetInput(float& h, float& v) const { h = h_, v = v_; }
  void Step(float dt);
  // The vector turned about omega by |omega| x step time.
  D3DXVECTOR3 Rotate(const D3DXVECTOR3& v) const;
  void SetParams(float multiplier, float mass);
  const D3DXVECTOR3& Omega() const { return traction_.omega; }
  void SetOmega(const D3DXVECTOR3& w) { traction_.omega = w; }

 private:
  TPhTractionVelocity traction_;
  float dt_ = 0;
  float v_ = 0, h_ = 0;
  IRollComponent* roll_;
};

// Turns the orientation axes by its own jets and feeds the roll.
class TPlayerRotateComponent {
 public:
  TPlayerRotateComponent(IRollComponent* roll, const TShipPhysicParams* params, MatrixClass* orientation);
  void Step(float dt);
  TRotateByJetComponent& Jets() { return jets_; }

 private:
  void ReadRows();
  IRollComponent* roll_;
  TRotateByJetComponent jets_;
  MatrixClass* orientation_;
  D3DXVECTOR3 rows_[3];
};

// Steers with fixed intensities until the nose has swung away from its start
// direction (cosine at most 0.3).
class TPlayerRotate180Control {
 public:
  TPlayerRotate180Control(IPhPlayerPhysicComponent* component, std::function<void()> onEnd)
      : component_(component), onEnd_(std::move(onEnd)) {}
  void Start(const D3DXVECTOR3& startDirection, float h, float v);
  void Step(float dt);
  bool Active() const { return active_; }
  float H() const { return h_; }
  float V() const { return v_; }

 private:
  // A magnitude beyond 1 becomes its sign; both 0 is reported.
  void CheckIntensity();
  D3DXVECTOR3 start_{1, 0, 0};
  IPhPlayerPhysicComponent* component_;
  float dt_ = 0;
  std::function<void()> onEnd_;
  bool active_ = false;
  float h_ = 0, v_ = 0;
};

class TPlayerPhysicComponent : public TEngineObject, public IPhPlayerPhysicComponent {
 public:
  TPlayerPhysicComponent(const TShipPhysicParams* params, MatrixClass* orientation, TVec3d* position,
                         TRollComponent* roll);
  const char* ClassName() const override { return "TPlayerPhysicComponent"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  void SetRotateInput(float h, float v) override;
  void GetDirection(D3DXVECTOR3& out) override;
  // The flight step, dt in seconds.
  virtual void Tick(float dt);
  // Keeps the speed; a zero vector is ignored.
  void SetVelocityDirection(const D3DXVECTOR3& d) { velocity_.SetDirection(d); }
  // +1, -1 or 0.
  void SetStrafe(float target) { strafeTarget_ = target; }
  // Both jets take the record's rotate velocity and rotation mass again.
  void RefreshRotationParams();
  void StartTurn180(float h, float v);
  TPhVelocity& Velocity() { return velocity_; }
  const D3DXVECTOR3& CombinedVelocity() const { return combined_; }
  float StrafeCurrent() const { return strafeCurrent_; }
  TRotateByJetComponent& RotateJets() { return rotate_.Jets(); }
  TRotateByJetComponent& VelocityJets() { return jets_; }
  bool TurnActive() const { return turnActive_; }

 protected:
  ~TPlayerPhysicComponent() override = default;
  TPhVelocity velocity_;
  D3DXVECTOR3 combined_{0, 0, 0};
  float strafeTarget_ = 0;
  float strafeCurrent_ = 0;
  float dt_ = 0;
  MatrixClass* orientation_;
  TVec3d* position_;
  const TShipPhysicParams* params_;
  TRollComponent* roll_;
  TPlayerRotateComponent rotate_;
  TRotateByJetComponent jets_;
  TInertVector heading_{0, 80, 20, 180};
  bool turnActive_ = false;
  TPlayerRotate180Control turn_;
};

class TPlayerCollisionPhysicComponent : public TPlayerPhysicComponent, public IPhPlayerCollision {
 public:
  // Everything is borrowed from the physics unit that owns the component;
  // the collision works on the owner's IOwnerBRU (none without it).
  TPlayerCollisionPhysicComponent(IEngineObject* physicOps, TShipPhysicParams* params, MatrixClass* orientation,
                                  TPhVector* velocity, TPhVector* angularVelocity, TVec3d* position,
                                  TRollComponent* roll, BaseAIUnitClass* unit);
  const char* ClassName() const override { return "TPlayerCollisionPhysicComponent"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;

  // Read in, collision, flight, afterburner, write out.
  void Tick(float dt) override;
  void SetRotateInput(float h, float v) override { TPlayerPhysicComponent::SetRotateInput(h, v); }
  void GetRotateInput(float& h, float& v) override { RotateJets().GetInput(h, v); }
  void StartForsage(float topSpeed, float upTime, float downTime) override;
  void StopForsage() override;
  void StartTurn180(float h, float v) override { TPlayerPhysicComponent::StartTurn180(h, v); }
  // The physics unit's turn commands.
  void Turn(float h, float v) { StartTurn180(h, v); }
  bool IsForsage() const { return forsage_; }
  float GetForsageTop() const { return forsageControl_.GetTop(); }
  // The contact point of the last collision; false when none.
  bool GetContactPoint(D3DXVECTOR3& p) const;
  TCollisionComponet* Collision() { return collision_.get(); }

 protected:
  ~TPlayerCollisionPhysicComponent() override;

 private:
  void CollisionStep();
  std::unique_ptr<TCollisionComponet> collision_;
  IOwnerBRU* owner_ = nullptr;
  TPhVector* unitVelocity_;
  TPhVector* unitAngularVelocity_;
  bool forsage_ = false;
  TPhForsageVelocityControl forsageControl_;
};
