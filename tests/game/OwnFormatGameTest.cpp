// A small game of its own (tests/game/owngame) keeps its profile, its saved
// games and its camera tracks in a file format of its own: a flat list of
// assignments into tables its loader provides, or a table the file returns,
// or one it assigns to exec_table. The engine hands its saveData and
// loadData the files' own names and checks what a load does to the tree,
// whatever the format.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "game/ge_camtracks.h"
#include "game/ge_items.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "game/ge_profiles.h"
#include "game/ge_sceneobject.h"
#include "game/ge_services.h"
#include "support/CountingNew.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Format {
  const char* name;
  const char* partialDefault;  // the default profile as the game ships it: three values only
};

const Format kFormats[] = {
    {"flat", "V[\"curSave\"]=\"\"\nV[\"numberSaves\"]=\"0\"\nV[\"PlayerName\"]=\"Pilot\"\n"},
    {"returned", "return {curSave = '', numberSaves = '0', PlayerName = 'Pilot'}\n"},
    {"exec", "exec_table = {curSave = '', numberSaves = '0', PlayerName = 'Pilot'}\n"},
};

class OwnFormatGame : public gametest::GameTree, public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    savedRoot_ = DataRoot;
    savedProfiles_ = ProfilesFolder;
    fs::copy(vltest::SourceDir() + "/tests/game/owngame", dir.Path(), fs::copy_options::recursive);
    DataRoot = dir.Path() + "/data/";
    ProfilesFolder = DataRoot + "profiles/";
    // The flat default profile is the one the game ships; the other forms ship theirs.
    if (std::string(GetParam().name) != "flat") dir.Write("data/profiles/default/settings.lua", GetParam().partialDefault);
    Lua(std::string("fileFormat = ") + LuaQuote(GetParam().name));
    Lua("dofile(" + LuaQuote(DataRoot + "Scripts/files.lua") + ")");
    player = GameGlobals().player;
    settings = GameGlobals().playerSettings;
    cameraPlayer = dynamic_cast<TCameraPlayer*>(SystemNode("cameraPlayer"));
    ASSERT_NE(cameraPlayer, nullptr);
    ship = new TBaseGameSceneObject("pship", obj);
    player->setPShip(ship);
  }
  void TearDown() override {
    DataRoot = savedRoot_;
    ProfilesFolder = savedProfiles_;
    GameTree::TearDown();
  }
  // The calls of saveData, loadData and the player's steps since the last look.
  std::string FileCalls() {
    const std::string calls = Eval("table.concat(fileCalls, ';')");
    Lua("fileCalls = {}");
    return calls;
  }
  vltest::TempDir dir;
  TPlayer* player = nullptr;
  TPlayerSettings* settings = nullptr;
  TCameraPlayer* cameraPlayer = nullptr;
  TBaseGameSceneObject* ship = nullptr;
  std::string savedRoot_, savedProfiles_;
};

INSTANTIATE_TEST_SUITE_P(Formats, OwnFormatGame, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// The start loads the default profile, which holds three values only: the
// loader keeps the tree's own for the rest, and nothing is reported.
TEST_P(OwnFormatGame, APartialDefaultProfileLoadsAtTheStartWithoutAReport) {
  settings->PlayerName->setValue("nobody");
  EXPECT_EQ(gametest::FirstReport([&] { player->loadDefProfile(); }), "");
  EXPECT_EQ(settings->PlayerName->Value(), "Pilot");
  EXPECT_EQ(settings->numberSaves->Value(), 0);
  EXPECT_EQ(FileCalls(), "loadData(playerSettings," + ProfilesFolder + "default/settings.lua)");
}

// A profile, a game and a camera track go out and come back in the game's
// own format; loadData gets each file's own name. The game defines neither
// loadPlayershipToLua nor loadSavedScene, and its games load.
TEST_P(OwnFormatGame, TheProfileAGameAndATrackSaveAndLoadInTheGamesOwnFormat) {
  player->loadDefProfile();
  EXPECT_EQ(gametest::FirstReport([&] { EXPECT_TRUE(player->newProfile("p", "Ace")); }), "");
  ASSERT_TRUE(fs::exists(ProfilesFolder + "p/settings.lua"));
  settings->PlayerName->setValue("changed");
  FileCalls();
  EXPECT_EQ(gametest::FirstReport([&] { player->loadProfile("p"); }), "");
  EXPECT_EQ(settings->PlayerName->Value(), "Ace");
  EXPECT_EQ(FileCalls(), "loadData(playerSettings," + ProfilesFolder + "p/settings.lua)");
  // The list the load rebuilt from disk keeps every profile there.
  const std::string profiles = Eval("engine_GetTable('playerSettings.profiles')");
  EXPECT_NE(profiles.find("default"), std::string::npos) << profiles;
  EXPECT_NE(profiles.find("p"), std::string::npos) << profiles;

  // A game.
  player->time->setValue(42);
  ASSERT_EQ(Eval("engine_Execute('player', 'save', 'save_0')"), "save_0");
  player->time->setValue(1);
  FileCalls();
  EXPECT_EQ(gametest::FirstReport([&] { EXPECT_TRUE(player->LoadGame("save_0")); }), "");
  EXPECT_FLOAT_EQ(player->time->Value(), 42);
  const std::string save = ProfilesFolder + "p/save/save_0/";
  // The game defines no step of its own between the files: the load has none.
  EXPECT_EQ(FileCalls(), "loadData(playerSettings.saves.save_0," + save + "info.lua);loadData(player," + save +
                             "player.lua);loadData(tmpItems," + save + "items.lua)");

  // A camera track, at a name of the game's choosing in its data folder.
  auto* track = new TCameraTrack("flyby", cameraPlayer->tracks);
  track->trackName->setValue("flyby");
  track->num->setValue(30);
  const std::string trackFile = DataRoot + "mytrack.lua";
  Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(trackFile) + ")");
  cameraPlayer->Clear();
  GameGlobals().deleted->Tick(0);
  FileCalls();
  EXPECT_EQ(gametest::FirstReport([&] { Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(trackFile) + ")"); }),
            "");
  auto* loaded = dynamic_cast<TCameraTrack*>(cameraPlayer->tracks->Find("flyby"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->num->Value(), 30);
  EXPECT_EQ(FileCalls(), "loadData(cameraPlayer," + trackFile + ")");
}

// A game that keeps its ship in the engine's tree (no step of its own in
// the load) gets back from a load the saved items, with their values, but
// unmounted: the load empties the items and reads them anew, and never
// reads the ship, so its slot holds none. The game mounts each again by
// naming it in the slot.
TEST_P(OwnFormatGame, ALoadBringsTheItemsOfAShipKeptInTheTreeBackUnmountedAndTheGameMountsThemAgain) {
  Lua("gunmodel = { gun1 = { type = 'gun' } }");
  const TGunUnitMaker cannon = FindGunUnitMaker("CannonClass");
  RegisterGunUnitMaker("CannonClass", {&TBaseRenderUnit::NewUnit, nullptr});  // a plain unit for the gun's model
  auto* params = new TBaseGameObjectList("param", ship);
  for (const char* gauge : {"power", "capacity"}) {
    auto* p = new TGameObjectParam(gauge, params);
    p->max->setValue(1000);
    p->cur->setValue(1000);
  }
  auto* slot = new TGameSlot("nose", new TSlots("slots", ship));
  slot->itemType->setValue(1);
  slot->slotClass->setValue("gun");
  auto* gun = new TGameItem("laser", SystemNode("items"));
  gun->mesh->setValue("gun1");
  gun->itemClass->setValue(1);
  gun->charge->max->setValue(10);
  gun->charge->cur->setValue(7);
  auto mountedGun = [&] { return Eval("engine_GetVar('obj.pship.slots.nose.item')"); };
  Lua("engine_SetVar('obj.pship.slots.nose.item', 'laser')");
  Tick(30);  // the name resolves at the tick's "linked" step
  ASSERT_EQ(mountedGun(), "laser");
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(Eval("engine_Execute('player', 'save', 'save_0')"), "save_0");
  gun->charge->cur->setValue(1);

  EXPECT_EQ(gametest::FirstReport([&] { EXPECT_TRUE(player->LoadGame("save_0")); }), "");
  Tick(30);
  // The item is back, its values as saved; the ship's slot holds none.
  EXPECT_EQ(mountedGun(), "");
  auto* loaded = dynamic_cast<TGameItem*>(SystemNode("items")->Find("laser"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_FLOAT_EQ(loaded->charge->cur->Value(), 7);
  // The game mounts it again: the slot reads "" until the next tick, which
  // mounts it, as the README tells.
  Lua("engine_SetVar('obj.pship.slots.nose.item', 'laser')");
  EXPECT_EQ(mountedGun(), "");
  Tick(30);
  EXPECT_EQ(mountedGun(), "laser");
  EXPECT_EQ(slot->item->getValue(), loaded);
  RegisterGunUnitMaker("CannonClass", cannon);
}

// The game keeps one kind of file somewhere else: its saveData writes
// nothing for it. That is the game's choice: the old file stays as it was at
// its name, the save is done and nothing is reported; the other kinds are
// saved as before.
TEST_P(OwnFormatGame, AKindOfFileTheSaveDataWritesNothingForKeepsItsOldFileAndIsNoFailure) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  player->time->setValue(4);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  auto* track = new TCameraTrack("flyby", cameraPlayer->tracks);
  track->num->setValue(30);
  const std::string trackFile = DataRoot + "mytrack.lua";
  Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(trackFile) + ")");
  const std::string save = ProfilesFolder + "p/save/save_0";
  const struct {
    const char* kind;
    const char* elsewhere;  // the part of the file names the game does not write
    std::vector<std::string> files;
    std::function<std::optional<bool>()> act;  // whether the save says it was done
  } cases[] = {
      {"game",
       "/save/",
       {save + "/info.lua", save + "/player.lua", save + "/pship.lua", save + "/items.lua"},
       [&] {
         player->time->setValue(9);
         return std::optional<bool>(player->SaveGame("save_0") == "save_0");
       }},
      // A script's track save answers nothing.
      {"track", "mytrack", {trackFile}, [&] {
         track->num->setValue(40);
         Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(trackFile) + ")");
         return std::optional<bool>();
       }},
      {"profile", "settings.lua", {ProfilesFolder + "p/settings.lua"},
       [&] {
         settings->PlayerName->setValue("Changed");
         return std::optional<bool>(player->saveProfile("p"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(dir.Read(fs::relative(f, dir.Path()).string()));
    Lua(std::string("savedElsewhere = ") + LuaQuote(c.elsewhere));
    std::optional<bool> done;
    const std::vector<std::string> reports = vltest::AllLogged([&] { done = c.act(); });
    Lua("savedElsewhere = nil");
    EXPECT_NE(done, std::optional<bool>(false));
    EXPECT_EQ(reports, std::vector<std::string>{});
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_EQ(dir.Read(fs::relative(c.files[i], dir.Path()).string()), before[i]) << c.files[i];
  }
  // The old files read back as they were written.
  player->time->setValue(1);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 4);
  player->loadProfile("p");
  EXPECT_EQ(settings->PlayerName->Value(), "Ace");
  Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(trackFile) + ")");
  auto* loaded = dynamic_cast<TCameraTrack*>(cameraPlayer->tracks->Find("flyby"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->num->Value(), 30);
}

// A game that writes no items file this time (it has no items to keep)
// saves into a new slot, which then holds no such file, lists it and loads it
// (its loader answers the missing file), and plays on; in the slot it saved
// before, the old items file stays as it was.
TEST_P(OwnFormatGame, ASaveWithoutAnItemsFileLandsInANewSlotAndLoadsBack) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  Lua("savedElsewhere = 'items.lua'");
  for (const char* id : {"save_0", "save_1"}) {
    SCOPED_TRACE(id);
    player->time->setValue(5);
    std::vector<std::string> reports = vltest::AllLogged([&] { EXPECT_EQ(player->SaveGame(id), id); });
    EXPECT_EQ(reports, std::vector<std::string>{});
    const std::string save = ProfilesFolder + "p/save/" + id;
    EXPECT_FALSE(fs::exists(save + "/items.lua"));
    EXPECT_TRUE(fs::exists(save + "/player.lua"));
    settings->saves->DestroyChildren();
    player->loadProfile("p");
    EXPECT_NE(settings->saves->Find(id), nullptr);
    player->time->setValue(1);
    reports = vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame(id)); });
    EXPECT_EQ(reports, std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), 5);
  }
  // Played on: a save with items into the first slot, then one without.
  Lua("savedElsewhere = nil");
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string items = ProfilesFolder + "p/save/save_0/items.lua";
  ASSERT_TRUE(fs::exists(items));
  const std::string kept = dir.Read(fs::relative(items, dir.Path()).string());
  Lua("savedElsewhere = 'items.lua'");
  player->time->setValue(6);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  EXPECT_EQ(dir.Read(fs::relative(items, dir.Path()).string()), kept);
  player->time->setValue(1);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 6);
}

