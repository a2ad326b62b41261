// What the ship status display asks of the heads-up widgets that have node
// classes of their own: value bars, the indicator lamps, the target's model
// view and the rocket lock pointer. A bound node that does not offer the
// interface is passed over.
#pragma once
#include <string>

class IHudValueBar {
 public:
  // 0 (empty) to 1 (full).
  virtual void SetBarValue(float value) = 0;

 protected:
  ~IHudValueBar() = default;
};

// The lamps by their index in the indicator array; on lamps go out after
// their own automatic-off time.
class IHudIndicators {
 public:
  virtual void TurnOn(int index) = 0;
  virtual void TurnOff(int index) = 0;

 protected:
  ~IHudIndicators() = default;
};

class IHudTargetView {
 public:
  // Made active and shown with the model of that name.
  virtual void ShowModel(const std::string& spacemodel) = 0;

 protected:
  ~IHudTargetView() = default;
};

class IHudLockPointer {
 public:
  virtual void LoseTarget() = 0;
  // A mouse movement: the pointer backs off during its next tick.
  virtual void ClearApproach() = 0;

 protected:
  ~IHudLockPointer() = default;
};
