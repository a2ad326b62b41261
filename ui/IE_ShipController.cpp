/*
 * Turns mouse movement and speed commands into inputs of the player's ship. AddMouse gathers
 * movement, SteeringStep averages it into two values and ApplySteering hands them to the ship's
 * physics. Speed has two stores: the gauge's "cur", which drives the ship, and setSpeed_, the
 * manual setting kept while the maximum or minimum mode is on. MatchStep moves the same "cur"
 * towards another object's speed, and the speed commands delay it through hold_.
 */
#include "ui/IE_ShipController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Errors.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_objects.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_PlayerPhysic.h"
#include "ui/IE_StatusEngine.h"

TShipController*& ShipController() {
  static TShipController* c = nullptr;
  return c;
}

void TShipController::SetShip(TBaseGameObject* ship) { ship_.Set(ship); }
TBaseGameObject* TShipController::Ship() const { return dynamic_cast<TBaseGameObject*>(ship_.Get()); }

float TShipController::MinSpeed() {
  TPlayer* player = GameGlobals().player;
  return player ? player->playerShipMinSpeed->Value() : 2.0f;
}

// Looked up anew at each call, so a change of ship needs no upkeep here. Callers fetch it before
// changing their own state where a missing ship must leave that state alone.
TGameObjectParam& TShipController::Engine() const {
  TBaseGameObject* ship = Ship();
  TBaseGameObject* params = ship ? ship->Find("param") : nullptr;
  auto* e = params ? dynamic_cast<TGameObjectParam*>(params->Find("p_engine")) : nullptr;
  if (!e) throw EEngineError("the player ship has no engine gauge \"p_engine\"");
  return *e;
}

float TShipController::Step() const { return Engine().max->Value() / 20.0f; }

// Until the interval is exceeded the previous steering stays in force. At sensitivity 1.5, a
// movement of 4 in 10 ms gives 4 * 1.5 / 10 = 0.6, while 10 gives 1.5 and is cut to 1. An interval
// without movement brings the steering back to 0.
void TShipController::SteeringStep(float dtMs) {
  steeringClock_ += static_cast<int32_t>(std::lround(dtMs));
  if (steeringClock_ <= steeringInterval_) return;
  const float clock = static_cast<float>(steeringClock_);
  steerX_ = std::clamp(static_cast<float>(sideAcc_) * sensitivity_ / clock, -1.0f, 1.0f);
  steerY_ = std::clamp(static_cast<float>(vertAcc_) * sensitivity_ / clock, -1.0f, 1.0f);
  steeringClock_ = 0;
  sideAcc_ = vertAcc_ = 0;
}

void TShipController::StepSpeed(int direction) {
  TGameObjectParam& e = Engine();
  StopMatch();
  hold_ = matchTime_;
  // In manual mode the gauge is the starting point, since matching may have moved it away from
  // setSpeed_.
  const float from = speedMode_ == 2 ? e.cur->Value() : setSpeed_;
  const float max = e.max->Value();
  float to = from + static_cast<float>(direction) * Step();
  // With a maximum of 200 a step is 10: up from 195 stops at 200, down from 195 gives 185.
  to = direction > 0 ? std::min(to, max) : std::max(to, MinSpeed());
  // In the other modes the gauge stays put and the new setting waits in setSpeed_ for
  // SetNormalSpeedMode.
  if (speedMode_ == 2) e.cur->setValue(to);
  setSpeed_ = to;
}

// setSpeed_ is left alone, so that SetNormalSpeedMode can return to it. Matching stays on and
// resumes once the hold has run out.
void TShipController::SetMaxSpeed() {
  TGameObjectParam& e = Engine();
  hold_ = matchTime_;
  e.cur->setValue(e.max->Value());
  speedMode_ = 0;
}

void TShipController::SetMinSpeed() {
  TGameObjectParam& e = Engine();
  hold_ = matchTime_;
  // One step is a twentieth of the maximum: 10 for a maximum of 200.
  e.cur->setValue(Step());
  speedMode_ = 1;
}

