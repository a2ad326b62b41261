// The sample's saved games as its own scripts make and take them: main.lua
// with every script it loads (saves.lua and loadeditems.lua among them) on a
// game tree without a scene or a desktop, a game saved with F6 and loaded
// with F9 after it moved on.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "game/ge_sceneobject.h"

namespace {

using gametest::GameTree;

// A save: the game as it is saved, what a shared copy of it changed in its
// items file, and the game after F9.
struct Save {
  const char* name;
  const char* saved;  // Lua run before F6
  const char* items;  // Lua on the table "items" read from the save's items file, written back ("": the file as saved)
  const char* after;  // Game() after F9: the game as saved, or as it was when the save is refused
  const char* refused;  // the load's report, "" for a save that loads
  const char* player = "";  // Lua on the table "player" read from the save's player file, written back
  const char* scene = "";   // Lua run before F9 (the game's scene step as it is then)
  const char* unbuilt = "";  // why the scene step failed: the engine read the files, but the load is not taken
  const char* linked = "";   // the report of the next tick's link, after "...player.lua "
};

void PrintTo(const Save& save, std::ostream* out) { *out << save.name; }

// What the pirate is after: the player's ship, or nothing.
constexpr const char* kAttacking =
    "engine_SetVar('obj.enemy.ai.curAttackTarget', tostring(engine_GetHex('obj.pship')))";
constexpr const char* kAfterNothing = "engine_SetVar('obj.enemy.ai.curAttackTarget', '')";
// The game after the save: the pirate goes after the wingman, and the laser
// has spent its charge.
constexpr const char* kMovedOn =
    "engine_SetVar('obj.enemy.ai.curAttackTarget', tostring(engine_GetHex('obj.wingman'))) "
    "engine_SetVar('items.pship_gun.charge.cur', '3')";
constexpr const char* kArmed = " nose=pship_gun left=pship_ion_gun right=pship_rockets pack=repair_pack";

const Save kSaves[] = {
    // The pirate is after the player's ship again (attacking it anew: its
    // patrol point forgotten), the laser is charged as it was and the ship's
    // items are back in their slots.
    {"APirateAfterThePlayersShip", kAttacking, "", "enemy>pship/pship/- tender>-/-/- charge=200", ""},
    // The pirate forgets the wingman and looks around its post anew.
    {"APirateAfterNothing", kAfterNothing, "", "enemy>-/-/anchor1 tender>-/-/- charge=200", ""},
    // An entry of the items with every value of an item but no charge is no
    // item, also one no slot names: the save is refused and the game goes on
    // as it was.
    {"AnItemWithoutItsCharge", kAttacking,
     "local value = {engineType = 'TGameObjectStringParam'} items.spare = {engineType = 'TBaseGameObjectList', "
     "mesh = value, class = value, weaponType = value, bulletType = value, status = value}",
     "enemy>wingman/-/anchor1 tender>-/-/- charge=3", "items.lua: holds spare, which is no whole item"},
    // Nor is one whose parts are nodes of their own, not the values of an
    // item (the slots' check would read them as values).
    {"AnEntryWhosePartsAreNodes", kAttacking,
     "local gun = items.pship_gun items.pship_gun = {engineType = 'TBaseGameObjectList', mesh = gun.mesh, "
     "class = gun.class, weaponType = gun.weaponType, bulletType = gun.bulletType, status = gun.status, "
     "charge = gun.charge}",
     "enemy>wingman/-/anchor1 tender>-/-/- charge=3", "items.lua: holds pship_gun, which is no whole item"},
    // A player's file naming a ship the game does not hold: the load is
    // taken, and the link of the next tick reports the name; the player
    // flies on in the ship it has.
    {"AShipNamedByNothing", kAttacking, "", "enemy>pship/pship/- tender>-/-/- charge=200", "",
     "player.ship = 'nowhere'", "", "", "names no ship of the game for the player: the player flies on in pship"},
    // A scene step that fails: the files are read, but the engine does not
    // take the load, and the game says so.
    {"ASceneStepThatFails", kAttacking, "", "enemy>wingman/-/anchor1 tender>-/-/- charge=200", "", "",
     "function saves.enter() error('the saved state is not entered', 0) end", "the saved state is not entered"},
};

// Each save in a game of its own: the player's ship with its guns and repair
// pack in their slots, and the pirate with its tender flying at their post.
// The player's ship is not in the world (the pirates never find it by
// themselves, and its slots take their items without a model): what a pirate
// is after is what the load set.
class SampleSaveGame : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    savedRoot_ = DataRoot;
    savedProfiles_ = ProfilesFolder;
    DataRoot = vltest::SourceDir() + "/sample/game/data/";
    ProfilesFolder = dir.Path() + "/profiles/";
    // The effect templates need a render device, which this tree has not.
    Lua("function engine_ReloadFx() end");
    RunMainScript();
    // Without a desktop the interface's commands and services go nowhere,
    // and without a scene a ship's place and motion is a text kept by its
    // render unit; the game's log is kept.
    Lua(R"lua(
      told = {}
      function log(line) table.insert(told, tostring(line)) end
      function run() end
      set, engine_Desktop = run, run
      local serv = engine_Serv
      local interfaceServices = { GUNS = true, GUNENGINE = true, SHIP = true, DESKTOP = true }
      function engine_Serv(service, ...)
        if not interfaceServices[service] then return serv(service, ...) end
      end
      places = {}
      function engine_GetStringPhParams(hex) return places[hex] or "" end
      function engine_SetStringPhParams(hex, place) places[hex] = place end)lua");
    // The game as beh_Init and the first ticks make it, the world aside.
    Lua(R"lua(
      makeFractions()
      makeAiSequences()
      engine_AddVar("obj", "pship", "TGameObject")
      weapons.createPlayerShip()
      cockpit.create()
      repair.create()
      weapons.makeEnemyGun()
      followers.create()
      pilot.takeShip()
      weapons.armPlayerShip())lua");
    GameGlobals().linked->Tick(0);
    for (auto [id, x] : {std::pair{"anchor1", 0.0f}, {"enemy", 100.0f}, {"tender", 200.0f}}) {
      auto* o = dynamic_cast<TBaseGameSceneObject*>(obj->Find(id));
      ASSERT_NE(o, nullptr) << id;
      units_.push_back(gametest::UnitAt(x, 10));
      o->SetBRUHex(units_.back());
      Lua(std::string("places[engine_GetVar('obj.") + id + ".hex')] = '" + id + " place'");
    }
    Lua("followers.start.enemy() followers.start.tender()");
  }
  void TearDown() override {
    DataRoot = savedRoot_;
    ProfilesFolder = savedProfiles_;
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units_) u->Free();
  }
  // Each pirate's attack target, enemy and patrol point by name ("-" for
  // none), the laser's charge and the item each slot of the player's ship
  // holds or takes at the next tick.
  std::string Game() {
    std::string game = Eval(R"lua((function()
      local function get(path) return engine_IsVar(path) == 1 and engine_GetVar(path) or "" end
      local function who(hex)
        for _, id in ipairs({ "pship", "wingman", "enemy", "tender", "anchor1" }) do
          if engine_IsVar("obj." .. id) == 1 and tostring(engine_GetHex("obj." .. id)) == hex then return id end
        end
        return (hex == "" or hex == "0") and "-" or "?"
      end
      local parts = {}
      for _, id in ipairs({ "enemy", "tender" }) do
        local ai = "obj." .. id .. ".ai."
        table.insert(parts, id .. ">" .. who(get(ai .. "curAttackTarget")) .. "/" .. who(get(ai .. "curEnemy")) ..
                            "/" .. who(get(ai .. "curPatrolPoint")))
      end
      table.insert(parts, "charge=" .. tostring(tonumber(get("items.pship_gun.charge.cur"))))
      return table.concat(parts, " ")
    end)())lua");
    for (const char* slot : {"nose", "left", "right", "pack"}) {
      auto* link = dynamic_cast<TGameObjectLinkParam*>(FindObjectByPath(std::string("obj.pship.slots.") + slot + ".item"));
      if (!link) return game + " no slot " + slot;
      const TGameLinker* pending = link->Linker();
      auto* item = dynamic_cast<TBaseGameObject*>(link->getValue());
      game += std::string(" ") + slot + "=" +
              (item ? item->Name() : pending && pending->onLink->IsActive() ? pending->pendingName : "");
    }
    return game;
  }
  vltest::TempDir dir;

 private:
  std::vector<TBaseRenderUnit*> units_;
  std::string savedRoot_, savedProfiles_;
};

