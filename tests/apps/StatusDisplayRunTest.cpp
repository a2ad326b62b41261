// The sample's status display in the game program started on the sample
// folder: once a game is started, the speed number rises after the
// ship is set to its top speed, and the shield number falls after the debug
// service takes a tenth of the shield.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

TEST(StatusDisplayRun, TheSpeedAndShieldNumbersFollowTheShip) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "status-display");
  // The check: it stops the ship as soon as the pilot took it, sets the top
  // speed once the number reads 0, and takes a tenth of the shield a second
  // later; every tick it writes both numbers. Nothing else strikes the ship
  // meanwhile: ship A holds its fire and the pirate the player meets is
  // unarmed.
  vltest::AfterSampleTicks(
      dir,
      "  if pilot.step < 1 then return end\n"
      "  if pilot.step == 1 then iMenu.NewGame() engine_Serv('SHIP', 'SPEED', 'SET', '0') end\n"
      "  local speed = getfast_text(get_hex('P_SpeedValue'))\n"
      "  local shield = getfast_text(get_hex('sp_label'))\n"
      "  if stage == 'stop' and speed == '0' then stage = 'max' engine_Serv('SHIP', 'SPEED', 'MAX') note('max')\n"
      "  elseif stage == 'max' and tonumber(speed) >= 60 then stage = 'shield' at = ticks\n"
      "  elseif stage == 'shield' and ticks == at + 1 then engine_Serv('DEBUG', 'DECSHIELD') note('decshield')\n"
      "  elseif stage == 'shield' and ticks == at + 5 then stage = 'done' trace:close() engine_Serv('game', 'quit') return end\n"
      "  note(speed .. ' ' .. shield)\n"
      "  if ticks > 3000 then trace:close() engine_Serv('game', 'quit') end",
      vltest::PrintTo("printed.txt") + "weapons.fired = true\nfight.hold = true\nlocal trace = io.open('status.txt', 'w')\n"
      "function note(s) trace:write(s, '\\n') trace:flush() end\n"
      "stage, at = 'stop', 0\n");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::string text = dir.Read("status.txt");
  std::istringstream in(text);
  std::vector<int> shields;
  std::string mark;
  std::vector<int> afterMax, afterDec;
  for (std::string l; std::getline(in, l);) {
    if (l == "max" || l == "decshield") {
      mark = l;
      continue;
    }
    const int speed = std::atoi(l.c_str()), shield = std::atoi(l.substr(l.find(' ') + 1).c_str());
    if (mark == "max") afterMax.push_back(speed);
    if (mark == "decshield") afterDec.push_back(shield);
    if (mark != "decshield") shields.push_back(shield);
  }
  ASSERT_GE(afterMax.size(), 3u) << text;
  EXPECT_LT(afterMax.front(), afterMax.back()) << text;
  for (size_t i = 1; i < afterMax.size(); ++i) EXPECT_GE(afterMax[i], afterMax[i - 1]) << text;
  // The sample ship's shield of 200 loses a tenth.
  ASSERT_FALSE(afterDec.empty()) << text;
  ASSERT_FALSE(shields.empty()) << text;
  EXPECT_EQ(shields.back(), 200) << text << dir.Read("printed.txt");
  EXPECT_EQ(afterDec.back(), 180) << text;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// On the screen, over the flying ship: the speed scale on the left filled in
// its green by the ship's speed (before the game starts the display is not
// driven and the scale shows no green) and the temperature bar's frame under
// the clock, its top and bottom edges lit across the bar's width.
TEST(StatusDisplayRun, TheSpeedScaleAndTemperatureBarShowOverTheFlyingShipOnXvfb) {
  vltest::XvfbGame game("xvfb-status");
  vltest::Shot menu, flying;
  ASSERT_TRUE(game.MenuThenFlight(menu, flying));
  const vltest::Rect speedScale{30, 240, 50, 376};
  const vltest::Rect frameEdges[] = {{16, 464, 216, 465}, {16, 474, 216, 475}};
  auto green = [](const uint8_t* p) { return p[1] > 180 && p[0] < 120 && p[2] < 150; };
  auto lit = [](const uint8_t* p) { return p[0] > 100 && p[1] > 100 && p[2] > 90; };
  EXPECT_GT(flying.Count(speedScale, green), 150);
  EXPECT_LT(menu.Count(speedScale, green), 20);
  for (const vltest::Rect& edge : frameEdges) EXPECT_GT(flying.Count(edge, lit), 180);
  EXPECT_EQ(game.ErrorLog(), "");
}

}  // namespace