// Files and folders the game keeps in a save's folder beside the four (a
// journal its saveData writes now and then, a folder of notes) stay as they
// are through the saves of the slot that do not write them, and take what a
// save writes when it does.
TEST_P(OwnFormatGame, TheGamesOwnFilesAndFoldersInASlotStayThroughItsSaves) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  // The game writes its journal beside the player's file when it has a new line.
  Lua("journal = nil local save = saveData function saveData(path, file) save(path, file) "
      "if journal and path == 'player' then local f = io.open(file:gsub('player%.lua$', 'journal.txt'), 'a') "
      "f:write(journal, '\\n') f:close() journal = nil end end");
  const std::string save = ProfilesFolder + "p/save/save_0";
  auto read = [&](const std::string& file) { return dir.Read(fs::relative(save + "/" + file, dir.Path()).string()); };
  Lua("journal = 'left the station'");
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  ASSERT_EQ(read("journal.txt"), "left the station\n");
  dir.Write(fs::relative(save + "/notes/first.txt", dir.Path()).string(), "the pirate\n");
  for (int n = 0; n < 2; ++n) {
    player->time->setValue(static_cast<float>(n));
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    EXPECT_EQ(read("journal.txt"), "left the station\n");
    EXPECT_EQ(read("notes/first.txt"), "the pirate\n");
  }
  Lua("journal = 'met the pirate'");
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  EXPECT_EQ(read("journal.txt"), "left the station\nmet the pirate\n");
  EXPECT_EQ(read("notes/first.txt"), "the pirate\n");
}

// A game's own format may keep no profile file at all, or an empty one; its
// flat list of an empty items list is an empty file; and it may keep its own
// file under a name the engine once used for its marks. Each is saved,
// listed and loaded back as the game wrote it, with no report, and the
// game's own files stay.
TEST_P(OwnFormatGame, NoProfileFileAnEmptyFileAndAFileNamedLikeAMarkAreTheGamesOwn) {
  player->loadDefProfile();
  const std::string profile = ProfilesFolder + "p/settings.lua";
  const std::string save = ProfilesFolder + "p/save/save_0/";
  auto text = [&](const std::string& file) { return dir.Read(fs::relative(file, dir.Path()).string()); };
  const struct {
    const char* what;
    const char* setup;  // the game's choice, in its scripts
    std::function<void()> check;  // what stands on disk after two saves
  } cases[] = {
      {"a profile the game keeps no file for", "savedElsewhere = 'settings.lua'",
       [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(profile))); }},
      {"a profile written empty", "emptyOn = 'settings.lua'", [&] { EXPECT_EQ(text(profile), ""); }},
      {"files named as the earlier marks", "markLike = true",
       [&] {
         EXPECT_EQ(text(profile + ".writing-0"), text(profile));
         EXPECT_EQ(text(save + "player.lua.writing-0"), text(save + "player.lua"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(ProfilesFolder + "p");
    Lua(c.setup);
    const std::vector<std::string> reports = vltest::AllLogged([&] {
      ASSERT_TRUE(player->newProfile("p", "Ace"));
      player->time->setValue(3);
      ASSERT_EQ(player->SaveGame("save_0"), "save_0");
      player->time->setValue(5);
      ASSERT_EQ(player->SaveGame("save_0"), "save_0");
      c.check();
      // An empty items list is an empty file in the flat format.
      if (std::string(GetParam().name) == "flat") {
        EXPECT_EQ(text(save + "items.lua"), "");
      }
      settings->saves->DestroyChildren();
      settings->UpdateSaveNames("p");
      EXPECT_NE(settings->saves->Find("save_0"), nullptr);
      player->time->setValue(8);
      EXPECT_TRUE(player->LoadGame("save_0"));
      EXPECT_FLOAT_EQ(player->time->Value(), 5);
      // The player's name is read back from the profile the game kept.
      settings->PlayerName->setValue("nobody");
      player->loadProfile("p");
      const bool kept = fs::exists(fs::symlink_status(profile));
      EXPECT_EQ(settings->PlayerName->Value(), kept && text(profile) != "" ? "Ace" : "nobody");
    });
    Lua("savedElsewhere = nil emptyOn = nil markLike = nil");
    EXPECT_EQ(reports, std::vector<std::string>{});
  }
}

// What the game keeps beside its files is its own, whatever the names: its
// ".previous" and ".bak" copies stay as it wrote them across saves and
// loads, and its saveData finds at the file's name what it wrote there
// last. Its loader arms its own hook again, and its camera track ends in its
// own callback: a game that declares no handlers for files calls its own
// functions. Nothing of it is reported.
TEST_P(OwnFormatGame, ItsOwnCopiesBesideItsFilesItsHooksAndItsTrackCallbackCostNoReport) {
  player->loadDefProfile();
  const std::string profile = ProfilesFolder + "p/settings.lua";
  auto text = [&](const std::string& file) { return dir.Read(fs::relative(file, dir.Path()).string()); };
  const std::vector<std::string> reports = vltest::AllLogged([&] {
    ASSERT_TRUE(player->newProfile("p", "Ace"));
    const std::string first = text(profile);
    settings->PlayerName->setValue("Bo");
    ASSERT_TRUE(player->saveProfile("p"));
    const std::string second = text(profile);
    EXPECT_NE(second.find("Bo"), std::string::npos) << second;
    EXPECT_EQ(text(profile + ".previous"), first);
    EXPECT_EQ(text(profile + ".bak"), second);
    // Loads leave the copies as they are.
    settings->PlayerName->setValue("nobody");
    player->loadProfile("p");
    EXPECT_EQ(settings->PlayerName->Value(), "Bo");
    EXPECT_EQ(text(profile), second);
    EXPECT_EQ(text(profile + ".previous"), first);
    // A game saved twice and loaded: its copies are in the save, and the
    // profile's copies follow the profile's last two versions.
    player->time->setValue(3);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    player->time->setValue(5);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    const std::string save = ProfilesFolder + "p/save/save_0/";
    EXPECT_EQ(text(save + "player.lua.bak"), text(save + "player.lua"));
    const std::string third = text(profile);
    EXPECT_EQ(text(profile + ".bak"), third);
    EXPECT_NE(text(profile + ".previous"), third);
    player->onChangeSelect->event->setValue("");
    player->time->setValue(8);
    EXPECT_TRUE(player->LoadGame("save_0"));
    EXPECT_FLOAT_EQ(player->time->Value(), 5);
    EXPECT_EQ(text(profile), third);
    EXPECT_EQ(text(profile + ".bak"), third);
    EXPECT_EQ(text(save + "player.lua.bak"), text(save + "player.lua"));
    // The hook the loader armed again calls the game's function.
    EXPECT_EQ(player->onChangeSelect->event->Value(), "targetPicked()");
    player->onChangeSelect->Event();
    EXPECT_EQ(Eval("picks"), "1");
    // A track at a name of the game's choosing, ending in the game's callback.
    Lua("engine_Execute('cameraPlayer', 'newTrack', 'flyby')");
    Lua("engine_SetVar('cameraPlayer.callback', 'trackEnded()')");
    const std::string trackFile = DataRoot + "mytrack.lua";
    Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(trackFile) + ")");
    EXPECT_NE(text(trackFile).find("trackEnded()"), std::string::npos);
    Lua("engine_SetVar('cameraPlayer.callback', '')");
    Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(trackFile) + ")");
    EXPECT_NE(cameraPlayer->tracks->Find("flyby"), nullptr);
    EXPECT_EQ(cameraPlayer->callback->event->Value(), "trackEnded()");
    cameraPlayer->callback->Event();
    EXPECT_EQ(Eval("tracksEnded"), "1");
  });
  EXPECT_EQ(reports, std::vector<std::string>{});
}

// A game that builds the player's ship in the scene step of a load (its
// addPlayerShip() makes the ships of its scene): the ship the save names is
// linked as the next tick links a name. A save made in a ship since lost
// loads while another flies, in the ship the step rebuilt; a save whose ship
// nothing makes is loaded too, with one report at that tick, and the player
// flies on in the ship it had.
TEST_P(OwnFormatGame, ASaveMadeInALostShipLoadsInTheShipTheSceneStepRebuilds) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  auto* fighter = new TBaseGameSceneObject("fighter", obj);
  player->setPShip(fighter);
  player->time->setValue(4);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  Lua("sceneShips = {'fighter'} "
      "function addPlayerShip() for _, n in ipairs(sceneShips) do "
      "  if engine_IsVar('obj.' .. n) ~= 1 then engine_AddVar('obj', n, 'TBaseGameSceneObject') end end end "
      "function loadSavedScene() addPlayerShip() end");
  const struct {
    const char* name;
    const char* ships;  // what the scene step makes
    const char* flown;
  } cases[] = {
      {"the ship rebuilt", "{'fighter'}", "fighter"},
      {"no ship of that name made", "{}", "pship"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The save's ship is lost; the player flies another.
    if (TBaseGameObject* lost = obj->Find("fighter")) lost->Destroy();
    Tick(10);
    player->setPShip(ship);
    player->time->setValue(9);
    Lua(std::string("sceneShips = ") + c.ships);
    bool loaded = false;
    EXPECT_EQ(vltest::AllLogged([&] { loaded = player->LoadGame("save_0"); }), std::vector<std::string>{});
    EXPECT_TRUE(loaded);
    EXPECT_FLOAT_EQ(player->time->Value(), 4);
    // The ship is judged at the next tick.
    const std::vector<std::string> reports = vltest::AllLogged([&] { Tick(10); });
    if (std::string(c.flown) == "fighter") {
      EXPECT_EQ(reports, std::vector<std::string>{});
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find("player.lua names no ship of the game for the player: the player flies on in pship"),
                std::string::npos)
          << reports[0];
    }
    ASSERT_NE(player->getPShip(), nullptr);
    EXPECT_EQ(player->getPShip()->Name(), c.flown);
  }
  Lua("loadSavedScene = nil addPlayerShip = nil");
}

