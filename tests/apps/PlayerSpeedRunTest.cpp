// The sample's player ship flown through the game's own start-up in frames
// of exactly 30 ms: once it cruises at its engine's full setting (past its
// strike on the station), five presses of the speed-down key's service take
// the setting from 100 to 75, and the ship slows to three quarters of its top
// speed and holds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

// In the child: one line a frame of the player ship's speed from the
// player's first tick, "down" and the setting where the speed is set down,
// until 8.8 seconds of its flight (the afterburner starts at nine).
[[noreturn]] void SlowThePlayersShip(const vltest::TempDir& dir) {
  vltest::StartGameHere(dir);
  std::ofstream out(dir.File("speeds.txt"));
  bool down = false;
  for (int frame = 0; frame < 3000; ++frame) {
    Core()->FrameWithTime(30);
    const std::string speed =
        EvalLuaString("pilot and pilot.step > 0 and tostring(engine_GetObjSpeed(engine_GetHex('obj.pship'))) or ''");
    if (!speed.empty()) out << speed << "\n";
    if (!down && EvalLuaString("pilot and pilot.time >= 6500 and 'down' or ''") == "down") {
      // What the key S does, five times.
      for (int i = 0; i < 5; ++i) LuaMachine()->RunCommand("engine_Serv('SHIP', 'SPEED', 'DOWN')");
      out << "down " << EvalLuaString("engine_GetVar('obj.pship.param.p_engine.cur')") << "\n";
      down = true;
    }
    if (EvalLuaString("pilot and pilot.time >= 8800 and 'done' or ''") == "done") break;
  }
  out.close();
  std::_Exit(0);
}

TEST(PlayerSpeedDeath, TheSpeedDownKeySlowsThePlayersShipInFlight) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "player-speed");
  EXPECT_EXIT(SlowThePlayersShip(dir), ::testing::ExitedWithCode(0), "");
  const std::string text = dir.Read("speeds.txt");
  std::vector<float> before, after;
  std::string setting;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("down ", 0) == 0)
      setting = l.substr(5);
    else
      (setting.empty() ? before : after).push_back(std::strtof(l.c_str(), nullptr));
  }
  ASSERT_FALSE(setting.empty()) << text;
  EXPECT_FLOAT_EQ(std::stof(setting), 75.0f);
  ASSERT_GE(before.size(), 10u) << text;
  ASSERT_GE(after.size(), 60u) << text;
  // Cruising at the engine's full setting: the top speed of 120.
  EXPECT_EQ(before.back(), 120.0f) << text;
  // Then down to 75 percent of it, never below, and held there for the last
  // second.
  for (size_t i = 1; i < after.size(); ++i) EXPECT_LE(after[i], after[i - 1] + 1) << i << "\n" << text;
  for (size_t i = after.size() - 33; i < after.size(); ++i) EXPECT_EQ(after[i], 90.0f) << i << "\n" << text;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