class SampleSaveScripts : public SampleSaveGame, public ::testing::WithParamInterface<Save> {};

TEST_P(SampleSaveScripts, F9PutsTheGameBackAsSavedOrRefusesTheSaveAndChangesNothing) {
  const Save& c = GetParam();
  Lua(c.saved);
  for (const std::string& r : vltest::Reports([&] { Lua("game.save()"); })) ADD_FAILURE() << r;
  ASSERT_EQ(Eval("game.saveId"), "save_0");
  const std::string items = dir.Path() + "/profiles/pilot/save/save_0/items.lua";
  if (*c.items)
    Lua("local file = " + LuaQuote(items) + " items = readData(file) " + c.items +
        " exec_table = items saveData('tmpItems', file)");
  const std::string save = dir.Path() + "/profiles/pilot/save/save_0/";
  if (*c.player)
    Lua("local file = " + LuaQuote(save + "player.lua") + " local player = readData(file) " + c.player +
        " exec_table = player saveData('player', file) exec_table = nil");
  Lua(kMovedOn);
  Lua(c.scene);
  const std::vector<std::string> reports = vltest::Reports([&] { Lua("game.load()"); });
  EXPECT_EQ(Game(), std::string(c.after) + kArmed);
  if (*c.refused) {
    EXPECT_EQ(reports,
              std::vector<std::string>{"TPlayer.load error: the save save_0 was not loaded: " + save + c.refused});
  } else if (*c.unbuilt) {
    EXPECT_EQ(reports, std::vector<std::string>{"TPlayer.load error: the save save_0 was read, but its scene was not "
                                                "rebuilt: " +
                                                std::string(c.unbuilt)});
  } else {
    EXPECT_EQ(reports, std::vector<std::string>{});
  }
  // The game says "Game loaded" only for a load the engine took.
  EXPECT_EQ(Eval("told[#told]"), *c.refused || *c.unbuilt ? "message: Load failed" : "message: Game loaded");
  // The ship a player's file names is linked at the next tick (the link of
  // the player's ship alone: the pirates' slots wait for models this game
  // has not).
  TGameLinker* shipLink = GameGlobals().player->ship->Linker();
  const std::vector<std::string> linked = vltest::Reports([&] {
    if (shipLink->onLink->IsActive()) shipLink->onLink->Event();
  });
  EXPECT_EQ(linked, *c.linked ? std::vector<std::string>{"TPlayer.load error: the save save_0 was loaded, but " + save +
                                                          "player.lua " + c.linked}
                              : std::vector<std::string>{});
  EXPECT_EQ(Eval("player.ship"), "pship");
}