// A game whose scene step makes a carrier, whose onCreated text launches the
// player's ship at the "created" step of the next tick. The name the save
// gives the player's ship is linked after that step: until then the player
// flies the ship the scene step gave it; a ship launched under that name is
// flown from then on (the scripts told, the controllers handed it); with
// none of that name the load still stands, with one report, and the player
// flies on in that ship, or, when that ship went at the same step, flies
// none. The game plays on and saves again.
TEST_P(OwnFormatGame, AShipMadeAtTheNextCreatedStepIsFlownAndANameOfNothingKeepsTheSceneStepsShip) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  player->setPShip(new TBaseGameSceneObject("fighter", obj));
  player->time->setValue(4);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  static TBaseGameObject* steered;
  steered = nullptr;
  auto keptShipChanged = GameWorldServices().playerShipChanged;
  GameWorldServices().playerShipChanged = [](TBaseGameObject* s) { steered = s; };
  Lua("function loadSavedScene() engine_AddVar('obj', 'carrier', 'TBaseGameSceneObject') "
      "  engine_SetVar('obj.carrier.events.onCreated.event', 'launch()') end");
  const std::string named = "TPlayer.load error: the save save_0 was loaded, but " + ProfilesFolder +
                            "p/save/save_0/player.lua names no ship of the game for the player: ";
  const struct {
    const char* name;
    const char* launch;  // what the carrier's onCreated text does
    const char* flown;   // "" for none
    std::string report;
  } cases[] = {
      {"the ship launched", "engine_AddVar('obj', 'fighter', 'TBaseGameSceneObject')", "fighter", ""},
      {"another ship launched", "engine_AddVar('obj', 'scout', 'TBaseGameSceneObject')", "pship",
       named + "the player flies on in pship"},
      {"the scene step's ship gone at that step", "engine_DelVar('obj.pship')", "",
       named + "the player's ship is gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* made : {"fighter", "carrier", "scout"})
      if (TBaseGameObject* o = obj->Find(made)) o->Destroy();
    Tick(10);
    player->setPShip(ship);
    player->time->setValue(9);
    Lua(std::string("function launch() ") + c.launch + " end");
    bool loaded = false;
    EXPECT_EQ(vltest::AllLogged([&] { loaded = player->LoadGame("save_0"); }), std::vector<std::string>{});
    EXPECT_TRUE(loaded);
    EXPECT_FLOAT_EQ(player->time->Value(), 4);
    EXPECT_EQ(player->getPShip(), ship);
    EXPECT_EQ(Eval("player.ship"), "pship");
    const std::vector<std::string> reports = vltest::AllLogged([&] { Tick(10); });
    EXPECT_EQ(reports, c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    TBaseGameObject* flown = player->getPShip();
    EXPECT_EQ(flown ? flown->Name() : "", c.flown);
    if (*c.flown) {
      EXPECT_EQ(steered, flown);
      EXPECT_EQ(Eval("player.ship"), c.flown);
      // A later tick keeps it, and the game saves again.
      Tick(10);
      EXPECT_EQ(player->getPShip(), flown);
      EXPECT_EQ(vltest::AllLogged([&] { EXPECT_EQ(player->SaveGame("save_1"), "save_1"); }),
                std::vector<std::string>{});
    }
  }
  GameWorldServices().playerShipChanged = keptShipChanged;
  Lua("loadSavedScene = nil launch = nil");
}

// The engine's checks hold for a format it does not know: a value its node
// cannot hold, a node that is an object of the world. Each file is written by
// the game's own saveData, in its format. The load is refused by the file's
// name and the game is as it was.
TEST_P(OwnFormatGame, ALoadThatBreaksARuleIsRefusedWholeInAnyFormat) {
  player->loadDefProfile();
  player->time->setValue(5);
  const struct {
    const char* name;
    const char* table;  // what the file holds, as a Lua table
    const char* why;
  } cases[] = {
      {"a word for a number", "{time = '9', res1 = 'soon'}", "holds a wrong value \"soon\""},
      {"an object of the world", "{time = '9', itemPool = {intruder = {engineType = 'TGameObject'}}}",
       "holds intruder, an object of the world (TGameObject)"},
  };
  const std::string file = dir.File("bad.lua");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua(std::string("exec_table = ") + c.table + " saveData('player', " + LuaQuote(file) + ") exec_table = nil");
    const std::string before = gametest::TreeText();
    std::string why;
    EXPECT_FALSE(player->ReadDataFile(file, why));
    EXPECT_EQ(why.rfind(file + ": ", 0), 0u) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    GameGlobals().deleted->Tick(0);
    EXPECT_EQ(gametest::TreeText(), before);
    EXPECT_FLOAT_EQ(player->time->Value(), 5);
  }
}

// The folder the game runs in, for a scope: what a text could write by a
// bare file name lands in the test's own folder.
class RunningIn {
 public:
  explicit RunningIn(const std::string& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~RunningIn() { fs::current_path(old_); }
  RunningIn(const RunningIn&) = delete;
  RunningIn& operator=(const RunningIn&) = delete;

 private:
  fs::path old_;
};

// Every file below the folder with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The game declares no handlers. An event text planted in a save from
// elsewhere (the player's file, in the game's own format, written by another
// hand) neither runs nor refuses the load when it names a file, code or a
// function the file made: a file name, code handed to toBlack, a closure of
// the file that the loader left in a global, an engine function, a library
// function, a method, string.char, a text with a dot. A text that is not a
// plain call of a name is left empty as the file is read (never the text
// from before the load; the rest of the save is taken, one report); the
// others are looked up as the event fires, so a function the scene step
// defines runs, and one that is not the game's own code is reported once and
// does not run. Calls of the game's own functions with plain values run. No
// file of the game's folder or beside it changes, and the game plays on.
TEST_P(OwnFormatGame, AnEventTextOfAFileFromElsewhereRunsOnlyAsACallOfTheGamesOwnFunctionWithPlainValues) {
  const RunningIn running(dir.Path());
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  help->SetCallback([](TEngineObject*, TEngineObject*) {});
  // The game rebuilds the station's scene from its own script; the loader
  // leaves the functions of the file's chunk in globals, and the file's
  // chunk in fileEnv.
  Lua("function loadSavedScene() dofile(" + LuaQuote(DataRoot + "Scripts/station.lua") + ") end");
  Lua("local read = loadData function loadData(path, file) read(path, file) "
      "local f = io.open(file) local text = f:read('*a') f:close() "
      "fileEnv = setmetatable({}, {__index = {T = {}, V = {}}}) local chunk = loadstring(text, '@' .. file) "
      "setfenv(chunk, fileEnv) pcall(chunk) "
      "for k, v in pairs(fileEnv) do if type(v) == 'function' then _G[k] = v end end end");
  const std::string notRead = "event texts a file from elsewhere may not hold are left empty (the rest of the file is read)";
  const std::string notRun = "read from a file does not name a function of the game's script files: it does not run";
  const std::string notPlain =
      "has an argument that is not a number, a boolean, nil, tmp[1], tmp[2] or a text without a dot, quote or path "
      "separator";
  const std::string engineCalls = "read from a file names a function the engine calls: it does not run";
  const struct {
    const char* text;
    std::string report;  // "" when the text runs
    const char* done;    // picks|heard|hails after the event fired twice
  } cases[] = {
      {R"(saveData("player","setup"))", notRead + ": \"saveData(\"player\",\"setup\")\" of player.sayHelp names a function the engine calls", "0||"},
      {R"(saveData("player","local.ini"))", "names a function the engine calls", "0||"},
      {R"(_G.saveData("player","x"))", engineCalls, "0||"},
      {R"x(toBlack("io.open('x','w'):write('x')"))x", "names a function the engine calls", "0||"},
      {R"x(toBlack("engine_Serv('GAME','QUIT')"))x", "names a function the engine calls", "0||"},
      {"toBlack('x')", "names a function the engine calls", "0||"},
      {"toBlack(string.char(120,61,49))", "has an argument that is not a plain value", "0||"},
      {"onHeard(string.char(47))", "has an argument that is not a plain value", "0||"},
      {"onHeard('..')", notPlain, "0||"},
      {"onHeard('boom.ogg')", notPlain, "0||"},
      {"iMenu:Exit()", "is not a call of a script function", "0||"},
      {"HITS=(HITS or 0)+1", "is not a call of a script function", "0||"},
      {"string.rep('x', 9)", notRun, "0||"},
      {"grow()", notRun, "0||"},
      {"engine_Serv('GAME','QUIT')", notRun, "0||"},
      {"print('x')", notRun, "0||"},
      {"targetPicked()", "", "2||"},
      {"onHeard('gunhit')", "", "0|gunhit,gunhit|"},
      {"onHeard('Mission complete')", "", "0|Mission complete,Mission complete|"},
      {"onHeard(-2.5)", "", "0|-2.5,-2.5|"},
      {"onHeard(nil)", "", "0|nil,nil|"},
      {"stationHailed('home')", "", "0||homehome"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The save as another hand wrote it, with the text and a function of the file's own.
    player->time->setValue(42);
    Lua("exec_table = nil");
    player->UpdateToScript("exec_table");
    Lua("exec_table.sayHelp.event = " + LuaQuote(c.text) + " saveData('player', " + LuaQuote(file) + ")");
    dir.Write(fs::relative(file, dir.Path()).string(),
              "function grow() ran = true end\n" + dir.Read(fs::relative(file, dir.Path()).string()));
    help->event->setValue("previous()");
    player->time->setValue(7);
    Lua("picks, heard, hails, stationHailed, grow = 0, {}, '', nil, nil");
    const auto before = FilesBelow(dir.Path());
    std::vector<std::string> reports = vltest::AllLogged([&] {
      ASSERT_TRUE(player->LoadGame("save_0"));
      EXPECT_FLOAT_EQ(player->time->Value(), 42);
      for (int i = 0; i < 3; ++i) Tick(16);
      help->Event();
      help->Event();
    });
    if (c.report.empty()) {
      EXPECT_EQ(reports, std::vector<std::string>{});
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
      const bool read = c.report.find("it does not run") != std::string::npos;
      EXPECT_EQ(reports[0].rfind(read ? help->GetChainName() : file + ": " + notRead, 0), 0u) << reports[0];
      EXPECT_EQ(help->event->Value(), read ? c.text : "");
    }
    EXPECT_EQ(Eval("picks .. '|' .. table.concat(heard, ',') .. '|' .. hails"), c.done);
    EXPECT_EQ(Eval("tostring(fileEnv.ran)"), "nil");
    EXPECT_EQ(FilesBelow(dir.Path()), before);
  }
}

// Every event text the game's scripts set, whatever it holds and wherever
// the function it calls came from (a chunk of a string the game loaded, a
// script outside the scripts folder, a chunk the game named as a script
// file), goes into the game's own save as it is and comes back from it:
// fired after the load, it does what it did before the save, with no report.
// A table of the handlers files from elsewhere may call, naming none of
// them, changes nothing of that.
TEST_P(OwnFormatGame, EveryEventTextTheGameSetComesBackFromItsOwnSaveAndRunsAsBefore) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  dir.Write("data/Missions/outpost.lua",
            "mission = {onEnter = function(n) done = done .. 'enter' .. n end}\n"
            "target = {struck = function(self, n) done = done .. 'struck' .. n end}\n");
  Lua("dofile(" + LuaQuote(DataRoot + "Missions/outpost.lua") + ")");
  Lua("mark = loadstring('return function(n) done = done .. \"mark\" .. n end')()");
  Lua("hit = loadstring('return function(o) done = done .. \"hit\" .. type(o) end', '@data/Scripts/extra.lua')()");
  Lua("function score(a, b) done = done .. 'score' .. tostring(a) .. b end "
      "function say(t) done = done .. 'say:' .. t end function log(t) done = done .. 'log:' .. t end");
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  help->SetCallback([](TEngineObject*, TEngineObject*) {});
  const char* texts[] = {"HITS=(HITS or 0)+1 done = done .. 'hits' .. HITS",
                         "mark(1); mark(2)",
                         "target:struck(1)",
                         "mission.onEnter(1)",
                         "hit(tmp[1])",
                         "score(nil,2)",
                         "say('Mission complete')",
                         "say('boom.ogg')",
                         "log('hit')"};
  for (const bool declared : {false, true}) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(declared ? "with a table of handlers: " : "") + text);
      Lua(declared ? "function other() end fileEventHandlers = {other = true}" : "fileEventHandlers = nil");
      Lua("engine_SetVar('player.sayHelp', " + LuaQuote(text) + ")");
      Lua("done, HITS = '', nil");
      help->Event();
      const std::string firedBefore = Eval("done");
      ASSERT_NE(firedBefore, "");
      player->time->setValue(3);
      const std::vector<std::string> reports = vltest::AllLogged([&] {
        ASSERT_EQ(player->SaveGame("save_0"), "save_0");
        // The world changes between the save and the load.
        player->time->setValue(8);
        help->event->setValue("");
        ASSERT_TRUE(player->LoadGame("save_0"));
        Lua("done, HITS = '', nil");
        help->Event();
      });
      EXPECT_EQ(reports, std::vector<std::string>{});
      EXPECT_FLOAT_EQ(player->time->Value(), 3);
      EXPECT_EQ(help->event->Value(), text);
      EXPECT_FALSE(help->event->FromFile());
      EXPECT_EQ(Eval("done"), firedBefore);
    }
  }
}

