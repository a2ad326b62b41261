// The heads-up lamps and clock: the indicator array of 35 warning and state
// lamps (child buttons shown while their indicator is on, each with its own
// automatic-off time, and a test mode that lights them one after another),
// and the game timer that counts unpaused milliseconds up or down.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/ObjectRef.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_HudWidgets.h"

class TIndicator : public TOpacityNode, public IHudIndicators {
  VL_NODE_CLASS(TIndicator)

 public:
  static constexpr int kLamps = 35;
  // The lamps' child names by index.
  static const char* const kLampNames[kLamps];
  static constexpr int32_t kTestStepMs = 500;

  // Shown with its automatic-off time to run; an index outside the table
  // does nothing.
  void TurnOn(int index) override;
  // Hidden, nothing left to run.
  void TurnOff(int index) override;
  void TurnOnByName(const std::string& name) { TurnOn(StrToIndicatorType(name)); }
  void TurnOffByName(const std::string& name) { TurnOff(StrToIndicatorType(name)); }
  void TurnOffAll();
  // The lamp's index; an unknown name is an interface fault (level 2) and
  // answers the last lamp.
  int StrToIndicatorType(const std::string& name);

  bool AllOn() const { return allOn_; }
  bool TestMode() const { return testMode_; }
  int Selected() const { return selected_; }
  int32_t AutoOffTime(int index) const { return lamps_[static_cast<size_t>(index)].autoOffMs; }
  int32_t Remaining(int index) const { return lamps_[static_cast<size_t>(index)].remainingMs; }

  // "INIT" binds the lamps by name; "TURNON", "TURNOFF" the selected lamp;
  // "TURNONALL", "TURNOFFALL"; "TESTON", "TESTOFF".
  void ExeMethod(const std::string& name) override;
  // The test cycle and the automatic-off countdowns, unless all are on.
  void Tick(int dt) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  struct Lamp {
    TInterfaceRef<TSensNode> button;
    int32_t autoOffMs = 0;  // 0: stays on
    int32_t remainingMs = 0;
  };
  void Init();
  void Show(int index, bool on);

  bool testMode_ = false;
  uint8_t testIndex_ = 0;
  uint8_t previousTest_ = kLamps - 1;
  int32_t testMs_ = 0;
  bool allOn_ = false;
  std::array<Lamp, kLamps> lamps_{};
  int selected_ = 0;
};

// The clock at (15, 400) on the layout: up as m:ss, down as m:ss:hh; a
// countdown that runs out stops and hides the clock. It stands still while
// the desktop is paused.
class TGameTimer : public TLabelNode {
  VL_NODE_CLASS(TGameTimer)

 public:
  static constexpr int32_t kLeft = 15, kTop = 400;
  // "m:ss" of the milliseconds.
  static std::string UpText(int32_t ms);
  // "m:ss:hh" of the milliseconds.
  static std::string DownText(int32_t ms);

  // Time := seconds and shown.
  void Start(int32_t seconds);
  // Time := 0 and hidden.
  void Stop();
  int32_t GetSeconds() const { return timeMs_ / 1000; }
  int32_t TimeMs() const { return timeMs_; }
  bool Countdown() const { return countdown_; }

  // "STOPTIMER".
  void ExeMethod(const std::string& name) override;
  void Tick(int dt) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  void Show(const std::string& text);

  int32_t timeMs_ = 0;
  bool countdown_ = false;
};