void TShipController::SetNormalSpeedMode() {
  speedMode_ = 2;
  // While matching, the gauge is left to MatchStep, which may go on at once with the hold cleared;
  // otherwise the manual setting comes back.
  if (matching_)
    hold_ = 0;
  else
    Engine().cur->setValue(setSpeed_);
}

void TShipController::SetSpeed(int32_t n) {
  if (n < 0 || n > 100) {
    ReportError("TShipController.SetSpeed fault: invalid speed value - " + std::to_string(n) +
                    ". Valid range is [0..100]",
                "mhl");
    return;
  }
  TGameObjectParam& e = Engine();
  // Rounded to a whole speed: 33 percent of 250 is 82.5 and becomes 83. The mode does not change.
  setSpeed_ = std::round(e.max->Value() * static_cast<float>(n) / 100.0f);
  e.cur->setValue(setSpeed_);
}

float TShipController::GetSetSpeed() { return speedMode_ == 2 ? Engine().cur->Value() : setSpeed_; }

void TShipController::ToggleMatchSpeed(bool hasSelected) {
  if (matching_)
    StopMatch();
  else
    StartMatch(hasSelected);
}

void TShipController::StartMatch(bool hasSelected) {
  // The hold ends even when nothing is selected and matching does not start.
  hold_ = 0;
  if (!hasSelected) return;
  matching_ = true;
  if (TStatusEngine* status = StatusEngine()) status->ShowMatchIcon();
}

void TShipController::StopMatch() {
  matching_ = false;
  if (TStatusEngine* status = StatusEngine()) status->HideMatchIcon();
}

void TShipController::MatchStep(float dtMs, float targetSpeed, float shipSpeed) {
  if (!matching_) return;
  TStatusEngine* status = StatusEngine();
  // The frame that uses up the hold still moves nothing; matching goes on in the next one.
  if (hold_ > 0) {
    hold_ -= static_cast<int32_t>(std::lround(dtMs));
    if (status) status->FlashMatchIcon(true);
    return;
  }
  if (status) status->FlashMatchIcon(false);
  if (std::fabs(targetSpeed - shipSpeed) <= 1.0f) return;
  TGameObjectParam& e = Engine();
  // Ten units per second: a frame of 50 ms moves the setting by 0.5.
  const float move = dtMs / 100.0f;
  float cur = e.cur->Value() + (shipSpeed >= targetSpeed ? -move : move);
  const float min = MinSpeed();
  // The upper bound is raised to min if the engine maximum lies below it, because std::clamp
  // requires its bounds in order.
  cur = std::clamp(cur, min, std::max(min, e.max->Value()));
  e.cur->setValue(cur);
}

// Each link of the chain from ship to physics may be missing, and then the steering is dropped
// without a report.
void TShipController::ApplySteering() {
  TBaseGameObject* ship = Ship();
  auto* link = ship ? dynamic_cast<TGameObjectFreeLink*>(ship->Find("ph")) : nullptr;
  auto* bpu = link ? dynamic_cast<BaseAIUnitClass*>(link->Value()) : nullptr;
  if (IPhPlayerCollision* control = bpu ? bpu->GetPlayerControlInterface() : nullptr)
    control->SetRotateInput(steerX_, steerY_);
}

void TShipController::CycleRegime() {
  TPlayer* player = GameGlobals().player;
  IPlayerShipRegime* regime = player ? player->getPShipRegime() : nullptr;
  if (!regime) throw EEngineError("the player ship has no regimes");
  const std::string now = regime->GetRegimeClass();
  // A regime of any other class, the base one included, leads to attack, so the cycle can be
  // entered from anywhere.
  player->setPShipRegime(now == "TPlayerShipAttackRegime"    ? "TPlayerShipDefenceRegime"
                         : now == "TPlayerShipDefenceRegime" ? "TPlayerShipBaseRegime"
                                                             : "TPlayerShipAttackRegime");
}
