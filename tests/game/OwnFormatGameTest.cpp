// A small game of its own (tests/game/owngame) keeps its profile, its saved
// games and its camera tracks in a file format of its own: a flat list of
// assignments into tables its loader provides, or a table the file returns,
// or one it assigns to exec_table. The engine hands its saveData and
// loadData the files' own names and checks what a load does to the tree,
// whatever the format.
#include <filesystem>
#include <string>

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
// own format; loadData gets each file's own name.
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
  EXPECT_EQ(FileCalls(), "loadData(playerSettings.saves.save_0," + save + "info.lua);loadData(player," + save +
                             "player.lua);loadPlayershipToLua(" + save + "pship.lua);loadData(tmpItems," + save +
                             "items.lua);loadSavedScene()");

  // A camera track.
  auto* track = new TCameraTrack("flyby", cameraPlayer->tracks);
  track->trackName->setValue("flyby");
  track->num->setValue(30);
  // Tracks are written only inside the tracks folder.
  fs::create_directories(DataRoot + "tracks");
  const std::string trackFile = DataRoot + "tracks/flyby.track";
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

// The engine's checks hold for a format it does not know: a value its node
// cannot hold, a node that is an object of the world, an event text the game
// does not declare, in an event the file makes (at the top or inside lists
// it makes) or in one the game has. Each file is written by the game's own
// saveData, in its format. The load is refused by the file's name and the
// game is as it was.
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