// The game's own save is the game's own only while it is what the engine
// or the game's own scripts wrote: changed by one byte by another writer
// (before the load, or while it reads the save's other files), read where
// another record (another game folder, another machine) is kept, or written
// by another hand, it is a file from elsewhere: the texts such a file may
// not hold are left empty, with one report, and the rest of it is read. A
// byte the game's own scripts add to it, or the file they write whole,
// keeps it the game's own.
TEST_P(OwnFormatGame, ItsOwnSaveChangedByAByteInAnotherGameFolderOrWrittenByHandIsDataOnly) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  const std::string text = "HITS=(HITS or 0)+1";
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  const std::string relative = fs::relative(file, dir.Path()).string();
  vltest::TempDir otherGame;
  const std::string byHand = dir.File("hand/player.lua");
  fs::create_directories(dir.File("hand"));
  const struct {
    const char* name;
    std::function<void()> change;
    bool own;
  } cases[] = {
      {"the game's own, as written", [] {}, true},
      {"one byte more", [&] { dir.Write(relative, dir.Read(relative) + "\n"); }, false},
      {"one byte changed",
       [&] {
         std::string bytes = dir.Read(relative);
         const size_t at = bytes.find("42");
         ASSERT_NE(at, std::string::npos);
         bytes[at] = '5';
         dir.Write(relative, bytes);
       },
       false},
      // The change lands between two files of one load: after the save's
      // description is read, before the player's file is. The game's own
      // scripts adding the byte keep the file the game's own.
      {"one byte more by the game's scripts once the load read the file before it",
       [&] {
         Lua("local read = loadData function loadData(path, f) read(path, f) loadData = read "
             "local out = io.open(" + LuaQuote(file) + ", 'a') out:write('\\n') out:close() end");
       },
       true},
      {"one byte more by another writer once the load read the file before it",
       [&] {
         SetDataFileJudgedHook([&](const std::string& judged) {
           if (fs::path(judged).filename() == "info.lua") std::ofstream(file, std::ios::binary | std::ios::app) << " ";
         });
       },
       false},
      {"read in another game folder",
       [&] { ASSERT_TRUE(platform::WrittenFiles().Open(otherGame.Path() + "/record", nullptr)); }, false},
      // The game's format, typed out elsewhere and put in place by hand.
      {"written by hand",
       [&] {
         Lua("exec_table = nil");
         player->UpdateToScript("exec_table");
         Lua("exec_table.time = '43' saveData('player', " + LuaQuote(byHand) + ")");
         fs::copy_file(byHand, file, fs::copy_options::overwrite_existing);
       },
       false},
      {"written whole by the game's scripts",
       [&] {
         Lua("exec_table = nil");
         player->UpdateToScript("exec_table");
         Lua("exec_table.time = '43' saveData('player', " + LuaQuote(file) + ")");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir record;
    ASSERT_TRUE(platform::WrittenFiles().Open(record.Path() + "/record", nullptr));
    Lua("engine_SetVar('player.sayHelp', " + LuaQuote(text) + ")");
    player->time->setValue(42);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    c.change();
    help->event->setValue("previous()");
    player->time->setValue(1);
    const std::vector<std::string> reports = vltest::AllLogged([&] { ASSERT_TRUE(player->LoadGame("save_0")); });
    SetDataFileJudgedHook(nullptr);
    EXPECT_GT(player->time->Value(), 40);
    if (c.own) {
      EXPECT_EQ(reports, std::vector<std::string>{});
      EXPECT_EQ(help->event->Value(), text);
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], file + ": event texts a file from elsewhere may not hold are left empty (the rest of the "
                                   "file is read): \"" + text + "\" of player.sayHelp is not a call of a script function");
      EXPECT_EQ(help->event->Value(), "");
    }
  }
}

// The game's own save is judged by the bytes the engine reads, and the
// game's loader reads those very bytes: a save from elsewhere put at the
// player file's name right after the engine judged the file its own
// (renamed over it, or written over it in place) is never read. The load
// takes the own save whole with no report, and the other save's event
// text, which would have run as the game's own, never runs.
TEST_P(OwnFormatGame, ASaveFilePutAtItsNameAfterTheEngineJudgedItIsNeverRead) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  help->SetCallback([](TEngineObject*, TEngineObject*) {});
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  const std::string other = dir.File("other/player.lua");
  fs::create_directories(dir.File("other"));
  const struct {
    const char* name;
    std::function<void()> put;
  } swaps[] = {
      {"renamed over it",
       [&] {
         fs::copy_file(other, file + ".swap");
         fs::rename(file + ".swap", file);
       }},
      {"written over it in place",
       [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << dir.Read("other/player.lua"); }},
  };
  for (const auto& swap : swaps) {
    SCOPED_TRACE(swap.name);
    Lua("engine_SetVar('player.sayHelp', 'HITS=(HITS or 0)+1')");
    player->time->setValue(42);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    // The other save, in the game's format: another time, and code for the event.
    Lua("exec_table = nil");
    player->UpdateToScript("exec_table");
    Lua("exec_table.time = '666' exec_table.sayHelp.event = 'TAKEN = true' saveData('player', " + LuaQuote(other) + ")");
    help->event->setValue("previous()");
    player->time->setValue(1);
    Lua("HITS, TAKEN = nil, nil");
    std::vector<std::string> reports;
    {
      SetDataFileJudgedHook([&](const std::string& judged) {
        if (fs::path(judged).filename() == "player.lua") swap.put();
      });
      reports = vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
      SetDataFileJudgedHook(nullptr);
    }
    EXPECT_EQ(reports, std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), 42);
    EXPECT_EQ(help->event->Value(), "HITS=(HITS or 0)+1");
    help->Event();
    EXPECT_EQ(Eval("tostring(HITS) .. '|' .. tostring(TAKEN)"), "1|nil");
    // The other save stood at the name from the judgement on.
    EXPECT_EQ(dir.Read(fs::relative(file, dir.Path()).string()), dir.Read("other/player.lua"));
  }
}

int HeapNow(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(vltest::HeapBytes()));
  return 1;
}

// A save from elsewhere (as large as it likes) is read at its load from the
// very file the engine judged, with no copy of its bytes held meanwhile: a
// save put at its name after the judgement is never read, and as the loader
// starts the engine holds less than the file's size.
TEST_P(OwnFormatGame, ASaveFromElsewhereIsReadFromTheFileJudgedWithoutACopyOfItsBytes) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  const std::string other = dir.File("other/player.lua");
  fs::create_directories(dir.File("other"));
  player->time->setValue(42);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  // The save made one from elsewhere, and large, by a comment added to it.
  constexpr size_t kCommentBytes = size_t{8} << 20;
  std::ofstream(file, std::ios::binary | std::ios::app) << "\n--" << std::string(kCommentBytes, 'x') << "\n";
  Lua("exec_table = nil");
  player->UpdateToScript("exec_table");
  Lua("exec_table.time = '666' saveData('player', " + LuaQuote(other) + ")");
  player->time->setValue(1);
  lua_register(LuaMachine()->State(), "heapNow", HeapNow);
  Lua("local inner = loadData function loadData(path, file) if path == 'player' then HEAP = heapNow() end "
      "return inner(path, file) end");
  const int64_t before = vltest::HeapBytes();
  SetDataFileJudgedHook([&](const std::string& judged) {
    if (fs::path(judged).filename() == "player.lua") fs::rename(other, file);
  });
  EXPECT_TRUE(player->LoadGame("save_0"));
  SetDataFileJudgedHook(nullptr);
  EXPECT_FLOAT_EQ(player->time->Value(), 42);
  EXPECT_LT(std::stod(Eval("HEAP")) - static_cast<double>(before), static_cast<double>(kCommentBytes) / 2);
}

// A text read from a file from elsewhere stays one after the game saved it
// in the same run: as its event fires, the function it names is still looked
// up, and one that is not the game's own code does not run.
TEST_P(OwnFormatGame, ATextFromAFileFromElsewhereIsStillCheckedAfterTheGameSavesIt) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  help->SetCallback([](TEngineObject*, TEngineObject*) {});
  // The save is made one from elsewhere: the game's format, written outside
  // the slot and put in place by another hand.
  const std::string other = dir.File("other/player.lua");
  fs::create_directories(dir.File("other"));
  Lua("exec_table = nil");
  player->UpdateToScript("exec_table");
  Lua("exec_table.sayHelp.event = 'targetPicked()' saveData('player', " + LuaQuote(other) + ")");
  fs::copy_file(other, file, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(player->LoadGame("save_0"));
  ASSERT_TRUE(help->event->FromFile());
  ASSERT_EQ(player->SaveGame("save_1"), "save_1");
  EXPECT_TRUE(help->event->FromFile());
  // The function it names is now none of the game's own code.
  Lua("picks = 0 targetPicked = print");
  const std::vector<std::string> reports = vltest::AllLogged([&] { help->Event(); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("does not name a function of the game's script files"), std::string::npos) << reports[0];
  EXPECT_EQ(Eval("picks"), "0");
}

// A file from elsewhere whose texts the game may not hold is read with the
// texts left empty, wherever the file puts them (an event the game has, one
// the file makes, one inside lists the file makes), with one report; a load
// refused after a step set a text puts the text from before back.
TEST_P(OwnFormatGame, AFileFromElsewhereLeavesTheTextsItMayNotHoldEmptyWhereverItPutsThem) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  help->event->setValue("before");
  Lua("function loadPlayershipToLua() engine_SetVar('player.sayHelp', 'targetPicked()') end "
      "local read = loadData function loadData(path, file) if path == 'tmpItems' then error('refused') end "
      "read(path, file) end");
  EXPECT_FALSE(player->LoadGame("save_0"));
  EXPECT_EQ(help->event->Value(), "before");
  help->event->setValue("");
  const std::string file = dir.File("made.lua");
  const struct {
    const char* name;
    const char* table;
    const char* path;
  } places[] = {
      {"an event the game has", "{time = '9', sayHelp = {event = 'os.exit() x = 1'}}", "player.sayHelp"},
      {"an event the file makes", "{time = '9', itemPool = {onIt = {engineType = 'TGameEvent', event = 'os.exit() x = 1'}}}",
       "player.itemPool.onIt"},
      {"inside lists the file makes",
       "{time = '9', itemPool = {bag = {inner = {onIt = {engineType = 'TGameEvent', event = 'os.exit() x = 1'}}}}}",
       "player.itemPool.bag.inner.onIt"},
  };
  for (const auto& c : places) {
    SCOPED_TRACE(c.name);
    player->time->setValue(5);
    Lua(std::string("exec_table = ") + c.table + " saveData('items', " + LuaQuote(file) + ") exec_table = nil");
    std::string why;
    const std::vector<std::string> read = vltest::AllLogged([&] { EXPECT_TRUE(player->ReadDataFile(file, why)) << why; });
    EXPECT_FLOAT_EQ(player->time->Value(), 9);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], file + ": event texts a file from elsewhere may not hold are left empty (the rest of the file "
                              "is read): \"os.exit() x = 1\" of " + c.path + " holds more than one call");
    auto* e = dynamic_cast<TGameEvent*>(FindObjectByPath(c.path));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->event->Value(), "");
  }
}

// The game keeps folders of its own beside a slot under names with a dot
// ("save_3.old", "save_3.writing", "save_3.bak", and a lone "save_7.old"),
// each holding a whole save and a file of its own: they are never listed,
// moved, removed or taken for a save through listings, saves and loads; and
// a save of the slot stopped by a kill at any step of its folders is finished
// or rolled back at the next start, with them as they were.
TEST_P(OwnFormatGame, TheGamesOwnFoldersBesideASlotStayThroughListingsSavesLoadsAndAStoppedSave) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  player->time->setValue(1);
  ASSERT_EQ(player->SaveGame("save_3"), "save_3");
  const std::string profile = ProfilesFolder + "p", saveRoot = profile + "/save/";
  const std::vector<std::string> ownFolders = {"save_3.old", "save_3.writing", "save_3.bak", "save_7.old"};
  for (const std::string& own : ownFolders) {
    fs::copy(saveRoot + "save_3", saveRoot + own, fs::copy_options::recursive);
    dir.Write(fs::relative(saveRoot + own + "/notes/kept.txt", dir.Path()).string(), "the game's own " + own + "\n");
  }
  auto ownFiles = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& own : ownFolders) files.merge(FilesBelow(saveRoot + own));
    return files;
  };
  const auto ownBefore = ownFiles();
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(saveRoot)) found.insert(e.path().filename().string());
    return found;
  };
  const std::set<std::string> expected = {"save_3", "save_3.old", "save_3.writing", "save_3.bak", "save_7.old"};
  auto listed = [&] {
    settings->UpdateSaveNames("p");
    std::vector<std::string> ids;
    for (TBaseGameObject* c : *settings->saves->Children())
      if (c && !c->IsDeleted()) ids.push_back(c->Name());
    return ids;
  };
  for (int n = 2; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(listed(), std::vector<std::string>{"save_3"});
    player->time->setValue(static_cast<float>(n));
    EXPECT_EQ(vltest::AllLogged([&] { EXPECT_EQ(player->SaveGame("save_3"), "save_3"); }), std::vector<std::string>{});
    player->time->setValue(0);
    EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame("save_3")); }), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), static_cast<float>(n));
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(ownFiles(), ownBefore);
  }
  EXPECT_FALSE(player->LoadGame("save_7"));
  EXPECT_EQ(ownFiles(), ownBefore);
  // The steps of a save of the slot, seen once; then a kill after each of its renames.
  const std::string stash = dir.File("stash");
  Stash(profile, stash);
  const std::vector<std::string> steps = StepsOf([&] { ASSERT_EQ(player->SaveGame("save_3"), "save_3"); });
  std::set<std::string> killed;
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::set<std::string> renames = {"aside", "made", "transaction done", "asides removed"};
    if (!renames.count(steps[i])) continue;
    killed.insert(steps[i]);
    SCOPED_TRACE("killed after step " + std::to_string(i + 1) + " (" + steps[i] + ")");
    ASSERT_NO_FATAL_FAILURE(Unstash(profile, stash));
    player->loadProfile("p");
    player->time->setValue(5);
    ASSERT_NO_FATAL_FAILURE(KillAfterStep(i + 1, [&] { player->SaveGame("save_3"); }));
    std::vector<std::string> ids;
    EXPECT_EQ(vltest::AllLogged([&] {
                player->loadProfile("p");
                ids = listed();
              }),
              std::vector<std::string>{});
    EXPECT_EQ(ids, std::vector<std::string>{"save_3"});
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(ownFiles(), ownBefore);
    player->time->setValue(0);
    EXPECT_TRUE(player->LoadGame("save_3"));
    EXPECT_TRUE(player->time->Value() == 3 || player->time->Value() == 5) << player->time->Value();
  }
  EXPECT_EQ(killed, (std::set<std::string>{"aside", "made", "transaction done", "asides removed"}));
}

