// The bench's save and load two seconds into the flight (what F6 and F9 do), through the
// game's start-up: the repair pack in the left wing slot of the player's ship
// comes back with the loaded game, mounted in its slot on the ship, and the
// H key still uses it to mend the hull.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/LuaEval.h"
#include "game/ge_items.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kH = 35;  // the key's scan code

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }

TEST(SampleSaveRun, ALoadedGameKeepsThePlayersMountedRepairPackAndHStillUsesIt) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-save");
  vltest::AfterSampleTicks(dir, "  if pilot.step == 1 and not started then started = true iMenu.NewGame() end",
                           "local started = false\nbench.saveAndLoad = true\n" + vltest::PrintTo("printed.txt"));
  // The pack on the ship: present, in the slot, its ship the player's.
  auto pack = [] {
    return Lua("engine_IsVar('items.repair_pack')") + " " + Lua("engine_GetVar('obj.pship.slots.pack.item')") + " " +
           Lua("tostring(engine_IsVar('items.repair_pack') == 1 and "
               "engine_GetVar('items.repair_pack.parentShip') == tostring(engine_GetHex('obj.pship')))");
  };
  int loaded = -1;
  std::istringstream run(vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (loaded < 0) {
      if (Lua("tostring(pilot.saved)") == "true" && Lua("tostring(pilot.loaded)") == "false")
        out << "saved " << pack() << "\n";
      if (Lua("tostring(pilot.loaded)") == "true") loaded = frame;
      return frame < 600;
    }
    // The slot takes its item by name, which the game resolves at its next
    // tick; then the hull is damaged and H pressed.
    if (frame == loaded + 2) {
      out << "loaded " << pack() << "\n";
      Lua("engine_SetVar('obj.pship.param.durability.cur', '100') or ''");
      Desktop()->KeyEvent(kH, true);
      Desktop()->KeyEvent(kH, false);
    }
    if (frame == loaded + 3) out << "used " << Lua("engine_GetVar('items.repair_pack.used')") << "\n";
    if (frame < loaded + 6) return true;
    out << "hull " << Lua("engine_GetVar('obj.pship.param.durability.cur')") << "\n";
    return false;
  }));
  std::map<std::string, std::string> said;
  for (std::string line; std::getline(run, line);) said[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  const std::string printed = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  // Mounted before the save and again after the load.
  EXPECT_EQ(said["saved"], "1 repair_pack true") << run.str();
  EXPECT_EQ(said["loaded"], "1 repair_pack true") << run.str() << printed;
  // H uses it: the pack runs and the hull mends from 100.
  EXPECT_EQ(said["used"], "1") << run.str();
  ASSERT_EQ(said.count("hull"), 1u) << run.str();
  EXPECT_GT(std::stof(said["hull"]), 100) << run.str();
  EXPECT_EQ(printed.find("no repair pack"), std::string::npos) << printed;
}

// The guard post's turret in a frame: whether it is there, whether it sits
// in its slot with its render unit mounted on the slot's helper, its rounds,
// whether it aims at the raider, and what is left of the raider.
struct Turret {
  bool there = false, mounted = false, aimsAtRaider = false;
  float charge = 0, raider = 0;
};

Turret TurretNow() {
  Turret t;
  TBaseGameObject* items = SystemNode("items");
  auto* turret = dynamic_cast<TGameItem*>(items ? items->Find("guardpost1_turret") : nullptr);
  TBaseGameObject* post = SystemNode("obj")->Find("guardpost1");
  t.raider = std::stof(Lua("engine_GetVar('obj.outpost_raider.param.shield.cur') + "
                           "engine_GetVar('obj.outpost_raider.param.armor.cur') + "
                           "engine_GetVar('obj.outpost_raider.param.durability.cur')"));
  if (!turret || !post) return t;
  t.there = true;
  auto* slot = dynamic_cast<TGameSlot*>(post->Find("slots")->Find("turret"));
  TBaseRenderUnit* unit = turret->GetBRUHex();
  t.mounted = slot && slot->item->Item() == turret && Lua("engine_GetVar('obj.guardpost1.slots.turret.item')") ==
                                                         "guardpost1_turret" &&
              unit && slot->helperHex->Value() && unit->Parent() == slot->helperHex->Value();
  t.charge = turret->charge->cur->Value();
  t.aimsAtRaider = Lua("tostring(engine_GetVar('items.guardpost1_turret.effects.gun.ai.bestEnemy') == "
                       "tostring(engine_GetHex('obj.outpost_raider')))") == "true";
  return t;
}

// The guard post is no ship of the player's: its turret is not in the saved
// items, and the load clears the items list. The scene stays loaded, so the
// turret comes back mounted in the guard post's slot and goes on firing at
// the raider.
TEST(SampleSaveRun, ALoadedGameRemountsTheGuardPostsTurretWhichFiresAtTheRaiderAgain) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-save");
  vltest::AfterSampleTicks(dir, "  if pilot.step == 1 and not started then started = true iMenu.NewGame() end",
                           "local started = false\nbench.saveAndLoad = true\n" + vltest::PrintTo("printed.txt"));
  // The child runs the frames: one line per frame, read back here.
  int loaded = -1;
  const std::string run = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (loaded < 0 && Lua("tostring(pilot.loaded)") == "true") loaded = frame;
    const Turret t = TurretNow();
    out << (loaded < 0 ? "before " : "after ") << t.there << " " << t.mounted << " " << t.aimsAtRaider << " "
        << t.charge << " " << t.raider << "\n";
    return loaded < 0 ? frame < 600 : frame < loaded + 60;
  });
  std::vector<Turret> before, after;
  std::istringstream lines(run);
  for (std::string when; lines >> when;) {
    Turret t;
    lines >> t.there >> t.mounted >> t.aimsAtRaider >> t.charge >> t.raider;
    (when == "before" ? before : after).push_back(t);
  }
  const std::string printed = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  ASSERT_FALSE(before.empty()) << run;
  ASSERT_GE(after.size(), 60u) << run;
  // Before the save: mounted, it spent rounds on the raider.
  EXPECT_TRUE(before.back().mounted) << run;
  EXPECT_LT(before.back().charge, before.front().charge) << run;
  EXPECT_LT(before.back().raider, before.front().raider) << run;
  // After the load: made again and in its slot, with its render unit, once
  // the slot has resolved the item's name at the next tick.
  EXPECT_NE(printed.find("remade guardpost1_turret"), std::string::npos) << printed;
  for (size_t i = 2; i < after.size(); ++i) ASSERT_TRUE(after[i].mounted) << i << "\n" << run;
  // It fires at the raider again: its rounds go and the raider loses hull.
  EXPECT_TRUE(after.back().aimsAtRaider) << run;
  EXPECT_LT(after.back().charge, after[2].charge) << run;
  EXPECT_LT(after.back().raider, after[2].raider) << run;
}

}  // namespace