// A loaded game's items, and those of a ship made anew for New game, come
// into the ship's slots a frame later, each switched on by its slot, and
// the choice of guns is made at the next tick: the weapon panel is hidden
// from the load or New game till then, so no frame shows every gun lit.
struct GunsChoice {
  const char* name;
  const char* start;  // Lua: the game's step that sets the guns at the next tick
};

void PrintTo(const GunsChoice& choice, std::ostream* out) { *out << choice.name; }

const GunsChoice kGunsChoices[] = {
    {"ALoad", "game.save() game.load()"},
    {"NewGame", "saves.start = saves.snapshot() game.again()"},
};

class SampleSaveGuns : public SampleSaveGame, public ::testing::WithParamInterface<GunsChoice> {};

TEST_P(SampleSaveGuns, TheWeaponPanelHidesFromALoadOrNewGameTillTheGunsAreChosenAgain) {
  const GunsChoice& c = GetParam();
  Lua("panel = '' function run(command, name, key, value)\n"
      "  if name == 'WeaponPanel' and key == 'VISIBLE' then panel = panel .. value end\n"
      "end");
  for (const std::string& r : vltest::Reports([&] { Lua(c.start); })) ADD_FAILURE() << r;
  EXPECT_EQ(Eval("panel"), "0");
  for (const std::string& r : vltest::Reports([&] { Lua("ticks = ticks + 1 saves.tick()"); })) ADD_FAILURE() << r;
  EXPECT_EQ(Eval("panel"), "01");
}

INSTANTIATE_TEST_SUITE_P(Saves, SampleSaveScripts, ::testing::ValuesIn(kSaves),
                         [](const ::testing::TestParamInfo<Save>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Guns, SampleSaveGuns, ::testing::ValuesIn(kGunsChoices),
                         [](const ::testing::TestParamInfo<GunsChoice>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The sample's own weapons, should the player's ship take them, each name
// the row the weapon panel gives them: a gun fires primary shots (bullet
// type 2), a rocket gun or launcher secondary ones (1); any other type ends
// the game at the panel's next update. The container the launcher puts out
// is a projectile: its mesh's destroy effects are bursts, never wrecks.
TEST_F(SampleSaveGame, TheSamplesOwnWeaponsNameTheirPanelRowsAndItsLaunchedContainerBurstsAsAProjectile) {
  ASSERT_EQ(gametest::Reports([&] {
              Lua(R"lua(
    for _, id in ipairs({ "ship_a", "ship_b", "ship_c", "station" }) do engine_AddVar("obj", id, "TGameObject") end
    local own = weapons.createPlayerShip
    weapons.createPlayerShip = function() end
    weapons.create()
    weapons.createPlayerShip = own)lua");
            }),
            std::vector<std::string>{});
  const struct {
    const char* item;
    const char* bulletType;
  } weapons[] = {{"sample_gun", "2"}, {"sample_energy_gun", "2"}, {"sample_rocket_gun", "1"}, {"sample_launcher", "1"}};
  for (const auto& w : weapons) {
    SCOPED_TRACE(w.item);
    EXPECT_EQ(Eval(std::string("engine_GetVar('items.") + w.item + ".class')"), "1");
    EXPECT_EQ(Eval(std::string("engine_GetVar('items.") + w.item + ".bulletType')"), w.bulletType);
  }
  const std::string model = Eval("engine_GetVar('items.sample_launcher.effects.launcher.shots.container.spacemodel')");
  EXPECT_EQ(gametest::Reports([&] { Lua("updateMeshToEngine(" + LuaQuote(model) + ")"); }), std::vector<std::string>{});
  TBaseGameObject* destroyFx = FindObjectByPath("mesh." + model + ".destroyFx");
  ASSERT_NE(destroyFx, nullptr) << model;
  ASSERT_GT(destroyFx->ChildCount(), 0);
  int it = 0;
  destroyFx->EnumFirst(it);
  for (TBaseGameObject* entry = nullptr; destroyFx->EnumNext(it, entry);)
    EXPECT_STREQ(entry->ClassName(), "TDestroyFxLink") << entry->Name();
}

}  // namespace