// An own save copied inside its game folder as `cp -a` copies it (its bytes,
// modes and times) stays the game's own while the original is saved again:
// saved twice with other event texts, the original loads with its newest
// texts, and the copy with every text it held, run as before, with no report.
TEST_P(OwnFormatGame, AnOwnSaveCopiedInItsFolderLoadsWithEveryEventTextAfterTheOriginalIsSavedTwice) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  // Texts only the game's own save may hold: a statement, two calls, a method.
  Lua("function say(t) done = done .. 'say:' .. t end target = {struck = function(self, n) done = done .. n end}");
  const std::vector<std::string> events = {"player.sayHelp", "player.sayAssist", "player.events.onEndShooting"};
  const std::vector<std::string> copied = {"HITS=(HITS or 0)+1 done = done .. 'hits' .. HITS", "say('a'); say('b')",
                                           "target:struck(7)"};
  auto setTexts = [&](const std::vector<std::string>& texts) {
    for (size_t i = 0; i < events.size(); ++i) Lua("engine_SetVar(" + LuaQuote(events[i]) + ", " + LuaQuote(texts[i]) + ")");
  };
  auto event = [&](const std::string& path) {
    auto* e = dynamic_cast<TGameEvent*>(FindObjectByPath(path));
    EXPECT_NE(e, nullptr) << path;
    return e;
  };
  for (const std::string& path : events)
    if (TGameEvent* e = event(path)) e->SetCallback([](TEngineObject*, TEngineObject*) {});
  // What each text does when its event fires.
  auto fired = [&] {
    std::string done;
    for (const std::string& path : events) {
      Lua("done, HITS = '', nil");
      if (TGameEvent* e = event(path)) e->Event();
      done += Eval("done") + "|";
    }
    return done;
  };
  setTexts(copied);
  const std::string firedBefore = fired();
  ASSERT_EQ(firedBefore, "hits1|say:asay:b|7|");
  player->time->setValue(3);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string saves = ProfilesFolder + "p/save/";
  fs::copy(saves + "save_0", saves + "save_bak", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const auto& e : fs::recursive_directory_iterator(saves + "save_0")) {
    const fs::path to = saves + "save_bak/" + fs::relative(e.path(), saves + "save_0").string();
    fs::permissions(to, fs::status(e.path()).permissions());
    fs::last_write_time(to, fs::last_write_time(e.path()));
  }
  const std::vector<std::string> later = {"say('c')", "say('d'); say('e')", "target:struck(9)"};
  for (const float time : {5.0f, 6.0f}) {
    setTexts(later);
    player->time->setValue(time);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  }
  settings->saves->DestroyChildren();
  player->loadProfile("p");
  const struct {
    const char* id;
    std::vector<std::string> texts;
    float time;
    const char* fired;
  } loads[] = {
      {"save_bak", copied, 3, "hits1|say:asay:b|7|"},
      {"save_0", later, 6, "say:c|say:dsay:e|9|"},
      {"save_bak", copied, 3, "hits1|say:asay:b|7|"},
  };
  for (const auto& l : loads) {
    SCOPED_TRACE(l.id);
    setTexts({"", "", ""});
    player->time->setValue(1);
    EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame(l.id)); }), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), l.time);
    for (size_t i = 0; i < events.size(); ++i) {
      TGameEvent* e = event(events[i]);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->event->Value(), l.texts[i]) << events[i];
      EXPECT_FALSE(e->event->FromFile()) << events[i];
    }
    EXPECT_EQ(fired(), l.fired);
  }
}

// The blocks the file system gives what the folder (an open descriptor,
// closed here) holds, at any depth; links are counted as themselves.
uintmax_t BlocksBelow(int folder) {
  DIR* d = fdopendir(folder);
  if (!d) {
    close(folder);
    return 0;
  }
  uintmax_t blocks = 0;
  struct stat st {};
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    blocks += static_cast<uintmax_t>(st.st_blocks);
    if (S_ISDIR(st.st_mode))
      if (const int inner = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); inner >= 0)
        blocks += BlocksBelow(inner);
  }
  closedir(d);
  return blocks;
}

// The blocks the file system gives the path and, for a folder, everything
// below it; a link is counted as itself, never followed.
uintmax_t BlocksOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  const uintmax_t own = static_cast<uintmax_t>(st.st_blocks);
  if (!S_ISDIR(st.st_mode)) return own;
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return folder < 0 ? own : own + BlocksBelow(folder);
}

// The number (inode) of what stands at the path, never followed (0: nothing).
ino_t InodeAt(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file of the size that holds no byte on disk: its size set, nothing written.
void MakeSparse(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(ftruncate(fd, size), 0) << path;
  close(fd);
}

// count empty files in the folder, each made by one call.
void MakeEmptyFiles(const std::string& folder, int count) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << folder;
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "kept%06d", i);
    ASSERT_EQ(mknodat(fd, name, S_IFREG | 0644, 0), 0) << name;
  }
  close(fd);
}

// What stands in a slot is the same whatever the game's format: the slots
// are tried in one.
class OwnGameSlots : public OwnFormatGame {};

INSTANTIATE_TEST_SUITE_P(OneFormat, OwnGameSlots, ::testing::Values(kFormats[0]),
                         [](const auto& info) { return std::string(info.param.name); });

// A slot handed to the player may hold a link to a file or a folder outside
// the game folder, a relative link into the game's scripts, a link at the
// player's file, one named as a link the engine set aside, a 2 GiB file
// with no byte on disk, 100,000 files or 1,000 links. The game's saveData
// appends its journal beside the player's file and writes notes in a folder
// beside it, by the names a slot gives them. Through two F6 of that slot,
// no write reaches through a link (the link at the player's file is set
// aside, told once; a link at any name the save does not write stays, told
// never), nothing outside the slot and none of the game's scripts changes
// by a byte or a block, the slot grows by the save's own bytes only
// (nothing of it copied: it is the same folder, what stood in it the same
// files), and the save loads. (A link at a name the game's own io opens
// fails its save: WhatAHandedSlotHoldsAtANameTheGameWrites... below.)
TEST_P(OwnGameSlots, WhatStandsInASlotCostsAnF6NothingAndNoWriteReachesThroughIt) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  Lua("local save = saveData function saveData(path, file) save(path, file) "
      "if path ~= 'player' then return end local slot = file:gsub('/player%.lua$', '') "
      "local j = assert(io.open(slot .. '/journal.txt', 'a')) j:write('entry\\n') j:close() "
      "engine_CreateDir(slot .. '/maps') "
      "local n = assert(io.open(slot .. '/maps/notes.txt', 'a')) n:write('note\\n') n:close() end");
  vltest::TempDir outside;
  outside.Write("victim.txt", "the victim\n");
  outside.Write("folder/keep.txt", "kept\n");
  const std::string scripts = DataRoot + "Scripts";
  const struct {
    const char* what;
    const char* name;  // what is planted, in the slot ("": many names)
    std::function<void(const std::string& path)> plant;
  } rows[] = {
      {"nothing planted", "", [](const std::string&) {}},
      {"a link to an outside file", "victim.txt",
       [&](const std::string& p) { fs::create_symlink(outside.File("victim.txt"), p); }},
      {"a link to an outside folder", "folder",
       [&](const std::string& p) { fs::create_directory_symlink(outside.File("folder"), p); }},
      {"a relative link into data/Scripts", "files.lua",
       [](const std::string& p) { fs::create_symlink("../../../../Scripts/files.lua", p); }},
      {"a link at player.lua", "player.lua",
       [&](const std::string& p) { fs::create_symlink(outside.File("victim.txt"), p); }},
      // Only the record tells a link the engine set aside: a name proves nothing.
      {"a link named as one set aside", "journal.txt.aside",
       [&](const std::string& p) { fs::create_symlink(outside.File("victim.txt"), p); }},
      {"a 2 GiB sparse file", "big.bin", [](const std::string& p) { MakeSparse(p, off_t{2} << 30); }},
      {"100,000 files", "", [](const std::string& p) { MakeEmptyFiles(p, 100'000); }},
      {"1,000 links to an outside file", "",
       [&](const std::string& p) {
         for (int i = 0; i < 1000; ++i)
           fs::create_symlink(outside.File("victim.txt"), p + "/link" + std::to_string(i) + ".txt");
       }},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    const auto& row = rows[r];
    SCOPED_TRACE(row.what);
    const std::string id = "save_" + std::to_string(r), slot = ProfilesFolder + "p/save/" + id;
    player->time->setValue(1);
    ASSERT_EQ(player->SaveGame(id), id);
    const std::string planted = *row.name ? slot + "/" + row.name : slot;
    if (*row.name) fs::remove_all(planted);
    row.plant(planted);
    const bool link = fs::is_symlink(planted);
    // Only the link at a name the save writes goes aside.
    const bool setAside = std::string(row.name) == "player.lua";
    // The relative link does lead into the scripts.
    if (std::string(row.what).find("data/Scripts") != std::string::npos) {
      ASSERT_TRUE(fs::equivalent(planted, scripts + "/files.lua"));
    }
    const auto outsideBefore = FilesBelow(outside.Path());
    const auto scriptsBefore = FilesBelow(scripts);
    const uintmax_t outsideBlocks = BlocksOf(outside.Path()), scriptsBlocks = BlocksOf(scripts);
    const uintmax_t slotBlocks = BlocksOf(slot), plantedBlocks = *row.name ? BlocksOf(planted) : slotBlocks;
    const ino_t slotIno = InodeAt(slot), plantedIno = InodeAt(planted);
    std::vector<std::vector<std::string>> told;
    for (const float time : {2.0f, 3.0f}) {
      player->time->setValue(time);
      told.push_back(vltest::AllLogged([&] { EXPECT_EQ(player->SaveGame(id), id); }));
    }
    // The link at the player's file is told once, at the first F6, and
    // waits aside unfollowed; every other link stays where it stands.
    const std::vector<std::string> firstTold =
        setAside ? std::vector<std::string>{planted + " was a link and was moved to " + planted + ".aside"}
                 : std::vector<std::string>{};
    EXPECT_EQ(told, (std::vector<std::vector<std::string>>{firstTold, {}}));
    if (setAside) {
      EXPECT_TRUE(fs::is_symlink(planted + ".aside"));
    } else if (link) {
      EXPECT_TRUE(fs::is_symlink(planted));
    }
    if (std::string(row.what).find("1,000 links") != std::string::npos) {
      for (int i = 0; i < 1000; ++i) EXPECT_TRUE(fs::is_symlink(slot + "/link" + std::to_string(i) + ".txt")) << i;
    }
    // Nothing outside the slot changed, by a byte or a block.
    EXPECT_EQ(FilesBelow(outside.Path()), outsideBefore);
    EXPECT_EQ(FilesBelow(scripts), scriptsBefore);
    EXPECT_EQ(BlocksOf(outside.Path()), outsideBlocks);
    EXPECT_EQ(BlocksOf(scripts), scriptsBlocks);
    // The slot is the folder it was, what was planted in it (when not a
    // link) the same, and it grew by the save's few bytes: a copy of its
    // 100,000 names or of the 2 GiB would take more than a mebibyte.
    EXPECT_EQ(InodeAt(slot), slotIno);
    if (!setAside && *row.name) {
      EXPECT_EQ(InodeAt(planted), plantedIno);
      EXPECT_EQ(BlocksOf(planted), plantedBlocks);
    }
    const uintmax_t slotBlocksAfter = BlocksOf(slot);
    EXPECT_LT(slotBlocksAfter, slotBlocks + (uintmax_t{1} << 20) / 512) << slotBlocksAfter << " > " << slotBlocks;
    // What the game wrote beside its file is in the slot, grown at each F6.
    EXPECT_EQ(dir.Read(fs::relative(slot + "/journal.txt", dir.Path()).string()), "entry\nentry\nentry\n");
    EXPECT_EQ(dir.Read(fs::relative(slot + "/maps/notes.txt", dir.Path()).string()), "note\nnote\nnote\n");
    player->time->setValue(0);
    EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame(id)); }), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), 3);
    fs::remove_all(slot);
  }
}

