// A game saved and loaded by the player two seconds into the flight, through
// the game's start-up: the repair pack in the left wing slot of the player's
// ship comes back with the loaded game, mounted in its slot on the ship, and
// the H key still uses it to mend the hull; the guard post's turret stays in
// its slot and fires on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/SampleGames.h"
#include "core/LuaEval.h"
#include "game/ge_items.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kH = 35;  // the key's scan code

using vltest::Lua;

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

// The game, the player's save and load two seconds into the flight: each
// frame the turret's state, before the load and after it ("turret before",
// "turret after"), for a second after the load; the repair pack on the
// player's ship while the game is saved ("saved") and once it is loaded
// ("loaded"), when the hull is damaged and H pressed: the pack's use
// ("used") and the hull ("hull") a few frames later.
void SaveAndLoad(vltest::PlayedGame& game) {
  const vltest::TempDir& dir = game.dir;
  vltest::CopyGame(dir, "sample-save");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterSampleTicks(dir,
                           "  if pilot.step == 1 and not started then started = true iMenu.NewGame() end\n" +
                               vltest::SaveThenLoadWhen("pilot.time >= 2000"),
                           "local started = false\n" + vltest::PlayerSavesAndLoads() + vltest::PrintTo("printed.txt"));
  // The pack on the ship: present, in the slot, its ship the player's.
  auto pack = [] {
    return Lua("engine_IsVar('items.repair_pack')") + " " + Lua("engine_GetVar('obj.pship.slots.pack.item')") + " " +
           Lua("tostring(engine_IsVar('items.repair_pack') == 1 and "
               "engine_GetVar('items.repair_pack.parentShip') == tostring(engine_GetHex('obj.pship')))");
  };
  int loaded = -1;
  game.text = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (loaded < 0) {
      if (Lua("tostring(check.saved)") == "true" && Lua("tostring(check.loaded)") == "false")
        out << "saved " << pack() << "\n";
      if (Lua("tostring(check.loaded)") == "true") loaded = frame;
    } else if (frame == loaded + 2) {
      // The slot takes its item by name, which the game resolves at its
      // next tick; then the hull is damaged and H pressed.
      out << "loaded " << pack() << "\n";
      Lua("engine_SetVar('obj.pship.param.durability.cur', '100') or ''");
      Desktop()->KeyEvent(kH, true);
      Desktop()->KeyEvent(kH, false);
    } else if (frame == loaded + 3) {
      out << "used " << Lua("engine_GetVar('items.repair_pack.used')") << "\n";
    } else if (frame == loaded + 6) {
      out << "hull " << Lua("engine_GetVar('obj.pship.param.durability.cur')") << "\n";
    }
    const Turret t = TurretNow();
    out << "turret " << (loaded < 0 ? "before " : "after ") << t.there << " " << t.mounted << " " << t.aimsAtRaider
        << " " << t.charge << " " << t.raider << "\n";
    return loaded < 0 ? frame < 600 : frame < loaded + 60;
  });
}

