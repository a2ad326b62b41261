// The heads-up lamps and clocks made by class name: the 35 lamps by name,
// their automatic-off times, the test cycle and all-on; the clock's texts,
// its place, its countdown's end and its pause; and the services that drive
// them.
#include <gtest/gtest.h>

#include <string>

#include "NodeTestSupport.h"
#include "ui/IE_Indicator.h"

namespace {

using uitest::FirstReport;

// Builds the 35 lamps as named child nodes of one array node and drives them by Lua commands,
// direct calls and hand-made frames. The tests read the result from the children's visibility, so
// they check what the player would see and not only the array's own state.
class Lamps : public uitest::FreshDesktop {
 public:
  void SetUp() override {
    FreshDesktop::SetUp();
    Lua("run('insert', 'IndicatorArray', 'desktop', '', 'TIndicator')");
    lamps = Find<TIndicator>("IndicatorArray");
    ASSERT_NE(lamps, nullptr);
    // Each lamp is a child found by its name and starts hidden. INIT runs last, when all the
    // children exist.
    for (const char* name : TIndicator::kLampNames)
      Lua(std::string("run('insert', '") + name + "', 'IndicatorArray') run('update', '" + name + "', 'VISIBLE', '0')");
    Lua("run('IndicatorArray::INIT')");
  }
  // The name must belong to an existing node, since the result of the search is used without a
  // null check.
  bool Lit(const char* name) { return Find<TSensNode>(name)->Visible(); }
  // The names of the lit lamps, in index order.
  std::string LitLamps() {
    std::string lit;
    for (const char* name : TIndicator::kLampNames)
      if (Lit(name)) lit += std::string(lit.empty() ? "" : " ") + name;
    return lit;
  }
  // Runs n separate frames of ms each, not one long frame. The difference matters to the test
  // cycle, which takes at most one step in these short frames and then gathers time anew.
  void Ticks(int n, int ms = 100) {
    for (int i = 0; i < n; ++i) desk->TickWalk(ms);
  }

