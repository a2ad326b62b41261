/*
 * Switches a set of warning lamps and runs a clock label. INIT binds the lamps to child controls
 * by name and must come before they can show; turning one on makes its control visible and starts
 * a countdown that Tick runs down to hide it. The lamp chosen by ACTIVEINDICATOR is the one that
 * later TURNON, TURNOFF and AUTOOFFTIME act on. The clock counts milliseconds up or down in its
 * own Tick and rewrites its text when the shown digits change.
 */
#include "ui/IE_Indicator.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

// The position here is the lamp's index throughout, so reordering changes which lamp a number
// means. Names are matched exactly, case included.
const char* const TIndicator::kLampNames[kLamps] = {
    "itApproach",       "itShieldOff",       "itShieldOffPermanent", "itShieldDismount",      "itArmorOff",
    "itArmorOffPermanent", "itArmorDismount", "itFire",              "itCriticalDamageValue", "itAutopilot",
    "itMessage",        "itDefendMode",      "itAttackMode",         "itHeatMode",            "itFreezeMode",
    "itNormalizeMode",  "itStealthMode",     "itBerserkMode",        "itIsDetected",          "itImpact",
    "itMissileApproach", "itMissileDestroy", "itMineField",     "itCriticalDamage",      "itRepair",
    "itFreez",          "itSafety",          "itOnAim",              "itOnGunning",           "itNewMission",
    "itMissionComplete", "itMissionFailed",  "itProtectWarning",     "itFormation",           "itCheckFormation"};

// ---- the indicator array -----------------------------------------------

void TIndicator::Show(int index, bool on) {
  // A lamp with no control bound is passed over, though its time still runs.
  if (TSensNode* button = lamps_[static_cast<size_t>(index)].button.Get()) button->SetVisible(on);
}

void TIndicator::TurnOn(int index) {
  if (index < 0 || index >= kLamps) return;
  Lamp& lamp = lamps_[static_cast<size_t>(index)];
  Show(index, true);
  // Turning a lit lamp on again restarts its time. With an autoOffMs of 0 it stays on until it is
  // turned off, as Tick skips it.
  lamp.remainingMs = lamp.autoOffMs;
}

void TIndicator::TurnOff(int index) {
  if (index < 0 || index >= kLamps) return;
  Show(index, false);
  lamps_[static_cast<size_t>(index)].remainingMs = 0;
}

void TIndicator::TurnOffAll() {
  // Lets Tick count again; it stands still while allOn_ is set.
  allOn_ = false;
  for (int i = 0; i < kLamps; ++i) TurnOff(i);
}

int TIndicator::StrToIndicatorType(const std::string& name) {
  for (int i = 0; i < kLamps; ++i)
    if (name == kLampNames[i]) return i;
  iTools()->ReportError("TIndicator.StrToIndicatorType fault: control - " + Name() + ", value - " + name,
                        NodeFault::EndsGame);
  // If the report returns, the last lamp stands in, so the result is always a valid index.
  return kLamps - 1;
}

void TIndicator::Init() {
  for (int i = 0; i < kLamps; ++i) {
    uint8_t fault = 0;
    TSimpleNode* node = ChildByName(fault, kLampNames[i], true);
    // A missing child, or one that is no TSensNode, unbinds the lamp.
    lamps_[static_cast<size_t>(i)].button.Set(node ? node->AsSens() : nullptr);
  }
}

void TIndicator::ExeMethod(const std::string& name) {
  if (name == "INIT") return Init();
  if (name == "TURNON") return TurnOn(selected_);
  if (name == "TURNOFF") return TurnOff(selected_);
  if (name == "TURNONALL") {
    allOn_ = true;
    // The times set here do not run down while allOn_ is set.
    for (int i = 0; i < kLamps; ++i) TurnOn(i);
    return;
  }
  if (name == "TURNOFFALL") return TurnOffAll();
  if (name == "TESTON") {
    testMode_ = true;
    testIndex_ = 0;
    return;
  }
  if (name == "TESTOFF") {
    testMode_ = false;
    return;
  }
  TOpacityNode::ExeMethod(name);
}

