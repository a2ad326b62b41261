// The sample's own save and load two seconds into the flight, through the
// game's start-up: the repair pack in the left wing slot of the player's ship
// comes back with the loaded game, mounted in its slot on the ship, and the
// H key still uses it to mend the hull.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kH = 35;  // the key's scan code

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }

TEST(SampleSaveRun, ALoadedGameKeepsThePlayersMountedRepairPackAndHStillUsesIt) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-save");
  vltest::AfterSampleTicks(dir, "  if pilot.step == 1 and not started then started = true iMenu.NewGame() end",
                           "local started = false\n" + vltest::PrintTo("printed.txt"));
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
      Lua("engine_SetVar('obj.pship.param.durability.cur', '200') or ''");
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
  // H uses it: the pack runs and the hull mends from 200.
  EXPECT_EQ(said["used"], "1") << run.str();
  ASSERT_EQ(said.count("hull"), 1u) << run.str();
  EXPECT_GT(std::stof(said["hull"]), 200) << run.str();
  EXPECT_EQ(printed.find("no repair pack"), std::string::npos) << printed;
}

}  // namespace