  TIndicator* lamps = nullptr;
};

TEST_F(Lamps, TheLampsAreNamedInTheirOrder) {
  // The order is written out here instead of being taken from kLampNames, so a reordering there
  // fails this test. Other tests rely on it through bare indices such as 7 for itFire and 19 for
  // itImpact.
  const char* const expected[] = {
      "itApproach",        "itShieldOff",      "itShieldOffPermanent", "itShieldDismount",  "itArmorOff",
      "itArmorOffPermanent", "itArmorDismount", "itFire",               "itCriticalDamageValue", "itAutopilot",
      "itMessage",         "itDefendMode",     "itAttackMode",         "itHeatMode",        "itFreezeMode",
      "itNormalizeMode",   "itStealthMode",    "itBerserkMode",        "itIsDetected",      "itImpact",
      "itMissileApproach", "itMissileDestroy", "itMineField",          "itCriticalDamage",  "itRepair",
      "itFreez",           "itSafety",         "itOnAim",              "itOnGunning",       "itNewMission",
      "itMissionComplete", "itMissionFailed",  "itProtectWarning",     "itFormation",       "itCheckFormation"};
  static_assert(std::size(expected) == TIndicator::kLamps);
  for (int i = 0; i < TIndicator::kLamps; ++i) {
    EXPECT_EQ(lamps->StrToIndicatorType(expected[i]), i) << expected[i];
    // The index reaches the child of that name.
    lamps->TurnOn(i);
    // Comparing the whole list also shows that no other lamp came on with this one.
    EXPECT_EQ(LitLamps(), expected[i]);
    lamps->TurnOff(i);
  }
  EXPECT_EQ(LitLamps(), "");
}

TEST_F(Lamps, ByNameAndBySelectionTheLampsGoOnAndOff) {
  lamps->TurnOnByName("itRepair");
  // TURNON has no lamp argument and acts on the one chosen by ACTIVEINDICATOR. itFire was lit
  // second but is listed first, because LitLamps goes by index: 7 before 24.
  Lua("run('update', 'IndicatorArray', 'ACTIVEINDICATOR', 'itFire') run('IndicatorArray::TURNON')");
  EXPECT_EQ(LitLamps(), "itFire itRepair");
  EXPECT_EQ(lamps->Selected(), 7);
  Lua("run('IndicatorArray::TURNOFF')");
  lamps->TurnOffByName("itRepair");
  EXPECT_EQ(LitLamps(), "");
  // Reading the empty key answers an empty text.
  std::string text = "x";
  EXPECT_TRUE(lamps->GetProperty("---", text));
  EXPECT_EQ(text, "");
}

TEST_F(Lamps, AnUnknownLampNameIsReportedAndTakesTheLastLamp) {
  EXPECT_EQ(FirstReport([&] { EXPECT_EQ(lamps->StrToIndicatorType("itNothing"), 34); }),
            "TIndicator.StrToIndicatorType fault: control - IndicatorArray, value - itNothing");
  EXPECT_EQ(FirstReport([&] { Lua("run('update', 'IndicatorArray', 'AUTOOFFTIME', 'soon')"); }),
            "TIndicator.SetProperty fault: control - IndicatorArray, property - AUTOOFFTIME, value - soon");
}

TEST_F(Lamps, ALampGoesOutAfterItsOwnTimeAndTurningItOnAgainRestartsIt) {
  // AUTOOFFTIME applies to the lamp selected in the same update, in milliseconds: 3000 is 30
  // frames of 100 ms, so after 29 frames 100 ms remain.
  Lua("run('update', 'IndicatorArray', 'ACTIVEINDICATOR', 'itImpact', 'AUTOOFFTIME', '3000')");
  lamps->TurnOnByName("itImpact");
  lamps->TurnOnByName("itRepair");  // no time of its own: stays on
  Ticks(29);
  EXPECT_EQ(LitLamps(), "itImpact itRepair");
  EXPECT_EQ(lamps->Remaining(19), 100);
  Ticks(1);
  EXPECT_EQ(LitLamps(), "itRepair");
  // On again after 2 s of a new run: another 3 s from there.
  lamps->TurnOn(19);
  // These 20 frames leave 1000 ms. Without a restart the lamp would go out 10 frames later, so
  // being lit after 29 more shows that the full 3000 ms began again.
  Ticks(20);
  lamps->TurnOn(19);
  Ticks(29);
  EXPECT_TRUE(Lit("itImpact"));
  Ticks(1);
  EXPECT_FALSE(Lit("itImpact"));
  // A frame longer than the time left puts it out without going below 0.
  lamps->TurnOn(19);
  desk->TickWalk(5000);
  EXPECT_EQ(lamps->Remaining(19), 0);
  EXPECT_FALSE(Lit("itImpact"));
}

TEST_F(Lamps, TheTestCycleLightsOneLampAfterAnotherAndWraps) {
  Lua("run('IndicatorArray::TESTON')");
  // A step once more than 500 ms gathered: with frames of 100 ms, every sixth.
  Ticks(5);
  EXPECT_EQ(LitLamps(), "");
  Ticks(1);
  EXPECT_EQ(LitLamps(), "itApproach");
  Ticks(6);
  EXPECT_EQ(LitLamps(), "itShieldOff");
  // 33 steps lead from index 1 to index 34, the last lamp; the step after that wraps to index 0.
  Ticks(6 * 33);
  EXPECT_EQ(LitLamps(), "itCheckFormation");
  Ticks(6);
  EXPECT_EQ(LitLamps(), "itApproach");
  Lua("run('IndicatorArray::TESTOFF')");
  Ticks(12);
  EXPECT_EQ(LitLamps(), "itApproach");
}

TEST_F(Lamps, AllOnStopsTheTimesAndTheCycleUntilAllOff) {
  Lua("run('update', 'IndicatorArray', 'ACTIVEINDICATOR', 'itFire', 'AUTOOFFTIME', '300')");
  Lua("run('IndicatorArray::TESTON') run('IndicatorArray::TURNONALL')");
  EXPECT_TRUE(lamps->AllOn());
  // These 2000 ms would outlast itFire's 300 ms and give the cycle three steps if either were
  // still running.
  Ticks(20);
  for (const char* name : TIndicator::kLampNames) EXPECT_TRUE(Lit(name)) << name;
  EXPECT_EQ(lamps->Remaining(7), 300);
  Lua("run('IndicatorArray::TURNOFFALL')");
  EXPECT_FALSE(lamps->AllOn());
  EXPECT_EQ(LitLamps(), "");
  // The cycle goes on from where it stood.
  Ticks(6);
  EXPECT_EQ(LitLamps(), "itApproach");
}

TEST_F(Lamps, TheServicesResetTheLamps) {
  lamps->TurnOn(3);
  Lua("run('IndicatorArray::TURNONALL')");
  Lua("engine_Serv('INTERFACE', 'RESETINDICATORS')");
  EXPECT_FALSE(lamps->AllOn());
  EXPECT_EQ(LitLamps(), "");
}

class Clock : public uitest::FreshDesktop {
 public:
  void SetUp() override {
    FreshDesktop::SetUp();
    // The countdown starts at 500, 20 and the count-up clock hidden, so that later tests can tell
    // when a clock has moved to its own place or shown itself.
    Lua("run('insert', 'GameTimer', 'desktop', '', 'TGameTimer')\n"
        "run('insert', 'CountdownTimer', 'desktop', '', 'TGameTimer')\n"
        "run('update', 'CountdownTimer', 'COUNTDOWN', '1', 'LEFT', '500', 'TOP', '20')\n"
        "run('update', 'GameTimer', 'VISIBLE', '0')");
    up = Find<TGameTimer>("GameTimer");
    down = Find<TGameTimer>("CountdownTimer");
  }
  void Ticks(int n, int ms) {
    for (int i = 0; i < n; ++i) desk->TickWalk(ms);
  }
  // The arguments are pasted in as Lua source, so strings need their own quotes. A service that
  // returns nil gives an empty text.
  std::string Serv(const std::string& args) { return EvalLuaString("engine_Serv(" + args + ") or ''"); }