void TIndicator::Tick(int dt) {
  TOpacityNode::Tick(dt);
  // 1. All on: nothing counts.
  if (allOn_) return;
  // 2. The test cycle.
  if (testMode_) {
    testMs_ += dt;
    // Each step lights the next lamp and darkens the one before; after the last index the cycle
    // returns to 0.
    if (testMs_ > kTestStepMs) {
      testMs_ = 0;
      TurnOn(testIndex_);
      TurnOff(previousTest_);
      previousTest_ = testIndex_;
      testIndex_ = static_cast<uint8_t>(testIndex_ == kLamps - 1 ? 0 : testIndex_ + 1);
    }
  }
  // 3. The automatic-off times.
  for (int i = 0; i < kLamps; ++i) {
    Lamp& lamp = lamps_[static_cast<size_t>(i)];
    if (lamp.remainingMs <= 0) continue;
    // Held at zero, so 30 ms left with a tick of 50 gives exactly 0 and the lamp is hidden once.
    lamp.remainingMs = std::max(0, lamp.remainingMs - dt);
    if (lamp.remainingMs == 0) Show(i, false);
  }
}

bool TIndicator::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "ACTIVEINDICATOR") return selected_ = StrToIndicatorType(value), true;
    // Takes effect the next time this lamp is turned on; a countdown already running keeps its old
    // length.
    if (key == "AUTOOFFTIME") return lamps_[static_cast<size_t>(selected_)].autoOffMs = IntValue(value), true;
  } catch (const std::exception&) {
    PropertyFault("TIndicator", false, key, value);
    return true;
  }
  return TOpacityNode::SetKey(key, value);
}

bool TIndicator::GetKey(const std::string& key, std::string& value) {
  if (key == "---") return value.clear(), true;
  return TOpacityNode::GetKey(key, value);
}

// ---- the game timer ----------------------------------------------------

// "%.2d" keeps two digits after a sign: a clock started below zero reads
// "0:-04", not "0:-4".
std::string TGameTimer::UpText(int32_t ms) {
  char text[24];
  // 125000 ms reads "2:05".
  std::snprintf(text, sizeof text, "%d:%.2d", ms / 60000, ms % 60000 / 1000);
  return text;
}

std::string TGameTimer::DownText(int32_t ms) {
  char text[32];
  // The last pair is hundredths of a second: 65430 ms reads "1:05:43".
  std::snprintf(text, sizeof text, "%d:%.2d:%.2d", ms / 60000, ms % 60000 / 1000, ms % 1000 / 10);
  return text;
}

void TGameTimer::Start(int32_t seconds) {
  // Multiplied in 64 bits and clamped, so 3000000 seconds stops at the largest 32-bit count
  // instead of wrapping.
  timeMs_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{seconds} * 1000, INT32_MIN, INT32_MAX));
  SetVisible(true);
}

void TGameTimer::Stop() {
  timeMs_ = 0;
  SetVisible(false);
}

void TGameTimer::Show(const std::string& text) {
  // SetText lays the label out again, which is worth skipping on the many ticks that leave the
  // digits as they were.
  if (text != GetText()) SetText(text);
}

void TGameTimer::ExeMethod(const std::string& name) {
  if (name == "STOPTIMER") return Stop();
  TLabelNode::ExeMethod(name);
}

void TGameTimer::Tick(int dt) {
  TLabelNode::Tick(dt);
  // A pause holds the clock, but the label's own tick above has already run.
  if (Desktop() && Desktop()->pause) return;
  if (!countdown_) {
    timeMs_ = static_cast<int32_t>(std::min<int64_t>(int64_t{timeMs_} + dt, INT32_MAX));
    Show(UpText(timeMs_));
  } else {
    // A countdown at zero is stopped or not yet started, so it is left hidden and unmoved.
    if (timeMs_ <= 0) return;
    timeMs_ -= dt;
    if (timeMs_ <= 0) return Stop();
    Show(DownText(timeMs_));
  }
  // The position is set again on each running tick, so a place given by a script does not last.
  SetTop(kTop);
  SetLeft(kLeft);
}

bool TGameTimer::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "TIMER") return Start(IntValue(value)), true;
    // Changes the direction alone; the time already on the clock is kept.
    if (key == "COUNTDOWN") return countdown_ = value == "1", true;
  } catch (const std::exception&) {
    PropertyFault("TGameTimer", false, key, value);
    return true;
  }
  return TLabelNode::SetKey(key, value);
}