TEST(SampleLoadedGame, ALoadedGameKeepsThePlayersMountedRepairPackAndHStillUsesIt) {
  const vltest::PlayedGame& game = vltest::PlayedOnce(SaveAndLoad);
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  std::istringstream run(game.text);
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

// The guard post is no ship of the player's: its turret is not in the saved
// items, and the load clears the items list. The scene stays loaded, and so
// does the turret as it was: mounted in the guard post's slot, aiming at the
// raider, with the rounds it had left.
TEST(SampleLoadedGame, ALoadedGameKeepsTheGuardPostsTurretAsItWas) {
  const vltest::PlayedGame& game = vltest::PlayedOnce(SaveAndLoad);
  EXPECT_EQ(game.failure, "") << game.text;
  const vltest::TempDir& dir = game.dir;
  const std::string& run = game.text;
  std::vector<Turret> before, after;
  std::istringstream lines(run);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string turret, when;
    Turret t;
    if (!(words >> turret >> when) || turret != "turret") continue;
    words >> t.there >> t.mounted >> t.aimsAtRaider >> t.charge >> t.raider;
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
  // After the load: kept in its slot, with its render unit, all along.
  EXPECT_NE(printed.find("kept guardpost1_turret"), std::string::npos) << printed;
  for (size_t i = 0; i < after.size(); ++i) ASSERT_TRUE(after[i].mounted) << i << "\n" << run;
  // Still at the raider, with the rounds it had when the game was saved.
  EXPECT_TRUE(after.back().aimsAtRaider) << run;
  EXPECT_LE(after.front().charge, before.back().charge) << run;
  EXPECT_LE(after.back().raider, before.back().raider) << run;
}

// What a game holds at a moment, as one line: the player's objectives and
// loaded locations, every ship's slots with the item in each (its model, its
// effects and whether its ship is that one), the player's ship and control,
// and the mission's state.
const char* kSnapshot = R"lua(
local function names(path)
  local list = {}
  for name in string.gmatch(engine_GetTable(path), "%[%[(.-)%]%]") do table.insert(list, name) end
  table.sort(list)
  return list
end
local function item(ship, name)
  if name == "" then return "" end
  local i = "items." .. name
  if engine_IsVar(i) ~= 1 then return name .. "(missing)" end
  return name .. "(" .. engine_GetVar(i .. ".mesh") .. " " .. engine_GetTable(i .. ".effects") .. " " ..
         tostring(engine_GetVar(i .. ".parentShip") == tostring(engine_GetHex("obj." .. ship))) .. ")"
end
function snapshot()
  local parts = {}
  for _, list in ipairs({ "player.objectives", "player.loadedLocations" }) do
    for _, n in ipairs(names(list)) do table.insert(parts, list .. "." .. n .. "=" .. engine_GetVar(list .. "." .. n)) end
  end
  for _, ship in ipairs(names("obj")) do
    if engine_IsVar("obj." .. ship .. ".slots") == 1 then
      for _, slot in ipairs(names("obj." .. ship .. ".slots")) do
        table.insert(parts, ship .. "." .. slot .. "=" .. item(ship, engine_GetVar("obj." .. ship .. ".slots." .. slot .. ".item")))
      end
    end
  end
  table.insert(parts, "player.ship=" .. engine_GetVar("player.ship") .. " control=" .. engine_GetVar("player.selfShipControl") ..
               " subsystem=" .. engine_GetVar("player.subsystem"))
  for _, key in ipairs({ "started", "enemyDown", "homeward", "over" }) do
    table.insert(parts, "fight." .. key .. "=" .. tostring(fight[key]))
  end
  for _, key in ipairs({ "ordered", "arrived" }) do table.insert(parts, "mission." .. key .. "=" .. tostring(mission[key])) end
  table.insert(parts, "hud=" .. tostring(mission.hud.objective) .. "," .. tostring(mission.hud.done))
  table.insert(parts, "followers=" .. tostring(followers.started) .. "," .. tostring(followers.joined))
  return table.concat(parts, "; ")
end
)lua";

// The three moments of the run, each taken the first tick its condition holds:
// the player flies and the pirate has not struck yet; the player's fire has
// taken some of the pirate's shield; the pirate is destroyed and the ship on
// its way home.
const char* kMoments = R"lua(
moments = { done = 0, list = {
  { name = "before", when = function() return pilot.step == 3 and (fight.strikes.enemy or 0) == 0 end },
  { name = "during", when = function()
      return not fight.enemyDown and engine_IsVar("obj.enemy") == 1 and
             tonumber(engine_GetVar("obj.enemy.param.shield.cur")) < tonumber(engine_GetVar("obj.enemy.param.shield.max"))
    end },
  { name = "after", when = function() return fight.enemyDown and not fight.over end },
} }
-- The state after the load, read at the next of the sample's ticks before
-- it runs (the loaded slots take their items by name in the frames between).
local sampleTick = obj_Tick
function obj_Tick(ms)
  if moments.pending then
    print("moment " .. moments.pending .. " saved: " .. moments.saved)
    print("moment " .. moments.pending .. " loaded: " .. snapshot())
    moments.done = moments.done + 1
    moments.pending = nil
  end
  sampleTick(ms)
end
)lua";

// The player saves the game at each moment and loads it at once.
const char* kSaveAtMoments = R"lua(
  local m = moments.list[moments.done + 1]
  if m and not moments.pending and m.when() then
    moments.saved = snapshot()
    checkLoad(checkSave())
    moments.pending = m.name
  end
)lua";

