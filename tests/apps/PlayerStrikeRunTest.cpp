// The sample's player ship flown through the game's own start-up in frames
// of exactly 30 ms, so the flight is the same on any machine: its speed rises
// to the target the script gave, it strikes the station, loses speed once and
// ramps back up as it slides off; its AI model hears of the hit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaEval.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/TestSupport.h"

namespace {

TEST(PlayerStrikeDeath, ThePlayersShipStrikesTheStationLosesSpeedOnceAndRampsBack) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "player-strike");
  // One line of the player ship's speed a frame from the player's first tick
  // until six and a half seconds of its flight.
  // The sample starts the ship on a way clear of the station: here it starts
  // on its old line, close enough to the ring to graze it.
  bool placed = false;
  const std::string text = vltest::RunFramesInChild(dir, [&placed](int, std::ostream& out) {
    if (!placed && EvalLuaString("pilot and pilot.step >= 1 and 'y' or ''") == "y") {
      TBaseRenderUnit* ship = vltest::UnitOfObject("pship");
      if (auto* physics = ship ? dynamic_cast<BaseAIUnitClass*>(BPUOf(ship)) : nullptr)
        physics->SetPosition(D3DXVECTOR3(1060.0f, 156.0f, 100.0f));
      placed = true;
    }
    const std::string speed =
        EvalLuaString("pilot and pilot.step > 0 and tostring(engine_GetObjSpeed(engine_GetHex('obj.pship'))) or ''");
    if (!speed.empty()) out << speed << "\n";
    return EvalLuaString("pilot and pilot.time >= 6500 and 'done' or ''") != "done";
  });
  std::vector<float> speed;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) speed.push_back(std::strtof(l.c_str(), nullptr));
  ASSERT_GE(speed.size(), 100u) << text;
  EXPECT_EQ(speed.front(), 0.0f);
  // One clear loss of speed (the strike), then back up to the target of 120
  // without another loss.
  size_t strike = 1;
  while (strike < speed.size() && speed[strike] + 5 >= speed[strike - 1]) ++strike;
  ASSERT_LT(strike, speed.size()) << text;
  size_t back = strike;
  while (back < speed.size() && speed[back] < 119.5f) ++back;
  ASSERT_LT(back, speed.size()) << text;
  for (size_t i = strike + 1; i <= back; ++i) EXPECT_GE(speed[i] + 5, speed[i - 1]) << i << "\n" << text;
  // The strike is a hit the ship's AI model hears of.
  EXPECT_NE(dir.Read("logs/log.txt").find("->onDamaged->ai->pship->obj->"), std::string::npos);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