// What a handed slot holds at the name of the file the game keeps beside its
// save (its journal, which saveData appends to and loadData reads back) or
// at the name of the player's file: a FIFO, a socket, a device, a link to an
// outside file, to an outside folder or to the game's own script, a hard
// link to an outside file, a folder. F6, then F9, then Continue (the
// profile read again, its current save loaded) each end: nothing waits on
// a FIFO or a device. No byte outside the profiles folder changes. Where the
// game's own io refuses what stands there, its save fails with a report and
// the slot keeps its last save whole; otherwise the save lands, and either
// way the game's own files load back whole.
TEST_P(OwnGameSlots, WhatAHandedSlotHoldsAtANameTheGameWritesNeitherHoldsASaveOrALoadNorReachesOut) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  Lua("local save = saveData function saveData(path, file) save(path, file) "
      "if path ~= 'player' then return end local slot = file:gsub('/player%.lua$', '') "
      "local j = assert(io.open(slot .. '/journal.txt', 'a')) j:write('entry\\n') j:close() end "
      "local load = loadData function loadData(path, file) load(path, file) "
      "if path ~= 'player' then return end local slot = file:gsub('/player%.lua$', '') "
      "journal = 0 local j = io.open(slot .. '/journal.txt', 'r') "
      "if j then for _ in j:lines() do journal = journal + 1 end j:close() end end");
  vltest::TempDir outside;
  outside.Write("victim.txt", "the victim\n");
  outside.Write("folder/keep.txt", "kept\n");
  const std::string scripts = DataRoot + "Scripts";
  using Plant = std::function<bool(const std::string& path)>;
  const struct {
    const char* what;
    Plant plant;
  } kinds[] = {
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
      {"a socket", [](const std::string& p) { return mknod(p.c_str(), S_IFSOCK | 0644, 0) == 0; }},
      // A device node needs the right to make one (root has it); a link to
      // one is a link below.
      {"a device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
      {"a link to an outside file",
       [&](const std::string& p) { return symlink(outside.File("victim.txt").c_str(), p.c_str()) == 0; }},
      {"a link to an outside folder",
       [&](const std::string& p) { return symlink(outside.File("folder").c_str(), p.c_str()) == 0; }},
      {"a link to the game's script",
       [&](const std::string& p) { return symlink((scripts + "/files.lua").c_str(), p.c_str()) == 0; }},
      {"a link to a device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
      {"a hard link to an outside file",
       [&](const std::string& p) { return link(outside.File("victim.txt").c_str(), p.c_str()) == 0; }},
      {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
  };
  // The journal is the game's to open: what its io refuses (no regular file
  // of its own there, a link too) fails its save. What stands at the
  // player's file the save sets aside first.
  int row = 0;
  for (const char* name : {"journal.txt", "player.lua"}) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(kind.what) + " at " + name);
      const std::string id = "save_" + std::to_string(row++), slot = ProfilesFolder + "p/save/" + id;
      player->time->setValue(1);
      ASSERT_EQ(player->SaveGame(id), id);
      fs::remove(slot + "/" + name);
      if (!kind.plant(slot + "/" + name)) {
        ASSERT_EQ(std::string(kind.what), "a device") << std::strerror(errno);
        continue;  // not allowed to make a device here
      }
      const auto outsideBefore = FilesBelow(outside.Path());
      const auto scriptsBefore = FilesBelow(scripts);
      const bool saves = std::string(name) == "player.lua";
      // F6.
      player->time->setValue(2);
      const std::vector<std::string> told = vltest::Reports([&] { player->SaveGame(id); });
      // One line, naming what stands there: set aside, or why the save failed
      // (a hard link at the player's file is only its old version, set aside
      // as every save sets its files' old versions aside).
      const bool quiet = std::string(name) == "player.lua" && std::string(kind.what).rfind("a hard", 0) == 0;
      ASSERT_EQ(told.size(), quiet ? 0u : 1u);
      if (!quiet) {
        EXPECT_NE(told[0].find(slot + "/" + name), std::string::npos) << told[0];
        EXPECT_EQ(told[0].find("could not be saved") != std::string::npos, !saves) << told[0];
      }
      // F9 and Continue load the slot's last save whole.
      const float saved = saves ? 2 : 1;
      player->time->setValue(0);
      EXPECT_EQ(vltest::Reports([&] { EXPECT_TRUE(player->LoadGame(id)); }), std::vector<std::string>{});
      EXPECT_FLOAT_EQ(player->time->Value(), saved);
      const std::string journal = Eval("journal");
      settings->curSave->setValue(id);
      player->time->setValue(0);
      EXPECT_EQ(vltest::Reports([&] {
                  player->loadProfile("p");
                  EXPECT_TRUE(player->LoadGame(settings->curSave->Value()));
                }),
                std::vector<std::string>{});
      EXPECT_FLOAT_EQ(player->time->Value(), saved);
      EXPECT_EQ(Eval("journal"), journal);
      // Nothing outside the profiles folder changed.
      EXPECT_EQ(FilesBelow(outside.Path()), outsideBefore);
      EXPECT_EQ(FilesBelow(scripts), scriptsBefore);
      fs::remove_all(slot);
    }
  }
}

// The load's own steps, the ship's file and the scene, are found as Lua
// finds any function: a plain global, one a module gives on first use
// through the globals' metatable, a table that is called. Each is called
// once per load, with the ship's file and the scene's name.
TEST_P(OwnGameSlots, TheLoadsStepsAreFoundAsLuaFindsThemAndCalledOncePerLoad) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const struct {
    const char* way;
    const char* define;
  } rows[] = {
      {"plain globals",
       "function loadPlayershipToLua(file) steps.ship = steps.ship + 1 end "
       "function loadSavedScene(scene) steps.scene = steps.scene + 1 end"},
      {"the globals' metatable",
       "local module = {loadPlayershipToLua = function(file) steps.ship = steps.ship + 1 end, "
       "loadSavedScene = function(scene) steps.scene = steps.scene + 1 end} "
       "setmetatable(_G, {__index = function(t, name) return module[name] end})"},
      {"called tables",
       "loadPlayershipToLua = setmetatable({}, {__call = function(self, file) steps.ship = steps.ship + 1 end}) "
       "loadSavedScene = setmetatable({}, {__call = function(self, scene) steps.scene = steps.scene + 1 end})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.way);
    Lua("loadPlayershipToLua = nil loadSavedScene = nil setmetatable(_G, nil) steps = {ship = 0, scene = 0}");
    Lua(row.define);
    for (int load = 1; load <= 2; ++load) {
      EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame("save_0")); }), std::vector<std::string>{});
      EXPECT_EQ(Eval("steps.ship .. ',' .. steps.scene"), std::to_string(load) + "," + std::to_string(load));
    }
  }
  Lua("loadPlayershipToLua = nil loadSavedScene = nil setmetatable(_G, nil)");
}

// The formats whose loader hands the engine a table (the flat one sets each
// value by its path).
const Format kTableFormats[] = {kFormats[1], kFormats[2]};

class OwnGameMirror : public OwnFormatGame {
 protected:
  void SetUp() override {
    OwnFormatGame::SetUp();
    if (HasFatalFailure()) return;
    player->loadDefProfile();
    ASSERT_TRUE(player->newProfile("p", "Ace"));
    Lua("engine_AddVar('player.vars', 'x3', 'TBaseGameObjectList') "
        "engine_AddVar('player.vars.x3', 's', 'TGameObjectStringParam') "
        "engine_AddVar('player.vars.x3', 'n', 'TGameObjectIntParam') "
        "engine_AddVar('player.vars.x3', 'f', 'TGameObjectSubParam') "
        "engine_AddVar('player.vars.x3', 'sub', 'TBaseGameObjectList') "
        "engine_AddVar('player.vars.x3.sub', 'v', 'TGameObjectIntParam')");
    // A table of the game's values, each table seen through a metatable
    // made of it (none when meta is nil).
    Lua("function viewed(t, meta) "
        "  local inner = {} "
        "  for k, v in pairs(t) do inner[k] = type(v) == 'table' and viewed(v, meta) or v end "
        "  if not meta then return inner end "
        "  return setmetatable({}, meta(inner)) "
        "end");
  }
  // The values of player.vars.x3 as the tree holds them.
  std::string X3() { return Eval("engine_GetTable('player.vars.x3')"); }
  std::string Values() {
    return Eval("engine_GetVar('player.vars.x3.s') .. ',' .. engine_GetVar('player.vars.x3.n') .. ',' .. "
                "engine_GetVar('player.vars.x3.f') .. ',' .. engine_GetVar('player.vars.x3.sub.v')");
  }
};

