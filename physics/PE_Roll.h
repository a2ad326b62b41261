// Motion helpers with inertia. The roll component banks a ship: it keeps the
// unbanked ("reference") orientation of its physics unit, turns a turn rate
// into a bank angle and writes the banked orientation into the unit's
// orientation matrix. The inert vector turns a direction toward a target with
// an angular velocity that the remaining angle accelerates.
#pragma once
#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class MatrixClass;
struct TShipPhysicParams;

// {5D8E2F12-DD4F-4A6D-A805-EC1A4DEE4C9A}
constexpr TGUID IID_IRollMatrix = {0x5D8E2F12, 0xDD4F, 0x4A6D, {0xA8, 0x05, 0xEC, 0x1A, 0x4D, 0xEE, 0x4C, 0x9A}};
// {FEEC5400-EF2D-4CF5-AB8A-442F6665E6A2}
constexpr TGUID IID_IRollComponent = {0xFEEC5400, 0xEF2D, 0x4CF5, {0xAB, 0x8A, 0x44, 0x2F, 0x66, 0x65, 0xE6, 0xA2}};

// The reference (unbanked) orientation.
class IRollMatrix : public virtual IEngineObject {
 public:
  // Rows 1 to 3 (forward, side, reference up); each may be null.
  virtual void GetAxes(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) = 0;
  virtual void GetMatrix(D3DXMATRIX& out) = 0;

 protected:
  ~IRollMatrix() = default;
};

class IRollComponent : public virtual IRollMatrix {
 public:
  // The banking step: dt in seconds, the turn rate in radians per second;
  // auto-levels or free-rolls the reference, banks toward the rate's share of
  // the maximum roll angle and writes the banked orientation.
  virtual void SetTurn(float dt, float turn) = 0;
  virtual float GetRollSpeed() = 0;
  virtual float GetRollAngle() = 0;
  // Step time, roll speed and roll angle to 0.
  virtual void Reset() = 0;

 protected:
  ~IRollComponent() = default;
};

class TRollComponent : public TEngineObject, public IRollComponent {
 public:
  // Banks the borrowed orientation matrix; reads the record live.
  TRollComponent(MatrixClass* orientation, const TShipPhysicParams* params);
  const char* ClassName() const override { return "TRollComponent"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;

  void GetAxes(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) override;
  void GetMatrix(D3DXMATRIX& out) override;
  void SetTurn(float dt, float turn) override;
  float GetRollSpeed() override { return rollSpeed_; }
  float GetRollAngle() override { return rollAngle_; }
  void Reset() override;

  // Free roll: the target speed is value x the maximum (the maximum for 0),
  // to the left positive, to the right negative.
  void RollLeft(float value);
  void RollRight(float value);
  void StopRoll() { freeRollTarget_ = 0; }
  // On: the reference up levels itself toward world up (NPC mode); off: it
  // turns at the free roll speed (player mode).
  void SetAutoLevel(bool on) { autoLevel_ = on; }
  // Off: a third of the record's roll angle and a fading of 5.
  void SetFullRoll(bool on) { fullRoll_ = on; }
  float FreeRollTarget() const { return freeRollTarget_; }
  const MatrixClass* Reference() const { return reference_; }

 protected:
  ~TRollComponent() override = default;

 private:
  MatrixClass* reference_;
  float rollSpeed_ = 0;
  float rollAngle_ = 0;
  D3DXVECTOR3 referenceUp_{0, 0, 1};
  float dt_ = 0;
  float freeRollSpeed_ = 0;
  float freeRollMax_;
  float freeRollTarget_ = 0;
  MatrixClass* orientation_;
  const TShipPhysicParams* params_;
  bool fullRoll_ = true;
  bool autoLevel_ = true;
};

// Radians and seconds; the angle limit is given in degrees.
class TInertVector {
 public:
  TInertVector(float speedCap, float force, float fading, float angleLimitDeg);
  // Replaces each value given (null keeps it).
  void Set(const float* speedCap, const float* force, const float* fading, const float* angleLimitDeg);
  // The current direction turned toward the target by one step, at the
  // current direction's length.
  D3DXVECTOR3 CalcValue(const D3DXVECTOR3& current, const D3DXVECTOR3& target, float dt);
  const D3DXVECTOR3& AngularVelocity() const { return angularVelocity_; }
  void SetAngularVelocity(const D3DXVECTOR3& w) { angularVelocity_ = w; }

 private:
  float force_;     // angular acceleration per unit of sin(angle / 2)
  float speedCap_;  // 0: no cap
  float fading_;    // damping per second
  float angleLimit_;
  D3DXVECTOR3 angularVelocity_{0, 0, 0};
};