  TGameTimer* up = nullptr;
  TGameTimer* down = nullptr;
};

TEST_F(Clock, TheTextsShowMinutesSecondsAndHundredths) {
  struct Case {
    int32_t ms;
    const char* up;
    const char* down;
  };
  // Minutes are not carried into hours: 7384560 ms is 123 minutes and 4560 ms, hence 123:04:56.
  // Fractions are cut, not rounded, so 59999 ms still shows 0:59.
  const Case cases[] = {
      {0, "0:00", "0:00:00"},         {65000, "1:05", "1:05:00"}, {89990, "1:29", "1:29:99"},
      {59999, "0:59", "0:59:99"},     {600000, "10:00", "10:00:00"}, {7384560, "123:04", "123:04:56"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TGameTimer::UpText(c.ms), c.up) << c.ms;
    EXPECT_EQ(TGameTimer::DownText(c.ms), c.down) << c.ms;
  }
}

TEST_F(Clock, BelowZeroTheSecondsKeepTwoDigitsAfterTheirSign) {
  struct Case {
    int32_t ms;
    const char* up;
  };
  // Minutes and seconds are both cut toward zero and each keeps its own sign: -61000 ms gives -1
  // minute and -1 second, while -999 ms gives 0 seconds and loses its sign.
  const Case cases[] = {
      {-4000, "0:-04"}, {-4500, "0:-04"}, {-999, "0:00"}, {-59999, "0:-59"}, {-60000, "-1:00"}, {-61000, "-1:-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(TGameTimer::UpText(c.ms), c.up) << c.ms;
  // A clock started below zero counts up through these texts.
  Lua("run('update', 'GameTimer', 'TIMER', '-5')");
  // TIMER takes seconds: -5000 ms plus 1000 ms of frames is -4000 ms.
  Ticks(10, 100);
  EXPECT_EQ(up->GetText(), "0:-04");
}

TEST_F(Clock, ACountUpClockShowsTheTimeAtItsPlace) {
  Lua("run('update', 'GameTimer', 'TIMER', '0')");
  EXPECT_TRUE(up->Visible());
  Ticks(650, 100);
  EXPECT_EQ(up->GetText(), "1:05");
  EXPECT_EQ(up->GetSeconds(), 65);
  EXPECT_EQ(up->Left(), 15);
  EXPECT_EQ(up->Top(), 400);
}

TEST_F(Clock, ACountdownShowsHundredthsAndHidesItselfAtTheEnd) {
  Lua("run('update', 'CountdownTimer', 'TIMER', '90')");
  // One frame of 10 ms leaves 89990 ms, which shows as 1:29:99.
  desk->TickWalk(10);
  EXPECT_EQ(down->GetText(), "1:29:99");
  EXPECT_EQ(down->Left(), 15);
  EXPECT_EQ(down->Top(), 400);
  // 89990 less 89900 leaves 90 ms, or 9 hundredths. The next frame of 100 ms is longer than that,
  // so the time stops at 0 instead of going negative, and the text keeps its last value.
  Ticks(899, 100);
  EXPECT_TRUE(down->Visible());
  EXPECT_EQ(down->GetText(), "0:00:09");
  desk->TickWalk(100);
  EXPECT_FALSE(down->Visible());
  EXPECT_EQ(down->TimeMs(), 0);
  // Stopped, it stays so.
  Ticks(10, 100);
  EXPECT_EQ(down->TimeMs(), 0);
  EXPECT_EQ(down->GetText(), "0:00:09");
}

TEST_F(Clock, WhileTheDesktopIsPausedTheClocksStandStill) {
  Lua("run('update', 'CountdownTimer', 'TIMER', '30') run('update', 'GameTimer', 'TIMER', '5')");
  up->SetLeft(700);  // a place the clock leaves at its next update
  desk->SetPause(true);
  // The countdown is no longer ticked; the clock that is checks the pause.
  Ticks(10, 100);
  EXPECT_EQ(up->TimeMs(), 5000);
  EXPECT_EQ(down->TimeMs(), 30000);
  EXPECT_EQ(up->Left(), 700);
  desk->SetPause(false);
  desk->TickWalk(100);
  EXPECT_EQ(up->TimeMs(), 5100);
  EXPECT_EQ(down->TimeMs(), 29900);
  EXPECT_EQ(up->Left(), 15);
}

TEST_F(Clock, TheTimerServicesStartReadAndStopTheClocks) {
  // 90 s less 2500 ms is 87500 ms, and GET answers whole seconds, cut to 87.
  EXPECT_EQ(Serv("'TIMER', 'SET', '90'"), "");
  EXPECT_TRUE(down->Visible());
  Ticks(25, 100);
  EXPECT_EQ(Serv("'TIMER', 'GET'"), "87");
  // The $ marks a hexadecimal number: the clock starts at 16 s and counts up 2 s to 18.
  EXPECT_EQ(Serv("'MISSIONTIMER', 'SET', '$10'"), "");
  Ticks(20, 100);
  EXPECT_EQ(Serv("'MISSIONTIMER', 'GET'"), "18");
  // Service and command names are accepted in lower case too. Stopping hides the countdown and
  // sets its time to 0.
  EXPECT_EQ(Serv("'timer', 'stop'"), "");
  EXPECT_FALSE(down->Visible());
  EXPECT_EQ(Serv("'TIMER', 'GET'"), "0");
  Lua("run('CountdownTimer::STOPTIMER')");
  EXPECT_EQ(FirstReport([&] { Lua("run('update', 'GameTimer', 'TIMER', 'ten')"); }),
            "TGameTimer.SetProperty fault: control - GameTimer, property - TIMER, value - ten");
}

}  // namespace