INSTANTIATE_TEST_SUITE_P(TableFormats, OwnGameMirror, ::testing::ValuesIn(kTableFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's tables are read and written as Lua reads and writes them:
// through engine_UpdateToEngine and engine_UpdateToScript, and by a save
// (F6) and a load whose loader hands the engine a view of the file's table
// (F9), a metatable's __index (a table or a function) gives the values and
// its __newindex sees the writes; a table without one is read as it is.
TEST_P(OwnGameMirror, AGamesTablesAreReadAndWrittenAsLuaReadsAndWritesThem) {
  const struct {
    const char* name;
    const char* meta;    // Lua: the metatable made over a table t, or nil
    const char* writes;  // the keys its __newindex saw, in order
  } cases[] = {
      {"an __index table over strings, integers, floats and a sub-table", "function(t) return {__index = t} end", ""},
      {"an __index function", "function(t) return {__index = function(_, k) return t[k] end} end", ""},
      {"a __newindex that records the writes",
       "function(t) return {__index = t, __newindex = function(p, k, v) table.insert(writes, k) rawset(p, k, v) end} "
       "end",
       "copy"},
      {"no metatable", "nil", ""},
  };
  // As the tree gives them (a float in its scientific text), and as its mirror does.
  const std::string values = "fromindex,42, 2.50000000000000E+0000,7", mirrored = "fromindex,42,2.5,7";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua(std::string("writes = {} meta = ") + c.meta +
        " X3T = viewed({s = 'fromindex', n = 42, f = 2.5, sub = {v = '7'}}, meta)");
    Lua("engine_SetVar('player.vars.x3.s', 'old') engine_SetVar('player.vars.x3.n', '1') "
        "engine_SetVar('player.vars.x3.f', '1') engine_SetVar('player.vars.x3.sub.v', '1')");
    // engine_UpdateToEngine.
    EXPECT_EQ(gametest::FirstReport([&] { Lua("engine_UpdateToEngine('player.vars.x3', 'X3T')"); }), "");
    EXPECT_EQ(Values(), values);
    // engine_UpdateToScript, into the game's table.
    EXPECT_EQ(gametest::FirstReport([&] { Lua("engine_UpdateToScript('player.vars.x3', 'X3T.copy')"); }), "");
    EXPECT_EQ(Eval("X3T.copy.s .. ',' .. X3T.copy.n .. ',' .. X3T.copy.f .. ',' .. X3T.copy.sub.v"), mirrored);
    EXPECT_EQ(Eval("table.concat(writes, ',')"), c.writes);
    // F6, then F9 with the loader's view of the file's table.
    const std::string saved = X3();
    EXPECT_EQ(gametest::FirstReport([&] { EXPECT_EQ(player->SaveGame("save_0"), "save_0"); }), "");
    Lua("engine_SetVar('player.vars.x3.s', 'later') engine_SetVar('player.vars.x3.n', '5') "
        "engine_SetVar('player.vars.x3.sub.v', '5')");
    Lua("writes = {} proxyOf = function(t) return viewed(t, meta) end");
    EXPECT_EQ(gametest::FirstReport([&] { EXPECT_TRUE(player->LoadGame("save_0")); }), "");
    Lua("proxyOf = nil");
    EXPECT_EQ(Values(), values);
    EXPECT_EQ(X3(), saved);
    EXPECT_EQ(Eval("table.concat(writes, ',')"), "");
  }
}

// An __index that raises an error costs a number a report naming the
// value, which keeps what it held, and a text reads as the empty text; the
// game goes on. In a load, the file is refused and the tree stays as it was.
TEST_P(OwnGameMirror, AnErrorOfAMetamethodKeepsANumberWithAReportAndReadsATextAsEmpty) {
  Lua("engine_SetVar('player.vars.x3.n', '3') "
      "X3T = setmetatable({}, {__index = function(_, k) "
      "  if k == 'n' then error('no n here') end return ({s = 'a', f = 1, sub = {v = 1}})[k] end})");
  std::vector<std::string> reports;
  EXPECT_NO_THROW(reports = vltest::Reports([&] { Lua("engine_UpdateToEngine('player.vars.x3', 'X3T')"); }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("player.vars.x3.n fails: "), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("no n here"), std::string::npos) << reports[0];
  EXPECT_EQ(Eval("engine_GetVar('player.vars.x3.n')"), "3");
  // A text that fails reads as the empty text, as a failed read of a script
  // value does: no report, the error is Lua's own output.
  Lua("engine_SetVar('player.vars.x3.s', 'kept') "
      "X3S = setmetatable({}, {__index = function(_, k) "
      "  if k == 's' then error('no s here') end return ({n = 3, f = 1, sub = {v = 1}})[k] end})");
  EXPECT_EQ(vltest::Reports([&] { Lua("engine_UpdateToEngine('player.vars.x3', 'X3S')"); }),
            std::vector<std::string>{});
  EXPECT_EQ(Eval("engine_GetVar('player.vars.x3.s')"), "");
  EXPECT_EQ(Eval("engine_GetVar('player.vars.x3.n')"), "3");
  // The load of a save read through such a view.
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  Lua("engine_SetVar('player.vars.x3.n', '4') "
      "proxyOf = function(t) return setmetatable({}, {__index = function(_, k) "
      "  if k == 'vars' then error('no vars here') end return t[k] end}) end");
  const std::string before = gametest::TreeText();
  std::string why;
  EXPECT_FALSE(player->ReadDataFile(ProfilesFolder + "p/save/save_0/player.lua", why));
  Lua("proxyOf = nil");
  EXPECT_NE(why.find("reading player.vars fails: "), std::string::npos) << why;
  EXPECT_NE(why.find("no vars here"), std::string::npos) << why;
  GameGlobals().deleted->Tick(0);
  EXPECT_EQ(gametest::TreeText(), before);
  EXPECT_EQ(Eval("engine_GetVar('player.vars.x3.n')"), "4");
}

}  // namespace

// A game whose loadData adds a line to its own player file as it reads it,
// or whose saveData writes the player file itself, whole, as the save's
// last step (the engine's write of it is left to the game: savedElsewhere),
// gets every event text back with no report at every load, and from a copy
// of the slot made in its folder.
TEST_P(OwnFormatGame, ItsOwnSaveTheScriptsAppendToOrWriteWholeLoadsBackWholeAtEveryLoadAndFromACopy) {
  // Texts only the game's own save may hold: a statement, two calls, a method.
  Lua("function say(t) done = done .. 'say:' .. t end target = {struck = function(self, n) done = done .. n end}");
  const std::vector<std::string> events = {"player.sayHelp", "player.sayAssist", "player.events.onEndShooting"};
  const std::vector<std::string> texts = {"HITS=(HITS or 0)+1", "say('a'); say('b')", "target:struck(7)"};
  const struct {
    const char* name;
    const char* lua;  // the game's steps, the fixture's own in baseSave and baseLoad
  } games[] = {
      {"its loadData appends a line to the player file",
       "function loadData(path, file) baseLoad(path, file) "
       "if path == 'player' then local f = assert(io.open(file, 'a')) f:write('-- loaded\\n') f:close() end end"},
      {"its saveData writes the player file whole beside the items",
       "savedElsewhere = 'player.lua' "
       "function saveData(path, file) baseSave(path, file) if path ~= 'tmpItems' then return end "
       "local keep = exec_table exec_table = nil engine_UpdateToScript('player', 'exec_table') savedElsewhere = nil "
       "baseSave('player', (file:gsub('items%.lua$', 'player.lua'))) savedElsewhere, exec_table = 'player.lua', keep end"},
  };
  Lua("baseSave, baseLoad = saveData, loadData");
  player->loadDefProfile();
  for (const auto& game : games) {
    SCOPED_TRACE(game.name);
    const std::string profile = std::string("p") + std::to_string(&game - games);
    ASSERT_TRUE(player->newProfile(profile, "Ace"));
    Lua(game.lua);
    for (size_t i = 0; i < events.size(); ++i) Lua("engine_SetVar(" + LuaQuote(events[i]) + ", " + LuaQuote(texts[i]) + ")");
    player->time->setValue(3);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    const std::string saves = ProfilesFolder + profile + "/save/";
    auto loadsWhole = [&](const std::string& id) {
      SCOPED_TRACE(id);
      for (const std::string& path : events) Lua("engine_SetVar(" + LuaQuote(path) + ", '')");
      player->time->setValue(1);
      EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame(id)); }), std::vector<std::string>{});
      EXPECT_FLOAT_EQ(player->time->Value(), 3);
      for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(Eval("engine_GetVar(" + LuaQuote(events[i]) + ")"), texts[i]);
    };
    for (int load = 0; load < 3; ++load) loadsWhole("save_0");
    fs::copy(saves + "save_0", saves + "save_copy", fs::copy_options::recursive);
    settings->saves->DestroyChildren();
    player->loadProfile(profile);
    loadsWhole("save_copy");
    loadsWhole("save_copy");
    Lua("saveData, loadData, savedElsewhere = baseSave, baseLoad, nil");
  }
}

// The opens the scripts write a file by, each in one case: the stream's
// name is F, and K makes its bytes the case's own.
struct ScriptWrite {
  const char* name;
  const char* lua;
  bool creates;  // a file is made where none stands
};
const ScriptWrite kScriptWrites[] = {
    {"io.open w", "local f = io.open(F, 'w') f:write('-- ', K, '\\n') f:close()", true},
    {"io.open w+", "local f = io.open(F, 'w+') f:write('-- ', K, '\\n') f:close()", true},
    {"io.output, closed by io.close", "io.output(F) io.write('-- ', K, '\\n') io.close() io.output(io.stdout)", true},
    {"io.open w, collected unclosed", "io.open(F, 'w'):write('-- ', K, '\\n') collectgarbage('collect')", true},
    {"io.open a", "local f = io.open(F, 'a') f:write('-- ', K, '\\n') f:close()", true},
    {"io.open a+", "local f = io.open(F, 'a+') f:write('-- ', K, '\\n') f:close()", true},
    {"io.open r+", "local f = io.open(F, 'r+') f:write('-- ', K, '\\n') f:close()", false},
};

// The scripts' writes of files the engine judges, on one format.
class OwnGameScriptWrites : public OwnFormatGame {};

INSTANTIATE_TEST_SUITE_P(OneFormat, OwnGameScriptWrites, ::testing::Values(kFormats[0]),
                         [](const auto& info) { return std::string(info.param.name); });

// A file the engine judges (a save's file, a profile's settings, a camera
// track) that the scripts write, whole or changed in place, outside the
// engine's own save keeps what it was: the game's own when it was, from
// elsewhere when it came from elsewhere; a new one they write is the game's
// own.
TEST_P(OwnGameScriptWrites, AJudgedFileTheScriptsWriteKeepsWhatItWasAndANewOneTheyWriteIsOwn) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  auto* track = new TCameraTrack("flyby", cameraPlayer->tracks);
  track->trackName->setValue("flyby");
  const std::string trackFile = DataRoot + "mytrack.lua";
  const struct {
    const char* name;
    std::string file;
    std::function<void()> writeOwn;  // the engine writes it
  } kinds[] = {
      {"a save's file", ProfilesFolder + "p/save/save_0/player.lua",
       [&] { ASSERT_EQ(player->SaveGame("save_0"), "save_0"); }},
      {"a profile's settings", ProfilesFolder + "p/settings.lua", [&] { ASSERT_TRUE(player->saveProfile("p")); }},
      {"a camera track", trackFile, [&] { Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(trackFile) + ")"); }},
  };
  for (const auto& kind : kinds) {
    const std::string relative = fs::relative(kind.file, dir.Path()).string();
    for (const char* before : {"own", "from elsewhere", "none"}) {
      const bool ownBefore = before == std::string("own"), none = before == std::string("none");
      for (const ScriptWrite& w : kScriptWrites) {
        const std::string name = std::string(kind.name) + ", " + before + ": " + w.name;
        SCOPED_TRACE(name);
        kind.writeOwn();
        // Bytes of this case's own (the game keeps a copy of each file it saves over).
        if (!ownBefore) dir.Write(relative, "V[\"time\"]=\"5\"\n-- " + name + "\n");
        if (none) fs::remove(kind.file);
        ASSERT_EQ(platform::WrittenFiles().Holds(kind.file), ownBefore);
        Lua("F, K = " + LuaQuote(kind.file) + ", " + LuaQuote(name) + " " + w.lua);
        EXPECT_EQ(platform::WrittenFiles().Holds(kind.file), ownBefore || (none && w.creates)) << dir.Read(relative);
      }
    }
  }
}

// The engine's own save makes what the game's saveData writes whole the
// game's own, a file beside the save that came from elsewhere too; the same
// write by the scripts outside the save leaves such a file from elsewhere.
TEST_P(OwnGameScriptWrites, WithinTheEnginesSaveAFileFromElsewhereTheSaveDataWritesWholeBecomesOwn) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string journal = ProfilesFolder + "p/save/save_0/journal.txt";
  const std::string relative = fs::relative(journal, dir.Path()).string();
  Lua("baseSave = saveData J = " + LuaQuote(journal) +
      " function writeJournal() local f = assert(io.open(J, 'w')) f:write('-- journal\\n') f:close() end");
  for (const bool inSave : {false, true}) {
    SCOPED_TRACE(inSave ? "within the save" : "outside it");
    dir.Write(relative, "-- handed\n");
    if (inSave) {
      Lua("function saveData(path, file) baseSave(path, file) if path == 'player' then writeJournal() end end");
      ASSERT_EQ(player->SaveGame("save_0"), "save_0");
      Lua("saveData = baseSave");
    } else {
      Lua("writeJournal()");
    }
    EXPECT_EQ(dir.Read(relative), "-- journal\n");
    EXPECT_EQ(platform::WrittenFiles().Holds(journal), inSave);
  }
}

