// The sample's heads-up bars, lamps and countdown in the game program
// started on the sample folder, in frames of exactly 30 ms: the mission sets
// no countdown of its own; once a game is started, the shield bar shortens
// when the debug service takes a tenth of the shield and turns red with the
// shield lamps lit when it is gone (the lamp of the shield under half only
// from then on), and the countdown the script set counts down in its clock
// text.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_HelperBars.h"
#include "ui/IE_Indicator.h"
#include "ui/IE_desktop.h"

namespace {

template <class T>
T* Hud(const char* name) {
  uint8_t fault = 0;
  return Desktop() ? dynamic_cast<T*>(Desktop()->GetChild(fault, name, false)) : nullptr;
}

TEST(HudLampsRun, TheShieldBarFallsTheLampsLightAndTheCountdownRuns) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "hud-lamps");
  // Each frame from the game's start: "<frame> <shield bar's first part's
  // width> <its colour> <lit shield lamps> <TIMER GET> <clock text>".
  int startedAt = -1;
  const std::string written = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (startedAt < 0) {
      if (EvalLuaString("(pilot and pilot.step or 0) >= 2 and 'y' or 'n'") != "y") return frame < 600;
      // No countdown runs before the check sets one.
      out << "mission " << EvalLuaString("engine_Serv('TIMER', 'GET')") << '\n';
      LuaMachine()->RunCommand(
          "iMenu.NewGame() engine_Serv('TIMER', 'SET', '60')");
      startedAt = frame;
      return true;
    }
    const int n = frame - startedAt;
    if (n == 10) LuaMachine()->RunCommand("engine_Serv('DEBUG', 'DECSHIELD')");
    if (n == 20)
      for (int i = 0; i < 9; ++i) LuaMachine()->RunCommand("engine_Serv('DEBUG', 'DECSHIELD')");
    auto* bar = Hud<TActiveHelperBar>("sp_bar");
    auto* lamps = Hud<TIndicator>("IndicatorArray");
    auto* clock = Hud<TLabelNode>("CountdownTimer");
    if (!bar || !lamps || !clock) {
      out << "missing\n";
      return false;
    }
    auto* first = dynamic_cast<TImageNode*>(bar->GetChild(0));
    std::string lit;
    // O: the shield fell under a tenth; P: it stays there; C: it is under half.
    const std::pair<const char*, char> shieldLamps[] = {{"itShieldOff", 'O'}, {"itShieldOffPermanent", 'P'}, {"itCriticalDamage", 'C'}};
    for (const auto& [name, letter] : shieldLamps)
      if (Hud<TSensNode>(name)->Visible()) lit += letter;
    out << n << ' ' << first->Width() << ' ' << std::hex << first->ImageColour() << std::dec << ' '
        << (lit.empty() ? "-" : lit) << ' ' << EvalLuaString("engine_Serv('TIMER', 'GET')") << ' '
        << clock->GetText() << '\n';
    return n < 140;
  });
  ASSERT_EQ(written.find("missing"), std::string::npos) << written;
  struct Line {
    int n = 0, width = 0, seconds = 0;
    std::string colour, lit, clock;
  };
  std::vector<Line> lines;
  std::istringstream in(written);
  std::string word;
  int mission = 0;
  in >> word >> mission;
  EXPECT_EQ(word, "mission") << written;
  EXPECT_EQ(mission, 0) << written;
  for (Line l; in >> l.n >> l.width >> l.colour >> l.lit >> l.seconds >> l.clock;) lines.push_back(l);
  ASSERT_EQ(lines.size(), 140u) << written;
  auto at = [&](int n) { return lines[static_cast<size_t>(n - 1)]; };
  // The sample's shield row: full and in its own blue before the debug
  // service; 180 of 200 fills 86 of the bar's 96 pixels, still blue; none
  // left: no bar, the red third, and both shield lamps lit; the passing one
  // goes out three seconds (100 frames) later, the lasting one stays.
  EXPECT_EQ(at(9).width, 96) << written;
  EXPECT_EQ(at(9).colour, "ff40c0ff") << written;
  EXPECT_EQ(at(9).lit, "-") << written;
  EXPECT_EQ(at(15).width, 86) << written;
  EXPECT_EQ(at(15).colour, "ff40c0ff") << written;
  EXPECT_EQ(at(15).lit, "-") << written;
  EXPECT_EQ(at(25).width, 0) << written;
  EXPECT_EQ(at(25).colour, "ffff3020") << written;
  EXPECT_EQ(at(25).lit, "OPC") << written;
  EXPECT_EQ(at(140).lit, "PC") << written;
  // The countdown: 60 seconds less the frames' 30 ms each; the clock shows
  // minutes, seconds and hundredths.
  EXPECT_EQ(at(1).seconds, 59) << written;
  EXPECT_EQ(at(1).clock, "0:59:97") << written;
  EXPECT_EQ(at(100).seconds, 57) << written;
  EXPECT_EQ(at(100).clock, "0:57:00") << written;
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i].seconds, lines[i - 1].seconds);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
