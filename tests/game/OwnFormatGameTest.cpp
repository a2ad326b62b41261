// A small game of its own (tests/game/owngame) keeps its profile, its saved
// games and its camera tracks in a file format of its own: a flat list of
// assignments into tables its loader provides, or a table the file returns,
// or one it assigns to exec_table. The engine hands its saveData and
// loadData the files' own names and checks what a load does to the tree,
// whatever the format.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "game/ge_camtracks.h"
#include "game/ge_player.h"
#include "game/ge_profiles.h"
#include "game/ge_sceneobject.h"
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

// The game keeps one kind of file somewhere else: its saveData writes
// nothing for it. The engine takes no such write: the old file stays whole
// at its name, the save of that kind is reported once as not done, and the
// game goes on; the other kinds are saved as before.
TEST_P(OwnFormatGame, AKindOfFileTheSaveDataWritesNothingForKeepsItsOldFileWithOneReport) {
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
    const char* report;         // the start of its report
  } cases[] = {
      {"profile", "settings.lua", {ProfilesFolder + "p/settings.lua"},
       [&] { return std::optional<bool>(player->saveProfile("p")); },
       "TPlayer.saveProfile error: "},
      {"game",
       "/save/",
       {save + "/info.lua", save + "/player.lua", save + "/pship.lua", save + "/items.lua"},
       [&] { return std::optional<bool>(player->SaveGame("save_0") == "save_0"); },
       "TPlayer.save error: the game could not be saved as save_0: "},
      // A script's track save answers nothing: its report says it.
      {"track", "mytrack", {trackFile}, [&] {
         Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(trackFile) + ")");
         return std::optional<bool>();
       },
       "TCameraPlayer.save error: the tracks were not saved: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(dir.Read(fs::relative(f, dir.Path()).string()));
    player->time->setValue(9);
    settings->PlayerName->setValue("Changed");
    track->num->setValue(40);
    Lua(std::string("savedElsewhere = ") + LuaQuote(c.elsewhere));
    std::optional<bool> done;
    const std::vector<std::string> reports = vltest::AllLogged([&] { done = c.act(); });
    Lua("savedElsewhere = nil");
    EXPECT_NE(done, std::optional<bool>(true));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(c.report, 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("nothing was written to it"), std::string::npos) << reports[0];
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
// looked for once the step ran, as the next tick resolves a name. A save
// made in a ship since lost loads while another flies, in the ship the step
// rebuilt; a save whose ship nothing makes is loaded with one report, and
// the player flies on in the ship it had.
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
    bool taken;
    const char* flown;
  } cases[] = {
      {"the ship rebuilt", "{'fighter'}", true, "fighter"},
      {"no ship of that name made", "{}", false, "pship"},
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
    const std::vector<std::string> reports = vltest::AllLogged([&] { loaded = player->LoadGame("save_0"); });
    EXPECT_EQ(loaded, c.taken);
    if (c.taken) {
      EXPECT_EQ(reports, std::vector<std::string>{});
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find("player.lua names no ship of the game for the player: the player flies on in pship"),
                std::string::npos)
          << reports[0];
    }
    // The files are taken either way; the ship is flown through the next tick.
    EXPECT_FLOAT_EQ(player->time->Value(), 4);
    Tick(10);
    ASSERT_NE(player->getPShip(), nullptr);
    EXPECT_EQ(player->getPShip()->Name(), c.flown);
  }
  Lua("loadSavedScene = nil addPlayerShip = nil");
}

// The engine's checks hold for a format it does not know: a value its node
// cannot hold, a node that is an object of the world, an event text that
// calls no function of the game's, in an event the file makes (at the top or
// inside lists it makes) or in one the game has. Each file is written by the
// game's own saveData, in its format. The load is refused by the file's name
// and the game is as it was.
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
      {"an event text of code", "{time = '9', itemPool = {onIt = {engineType = 'TGameEvent', event = 'os.exit()'}}}",
       "the event text \"os.exit()\""},
      {"an event text of code inside lists the file makes",
       "{time = '9', itemPool = {bag = {inner = {onIt = {engineType = 'TGameEvent', event = 'os.exit()'}}}}}",
       "the event text \"os.exit()\""},
      {"an event text of code in an event the game has", "{time = '9', sayHelp = {event = 'os.exit()'}}",
       "the event text \"os.exit()\""},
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

}  // namespace