// A save the game's loadData rewrites whole as it reads it (an upgrade of
// its format) stays what it was: a handed save's text a file from elsewhere
// may not hold is left empty at every load, an own save's comes back at
// every load, after the game's restart too.
TEST_P(OwnGameScriptWrites, ASaveItsLoaderRewritesWholeStaysWhatItWasAtTheNextLoad) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  const std::string text = "HITS=(HITS or 0)+1";
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  const std::string relative = fs::relative(file, dir.Path()).string();
  Lua("baseLoad = loadData "
      "function loadData(path, file) if path == 'player' then "
      "local f = assert(io.open(file)) local t = f:read('*a') f:close() "
      "f = assert(io.open(file, 'w')) f:write(t, '-- upgraded\\n') f:close() end baseLoad(path, file) end");
  for (const bool handed : {false, true}) {
    SCOPED_TRACE(handed ? "handed" : "own");
    Lua("engine_SetVar('player.sayHelp', " + LuaQuote(text) + ")");
    player->time->setValue(42);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    // One line added from the shell.
    if (handed) dir.Write(relative, dir.Read(relative) + "-- from the shell\n");
    for (int load = 0; load < 2; ++load) {
      SCOPED_TRACE(load);
      // The game started again (its record read back) before the second load.
      if (load == 1) ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
      help->event->setValue("previous()");
      const std::vector<std::string> reports = vltest::AllLogged([&] { ASSERT_TRUE(player->LoadGame("save_0")); });
      EXPECT_EQ(reports.size(), handed ? 1u : 0u);
      EXPECT_EQ(help->event->Value(), handed ? "" : text);
    }
    EXPECT_NE(dir.Read(relative).find("-- upgraded"), std::string::npos);
  }
  Lua("loadData = baseLoad");
}

// A camera track the game's scripts write whole at a fresh name anywhere in
// the game's data (one the camera player never read or wrote), in the
// tracks folder or outside it, is the game's own: it loads whole, with no
// report, in the same run and at the next start.
TEST_P(OwnGameScriptWrites, ATrackTheScriptsWriteWholeAtAFreshNameAnywhereInTheDataLoadsWholeInThisRunAndTheNext) {
  int row = 0;
  for (const char* name : {"tracks/intro/fresh.lua", "cams/z.trk"}) {
    for (const bool restart : {false, true}) {
      SCOPED_TRACE(std::string(name) + (restart ? ", at the next start" : ", in the same run"));
      auto* track = new TCameraTrack("flyby", cameraPlayer->tracks);
      track->trackName->setValue("flyby");
      // Each row's file holds bytes of its own: no row's is another's copy.
      track->num->setValue(30 + ++row);
      const std::string text = "HITS=(HITS or 0)+1";
      Lua("engine_SetVar('cameraPlayer.callback', " + LuaQuote(text) + ")");
      const std::string trackFile = DataRoot + name;
      fs::create_directories(fs::path(trackFile).parent_path());
      fs::remove(trackFile);
      // The game's own writer, called by its scripts on the camera player's tree.
      Lua("exec_table = nil engine_UpdateToScript('cameraPlayer', 'exec_table') saveData('cameraPlayer', " +
          LuaQuote(trackFile) + ")");
      ASSERT_NE(dir.Read(fs::relative(trackFile, dir.Path()).string()).find("HITS"), std::string::npos);
      // The record read back at the next start; the tracks gone either way.
      if (restart) ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
      cameraPlayer->Clear();
      GameGlobals().deleted->Tick(0);
      Lua("engine_SetVar('cameraPlayer.callback', '')");
      EXPECT_EQ(vltest::AllLogged([&] { Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(trackFile) + ")"); }),
                std::vector<std::string>{});
      EXPECT_NE(cameraPlayer->tracks->Find("flyby"), nullptr);
      EXPECT_EQ(cameraPlayer->callback->event->Value(), text);
      cameraPlayer->Clear();
      GameGlobals().deleted->Tick(0);
    }
  }
}

// A camera track the game's scripts wrote, loaded by the engine as the
// game's own, stays own in a player's copy after the scripts rewrite its
// place more often than a place keeps its writes: the bytes loaded joined
// the engine's digests, and the next start holds them too.
TEST_P(OwnGameScriptWrites, ACopyOfATrackLoadedAsOwnStaysOwnAfterItsPlaceIsRewrittenPastTheWritesItKeeps) {
  auto* track = new TCameraTrack("flyby", cameraPlayer->tracks);
  track->trackName->setValue("flyby");
  track->num->setValue(30);
  const std::string text = "HITS=(HITS or 0)+1";
  Lua("engine_SetVar('cameraPlayer.callback', " + LuaQuote(text) + ")");
  const std::string trackFile = DataRoot + "cams/t.trk";
  const std::string copy = DataRoot + "cams/copy.trk";
  fs::create_directories(DataRoot + "cams");
  const std::string save = "exec_table = nil engine_UpdateToScript('cameraPlayer', 'exec_table') saveData('cameraPlayer', " +
                           LuaQuote(trackFile) + ")";
  Lua(save);
  const auto load = [&](const std::string& file) {
    cameraPlayer->Clear();
    GameGlobals().deleted->Tick(0);
    Lua("engine_SetVar('cameraPlayer.callback', '')");
    return vltest::AllLogged([&] { Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(file) + ")"); });
  };
  ASSERT_EQ(load(trackFile), std::vector<std::string>{});
  ASSERT_EQ(cameraPlayer->callback->event->Value(), text);
  fs::copy_file(trackFile, copy);
  // The place rewritten whole past the writes it keeps, each time with other
  // bytes (and so the copy the game's saveData keeps beside it).
  for (const std::string& place : {trackFile, trackFile + ".bak"})
    for (size_t i = 0; i <= platform::FileRecord::kKeptPlaceVersions; ++i)
      Lua("local f = assert(io.open(" + LuaQuote(place) + ", 'w')) f:write('-- rewrite " + std::to_string(i) +
          "\\n') f:close()");
  ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
  EXPECT_EQ(load(copy), std::vector<std::string>{});
  EXPECT_NE(cameraPlayer->tracks->Find("flyby"), nullptr);
  EXPECT_EQ(cameraPlayer->callback->event->Value(), text);
  cameraPlayer->Clear();
  GameGlobals().deleted->Tick(0);
}

// A game that rewrites files beside its save again and again (one past any
// number of times, and more of them than the record keeps places for) adds
// nothing to the digests the engine's saves added: the older save, and a
// copy of it made in its folder, load as the game's own, after the game's
// restart too.
TEST_P(OwnGameScriptWrites, RewritesOfSideFilesNeverPushAnOlderSaveOrItsCopyOutOfTheRecord) {
  struct TKept {
    ~TKept() { platform::WrittenFiles().SetKeptScriptWrites(platform::FileRecord::kKeptScriptWrites); }
  } kept;
  constexpr size_t kPlaces = 4;
  platform::WrittenFiles().SetKeptScriptWrites(kPlaces);
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  const std::string text = "HITS=(HITS or 0)+1";
  Lua("engine_SetVar('player.sayHelp', " + LuaQuote(text) + ")");
  player->time->setValue(42);
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string saves = ProfilesFolder + "p/save/";
  fs::copy(saves + "save_0", saves + "save_copy", fs::copy_options::recursive);
  const size_t digests = platform::WrittenFiles().Size();
  Lua("local slot = " + LuaQuote(saves + "save_0/") +
      " for i = 1, 300 do local f = assert(io.open(slot .. 'journal.txt', 'w')) f:write('frame ', i) f:close() end "
      " for i = 1, 12 do local f = assert(io.open(slot .. 'side' .. i .. '.txt', 'w')) f:write(i) f:close() end");
  EXPECT_EQ(platform::WrittenFiles().Size(), digests);
  EXPECT_LE(platform::WrittenFiles().ScriptWrites(), kPlaces + kPlaces / 4);
  ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
  EXPECT_LE(platform::WrittenFiles().ScriptWrites(), kPlaces + kPlaces / 4);
  // The last side file written is the game's own.
  EXPECT_TRUE(platform::WrittenFiles().Holds(saves + "save_0/side12.txt"));
  settings->saves->DestroyChildren();
  player->loadProfile("p");
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  for (const char* id : {"save_0", "save_copy"}) {
    SCOPED_TRACE(id);
    help->event->setValue("previous()");
    player->time->setValue(1);
    EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame(id)); }), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), 42);
    EXPECT_EQ(help->event->Value(), text);
  }
}

// A copy of a save whose player file the game's loader appends to at each
// load stays the game's own after the original is loaded (and so written)
// again: what the engine loaded as own stays own wherever it is copied.
TEST_P(OwnGameScriptWrites, ACopyOfASaveItsLoaderAppendsToStaysOwnAfterTheOriginalIsLoadedAgain) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  const std::string text = "HITS=(HITS or 0)+1";
  Lua("engine_SetVar('player.sayHelp', " + LuaQuote(text) + ")");
  Lua("baseLoad = loadData "
      "function loadData(path, file) baseLoad(path, file) "
      "if path == 'player' then local f = assert(io.open(file, 'a')) f:write('-- loaded\\n') f:close() end end");
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
  ASSERT_NE(help, nullptr);
  auto loadsWhole = [&](const std::string& id) {
    SCOPED_TRACE(id);
    help->event->setValue("previous()");
    EXPECT_EQ(vltest::AllLogged([&] { EXPECT_TRUE(player->LoadGame(id)); }), std::vector<std::string>{});
    EXPECT_EQ(help->event->Value(), text);
  };
  const std::string saves = ProfilesFolder + "p/save/";
  loadsWhole("save_0");
  loadsWhole("save_0");
  fs::copy(saves + "save_0", saves + "save_bak", fs::copy_options::recursive);
  loadsWhole("save_0");
  loadsWhole("save_0");
  settings->saves->DestroyChildren();
  player->loadProfile("p");
  loadsWhole("save_bak");
  Lua("loadData = baseLoad");
}

// A file the engine never judges (a log beside the profiles, in a profile,
// in its save folder outside any slot, in the data folder) adds nothing to
// the record, however the scripts write it.
TEST_P(OwnGameScriptWrites, AFileTheEngineNeverJudgesAddsNothingToTheRecord) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  ASSERT_EQ(player->SaveGame("save_0"), "save_0");
  const std::string logs[] = {ProfilesFolder + "log.txt", ProfilesFolder + "p/log.txt", ProfilesFolder + "p/save/log.txt",
                              ProfilesFolder + "p/settings.lua.log", DataRoot + "log.txt"};
  const size_t before = platform::WrittenFiles().Size();
  for (const std::string& log : logs) {
    for (const ScriptWrite& w : kScriptWrites) {
      SCOPED_TRACE(log + ": " + w.name);
      Lua("F, K = " + LuaQuote(log) + ", " + LuaQuote(w.name) + " " + w.lua);
      EXPECT_EQ(platform::WrittenFiles().Size(), before);
    }
  }
}

// Within the load of the player's file, what the game's own scripts wrote at
// its name (appended, or written whole) is what they read back; a file
// another writer put at the name after the judgement is not: the bytes
// judged are read.
TEST_P(OwnGameScriptWrites, ALoadReadsTheGamesOwnWriteOfItsFileButNotAnotherWritersSwap) {
  player->loadDefProfile();
  ASSERT_TRUE(player->newProfile("p", "Ace"));
  const std::string file = ProfilesFolder + "p/save/save_0/player.lua";
  const std::string relative = fs::relative(file, dir.Path()).string();
  const struct {
    const char* name;
    const char* write;  // the game's own write inside loadData, of F
    bool swapped;       // another writer puts other bytes at the name once judged
    const char* added;  // what the read finds after the bytes judged
  } cases[] = {
      {"appended by the game", "local f = io.open(F, 'a') f:write('-- mine\\n') f:close()", false, "-- mine\n"},
      {"written whole by the game",
       "local f = io.open(F) local text = f:read('*a') f:close() "
       "f = io.open(F, 'w') f:write(text .. '-- mine\\n') f:close()",
       false, "-- mine\n"},
      // The game writes a file of its own beside it meanwhile.
      {"swapped by another writer", "local f = io.open(F .. '.log', 'w') f:write('x') f:close()", true, ""},
  };
  Lua("baseLoad = loadData");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player->time->setValue(42);
    ASSERT_EQ(player->SaveGame("save_0"), "save_0");
    const std::string judged = dir.Read(relative);
    Lua(std::string("function loadData(path, file) if path == 'player' then F = file ") + c.write +
        " local f = io.open(file) READ = f:read('*a') f:close() end baseLoad(path, file) end");
    if (c.swapped)
      SetDataFileJudgedHook([&](const std::string& at) {
        if (fs::path(at).filename() == "player.lua")
          std::ofstream(file, std::ios::binary | std::ios::trunc) << "V[\"time\"]=\"666\"\n-- theirs\n";
      });
    player->time->setValue(1);
    EXPECT_TRUE(player->LoadGame("save_0"));
    SetDataFileJudgedHook(nullptr);
    Lua("loadData = baseLoad");
    EXPECT_EQ(Eval("READ"), judged + c.added);
    EXPECT_FLOAT_EQ(player->time->Value(), 42);
  }
}
