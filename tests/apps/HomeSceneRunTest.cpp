// The home scene through the game's own start-up: the subsystem loads the
// sample system and its outpost location (the guard post, the gate trigger
// and the patrol anchors at the location's helpers), the outpost starts
// before the opening fly-by, the gate's watch reports the raider off the
// gate, the guard post's turret fires at the raider, and the player's repair
// pack restores the hull while it is used.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

// The check: the state of the outpost every ten ticks; 20 ticks after the
// pack is mounted the player's hull is damaged to a quarter of its full
// value (logged) and the pack used, the hull logged each tick from then on.
const char* kBody =
    "  if n == 1 then\n"
    "    log('outpost objects: ' .. engine_GetVar('obj.guardpost1.location') .. ' ' ..\n"
    "        engine_GetVar('obj.gate.SOClass') .. ' ' .. engine_GetVar('obj.patrol1.SOClass') .. ' ' ..\n"
    "        engine_GetVar('obj.patrol2.SOClass') .. ' ' .. engine_GetVar('scene.home.locations.outpost.loaded'))\n"
    "  end\n"
    "  if n % 10 == 0 and engine_IsVar('items.guardpost1_turret') == 1 then\n"
    "    local enemy = engine_GetVar('items.guardpost1_turret.effects.gun.ai.bestEnemy')\n"
    "    log('turret: charge ' .. engine_GetVar('items.guardpost1_turret.charge') ..\n"
    "        ' aims at raider ' .. tostring(enemy ~= '' and enemy == engine_GetHex('obj.outpost_raider')) ..\n"
    "        ' raider shield ' .. engine_GetVar('obj.outpost_raider.param.shield'))\n"
    "  end\n"
    "  if repair.armed then m = (m or 0) + 1 end\n"
    "  if m == 20 then\n"
    "    local full = tonumber(engine_GetVar('obj.pship.param.durability.max'))\n"
    "    log('full hull ' .. full)\n"
    "    engine_SetVar('obj.pship.param.durability.cur', tostring(full / 4))\n"
    "    repair.use()\n"
    "  end\n"
    "  if m and m > 20 and m < 40 and engine_IsVar('items.repair_pack') == 1 then\n"
    "    log('hull ' .. engine_GetVar('obj.pship.param.durability') .. ' used ' ..\n"
    "        engine_GetVar('items.repair_pack.used'))\n"
    "  end\n"
    "  if m == 40 then checkDone = 1 end\n";

// The numbers after each occurrence of the prefix, in order.
std::vector<double> NumbersAfter(const std::string& text, const std::string& prefix) {
  std::vector<double> numbers;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    numbers.push_back(std::stod(text.substr(at + prefix.size())));
  return numbers;
}

TEST(HomeSceneRun, TheOutpostLoadsItsTurretFiresItsGateReportsAndThePackRepairs) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "home-scene");
  vltest::AfterSampleTicks(dir, kBody, vltest::PrintTo("printed.txt") + "intro.skip = false\n");
  vltest::RunFramesInChild(dir, [](int, std::ostream&) { return EvalLuaString("checkDone") != "1"; });
  const std::string out = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");

  // The load in its order, the outpost's start before the fly-by.
  std::vector<size_t> at;
  for (const char* line : {"outpost: raider off the gate", "outpost: started", "intro fly-by starts",
                           "outpost: the gate watches", "outpost: raider at the gate"}) {
    at.push_back(out.find(line));
    EXPECT_NE(at.back(), std::string::npos) << line << "\n" << out;
  }
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i << "\n" << out;
  // The guard post stands in the outpost; gate and anchors are triggers of
  // their classes; the location is loaded.
  EXPECT_NE(out.find("outpost objects: outpost 12 13 13 1"), std::string::npos) << out;

  // The turret aims at the raider and spends rounds on it; its shield drops.
  const std::vector<double> charge = NumbersAfter(out, "turret: charge ");
  const std::vector<double> shield = NumbersAfter(out, " raider shield ");
  ASSERT_GE(charge.size(), 5u) << out;
  EXPECT_NE(out.find("aims at raider true"), std::string::npos) << out;
  EXPECT_LT(charge.back(), charge.front()) << out;
  EXPECT_LT(shield.back(), 150) << out;

  // The hull rises from a quarter while the pack is used, up to full; then
  // the use ends.
  const std::vector<double> full = NumbersAfter(out, "full hull ");
  ASSERT_EQ(full.size(), 1u) << out;
  const std::vector<double> hull = NumbersAfter(out, "\nhull ");
  ASSERT_GE(hull.size(), 12u) << out;
  EXPECT_GT(hull[1], full[0] / 4) << out;
  EXPECT_DOUBLE_EQ(hull.back(), full[0]) << out;
  EXPECT_NE(out.find(" used 0"), std::string::npos) << out;
}

}  // namespace
