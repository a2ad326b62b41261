// The player's ship from interface input: mouse movement averaged into two
// steering values, and the speed setting in twentieths of the engine maximum.
#pragma once
#include <cstdint>

#include "core/ObjectRef.h"

class TBaseGameObject;
class TGameObjectParam;

class TShipController {
 public:
  // The player ship whose gauge "param.p_engine" carries the speed setting ("cur",
  // with the engine maximum in "max"; the gauge's tick makes a changed setting
  // the ship's target speed), handed over by the player whenever it changes;
  // null while there is none or once it is freed.
  void SetShip(TBaseGameObject* ship);
  TBaseGameObject* Ship() const;

  void AddMouse(int32_t dx, int32_t dy) {
    sideAcc_ += dx;
    vertAcc_ -= dy;
  }
  // Once more than the steering interval has gathered, the accumulated
  // movement per millisecond times the sensitivity becomes the steering,
  // clamped to [-1, 1].
  void SteeringStep(float dtMs);
  float GetSteerX() const { return steerX_; }
  float GetSteerY() const { return steerY_; }
  // The steering (sideways, vertical) becomes the rotation input of the
  // ship's player physics; nothing without a ship or player physics.
  void ApplySteering();

  // Speed commands; each but SetSpeed holds speed matching off for the match
  // time. Those touching the ship raise EEngineError without one.
  void SpeedUp() { StepSpeed(+1); }
  void SpeedDown() { StepSpeed(-1); }
  void SetMaxSpeed();
  void SetMinSpeed();
  void SetNormalSpeedMode();
  // n percent of the maximum; outside 0..100 the game ends with a report.
  void SetSpeed(int32_t n);
  float GetSetSpeed();
  uint8_t SpeedMode() const { return speedMode_; }

  // Speed matching with the selected object. StartMatch is told whether the
  // player has one selected. The status display shows the matching icon
  // while it is on, flashing during the hold.
  void ToggleMatchSpeed(bool hasSelected);
  void StartMatch(bool hasSelected);
  void StopMatch();
  bool Matching() const { return matching_; }
  int32_t Hold() const { return hold_; }
  // While matching, one frame of it with the speeds of the selected object's and the
  // ship's physics units: after the hold, "cur" moves ten units per second
  // towards the target speed when they differ by more than 1.
  void MatchStep(float dtMs, float targetSpeed, float shipSpeed);

  void SetMatchTime(int32_t ms) { matchTime_ = ms; }
  void SetSensitivity(float s) { sensitivity_ = s; }
  void SetSteeringInterval(int32_t ms) { steeringInterval_ = ms; }

  // The ship's main regime goes attack -> defence -> base -> attack.
  void CycleRegime();

 private:
  TGameObjectParam& Engine() const;
  float Step() const;
  // The player's "playerShipMinSpeed" (2 without a player).
  static float MinSpeed();
  void StepSpeed(int direction);

  TObjectRef ship_;
  int32_t steeringClock_ = 0;
  int32_t steeringInterval_ = 1;
  float setSpeed_ = 1.0f;
  uint8_t speedMode_ = 2;  // 0 maximum, 1 minimum, 2 manual
  float sensitivity_ = 1.5f;
  int32_t vertAcc_ = 0;
  int32_t sideAcc_ = 0;
  float steerY_ = 0.0f;
  float steerX_ = 0.0f;
  int32_t matchTime_ = 10000;
  bool matching_ = false;
  int32_t hold_ = 0;
};

// The one controller of the run, null until the interface creates it.
TShipController*& ShipController();