// The sample as ./play.sh starts it, New game clicked in the menu, the
// player's fire held through the fight: a game saved and loaded before the
// fight, during it and once the pirate is gone comes back each time with its
// objectives, loaded locations, every ship's items in their slots (guns
// included) and the mission's state as they were; and the mission plays on
// to its end (the keeper's dialog at the station answered).
TEST(SampleSaveRun, AGameSavedAndLoadedBeforeDuringAndAfterTheFightPlaysOnToTheMissionsEnd) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-save-moments");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  vltest::AfterPlayersTicks(dir,
                            "  if n == 3 and not started then started = true run('NewGameButton::ONMOUSECLICK') end\n" +
                                std::string(kSaveAtMoments),
                            "local started = false\n" + vltest::PlayerSavesAndLoads() + kSnapshot + kMoments +
                                vltest::PrintTo("printed.txt"));
  int shotAt = -1;
  const std::string run = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    // The player holds fire once the fight is on, and again after each load
    // (a loaded game hands the ship to the weapon panel afresh).
    const int loads = std::stoi(Lua("tostring(moments.done)"));
    if (Lua("tostring(fight.started and not fight.enemyDown)") == "true" && shotAt != loads) {
      shotAt = loads;
      Lua("tostring(engine_Serv('GUNS', 'SHOOTON'))");
    }
    // Home, the player answers the station keeper (the key 1) until the
    // dialog ends, once a load's state has been read.
    if (Lua("tostring(iDialog.open and not moments.pending)") == "true") Lua("tostring(iDialog.Choose(1))");
    if (Lua("tostring(fight.over)") == "true" || frame == 2399) {
      out << "over " << loads << " " << frame << " " << Lua("tostring(fight.enemyDown)") << " "
          << Lua("tostring(fight.strikes.enemy)") << "\n";
      return false;
    }
    return true;
  });
  const std::string printed = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  ASSERT_NE(run.find("over 3"), std::string::npos) << run << printed.substr(printed.size() - std::min<size_t>(printed.size(), 4000));
  struct Moment {
    const char* name;
    std::vector<std::string> holds, lacks;
  } moments[] = {
      {"before",
       {"player.objectives.pirate=Destroy the pirate", "player.loadedLocations.outpost=outpost",
        "enemy.nose=enemy_gun(turret {[[gun]],} true)", "ship_a.back=sample_gun(turret {[[gun]],} true)",
        "guardpost1.turret=guardpost1_turret(turret {[[gun]],} true)", "pship.nose=pship_gun(turret {[[gun]],} true)",
        "player.ship=pship control=1", "fight.enemyDown=false"},
       {}},
      {"during",
       {"player.objectives.pirate=Destroy the pirate", "player.loadedLocations.outpost=outpost", "enemy.nose=enemy_gun(turret {[[gun]],} true)",
        "pship.nose=pship_gun(turret {[[gun]],} true)", "player.ship=pship control=1", "fight.started=true",
        "fight.enemyDown=false"},
       {"player.objectives.dock="}},
      {"after",
       {"player.objectives.dock=Return to the station", "player.loadedLocations.outpost=outpost",
        "pship.nose=pship_gun(turret {[[gun]],} true)", "fight.enemyDown=true", "fight.homeward=true"},
       {"player.objectives.pirate="}},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    const std::string prefix = std::string("moment ") + m.name;
    const size_t s = printed.find(prefix + " saved: "), l = printed.find(prefix + " loaded: ");
    ASSERT_NE(s, std::string::npos) << printed;
    ASSERT_NE(l, std::string::npos) << printed;
    const std::string saved = printed.substr(s + prefix.size() + 8, printed.find('\n', s) - s - prefix.size() - 8);
    const std::string loaded = printed.substr(l + prefix.size() + 9, printed.find('\n', l) - l - prefix.size() - 9);
    EXPECT_EQ(loaded, saved);
    for (const std::string& text : m.holds) EXPECT_NE(saved.find(text), std::string::npos) << text << "\n" << saved;
    for (const std::string& text : m.lacks) EXPECT_EQ(saved.find(text), std::string::npos) << text << "\n" << saved;
  }
  size_t at = 0;
  for (const char* line : {"objective pirate: Destroy the pirate", "moment before loaded", "moment during loaded",
                           "fight: the pirate is destroyed", "moment after loaded", "objective done: dock",
                           "mission complete"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }
}

}  // namespace
