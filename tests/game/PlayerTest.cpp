// The player: ship, selection, regimes and the rocket lock-on; the actions
// the scripts ask for by name; saved games and profiles on disk
// (ids and names, the temporary folder, a failed save, a missing save); the
// campaign parts and the objectives; the folder delete.
#include "support/TestPaths.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/SErrorLog.h"
#include "game/ge_camtracks.h"
#include "game/ge_items.h"
#include "game/ge_parts.h"
#include "game/ge_pools.h"
#include "game/ge_player.h"
#include "game/ge_profiles.h"
#include "game/ge_regimes.h"
#include "game/ge_services.h"
#include "game/ge_statistics.h"
#include "core/ge_system.h"
#include "platform/FileRecord.h"
#include "platform/Platform.h"
#include "platform/ReplacingWrite.h"
#include "support/ReadmeParts.h"

namespace fs = std::filesystem;

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// The sample's own file functions (a node is mirrored into exec_table and
// written as a Lua table; loading reads it back into the node), with a write
// that fails for file names holding failOn.
constexpr const char* kFileFunctions = R"lua(
dofile(sourceDir .. "/sample/game/data/Scripts/files.lua")
local sampleSave = saveData
function saveData(path, file)
  if failOn and string.find(file, failOn, 1, true) then error("disk full") end
  return sampleSave(path, file)
end
calls = {}
local function record(name) return function(...) table.insert(calls, name .. "(" .. table.concat({...}, ",") .. ")") end end
updatePlayerShip = record("updatePlayerShip")
updateSelectedShip = record("updateSelectedShip")
AddObjectiveReal = record("AddObjectiveReal")
DoneObjectiveReal = record("DoneObjectiveReal")
FailedObjectiveReal = record("FailedObjectiveReal")
ClearObjectivesReal = record("ClearObjectivesReal")
loadScene = record("loadScene")
loadPlayershipToLua = record("loadPlayershipToLua")
loadSavedScene = record("loadSavedScene")
saveGameAdv = record("saveGameAdv")
function getUniqId() return 7 end
player = {}
service = {}
)lua";

class Player : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    savedRoot_ = DataRoot;
    savedProfiles_ = ProfilesFolder;
    DataRoot = dir.Path() + "/";
    ProfilesFolder = DataRoot + "profiles/";
    Lua(std::string("sourceDir = ") + LuaQuote(vltest::SourceDir()));
    Lua(kFileFunctions);
    player = GameGlobals().player;
    settings = GameGlobals().playerSettings;
    ship = new TBaseGameSceneObject("pship", obj);
    auto* params = new TGameObjectParams("param", ship);
    temperature = dynamic_cast<TGameObjectParam*>(params->Find("temperature"));
    new TGameObjectSubParam("weapon_speed_factor", ship);
    (new TGameObjectLinkParam("rocketTarget", ship))->linkTable = obj;
  }
  void TearDown() override {
    DataRoot = savedRoot_;
    ProfilesFolder = savedProfiles_;
    GameTree::TearDown();
  }
  std::string Calls() { return Eval("table.concat(calls, ';')"); }
  void ClearCalls() { Lua("calls = {}"); }
  // A profile on disk made current.
  void UseProfile(const std::string& name) {
    fs::create_directories(ProfilesFolder + name + "/save");
    GameGlobals().ini->SetParam("curPlayerProfile", name);
  }
  std::string Save(const std::string& id) { return Eval("engine_Execute('player', 'save', '" + id + "')"); }
  // The names in a profile's save folder: a save leaves no copy of its
  // folders beside the slots it wrote.
  std::set<std::string> SaveFolderNames(const std::string& profile = "pilot") {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(ProfilesFolder + profile + "/save", ec), end; !ec && it != end; it.increment(ec))
      names.insert(it->path().filename().string());
    return names;
  }

  vltest::TempDir dir;
  TPlayer* player = nullptr;
  TPlayerSettings* settings = nullptr;
  TBaseGameSceneObject* ship = nullptr;
  TGameObjectParam* temperature = nullptr;
  std::string savedRoot_, savedProfiles_;
};

TEST_F(Player, ThePlayerShipGetsTheTemperatureLimitsAndTheScriptsAreTold) {
  player->setPShip(ship);
  EXPECT_EQ(player->getPShip(), ship);
  EXPECT_FLOAT_EQ(temperature->max->Value(), 100);
  EXPECT_FLOAT_EQ(temperature->min->Value(), -100);
  EXPECT_EQ(Calls(), "updatePlayerShip()");
  player->setPShip(nullptr);
  EXPECT_EQ(player->getPShip(), nullptr);
  EXPECT_EQ(Calls(), "updatePlayerShip();updatePlayerShip()");
}

TEST_F(Player, SelectingTheSelectionAgainChangesNothingAndNamesReachTheScriptsAsText) {
  auto* target = new TBaseGameSceneObject("a\"]=nil hacked=1 --", obj);
  int changes = 0;
  player->onChangeSelect->SetCallback([&](TEngineObject*, TEngineObject*) { ++changes; });
  player->setSelected(target);
  EXPECT_EQ(Eval("player.selected"), target->Name());
  EXPECT_EQ(Eval("tostring(hacked)"), "nil");
  EXPECT_EQ(changes, 1);
  player->setSelected(target);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Calls(), "updateSelectedShip()");
  player->setSelected(nullptr);
  EXPECT_EQ(Eval("tostring(player.selected)"), "nil");
  EXPECT_EQ(changes, 2);
  player->setCursorObj(target);
  EXPECT_EQ(Eval("player.cursor"), target->Name());
  // The object's end clears the reference.
  target->Destroy();
  Tick(0);
  player->setCursorObj(nullptr);
  EXPECT_EQ(Eval("tostring(player.cursor)"), "nil");
}

// The "selected" link is what a loaded game and the scripts set: the
// player's selection (what the heads-up display shows) follows it, also when
// the name is of an object that comes a tick later, as a pirate made anew.
TEST_F(Player, TheSelectionFollowsItsLinkSetByNameAlsoToAnObjectThatComesLater) {
  player->setPShip(ship);
  ClearCalls();
  auto* first = new TBaseGameSceneObject("first", obj);
  player->selected->stringUpdate("first");
  EXPECT_EQ(player->Selected(), first);
  EXPECT_EQ(Eval("player.selected"), "first");
  player->selected->stringUpdate("second");
  EXPECT_EQ(player->Selected(), first);
  auto* second = new TBaseGameSceneObject("second", obj);
  Tick(0);
  EXPECT_EQ(player->Selected(), second);
  EXPECT_EQ(Eval("player.selected"), "second");
  // The ship's rocket target follows the selection.
  auto* rocketTarget = dynamic_cast<TGameObjectLinkParam*>(ship->Find("rocketTarget"));
  ASSERT_NE(rocketTarget, nullptr);
  EXPECT_EQ(rocketTarget->getValue(), second);
  player->selected->stringUpdate("");
  EXPECT_EQ(player->Selected(), nullptr);
  EXPECT_EQ(Eval("tostring(player.selected)"), "nil");
  EXPECT_EQ(Calls(), "updateSelectedShip();updateSelectedShip();updateSelectedShip()");
}

TEST_F(Player, TheTemperatureChoosesTheAutoRegime) {
  player->setPShip(ship);
  auto* effects = new TGameObjectEffectList("effects", ship);
  new TPlayerShipBaseRegime("pshipRegimeAuto", effects);
  struct Case {
    float cur;
    const char* regime;
  };
  // max 100: -35 and below stealth, 35 and above berserk.
  const Case cases[] = {{-35, "TPlayerShipStealthRegime"}, {-34.9f, "TPlayerShipBaseRegime"},
                        {34.9f, "TPlayerShipBaseRegime"},   {35, "TPlayerShipBerserkRegime"},
                        {0, "TPlayerShipBaseRegime"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cur);
    temperature->cur->setValue(c.cur);
    player->onTickFunc(nullptr, nullptr);
    Tick(30);
    EXPECT_STREQ(effects->Find("pshipRegimeAuto")->ClassName(), c.regime);
  }
}

TEST_F(Player, SaveIdsCountTheSavesMadeAndASaveHoldsItsFourFiles) {
  UseProfile("pilot");
  player->setPShip(ship);
  EXPECT_EQ(Eval("engine_Execute('player', 'getNewSaveId')"), "save_0");
  settings->newSaveData->missionName->setValue("Docking");
  EXPECT_EQ(Save("save_0"), "save_0");
  EXPECT_EQ(Eval("engine_Execute('player', 'getNewSaveId')"), "save_1");
  EXPECT_EQ(settings->curSave->Value(), "save_0");
  EXPECT_EQ(player->gObjsNum->Value(), 7);
  for (const char* f : {"info.lua", "player.lua", "pship.lua", "items.lua"})
    EXPECT_TRUE(fs::exists(ProfilesFolder + "pilot/save/save_0/" + f)) << f;
  EXPECT_TRUE(fs::exists(ProfilesFolder + "pilot/settings.lua"));
  EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
  // No loaded locations: the mission texts are the ones the scripts gave.
  auto* entry = dynamic_cast<TSavedGame*>(settings->saves->Find("save_0"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->missionName->Value(), "Docking");
  EXPECT_EQ(entry->name->Value(), "непоименованный сейв с идентификатором save_0");
  EXPECT_EQ(settings->newSaveData->missionName->Value(), "");
  // The save list finds it on disk.
  GameGlobals().ini->SetParam("playerProfile", "pilot");
  Lua("engine_Execute('playerSettings', 'updateSaveNames')");
  ASSERT_NE(settings->saves->Find("save_0"), nullptr);
  EXPECT_EQ(dynamic_cast<TSavedGame*>(settings->saves->Find("save_0"))->missionName->Value(), "Docking");
}

// The save counter stops at the largest number it holds: a save there keeps
// it, the next id goes on from 0 past the ids taken, and an id never takes a
// sign, whatever counter a profile's file brought.
TEST_F(Player, TheSaveCounterNeverWrapsAndASaveIdIsNeverNegative) {
  UseProfile("pilot");
  player->setPShip(ship);
  const struct {
    int32_t counter;
    std::vector<std::string> taken;  // saves made before
    std::string nextId;
    int32_t counterAfter;  // after a save with that id
  } cases[] = {
      {INT32_MAX - 1, {}, "save_2147483646", INT32_MAX},
      {INT32_MAX, {}, "save_2147483647", INT32_MAX},
      {INT32_MAX, {"save_2147483647"}, "save_0", INT32_MAX},
      {INT32_MAX, {"save_2147483647", "save_0", "save_1"}, "save_2", INT32_MAX},
      {INT32_MIN, {}, "save_0", INT32_MIN + 1},
      {-1, {"save_0"}, "save_1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nextId + " from " + std::to_string(c.counter));
    fs::remove_all(ProfilesFolder + "pilot/save");
    fs::create_directories(ProfilesFolder + "pilot/save");
    settings->saves->DestroyChildren();
    for (const std::string& id : c.taken) ASSERT_EQ(Save(id), id);
    settings->numberSaves->setValue(c.counter);
    const std::string id = Eval("engine_Execute('player', 'getNewSaveId')");
    EXPECT_EQ(id, c.nextId);
    EXPECT_EQ(FirstReport([&] { EXPECT_EQ(Save(id), c.nextId); }), "");
    EXPECT_EQ(settings->numberSaves->Value(), c.counterAfter);
    // The counter the profile's file holds reads back as it was written.
    settings->numberSaves->setValue(0);
    player->loadProfile("pilot");
    EXPECT_EQ(settings->numberSaves->Value(), c.counterAfter);
  }
}

TEST_F(Player, OnlyTheItemsOfThePlayerShipAndOfNoShipAreSaved) {
  UseProfile("pilot");
  player->setPShip(ship);
  auto* other = new TBaseGameSceneObject("other", obj);
  TBaseGameObject* items = SystemNode("items");
  const std::pair<const char*, TEngineObject*> kinds[] = {{"mine", ship}, {"loose", nullptr}, {"theirs", other}};
  for (auto [name, owner] : kinds) {
    auto* item = new TGameItem(name, items);
    item->parentShip->setValue(owner);
  }
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string text = dir.Read("profiles/pilot/save/save_0/items.lua");
  EXPECT_NE(text.find("mine"), std::string::npos);
  EXPECT_NE(text.find("loose"), std::string::npos);
  EXPECT_EQ(text.find("theirs"), std::string::npos);
  // All three are back in "items" in their order.
  std::vector<std::string> names;
  for (TBaseGameObject* c : *items->Children())
    if (c) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "loose", "theirs"}));
  EXPECT_EQ(SystemNode("tmpItems"), nullptr);
}

TEST_F(Player, ASaveThatFailsBeforeItsRenameLeavesThePreviousSaveAndTheCount) {
  UseProfile("pilot");
  player->setPShip(ship);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string before = dir.Read("profiles/pilot/save/save_0/player.lua");
  player->time->setValue(99);
  Lua("failOn = 'items.lua'");
  EXPECT_EQ(Save("save_0"), "");
  EXPECT_EQ(settings->numberSaves->Value(), 1);
  EXPECT_EQ(dir.Read("profiles/pilot/save/save_0/player.lua"), before);
  EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
  EXPECT_EQ(SystemNode("tmpItems"), nullptr);
  // Saved again without the fault: the new save replaces the old one whole.
  Lua("failOn = nil");
  EXPECT_EQ(Save("save_0"), "save_0");
  EXPECT_EQ(settings->numberSaves->Value(), 2);
  EXPECT_NE(dir.Read("profiles/pilot/save/save_0/player.lua"), before);
  EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
}

// The game's saveData is handed the file's own name in the save's folder,
// which stands at its own name while every file is written, and what it
// writes beside its file stays.
TEST_F(Player, SaveDataIsHandedTheFilesOwnNameAndWhatItWritesBesideItStays) {
  UseProfile("pilot");
  player->setPShip(ship);
  Lua(R"lua(
    local sampleSave = saveData
    saveCalls = {}
    function saveData(path, file)
      table.insert(saveCalls, path .. " " .. file)
      local f = assert(io.open(file .. ".index", "w"))
      f:write("index of ", path)
      f:close()
      return sampleSave(path, file)
    end)lua");
  player->saveProfile("pilot");
  const std::string pilot = ProfilesFolder + "pilot";
  EXPECT_EQ(Eval("table.concat(saveCalls, ';')"), "playerSettings " + pilot + "/settings.lua");
  EXPECT_EQ(dir.Read("profiles/pilot/settings.lua.index"), "index of playerSettings");
  Lua("saveCalls = {}");
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string calls = Eval("table.concat(saveCalls, ';')");
  const std::string writing = pilot + "/save/save_0/";
  EXPECT_EQ(calls,
            "player " + writing + "player.lua;obj.pship " + writing + "pship.lua;tmpItems " + writing +
                "items.lua;playerSettings.saves.save_0 " + writing + "info.lua;playerSettings " + pilot +
                "/settings.lua");
  EXPECT_EQ(dir.Read("profiles/pilot/save/save_0/player.lua.index"), "index of player");
  // The save holds its files and the game's own beside them, and nothing else.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(pilot + "/save/save_0")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"info.lua", "info.lua.index", "items.lua", "items.lua.index", "player.lua",
                                          "player.lua.index", "pship.lua", "pship.lua.index"}));
}

// Every file and its text under the folder, by path.
std::map<std::string, std::string> FolderText(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()] = e.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "";
  }
  return files;
}

// A profile name or save id is one folder name that the game's tree can hold
// as a node's name too (no "." there, where the tree's paths split); any
// other is refused as a name, with the reason, and the game goes on.
TEST_F(Player, NamesThatAreNotOneFolderAreRefusedAndNothingIsWritten) {
  UseProfile("pilot");
  const std::string notOne = "is not a single folder name", dotted = "holds a \".\", which no name in the game's tree may hold";
  const std::string control = "holds a control character, which would show it as another name",
                    notUtf8 = "does not read as UTF-8 text", option = "starts with \"-\", which a command reads as an option";
  const std::string start(40, 'n');
  std::string cyrillic;  // two bytes a letter: the quote is cut before the letter, not inside it
  for (int i = 0; i < 130; ++i) cyrillic += "я";
  const struct {
    std::string name;
    std::string shown;  // as the report quotes it
    std::string why;
  } bad[] = {
      {"", "", notOne},
      {"..", "..", notOne},
      {".", ".", notOne},
      {"../escape", "../escape", notOne},
      {"a/b", "a/b", notOne},
      {"a\\b", "a\\b", notOne},
      {std::string("a\0b", 3), "a\\x00b", notOne},
      {"save..x", "save..x", dotted},
      {"save.x", "save.x", dotted},
      {"save_0.writing", "save_0.writing", dotted},
      // Names that would show as other names: the report shows what they hold.
      {"save_0\n", "save_0\\n", control},
      {"save_0\r", "save_0\\r", control},
      {"\x01" "ctl", "\\x01ctl", control},
      {"save\t0", "save\\x090", control},
      {"save_0\x7f", "save_0\\x7F", control},
      {"save\xC2\x85" "0", "save\\xC2\\x850", control},  // U+0085, a line end of its own
      {"\xff\xfe", "\\xFF\\xFE", notUtf8},
      {"save_\xe9", "save_\\xE9", notUtf8},             // a Latin-1 letter
      {"\xC0\xAF", "\\xC0\\xAF", notUtf8},            // "/" written long
      {"save\xED\xA0\x80", "save\\xED\\xA0\\x80", notUtf8},  // a surrogate
      {"-x", "-x", option},
      {"--help", "--help", option},
      {"-", "-", option},
      {start + std::string(208, 'n'), start + "...", "of 248 bytes is longer than the 247 bytes a folder name of the game may have"},
      {start + std::string(260, '.'), start + "...", "of 300 bytes is longer than the 247 bytes a folder name of the game may have"},
      {start + std::string(4960, 'n'), start + "...", "of 5000 bytes is longer than the 247 bytes a folder name of the game may have"},
      {std::string(39, 'n') + cyrillic, std::string(39, 'n') + "...",
       "of 299 bytes is longer than the 247 bytes a folder name of the game may have"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.shown);
    const std::string asSave = "TPlayer: save id \"" + b.shown + "\" " + b.why;
    const std::string asProfile = "TPlayer: profile \"" + b.shown + "\" " + b.why;
    EXPECT_EQ(FirstReport([&] { EXPECT_EQ(player->SaveGame(b.name), ""); }), asSave);
    EXPECT_EQ(FirstReport([&] { EXPECT_FALSE(player->LoadGame(b.name)); }), asSave);
    EXPECT_EQ(FirstReport([&] { EXPECT_FALSE(player->newProfile(b.name, "x")); }), asProfile);
    EXPECT_EQ(FirstReport([&] { EXPECT_FALSE(player->delProfile(b.name)); }), asProfile);
    EXPECT_EQ(settings->saves->ChildCount(), 0);
  }
  EXPECT_EQ(settings->numberSaves->Value(), 0);
  EXPECT_FALSE(fs::exists(dir.Path() + "/escape"));
  EXPECT_EQ(FolderText(ProfilesFolder + "pilot/save"), (std::map<std::string, std::string>{}));
  // The longest name, and one of letters that are not ASCII, serve.
  player->setPShip(ship);
  for (const std::string& good : {std::string(247, 'n'), std::string("сейв"), std::string("save-0_x"), std::string("x-")}) {
    EXPECT_EQ(player->SaveGame(good), good);
    EXPECT_TRUE(player->LoadGame(good));
    EXPECT_NE(settings->saves->Find(good), nullptr);
  }
  // The default profile is never saved into, deleted or made anew.
  UseProfile("default");
  EXPECT_EQ(player->SaveGame("save_0"), "");
  EXPECT_FALSE(fs::exists(ProfilesFolder + "default/save/save_0"));
  EXPECT_FALSE(player->delProfile("default"));
  EXPECT_TRUE(fs::exists(ProfilesFolder + "default"));
  EXPECT_FALSE(player->newProfile("default", "x"));
  // A profile that exists is not made again (its saves stay).
  UseProfile("pilot");
  EXPECT_FALSE(player->newProfile("pilot", "x"));
}

// A profile folder, its "save" folder or a save folder that is a link out
// of the profiles folder is never written, read or deleted through: each use
// is refused with a report naming the place, and the folder it leads to stays
// as it was. A save whose own place is such a link sets the link aside,
// with one report, and writes a folder of its own there; a link of the
// game's beside it under any other name ("save_0.writing", "save_0.old")
// stays as it is, unfollowed and unreported.
TEST_F(Player, AProfileOrSaveFolderThatLeadsOutOfTheProfilesFolderIsNeverUsed) {
  UseProfile("pilot");
  player->setPShip(ship);
  player->time->setValue(5);
  ASSERT_EQ(Save("save_0"), "save_0");
  vltest::TempDir outside;
  fs::copy(ProfilesFolder + "pilot", outside.File("profile"), fs::copy_options::recursive);
  const std::string out = outside.File("profile");
  const auto before = FolderText(outside.Path());
  // Each use of the profile's folders and the place its report names.
  struct Use {
    const char* what;
    std::function<void()> act;
    std::string place;
  };
  auto refused = [&](const std::vector<Use>& uses) {
    for (const Use& u : uses) {
      SCOPED_TRACE(u.what);
      EXPECT_EQ(FirstReport(u.act), u.place + " leads out of the profiles folder and is not used");
      EXPECT_EQ(settings->saves->ChildCount(), 0);
    }
  };
  auto save = [&](const char* id) { return [&, id] { EXPECT_EQ(player->SaveGame(id), ""); }; };
  auto load = [&] { EXPECT_FALSE(player->LoadGame("save_0")); };
  auto list = [&](const char* profile) { return [&, profile] { settings->UpdateSaveNames(profile); }; };
  const std::string linked = ProfilesFolder + "linked", rookie = ProfilesFolder + "rookie";
  // A linked profile.
  fs::create_directory_symlink(out, linked);
  UseProfile("linked");
  settings->saves->DestroyChildren();
  settings->PlayerName->setValue("Me");
  refused({{"save", save("save_1"), "the profile folder " + linked},
           {"load", load, "the save folder " + linked + "/save/save_0"},
           {"save the profile", [&] { player->saveProfile("linked"); }, "the profile folder " + linked},
           {"load the profile", [&] { player->loadProfile("linked"); }, "the profile folder " + linked + "/settings.lua"},
           {"list the saves", list("linked"), "the save folder " + linked + "/save/"}});
  EXPECT_EQ(settings->PlayerName->Value(), "Me");
  EXPECT_FALSE(player->delProfile("linked"));
  // A linked "save" folder, then a linked save.
  fs::create_directories(rookie);
  fs::create_directory_symlink(out + "/save", rookie + "/save");
  UseProfile("rookie");
  refused({{"save", save("save_0"), "the save folder " + rookie + "/save"}});
  fs::remove(rookie + "/save");
  fs::create_directories(rookie + "/save");
  fs::create_directory_symlink(out + "/save/save_0", rookie + "/save/save_0");
  refused({{"load", load, "the save folder " + rookie + "/save/save_0"},
           {"list the saves", list("rookie"), "the save folder " + rookie + "/save/save_0"}});
  // The save's own place as a link: it is set aside and the save is made.
  const std::string link = rookie + "/save/save_0";
  std::string id;
  EXPECT_EQ(FirstReport([&] { id = player->SaveGame("save_0"); }),
            link + " was a link and was moved to " + link + ".aside");
  EXPECT_EQ(id, "save_0");
  EXPECT_TRUE(fs::is_symlink(link + ".aside"));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
  fs::remove(link + ".aside");
  // Links of the game's beside it stay as they are through the saves.
  for (const char* suffix : {".writing", ".old"}) {
    SCOPED_TRACE(std::string("a link at save_0") + suffix);
    fs::create_directory_symlink(out + "/save/save_0", link + suffix);
    EXPECT_EQ(FirstReport([&] { id = player->SaveGame("save_0"); }), "");
    EXPECT_EQ(id, "save_0");
    EXPECT_TRUE(fs::is_symlink(link + suffix));
    EXPECT_EQ(fs::read_symlink(link + suffix), out + "/save/save_0");
  }
  EXPECT_EQ(SaveFolderNames("rookie"), (std::set<std::string>{"save_0", "save_0.old", "save_0.writing"}));
  EXPECT_EQ(FolderText(outside.Path()), before);
  // The profile's own folders still serve.
  UseProfile("pilot");
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 5);
}

TEST_F(Player, LoadingAMissingSaveLeavesTheGameAsItWas) {
  UseProfile("pilot");
  player->time->setValue(12);
  (new TGameObjective("o1", player->objectives))->setValue("Reach the station");
  ClearCalls();
  EXPECT_FALSE(player->LoadGame("save_9"));
  EXPECT_FLOAT_EQ(player->time->Value(), 12);
  EXPECT_NE(player->objectives->Find("o1"), nullptr);
  EXPECT_EQ(Calls(), "");
}

TEST_F(Player, ALoadReadsThePlayerBackAndHandsTheScriptsTheirArguments) {
  UseProfile("pilot");
  player->setPShip(ship);
  player->time->setValue(42);
  player->subsystem->setValue("sample\"system");
  ASSERT_EQ(Save("save_0"), "save_0");
  player->time->setValue(1);
  ClearCalls();
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 42);
  // What the load tells the scripts of the tree (the objectives cleared) is
  // told once its files are read, before the saved scene.
  EXPECT_EQ(Calls(), "loadPlayershipToLua(" + ProfilesFolder +
                         "pilot/save/save_0/pship.lua);ClearObjectivesReal();loadSavedScene(sample\"system,)");
  EXPECT_EQ(Eval("service.objcount"), "7");
}

// An engine function whose body raises a C++ fault.
int BrokenEngineFunction(lua_State*) { throw std::runtime_error("broken engine part"); }

// The scripts' steps of a load fail as a loader does: reading the ship's
// file refuses the whole load (the tree as it was, nothing told, no scene
// rebuilt); a scene that cannot be rebuilt from the loaded tree is reported
// and the load answers false, and the game goes on either way. An engine
// function's fault inside a step, even one the step's pcall catches, ends
// the game with the step named, and is never taken for a loaded game.
TEST_F(Player, AScriptStepOfALoadThatFailsIsReportedAndNeverTakenForALoadedGame) {
  lua_register(LuaMachine()->State(), "engine_Broken", LuaEntry<BrokenEngineFunction>);
  UseProfile("pilot");
  player->setPShip(ship);
  player->time->setValue(42);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string shipFile = ProfilesFolder + "pilot/save/save_0/pship.lua";
  struct Case {
    std::string step, fails, report;
    bool endsTheGame, treeAsBefore;
    std::string calls;  // those of the scripts' steps the load made, when the game goes on
  };
  const Case cases[] = {
      {"loadPlayershipToLua", "error('no ship here', 0)",
       "TPlayer.load error: the save save_0 was not loaded: " + shipFile + ": no ship here", false, true,
       "loadPlayershipToLua(" + shipFile + ")"},
      {"loadSavedScene", "error('no ship here', 0)",
       "TPlayer.load error: the save save_0 was read, but its scene was not rebuilt: no ship here", false, false,
       "loadPlayershipToLua(" + shipFile + ");ClearObjectivesReal();loadSavedScene(,)"},
      {"loadPlayershipToLua", "engine_Broken()",
       "TLuaMachine.RunCommand - error while running script: loadPlayershipToLua(...)", true, false, ""},
      {"loadPlayershipToLua", "pcall(engine_Broken)",
       "TLuaMachine.RunCommand - error while running script: loadPlayershipToLua(...)", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step + ": " + c.fails);
    // The step records its call, then fails once.
    Lua("local was = " + c.step + " " + c.step + " = function(...) was(...) " + c.step + " = was " + c.fails +
        " end");
    player->time->setValue(1);
    (new TGameObjective("o1", player->objectives))->setValue("Reach the station");
    const std::string before = gametest::TreeText();
    ClearCalls();
    std::optional<bool> loaded;
    EXPECT_EQ(FirstReport([&] { loaded = player->LoadGame("save_0"); }), c.report);
    if (c.endsTheGame) {
      EXPECT_FALSE(loaded.has_value());
      EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
    } else {
      EXPECT_EQ(loaded, false);
      EXPECT_EQ(Calls(), c.calls);
    }
    if (c.treeAsBefore) {
      EXPECT_EQ(gametest::TreeText(), before);
    } else if (!c.endsTheGame) {
      // The files were read into the tree; only the scene is missing.
      EXPECT_FLOAT_EQ(player->time->Value(), 42);
      EXPECT_EQ(player->objectives->Find("o1"), nullptr);
    }
    player->objectives->DestroyChildren();
  }
  // The steps that no longer fail load the game.
  EXPECT_TRUE(player->LoadGame("save_0"));
}

TEST_F(Player, ProfilesAreListedFromDiskAndMadeFromTheDefault) {
  EXPECT_EQ(FirstReport([&] { settings->UpdateProfileNames(); }), "");
  EXPECT_EQ(settings->profiles->ChildCount(), 0);
  UseProfile("default");
  // Folders whose names are no profile names are not listed.
  for (const char* notAName : {"old.bak", "-x", "pilot\n", "\x01" "ctl", "\xff\xfe"})
    fs::create_directories(ProfilesFolder + notAName);
  settings->PlayerName->setValue("Ace");
  EXPECT_TRUE(player->newProfile("pilot", "Rookie"));
  EXPECT_EQ(Calls(), "saveGameAdv(main)");
  auto listed = [&] {
    std::vector<std::string> names;
    for (TBaseGameObject* c : *settings->profiles->Children())
      if (c && !c->IsDeleted()) names.push_back(c->stringValue());
    return names;
  };
  settings->UpdateProfileNames();
  EXPECT_EQ(listed(), (std::vector<std::string>{"default", "pilot"}));
  // A profile made since pilot's settings were written: the list loaded with
  // them is the one on disk, not the one they hold.
  fs::create_directories(ProfilesFolder + "ace/save");
  settings->PlayerName->setValue("");
  player->loadProfile("pilot");
  EXPECT_EQ(settings->PlayerName->Value(), "Rookie");
  EXPECT_EQ(listed(), (std::vector<std::string>{"ace", "default", "pilot"}));
  player->loadProfile("nobody");
  EXPECT_EQ(GameGlobals().ini->GetParam("curPlayerProfile"), "default");
  EXPECT_TRUE(player->delProfile("pilot"));
  EXPECT_FALSE(fs::exists(ProfilesFolder + "pilot"));
}

// The settings' actions are their two lists' updates: any other is reported
// and changes neither list.
TEST_F(Player, ThePlayerSettingsReportAnActionTheyDoNotUseAndChangeNothing) {
  UseProfile("default");
  settings->UpdateProfileNames();
  ASSERT_EQ(settings->profiles->ChildCount(), 1);
  fs::create_directories(ProfilesFolder + "pilot/save");
  EXPECT_EQ(FirstReport([&] { Lua("engine_Execute('playerSettings', 'updateProfile')"); }),
            "TPlayerSettings.Execute error: action- \"updateProfile\" не используется");
  EXPECT_EQ(settings->profiles->ChildCount(), 1);
  EXPECT_EQ(settings->saves->ChildCount(), 0);
}

TEST_F(Player, PartsFollowTheirNumbers) {
  auto* parts = dynamic_cast<TGamePartsList*>(SystemNode("parts"));
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(Eval("engine_Execute('parts', 'getNextPartId')"), "");
  const std::pair<const char*, int> numbers[] = {{"p5", 5}, {"p1", 1}, {"p2", 2}};
  for (auto [id, n] : numbers) {
    auto* p = new TGamePart(id, parts);
    p->partNumber->setValue(n);
    p->sceneId->setValue(std::string("scene_") + id);
  }
  struct Case {
    const char* current;
    const char* next;
  };
  const Case cases[] = {{"", "p1"}, {"unknown", "p1"}, {"p1", "p2"}, {"p2", "p5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    player->curPartId->setValue(c.current);
    EXPECT_EQ(Eval("engine_Execute('parts', 'getNextPartId')"), c.next);
  }
  player->curPartId->setValue("p5");
  EXPECT_EQ(FirstReport([&] { Lua("engine_Execute('parts', 'getNextPartId')"); }),
            "TGamePartsList.getNextPart error: часть p5 -ПОСЛЕДНЯЯ!!!");
  Lua("engine_Execute('parts', 'loadPart', 'p2')");
  EXPECT_EQ(Calls(), "loadScene(scene_p2,)");
  EXPECT_EQ(Eval("engine_Execute('parts', 'getCurPartId')"), "p2");
}

// A save without getUniqId and a part loaded without loadScene, each twice,
// meet what the README's table of the names the engine calls says of a game
// that lacks them: its reports (none here), whether the game ends, and
// whether the missing name is a Lua error, told once. A save keeps the
// object counter the engine holds.
TEST_F(Player, ASaveAPartADataFileOrAnEffectWithoutItsFunctionDoesWhatTheReadmesTableSays) {
  UseProfile("pilot");
  player->setPShip(ship);
  auto* parts = dynamic_cast<TGamePartsList*>(SystemNode("parts"));
  ASSERT_NE(parts, nullptr);
  (new TGamePart("p1", parts))->sceneId->setValue("scene_p1");
  // The save the load of the loader's case reads, written while the loader is there.
  ASSERT_EQ(Save("kept"), "kept");
  player->gObjsNum->setValue(3);
  const std::string readme = vltest::Readme();
  const struct {
    const char* name;
    std::function<void()> step;
  } cases[] = {
      {"getUniqId", [&] { EXPECT_NE(Save(Eval("engine_Execute('player', 'getNewSaveId')")), ""); }},
      {"loadScene", [&] { Lua("engine_Execute('parts', 'loadPart', 'p1')"); }},
      // A profile's settings and a save, on disk, read without the loader.
      {"loadData",
       [&] {
         Lua("engine_Execute('player', 'loadProfile', 'pilot')");
         Lua("engine_Execute('player', 'load', 'kept')");
       }},
      // The effects' keys asked of the game, then an object's effect made.
      {"GetGameTable",
       [&] {
         Lua("engine_ReloadFx()");
         NewGameObject("TGameObjectFxLink", "glow_link", obj)->Find("fx")->stringUpdate("spark");
         Tick(30);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vltest::TReadmeMissingName says = vltest::ReadmeSaysWhenMissing(readme, c.name);
    EXPECT_TRUE(says.found) << "the README's table has no row of " << c.name;
    EXPECT_NE(says.ends, says.goesOn) << "the row says neither that the game ends nor that it goes on";
    Lua(std::string(c.name) + " = nil");
    bool ended = false;
    platform::SetHaltHandler([&](int code) {
      ended = true;
      throw vltest::HaltCalled{code};
    });
    const size_t before = QueuedErrors().size();
    testing::internal::CaptureStderr();
    for (int times = 0; times < 2 && !ended; ++times) try {
        c.step();
      } catch (const vltest::HaltCalled&) {
      }
    const std::string out = testing::internal::GetCapturedStderr();
    vltest::ThrowOnHalt();
    const std::vector<std::string> reports(QueuedErrors().begin() + before, QueuedErrors().end());
    EXPECT_EQ(ended, says.ends);
    // The row's reports come in its order among those of the run.
    EXPECT_TRUE(vltest::ReportsInOrder(reports, says.reports)) << testing::PrintToString(reports);
    if (says.noReport) {
      EXPECT_EQ(reports, std::vector<std::string>{});
    }
    const std::string luaError = "attempt to call a nil value (" + std::string(c.name) + ")";
    size_t told = 0;
    for (size_t at = out.find(luaError); at != std::string::npos; at = out.find(luaError, at + 1)) ++told;
    EXPECT_EQ(told, says.luaError ? 1u : 0u) << out;
  }
  EXPECT_EQ(player->gObjsNum->Value(), 3);
}

TEST_F(Player, ObjectivesReachTheScriptsAsArguments) {
  Lua("engine_Execute('player.objectives', 'add', 'dock', 'Dock at \"the\" station')");
  Lua("engine_Execute('player.objectives', 'add', 'dock', 'Dock again')");
  Lua("engine_Execute('player.objectives', 'add', 'quiet', '')");
  EXPECT_EQ(Calls(), "AddObjectiveReal(dock,Dock at \"the\" station);AddObjectiveReal(dock,Dock again)");
  EXPECT_EQ(player->objectives->Find("quiet")->stringValue(), "");
  ClearCalls();
  Lua("engine_Execute('player.objectives', 'done', 'dock')");
  Lua("engine_Execute('player.objectives', 'failed', 'quiet')");
  EXPECT_EQ(Calls(), "DoneObjectiveReal(dock);FailedObjectiveReal(quiet)");
  Tick(0);
  EXPECT_EQ(player->objectives->ChildCount(), 0);
}

TEST_F(Player, TheFolderDeleteStaysInsideTheGamesFolders) {
  fs::create_directories(ProfilesFolder + "gone/save/save_0");
  dir.Write("profiles/gone/save/save_0/info.lua", "return {}");
  EXPECT_TRUE(deleteDir(ProfilesFolder + "gone"));
  EXPECT_FALSE(fs::exists(ProfilesFolder + "gone"));
  vltest::TempDir outside;
  outside.Write("keep.txt", "x");
  EXPECT_FALSE(deleteDir(outside.Path()));
  EXPECT_FALSE(deleteDir(ProfilesFolder + "../.."));
  EXPECT_FALSE(deleteDir(DataRoot));
  EXPECT_TRUE(fs::exists(outside.File("keep.txt")));
}

TEST_F(Player, WhileTheAutoRegimeIsStealthTheAfterburnerRegimeIsKept) {
  player->setPShip(ship);
  auto* effects = new TGameObjectEffectList("effects", ship);
  EXPECT_EQ(player->setPShipRegimeForsage("TPlayerShipForsageRegime"), nullptr);  // none yet
  IPlayerShipRegime* forsage = player->getPShipRegimeForsage();
  ASSERT_NE(forsage, nullptr);
  EXPECT_EQ(forsage->GetRegimeClass(), "TPlayerShipBaseRegime");
  player->getPShipRegimeAuto();
  player->setPShipRegimeAuto("TPlayerShipStealthRegime");
  EXPECT_EQ(player->setPShipRegimeForsage("TPlayerShipForsageRegime"), forsage);
  player->setPShipRegimeAuto("TPlayerShipBaseRegime");
  IPlayerShipRegime* replaced = player->setPShipRegimeForsage("TPlayerShipForsageRegime");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetRegimeClass(), "TPlayerShipForsageRegime");
  EXPECT_EQ(player->getPShipRegime2()->GetRegimeClass(), "TPlayerShipStabilizationRegime");
  EXPECT_NE(effects->Find("pshipRegime2"), nullptr);
}

TEST_F(Player, TheShotRelayHandsTheShipTheCursorObjectOnlyUnderThePlayersControl) {
  auto* shipEvents = new TGameEventList("events", ship);
  auto* begin = new TGameEvent("onShipBeginShot", shipEvents);
  auto* end = new TGameEvent("onShipEndShot", shipEvents);
  int begun = 0, ended = 0;
  TEngineObject* data = nullptr;
  begin->SetCallback([&](TEngineObject*, TEngineObject* d) {
    ++begun;
    data = d;
  });
  end->SetCallback([&](TEngineObject*, TEngineObject*) { ++ended; });
  auto* target = new TBaseGameSceneObject("target", obj);
  player->setPShip(ship);
  player->setCursorObj(target);
  player->onStartShooting->Event();
  EXPECT_EQ(begun, 0);  // NPC physics: no shot
  player->selfShipControl->setValue(1);
  player->onStartShooting->Event();
  player->onEndShooting->Event();
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(data, target);
  EXPECT_EQ(ended, 1);
  // The selection becomes the ship's rocket target.
  player->setSelected(target);
  EXPECT_EQ(player->getPShipTarget(), target);
}

// What the scripts ask of the player by name: the cockpit items' use, the
// quick save that only readies the ship for the scripts, the profiles named
// by the settings, the default profile never deleted, a profile that exists
// never made again, and an action the player does not know.
TEST_F(Player, EachActionDoesWhatItsNameSaysAndARefusedOrUnknownOneIsReported) {
  player->setPShip(ship);
  auto* effects = new TGameObjectEffectList("effects", ship);
  auto* slots = new TSlots("slots", ship);
  // A slotted item of the class, ready for use.
  auto slotted = [&](const char* name, int32_t itemClass) {
    auto* item = new TGameItem(name, SystemNode("items"));
    item->onCreated->Deactivate();
    item->itemClass->setValue(itemClass);
    item->charge->max->setValue(1);
    item->charge->cur->setValue(1);
    auto* slot = new TGameSlot(std::string("slot_") + name, slots);
    slot->item->setLinkValue(item);
    return item;
  };
  TGameItem* cockpit = slotted("cockpit", 99);
  TGameItem* gun = slotted("gun", 1);
  player->getPShipRegimeAuto();
  auto use = [](TGameItem* item, bool on) { (on ? item->onStartUse : item->onEndUse)->Event(); };
  // "pilot" on disk is Ace's; the default profile is there too.
  UseProfile("default");
  UseProfile("pilot");
  settings->PlayerName->setValue("Ace");
  ASSERT_TRUE(player->saveProfile("pilot"));
  GameGlobals().ini->SetParam("playerProfile", "pilot");
  auto onDisk = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(ProfilesFolder)) names.insert(e.path().string());
    return names;
  };
  const std::string stealth = "TPlayerShipStealthRegime", base = "TPlayerShipBaseRegime";
  const struct {
    const char* action;  // with its arguments
    bool cockpitInUse, gunInUse;  // before; the cockpit mode is on with the cockpit
    const char* profile;          // "curPlayerProfile" before
    int32_t cockpitMode;
    bool cockpitUsed, gunUsed;
    std::string autoRegime;
    const char* mirrored;  // what the scripts' "playership" is after
    const char* profileAfter;
    const char* playerName;
    bool written;  // anything in the profiles folder changed
    const char* report;
    const char* result;  // "nil": the report ended the call
  } cases[] = {
      {"'cockpitOn'", false, true, "pilot", 1, true, true, stealth, "nil", "pilot", "Rookie", false, "", "0"},
      {"'cockpitOff'", true, true, "pilot", 0, false, true, stealth, "nil", "pilot", "Rookie", false, "", "0"},
      {"'fastSave'", true, true, "pilot", 1, false, false, base, "TBaseGameSceneObject", "pilot", "Rookie", false, "",
       "0"},
      {"'loadCurProfile'", false, false, "default", 0, false, false, stealth, "nil", "pilot", "Ace", false, "", "0"},
      {"'saveCurProfile'", false, false, "second", 0, false, false, stealth, "nil", "second", "Rookie", true, "", "0"},
      {"'delProfile', 'default'", false, false, "pilot", 0, false, false, stealth, "nil", "pilot", "Rookie", false,
       "TPlayer.delProfile error: the profile \"default\" is never deleted", "0"},
      {"'newProfile', 'pilot', 'Bo'", false, false, "pilot", 0, false, false, stealth, "nil", "pilot", "Rookie", false,
       "TPlayer.newProfile error: the profile \"pilot\" exists already", "0"},
      {"'fly'", false, false, "pilot", 0, false, false, stealth, "nil", "pilot", "Rookie", false,
       "TPlayer.Execute error: action- \"fly\" не используется", "nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    use(cockpit, c.cockpitInUse);
    use(gun, c.gunInUse);
    player->isCockpitMode->setValue(c.cockpitInUse ? 1 : 0);
    player->setPShipRegimeAuto(stealth);
    GameGlobals().ini->SetParam("curPlayerProfile", c.profile);
    settings->PlayerName->setValue("Rookie");
    Lua("playership = nil");
    const std::set<std::string> before = onDisk();
    Lua("result = nil");
    EXPECT_EQ(FirstReport([&] { Lua("result = engine_Execute('player', " + std::string(c.action) + ")"); }), c.report);
    EXPECT_EQ(Eval("tostring(result)"), c.result);
    EXPECT_EQ(player->isCockpitMode->Value(), c.cockpitMode);
    EXPECT_EQ(cockpit->used->Value(), c.cockpitUsed ? 1 : 0);
    EXPECT_EQ(gun->used->Value(), c.gunUsed ? 1 : 0);
    EXPECT_EQ(effects->Find("pshipRegimeAuto")->ClassName(), c.autoRegime);
    EXPECT_EQ(Eval("playership and playership.engineType or 'nil'"), c.mirrored);
    EXPECT_EQ(GameGlobals().ini->GetParam("curPlayerProfile"), c.profileAfter);
    EXPECT_EQ(settings->PlayerName->Value(), c.playerName);
    EXPECT_EQ(onDisk() != before, c.written);
  }
  EXPECT_TRUE(fs::exists(ProfilesFolder + "second/settings.lua"));
}

// The lock-on: the timer a game starts counts three seconds, then the
// target waiting in "tmpRocketTarget" becomes the ship's rocket target and
// the timer stops. A timer at its end that no one started locks nothing.
TEST_F(Player, TheRocketLockOnGivesTheShipItsWaitingTargetWhenTheTimerItWasStartedWithEnds) {
  player->setPShip(ship);
  auto* target = new TBaseGameSceneObject("target", obj);
  TGameObjectLinkParam* rocketTarget = dynamic_cast<TGameObjectLinkParam*>(ship->Find("rocketTarget"));
  const struct {
    const char* what;
    bool started;
    float from;  // the timer's value when the ticks begin
    int ticks;   // of 500 ms
    bool locked;
  } cases[] = {
      {"not started", false, 0, 8, false},
      {"at its end, not started", false, 3, 2, false},
      {"started, 2.5 s", true, 0, 5, false},
      {"started, past 3 s", true, 0, 7, true},
  };
  Tick(0);  // the player is created: it ticks from now on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rocketTarget->setValue(nullptr);
    player->tmpRocketTarget->setValue(target);
    player->rocketTimer->cur->setValue(c.from);
    if (c.started) player->rocketTimer->onTick->Activate();
    for (int i = 0; i < c.ticks; ++i) Tick(500);
    EXPECT_EQ(player->getPShipTarget(), c.locked ? target : nullptr);
    EXPECT_EQ(player->rocketTimer->onTick->IsActive(), c.started && !c.locked);
    player->rocketTimer->onTick->Deactivate();
  }
}

TEST_F(Player, ScriptsMakeTheNamedObjectThePlayerShipAndReadSpeeds) {
  Lua("player.ship = 'pship'");
  EXPECT_EQ(FirstReport([&] { Lua("engine_UpdatePlayerShip()"); }), "");
  EXPECT_EQ(player->getPShip(), ship);
  EXPECT_EQ(Calls(), "updatePlayerShip()");
  // An object without a physics unit, and a handle of no scene object, read 0.
  EXPECT_EQ(Eval("engine_GetObjSpeed(engine_GetHex('obj.pship'))"), "0");
  EXPECT_EQ(Eval("engine_GetObjSpeed(engine_GetHex('player.time'))"), "0");
  Lua("player.ship = 'nobody'");
  EXPECT_NE(FirstReport([&] { Lua("engine_UpdatePlayerShip()"); }), "");
  EXPECT_EQ(player->getPShip(), ship);
}

// ---- The sample's file functions: checked writes, saves read as data ----

// A save's file given a text, and what its refusal says.
struct SaveFileCase {
  const char* name;
  const char* file;
  std::string text;
  const char* why;
};

// The saves as the sample game writes and reads them (its files.lua). A full
// disk is made by handing the named file's writes to /dev/full: the file is
// created and every write to it fails with "No space left on device", at the
// write, the flush or the close, as on a full disk.
class SampleSaves : public Player {
 protected:
  void SetUp() override {
    Player::SetUp();
    Lua("dofile(" + LuaQuote(vltest::SourceDir() + "/sample/game/data/Scripts/files.lua") + ")");
    Lua(R"lua(
      local open = io.open
      function io.open(file, mode)
        if fullOn and mode == "w" and string.find(file, fullOn, 1, true) then
          open(file, "w"):close()
          return open("/dev/full", "w")
        end
        return open(file, mode)
      end)lua");
    savedShipChanged_ = GameWorldServices().playerShipChanged;
    GameWorldServices().playerShipChanged = [](TBaseGameObject* s) { steered = s; };
    UseProfile("pilot");
    GameGlobals().ini->SetParam("playerProfile", "pilot");
    player->setPShip(ship);
  }
  void TearDown() override {
    GameWorldServices().playerShipChanged = savedShipChanged_;
    steered = nullptr;
    Player::TearDown();
  }
  std::string SaveDir(const std::string& id) { return ProfilesFolder + "pilot/save/" + id; }
  // A file of save_0 as it stands, and written anew.
  std::string SaveText(const std::string& file) {
    return dir.Read(fs::relative(SaveDir("save_0") + "/" + file, dir.Path()).string());
  }
  void WriteSave(const std::string& file, const std::string& text) {
    dir.Write(fs::relative(SaveDir("save_0") + "/" + file, dir.Path()).string(), text);
  }
  // The text with the value of the key that first follows from replaced
  // (the text as it was, and a failure, when either is missing).
  static std::string WithValue(std::string text, const std::string& from, const std::string& key,
                               const std::string& value) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    at = at == std::string::npos ? at : text.find("[\"" + key + "\"] = \"", at);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    const size_t begin = at + key.size() + 8, end = text.find('"', begin);
    return text.replace(begin, end - begin, value);
  }
  // save_0 with the case's file in place of its own is refused by that
  // file's name, once, and the game goes on: the tree is as it was, the
  // controllers steer the player's ship, and the scripts heard of nothing
  // (no objective cleared or added, no ship file to read). The file is put
  // back.
  void ExpectRefusedAndTreeUnchanged(const SaveFileCase& c);
  // Every file of a save folder, by name.
  std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const char* f : kSaveFiles) files[f] = dir.Read(fs::relative(folder + "/" + f, dir.Path()).string());
    return files;
  }
  // What f did: whether it ended the game, the texts it reported, and those
  // of them queued for the error report the player sees when the game ends.
  struct Outcome {
    bool halted = false;
    std::vector<std::string> reports;
    std::vector<std::string> queued;
  };
  template <class F>
  Outcome Run(F&& f) {
    // A refused save or settings file is reported and the game goes on.
    const int n0 = ReportedErrors().reports;
    const size_t q0 = QueuedErrors().size();
    Outcome o;
    try {
      f();
    } catch (const vltest::HaltCalled&) {
      o.halted = true;
    }
    const std::vector<std::string>& recent = ReportedErrors().recent;
    const size_t n = std::min(static_cast<size_t>(ReportedErrors().reports - n0), recent.size());
    o.reports.assign(recent.end() - static_cast<std::ptrdiff_t>(n), recent.end());
    o.queued.assign(QueuedErrors().begin() + static_cast<std::ptrdiff_t>(q0), QueuedErrors().end());
    return o;
  }
  // What f did with the file at path holding the text; the file is put back after.
  template <class F>
  Outcome RunWithFile(const std::string& path, const std::string& text, F&& f) {
    const std::string file = fs::relative(path, dir.Path()).string();
    const std::string saved = dir.Read(file);
    dir.Write(file, text);
    Outcome o = Run(std::forward<F>(f));
    dir.Write(file, saved);
    return o;
  }
  // The game went on after one report, which starts with the text and is
  // queued for the error report.
  static void ExpectOneQueuedReport(const Outcome& o, const std::string& start) {
    EXPECT_FALSE(o.halted);
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_EQ(o.reports[0].rfind(start, 0), 0u) << o.reports[0];
    EXPECT_EQ(o.queued, o.reports);
  }
  std::vector<std::string> Listed() {
    settings->UpdateSaveNames("pilot");
    std::vector<std::string> names;
    for (TBaseGameObject* c : *settings->saves->Children())
      if (c) names.push_back(c->Name());
    return names;
  }
  // With save_0's info.lua holding the text, the listing has only save_1 and
  // reports save_0 by its file for the error report.
  void ExpectSave0NotListedWith(const std::string& text) {
    const std::string info = SaveDir("save_0") + "/info.lua";
    std::vector<std::string> names;
    const Outcome o = RunWithFile(info, text, [&] { names = Listed(); });
    EXPECT_EQ(names, std::vector<std::string>{"save_1"});
    ExpectOneQueuedReport(o, "TPlayerSettings.updateSaveNames: the save save_0 is not listed: " + info);
  }

  // The ship the controllers were handed last.
  static inline TBaseGameObject* steered = nullptr;

 private:
  void (*savedShipChanged_)(TBaseGameObject*) = nullptr;
};

void SampleSaves::ExpectRefusedAndTreeUnchanged(const SaveFileCase& c) {
  SCOPED_TRACE(c.name);
  const std::string path = SaveDir("save_0") + "/" + c.file;
  const std::string rel = fs::relative(path, dir.Path()).string();
  const std::string saved = dir.Read(rel);
  dir.Write(rel, c.text);
  ClearCalls();
  const std::string before = gametest::TreeText();
  const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
  EXPECT_FALSE(o.halted);
  ASSERT_EQ(o.reports.size(), 1u);
  EXPECT_EQ(o.reports[0].rfind("TPlayer.load error: the save save_0 was not loaded: " + path + ": ", 0), 0u)
      << o.reports[0];
  EXPECT_NE(o.reports[0].find(c.why), std::string::npos) << o.reports[0];
  GameGlobals().deleted->Tick(0);
  EXPECT_EQ(gametest::TreeText(), before);
  EXPECT_EQ(steered, player->getPShip());
  // The scripts' own step between the files ran before the items were read;
  // nothing the load would have told them of the tree was told.
  EXPECT_EQ(Calls(), std::string(c.file) == "items.lua" ? "loadPlayershipToLua(" + SaveDir("save_0") + "/pship.lua)" : "");
  dir.Write(rel, saved);
}

TEST_F(SampleSaves, ASaveOnAFullDiskReportsWhyAndLeavesThePreviousSaveWhole) {
  player->time->setValue(5);
  ASSERT_EQ(Save("save_0"), "save_0");
  const auto before = Files(SaveDir("save_0"));
  for (const char* full : {"player.lua", "pship.lua", "items.lua", "info.lua"}) {
    SCOPED_TRACE(full);
    player->time->setValue(99);
    Lua(std::string("fullOn = '") + full + "'");
    const Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), ""); });
    Lua("fullOn = nil");
    EXPECT_FALSE(o.halted);
    const std::vector<std::string>& reports = o.reports;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().rfind("TPlayer.save error: the game could not be saved as save_0: ", 0), 0u) << reports.back();
    EXPECT_NE(reports.back().find(full), std::string::npos) << reports.back();
    EXPECT_NE(reports.back().find("No space left on device"), std::string::npos) << reports.back();
    ASSERT_FALSE(o.queued.empty());
    EXPECT_EQ(o.queued.back(), reports.back());
    EXPECT_EQ(Files(SaveDir("save_0")), before);
    EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
    EXPECT_EQ(settings->numberSaves->Value(), 1);
  }
  // The old save is still listed and loads.
  EXPECT_EQ(Listed(), std::vector<std::string>{"save_0"});
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 5);
}

TEST_F(SampleSaves, ProfileSettingsOnAFullDiskAreReportedAndTheOldOnesKept) {
  settings->PlayerName->setValue("Ace");
  player->saveProfile("pilot");
  const std::string file = "profiles/pilot/settings.lua";
  const std::string before = dir.Read(file);
  ASSERT_NE(before.find("Ace"), std::string::npos);
  settings->PlayerName->setValue("Rookie");
  Lua("fullOn = 'settings.lua'");
  const Outcome o = Run([&] { player->saveProfile("pilot"); });
  ASSERT_FALSE(o.reports.empty());
  const std::string& report = o.reports.back();
  EXPECT_EQ(report.rfind("TPlayer.saveProfile error: " + ProfilesFolder + "pilot/settings.lua was not written: ", 0), 0u)
      << report;
  EXPECT_NE(report.find("No space left on device"), std::string::npos) << report;
  ASSERT_FALSE(o.queued.empty());
  EXPECT_EQ(o.queued.back(), report);
  EXPECT_EQ(dir.Read(file), before);
  EXPECT_FALSE(fs::exists(ProfilesFolder + "pilot/settings.lua.tmp"));
}

// The game killed while its saveData writes the profile's settings (a half
// file at their name) or just after it wrote them whole: the next read finds
// the old settings whole, puts them back and reads them, with no report.
const char* killedSettings = nullptr;
const char* killAt = nullptr;
void KillInTheWrite(const char* step) {
  if (std::strcmp(step, killAt) != 0) return;
  // In the middle of saveData: a half file at the settings' name.
  if (std::strcmp(step, "made") == 0) std::ofstream(killedSettings, std::ios::trunc) << "return {\n  [\"PlayerName\"";
  _exit(0);
}

TEST_F(SampleSaves, ProfileSettingsKilledInTheirWriteAreReadBackAsTheOldOnes) {
  const std::string file = ProfilesFolder + "pilot/settings.lua";
  for (const char* stop : {"made", "synced"}) {
    SCOPED_TRACE(stop);
    settings->PlayerName->setValue("Ace");
    player->saveProfile("pilot");
    const std::string before = dir.Read("profiles/pilot/settings.lua");
    settings->PlayerName->setValue("Rookie");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      killedSettings = file.c_str();
      killAt = stop;
      platform::SetReplacingWriteStepHook(KillInTheWrite);
      player->saveProfile("pilot");
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The next start reads the record the killed game left.
    ASSERT_TRUE(platform::WrittenFiles().Open(RecordFolder(), nullptr));
    EXPECT_TRUE(platform::WriteStopped(file));
    const Outcome o = Run([&] { player->loadProfile("pilot"); });
    EXPECT_EQ(o.reports, std::vector<std::string>{});
    EXPECT_EQ(settings->PlayerName->Value(), "Ace");
    EXPECT_EQ(dir.Read("profiles/pilot/settings.lua"), before);
    EXPECT_FALSE(platform::WriteStopped(file));
  }
}

// Names like the ones a write gives the old and new file beside it, made
// by anyone: a second name of the profile's settings and of a save's file,
// numbered as that file, and a planted file numbered as itself. The next
// start takes none of them for a stopped write: the settings, the save list
// and the save stay whole and what was planted stays as it was; the next
// save lands and loads.
TEST_F(SampleSaves, NamesPlantedLikeAWritesMarksTakeNothingFromTheSettingsOrASave) {
  settings->PlayerName->setValue("Ace");
  player->time->setValue(5);
  ASSERT_EQ(Save("save_0"), "save_0");
  auto number = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(st.st_ino));
    return std::string(text);
  };
  std::map<std::string, std::string> planted;  // path -> what it holds
  for (const std::string& file : {ProfilesFolder + "pilot/settings.lua", SaveDir("save_0") + "/player.lua"}) {
    const std::string link = file + ".writing-" + number(file) + "-0123456789abcdef";
    fs::create_hard_link(file, link);
    planted[link] = dir.Read(fs::relative(file, dir.Path()).string());
    std::ofstream(file + ".made") << "planted\n";
    const std::string aside = file + ".before-" + number(file + ".made") + "-0123456789abcdef";
    fs::rename(file + ".made", aside);
    planted[aside] = "planted\n";
  }
  // The next start.
  settings->PlayerName->setValue("nobody");
  settings->curSave->setValue("");
  player->time->setValue(1);
  const Outcome start = Run([&] {
    player->loadProfile("pilot");
    EXPECT_EQ(Listed(), std::vector<std::string>{"save_0"});
    EXPECT_TRUE(player->LoadGame("save_0"));
  });
  EXPECT_EQ(start.reports, std::vector<std::string>{});
  EXPECT_EQ(settings->PlayerName->Value(), "Ace");
  EXPECT_EQ(settings->curSave->Value(), "save_0");
  EXPECT_FLOAT_EQ(player->time->Value(), 5);
  for (const auto& [path, text] : planted) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    if (fs::exists(path)) {
      EXPECT_EQ(dir.Read(fs::relative(path, dir.Path()).string()), text) << path;
    }
  }
  // The next save of the slot lands and loads.
  player->time->setValue(7);
  const Outcome later = Run([&] {
    EXPECT_EQ(Save("save_0"), "save_0");
    player->time->setValue(1);
    EXPECT_TRUE(player->LoadGame("save_0"));
  });
  EXPECT_EQ(later.reports, std::vector<std::string>{});
  EXPECT_FLOAT_EQ(player->time->Value(), 7);
}

// A save whose profile's settings cannot be written would be found by no
// later start: the save is not done, the player is told so once, and the
// old save and the profile are as they were. A folder or a link standing
// where the settings go is kept beside them and the settings are written.
TEST_F(SampleSaves, ASaveWhoseProfileCannotBeWrittenIsNotDoneAndLeavesTheOldSave) {
  const std::string pilot = ProfilesFolder + "pilot";
  player->time->setValue(3);
  settings->newSaveData->missionName->setValue("First");
  ASSERT_EQ(Save("save_0"), "save_0");
  const auto oldFiles = Files(SaveDir("save_0"));
  const std::string oldSettings = dir.Read("profiles/pilot/settings.lua");
  player->time->setValue(8);
  settings->newSaveData->missionName->setValue("Second");
  Lua("fullOn = 'settings.lua'");
  const Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), ""); });
  Lua("fullOn = nil");
  ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(o, "TPlayer.save error: the game could not be saved as save_0: the "
                                                   "profile pilot could not be written: "));
  EXPECT_NE(o.reports[0].find("No space left on device"), std::string::npos) << o.reports[0];
  EXPECT_EQ(Files(SaveDir("save_0")), oldFiles);
  EXPECT_EQ(dir.Read("profiles/pilot/settings.lua"), oldSettings);
  EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
  // What the profile holds of the save is as it was: the count, the entry,
  // and the description the scripts gave for the next save.
  EXPECT_EQ(settings->numberSaves->Value(), 1);
  EXPECT_EQ(settings->curSave->Value(), "save_0");
  ASSERT_NE(settings->saves->Find("save_0"), nullptr);
  EXPECT_EQ(dynamic_cast<TSavedGame*>(settings->saves->Find("save_0"))->missionName->Value(), "First");
  EXPECT_EQ(settings->newSaveData->missionName->Value(), "Second");
  EXPECT_EQ(settings->saves->ChildCount(), 1);
  player->time->setValue(1);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 3);
  // A folder, then a link, where the settings go.
  const struct {
    const char* shape;
    std::function<void()> plant;
  } shapes[] = {
      {"a folder", [&] { fs::create_directories(pilot + "/settings.lua/inside"); }},
      {"a link", [&] { fs::create_symlink(dir.File("elsewhere.lua"), pilot + "/settings.lua"); }},
  };
  for (const auto& c : shapes) {
    SCOPED_TRACE(c.shape);
    fs::remove(pilot + "/settings.lua");
    c.plant();
    const Outcome shaped = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
    ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(shaped, "TPlayer.saveProfile: " + pilot + "/settings.lua was " +
                                                              c.shape + " and was moved to " + pilot +
                                                              "/settings.lua.aside"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(pilot + "/settings.lua.aside")));
    EXPECT_FALSE(fs::exists(dir.File("elsewhere.lua")));
    settings->curSave->setValue("");
    player->loadProfile("pilot");
    EXPECT_EQ(settings->curSave->Value(), "save_0");
    fs::remove_all(pilot + "/settings.lua.aside");
  }
}

// A link planted in a shared profile or in the tracks folder never leads a
// write of settings, saves or tracks out of them. A link at a place of the
// profile's own (its settings, the save's folder) is set aside with a report
// and the write is done; a link where the write would go through it (a
// track's name, a folder leading out) refuses the write with a report naming
// what is wrong, and is left as it was; a link beside a file or a save under
// a name the write does not use is the game's and stays; a link inside the old
// copy that a save replaces whole is removed, never followed. No file outside
// the profiles and tracks folders changes and a link to a missing path makes
// no file there.
TEST_F(SampleSaves, ALinkInTheProfilesOrTracksFolderNeverLeadsAWriteOutOfThem) {
  player->time->setValue(4);
  ASSERT_EQ(Save("save_0"), "save_0");
  new TCameraTrack("flight", dynamic_cast<TCameraPlayer*>(SystemNode("cameraPlayer"))->tracks);
  fs::create_directories(dir.Path() + "/tracks");
  fs::create_directories(ProfilesFolder + "other");
  dir.Write("profiles/other/keep.txt", "another profile's file\n");
  vltest::TempDir outside;
  outside.Write("victim.txt", "the victim\n");
  fs::create_directories(outside.File("folder"));
  outside.Write("folder/keep.txt", "kept\n");
  fs::copy(ProfilesFolder + "pilot", outside.File("profile"), fs::copy_options::recursive);
  const auto before = FolderText(outside.Path());
  const std::string pilot = ProfilesFolder + "pilot", save0 = pilot + "/save/save_0";
  const std::string track = dir.File("tracks/flight.lua");
  enum Kind { kSettings, kSave, kTrack };
  enum Result { kDone, kSetAside, kRefused };
  const struct {
    Kind kind;
    std::string link;    // the link planted
    std::string target;  // where it leads
    Result result;
    std::string report;  // a part of the report, for a link set aside or a write refused
  } cases[] = {
      {kSettings, pilot + "/settings.lua.previous", outside.File("victim.txt"), kDone, ""},
      {kSettings, pilot + "/settings.lua.previous", outside.File("made.txt"), kDone, ""},
      {kSettings, pilot + "/settings.lua", outside.File("victim.txt"), kSetAside,
       "settings.lua was a link and was moved to"},
      {kSettings, pilot + "/settings.lua", outside.File("made.txt"), kSetAside,
       "settings.lua was a link and was moved to"},
      {kSettings, pilot + "/settings.lua", ProfilesFolder + "other/keep.txt", kSetAside,
       "settings.lua was a link and was moved to"},
      {kSettings, pilot, outside.File("profile"), kRefused,
       "the profile folder " + pilot + " leads out of the profiles folder"},
      {kSave, save0 + ".writing", outside.File("folder"), kDone, ""},
      {kSave, save0 + ".writing", outside.File("made"), kDone, ""},
      {kSave, save0 + ".writing", ProfilesFolder + "other", kDone, ""},
      {kSave, save0 + ".old", outside.File("folder"), kDone, ""},
      {kSave, save0, outside.File("folder"), kSetAside, save0 + " was a link and was moved to"},
      {kSave, save0 + "/player.lua", outside.File("victim.txt"), kSetAside, "player.lua was a link and was moved to"},
      {kTrack, track + ".previous", outside.File("victim.txt"), kDone, ""},
      {kTrack, track + ".previous", outside.File("made.txt"), kDone, ""},
      {kTrack, track, outside.File("victim.txt"), kRefused,
       "flight.lua: not written: a track is written only inside the data folder"},
      {kTrack, track, dir.File("tracks/other.lua"), kRefused, "flight.lua: not written: it is a link"},
      {kTrack, dir.File("tracks"), outside.File("folder"), kRefused,
       "flight.lua: not written: a track is written only inside the data folder"},
  };
  const std::string stash = dir.File("stash");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " -> " + c.target);
    std::error_code ec;
    const bool held = fs::exists(fs::symlink_status(c.link));
    if (held) fs::rename(c.link, stash);
    fs::create_symlink(c.target, c.link);
    bool written = false;
    const Outcome o = Run([&] {
      if (c.kind == kSettings) written = player->saveProfile("pilot");
      if (c.kind == kSave) written = Save("save_0") == "save_0";
      if (c.kind == kTrack) {
        Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(track) + ")");
        written = fs::is_regular_file(fs::symlink_status(track));
      }
    });
    EXPECT_FALSE(o.halted);
    EXPECT_EQ(FolderText(outside.Path()), before);
    EXPECT_EQ(dir.Read("profiles/other/keep.txt"), "another profile's file\n");
    EXPECT_EQ(written, c.result != kRefused);
    if (c.result == kDone) {
      EXPECT_EQ(o.reports, std::vector<std::string>{});
    } else {
      EXPECT_EQ(o.reports.size(), 1u);
      const std::string report = o.reports.empty() ? "" : o.reports[0];
      EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
    // A link set aside waits beside the place, which the write took.
    const std::string link = c.result == kSetAside ? c.link + ".aside" : c.link;
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.result == kSetAside) {
      EXPECT_FALSE(fs::is_symlink(c.link));
    }
    fs::remove(link, ec);
    if (held && !fs::exists(fs::symlink_status(c.link))) fs::rename(stash, c.link);
    fs::remove_all(stash, ec);
  }
  // The places serve again once the links are gone.
  EXPECT_EQ(Save("save_0"), "save_0");
  Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(track) + ")");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(track)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pilot + "/settings.lua")));
  EXPECT_FALSE(platform::WriteStopped(pilot + "/settings.lua"));
  EXPECT_FALSE(platform::WriteStopped(track));
  EXPECT_EQ(FolderText(outside.Path()), before);
}

// A shared profile may carry a current save (the menu's Continue) whose name
// the game's tree cannot hold, with a whole save folder of that name: the
// load and the save of it are refused as a name, with a report, and the game
// goes on as it was.
TEST_F(SampleSaves, ASharedProfilesCurrentSaveWithADotIsRefusedAsANameAndTheGameGoesOn) {
  player->time->setValue(6);
  ASSERT_EQ(Save("save_0"), "save_0");
  UseProfile("shared");
  settings->curSave->setValue("save..x");
  player->saveProfile("shared");
  fs::copy(SaveDir("save_0"), ProfilesFolder + "shared/save/save..x", fs::copy_options::recursive);
  settings->curSave->setValue("");
  player->loadProfile("shared");
  ASSERT_EQ(settings->curSave->Value(), "save..x");
  player->time->setValue(9);
  const std::string refusal =
      "TPlayer: save id \"save..x\" holds a \".\", which no name in the game's tree may hold";
  for (const char* action : {"load", "save"}) {
    SCOPED_TRACE(action);
    const Outcome o = Run([&] {
      Lua(std::string("engine_Execute('player', '") + action + "', " + LuaQuote(settings->curSave->Value()) + ")");
    });
    EXPECT_FALSE(o.halted);
    EXPECT_EQ(o.reports, std::vector<std::string>{refusal});
    EXPECT_EQ(settings->saves->Find("save..x"), nullptr);
    EXPECT_FLOAT_EQ(player->time->Value(), 9);
  }
  // The save list leaves the folder out, and the folder stays.
  settings->UpdateSaveNames("shared");
  EXPECT_EQ(settings->saves->ChildCount(), 0);
  EXPECT_TRUE(fs::exists(ProfilesFolder + "shared/save/save..x/player.lua"));
}

// A shared profile may carry "<id>.writing" or "<id>.old" as a link to a
// folder holding a whole save, and a link may stand at the name of a copy
// the record holds, numbered as the folder it leads to: recovery never takes
// a link for the save, so the slot stays empty, and the link and the folder
// it names stay as they were. The next save of the slot writes a folder of
// its own and leaves the game's links be. A link at the slot itself is set
// aside with one report (however many names beside it are taken).
TEST_F(SampleSaves, ASaveCopyThatIsALinkToAFolderIsNeverTakenForTheSave) {
  player->time->setValue(2);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string copy = ProfilesFolder + "other/copy";
  fs::create_directories(ProfilesFolder + "other");
  fs::rename(SaveDir("save_0"), copy);
  const auto files = Files(copy);
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  const std::string key = (fs::canonical(ProfilesFolder + "pilot/save") / "save_0").string();
  for (const char* suffix : {".writing", ".old", ".a000000"}) {
    SCOPED_TRACE(suffix);
    fs::create_directory_symlink(copy, SaveDir("save_0") + suffix);
    if (std::string(suffix) == ".a000000") {
      ASSERT_TRUE(platform::WrittenFiles().SetMarks(
          key, {{platform::WriteMark::Kind::kAside, suffix, static_cast<unsigned long long>(st.st_ino)}}, nullptr));
    }
    EXPECT_EQ(Listed(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fs::symlink_status(SaveDir("save_0"))));
    EXPECT_TRUE(fs::is_symlink(SaveDir("save_0") + suffix));
    EXPECT_EQ(Files(copy), files);
  }
  EXPECT_EQ(platform::WrittenFiles().MarksOf(key).size(), 0u);
  player->time->setValue(7);
  const Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
  EXPECT_EQ(o.reports, std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(SaveDir("save_0"))));
  for (const char* suffix : {".writing", ".old", ".a000000"}) EXPECT_TRUE(fs::is_symlink(SaveDir("save_0") + suffix));
  EXPECT_EQ(Files(copy), files);
  EXPECT_EQ(Listed(), std::vector<std::string>{"save_0"});
  // A link at the slot whose numbered names beside it are all taken is set
  // aside under a name drawn at random: the save is done, and the link stays unfollowed.
  fs::remove_all(SaveDir("save_0"));
  fs::create_directory_symlink(copy, SaveDir("save_0"));
  for (int n = 0; n < 100; ++n) fs::create_directory(SaveDir("save_0") + ".aside" + (n ? std::to_string(n) : ""));
  player->time->setValue(8);
  const Outcome crowded = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
  ASSERT_EQ(crowded.reports.size(), 1u);
  const std::string movedTo = SaveDir("save_0") + " was a link and was moved to " + SaveDir("save_0") + ".aside-";
  EXPECT_EQ(crowded.reports[0].rfind(movedTo, 0), 0u) << crowded.reports[0];
  EXPECT_TRUE(fs::is_symlink(crowded.reports[0].substr(crowded.reports[0].find(" was moved to ") + 14)));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(SaveDir("save_0"))));
  EXPECT_EQ(Files(copy), files);
  player->time->setValue(1);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 8);
}

// A game that writes its own files beside its save by "curSave" (a journal
// appended, map notes in a folder of its own) finds the save's folder at its
// own name while saveData runs, with "curSave" and "numberSaves" as the save
// sets them first, on a first save and on a later one; its files stay and
// grow. A refused save puts both back.
TEST_F(SampleSaves, SaveDataFindsTheSlotByCurSaveAndWhatItWritesThereStays) {
  const std::string saves = ProfilesFolder + "pilot/save/";
  Lua("savesFolder = " + LuaQuote(saves) + R"lua(
    local sampleSave = saveData
    seen = {}
    function saveData(path, file)
      if path == "player" then
        local slot = savesFolder .. engine_GetVar("playerSettings.curSave")
        table.insert(seen, engine_GetVar("playerSettings.curSave") .. " " .. engine_GetVar("playerSettings.numberSaves"))
        local j = assert(io.open(slot .. "/journal.txt", "a"))
        j:write("entry\n")
        j:close()
        engine_CreateDir(slot .. "/maps")
        local n = assert(io.open(slot .. "/maps/notes.txt", "a"))
        n:write("note\n")
        n:close()
        if failSave then error("refused") end
      end
      return sampleSave(path, file)
    end)lua");
  for (const char* id : {"save_0", "save_0", "save_0"}) ASSERT_EQ(Save(id), id);
  EXPECT_EQ(Eval("table.concat(seen, ';')"), "save_0 1;save_0 2;save_0 3");
  EXPECT_EQ(dir.Read("profiles/pilot/save/save_0/journal.txt"), "entry\nentry\nentry\n");
  EXPECT_EQ(dir.Read("profiles/pilot/save/save_0/maps/notes.txt"), "note\nnote\nnote\n");
  // A refused save: the counters as they were; what the game wrote beside the old save is its own.
  Lua("failSave = true");
  const Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), ""); });
  EXPECT_EQ(o.reports.size(), 1u);
  EXPECT_EQ(settings->curSave->Value(), "save_0");
  EXPECT_EQ(settings->numberSaves->Value(), 3);
  // A refused first save of a slot removes the folder it made.
  const Outcome first = Run([&] { EXPECT_EQ(Save("save_5"), ""); });
  EXPECT_EQ(first.reports.size(), 1u);
  EXPECT_FALSE(fs::exists(saves + "save_5"));
  EXPECT_EQ(settings->curSave->Value(), "save_0");
  Lua("failSave = false");
  player->time->setValue(1);
  ASSERT_EQ(Save("save_5"), "save_5");
  EXPECT_EQ(dir.Read("profiles/pilot/save/save_5/journal.txt"), "entry\n");
}

// A save file that is a link (to another save's file) is never read: the
// load is refused with one report naming it, and the game stays as it was.
TEST_F(SampleSaves, ASaveFileThatIsALinkIsRefusedWhenRead) {
  player->time->setValue(1);
  ASSERT_EQ(Save("save_0"), "save_0");
  player->time->setValue(2);
  ASSERT_EQ(Save("save_1"), "save_1");
  fs::remove(SaveDir("save_1") + "/player.lua");
  fs::create_symlink("../save_0/player.lua", SaveDir("save_1") + "/player.lua");
  player->time->setValue(7);
  const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_1")); });
  ASSERT_EQ(o.reports.size(), 1u);
  EXPECT_NE(o.reports[0].find("player.lua is a link"), std::string::npos) << o.reports[0];
  EXPECT_FLOAT_EQ(player->time->Value(), 7);
}

// The game killed at each step a save makes on disk: each rename and link
// of the writes of the profile's settings and of the save's first file and
// each change of the record of their marks, the end of each other file's
// write, and each making, renaming, removing and recording of the save's
// folders (every step of one file's write is the same for each file: see
// the ReplacingWrite tests). Every file of the save and the settings that the
// kill leaves is one the record holds as the game's own. The next start
// lists the saves, continues and names the player, with no report and no
// copy of the save's folders left beside it; its F9 loads exactly the old
// save after a kill before the save is recorded done, and the new one from
// that step on; and its next F6 lands.
TEST_F(SampleSaves, AKillAfterEachRenameOrRecordStepOfASaveLeavesTheOldSaveUntilItIsDoneAndTheNewOneAfter) {
  const std::string pilot = ProfilesFolder + "pilot";
  settings->PlayerName->setValue("Ace");
  player->time->setValue(1);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string stash = dir.File("stash");
  Stash(pilot, stash);
  // The steps of the save, seen once: each file's write starts when its new file is placed.
  player->time->setValue(2);
  const std::vector<std::string> steps = StepsOf([&] { ASSERT_EQ(Save("save_0"), "save_0"); });
  const size_t files = static_cast<size_t>(std::count(steps.begin(), steps.end(), "placed"));
  ASSERT_EQ(files, std::size(kSaveFiles) + 1);  // the settings are written last
  const size_t doneAt = static_cast<size_t>(std::find(steps.begin(), steps.end(), "transaction done") - steps.begin());
  ASSERT_LT(doneAt, steps.size());
  size_t file = 0;
  std::set<std::string> killed;
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    file += step == "placed";
    const bool renameOrLink =
        step == "placed" || step == "aside" || step == "made" || step == "done" || step == "noted";
    const bool ofFolders = file == 0 || step.find("transaction") != std::string::npos || step.find("asides") != std::string::npos;
    if (!ofFolders && !(renameOrLink && (file == 1 || file == files)) && step != "done") continue;
    killed.insert(step);
    SCOPED_TRACE("killed after step " + std::to_string(i + 1) + " (" + step + ")");
    ASSERT_NO_FATAL_FAILURE(Unstash(pilot, stash));
    player->loadProfile("pilot");
    player->time->setValue(2);
    ASSERT_NO_FATAL_FAILURE(KillAfterStep(i + 1, [&] { Save("save_0"); }));
    // The next start: the profile, its saves and Continue.
    settings->PlayerName->setValue("nobody");
    settings->curSave->setValue("");
    std::vector<std::string> listed;
    const Outcome start = Run([&] {
      player->loadProfile("pilot");
      listed = Listed();
    });
    EXPECT_EQ(start.reports, std::vector<std::string>{});
    // What the start found, once it put a stopped write right, is the game's own.
    for (const auto& e : fs::recursive_directory_iterator(pilot)) {
      const std::string name = e.path().filename().string();
      const bool kept = name == "settings.lua" || e.path().parent_path().filename() == "save_0";
      if (e.is_regular_file() && kept) {
        EXPECT_TRUE(platform::WrittenFiles().Holds(e.path().string())) << e.path();
      }
    }
    EXPECT_EQ(settings->PlayerName->Value(), "Ace");
    EXPECT_EQ(listed, std::vector<std::string>{"save_0"});
    EXPECT_EQ(settings->curSave->Value(), "save_0");
    EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
    EXPECT_EQ(platform::WrittenFiles().MarkedIn(fs::canonical(pilot + "/save").string()), std::vector<std::string>{});
    // F9 and F6.
    player->time->setValue(7);
    const Outcome later = Run([&] {
      EXPECT_TRUE(player->LoadGame("save_0"));
      EXPECT_FLOAT_EQ(player->time->Value(), i >= doneAt ? 2 : 1);
      player->time->setValue(3);
      EXPECT_EQ(Save("save_0"), "save_0");
      player->time->setValue(7);
      EXPECT_TRUE(player->LoadGame("save_0"));
    });
    EXPECT_EQ(later.reports, std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), 3);
  }
  EXPECT_EQ(killed, (std::set<std::string>{"noted", "placed", "aside", "made", "done", "transaction done",
                                           "asides removed"}));
}

// The record's list of marks blocked (a folder where its next version is
// written) after a number of a save's steps on disk.
std::string marksBlocked;
int stepsBeforeBlock = 0;
void BlockMarksAfterSteps(const char*) {
  if (--stepsBeforeBlock == 0) fs::create_directory(marksBlocked);
}

// A save whose record of where it stands cannot be kept, when the save
// begins (the first save of a slot records the folder it makes) or when it
// ends (the record says it is done): the save is refused with one report,
// and the slot is as it stood: no folder for a first save, the old save for
// a slot saved before.
TEST_F(SampleSaves, ASaveWhoseRecordCannotBeKeptWhenItBeginsOrEndsIsRefusedAndTheSlotStaysAsItStood) {
  player->time->setValue(1);
  ASSERT_EQ(Save("save_0"), "save_0");
  marksBlocked = RecordFolder() + "/marks.next";
  const std::vector<std::string> steps = StepsOf([&] { ASSERT_EQ(Save("save_0"), "save_0"); });
  const int beforeDone = static_cast<int>(std::find(steps.begin(), steps.end(), "transaction done") - steps.begin());
  ASSERT_LT(beforeDone, static_cast<int>(steps.size()));
  const struct {
    const char* what;
    const char* id;
    int steps;  // the steps made before the record is blocked
    float loaded;  // the time the slot loads with afterwards (0: no slot)
  } cases[] = {
      {"the first save of a slot, as it begins", "save_4", 0, 0},
      {"a slot saved before, as it ends", "save_0", beforeDone, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player->time->setValue(2);
    stepsBeforeBlock = c.steps;
    if (c.steps == 0) fs::create_directory(marksBlocked);
    platform::SetReplacingWriteStepHook(BlockMarksAfterSteps);
    const Outcome o = Run([&] { EXPECT_EQ(Save(c.id), ""); });
    platform::SetReplacingWriteStepHook(nullptr);
    ASSERT_TRUE(fs::is_directory(marksBlocked));
    fs::remove(marksBlocked);
    EXPECT_EQ(o.reports.size(), 1u);
    player->time->setValue(7);
    EXPECT_EQ(player->LoadGame(c.id), c.loaded != 0);
    EXPECT_FLOAT_EQ(player->time->Value(), c.loaded != 0 ? c.loaded : 7);
    EXPECT_EQ(SaveFolderNames(), std::set<std::string>{"save_0"});
  }
}

// Whatever stands at a name a save uses, in any shape (a file, a folder, a
// link inside the profile or out of it, a read-only folder, a link with a
// hundred leftovers at the names beside it), and at the names the engine
// once made its marks under (known before the write), the next F6 lands and
// a load takes it; nothing outside the profile changes, and a file planted
// beside the settings stays whole.
TEST_F(SampleSaves, WhateverStandsAtANameASaveUsesTheNextF6LandsAndALoadTakesIt) {
  vltest::TempDir outside;
  outside.Write("victim.txt", "the victim\n");
  fs::create_directories(outside.File("folder"));
  const std::string pilot = ProfilesFolder + "pilot";
  settings->PlayerName->setValue("Ace");
  player->time->setValue(1);
  ASSERT_EQ(Save("save_0"), "save_0");
  dir.Write("profiles/pilot/inner/keep.txt", "kept\n");
  const std::string stash = dir.File("stash");
  fs::copy(pilot, stash, fs::copy_options::recursive);
  auto hex = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    char number[24];
    std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(st.st_ino));
    return std::string(number);
  };
  const struct {
    const char* shape;
    std::function<void(const std::string&)> plant;
  } shapes[] = {
      {"a file", [](const std::string& p) { std::ofstream(p) << "planted\n"; }},
      {"a folder",
       [](const std::string& p) {
         fs::create_directories(p + "/inside");
         std::ofstream(p + "/inside/keep.txt") << "kept\n";
       }},
      {"a link inside the profile", [&](const std::string& p) { fs::create_directory_symlink(pilot + "/inner", p); }},
      {"a link out of it", [&](const std::string& p) { fs::create_symlink(outside.File("victim.txt"), p); }},
      {"a read-only folder",
       [](const std::string& p) {
         fs::create_directories(p + "/inside");
         std::ofstream(p + "/inside/keep.txt") << "kept\n";
         fs::permissions(p + "/inside", fs::perms::owner_read | fs::perms::owner_exec);
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
       }},
      {"a link and a hundred leftovers beside it",
       [&](const std::string& p) {
         fs::create_directory_symlink(outside.File("folder"), p);
         for (int n = 0; n < 100; ++n)
           fs::create_directory_symlink(outside.File("folder"), p + ".aside" + (n ? std::to_string(n) : ""));
       }},
  };
  // The places, by what they are; the earlier marks are named by the settings' number.
  const std::vector<std::string> places = {"settings.lua",           "settings.lua.writing-0",
                                           "settings.lua.before-(n)", "settings.lua.writing-(n)",
                                           "save/save_0",            "save/save_0.old",
                                           "save/save_0.writing",    "save/save_0/player.lua"};
  for (const std::string& place : places) {
    for (const auto& c : shapes) {
      SCOPED_TRACE(place + ": " + c.shape);
      fs::remove_all(pilot);
      fs::copy(stash, pilot, fs::copy_options::recursive);
      std::string path = pilot + "/" + place;
      if (const size_t at = path.find("(n)"); at != std::string::npos)
        path.replace(at, 3, hex(pilot + "/settings.lua"));
      // A place of the profile's own holds the planted thing in place of its file or save.
      if (place == "settings.lua" || place == "save/save_0" || place == "save/save_0/player.lua") fs::remove_all(path);
      c.plant(path);
      player->loadProfile("pilot");
      player->time->setValue(5);
      const Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
      EXPECT_FALSE(o.halted);
      // One line at most, for what stood at the place: the leftovers beside
      // the player's file, at names the save does not write, stay untold.
      EXPECT_LE(o.reports.size(), 1u);
      player->time->setValue(9);
      const Outcome load = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
      EXPECT_EQ(load.reports, std::vector<std::string>{});
      EXPECT_FLOAT_EQ(player->time->Value(), 5);
      settings->PlayerName->setValue("nobody");
      settings->curSave->setValue("");
      player->loadProfile("pilot");
      EXPECT_EQ(settings->PlayerName->Value(), "Ace");
      EXPECT_EQ(settings->curSave->Value(), "save_0");
      EXPECT_EQ(Listed(), std::vector<std::string>{"save_0"});
      EXPECT_EQ(outside.Read("victim.txt"), "the victim\n");
      EXPECT_TRUE(fs::is_empty(outside.File("folder")));
      EXPECT_EQ(dir.Read("profiles/pilot/inner/keep.txt"), "kept\n");
      // A file planted beside the settings is the game's or the player's: it stays whole.
      if (std::string(c.shape) == "a file" && place.rfind("settings.lua.", 0) == 0) {
        EXPECT_EQ(dir.Read(fs::relative(path, dir.Path()).string()), "planted\n");
      }
      // So is whatever stands beside the save under a name of the game's.
      if (place == "save/save_0.old" || place == "save/save_0.writing") {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        EXPECT_EQ(SaveFolderNames().count(place.substr(5)), 1u);
      }
      // What is read-only can be cleared again.
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(pilot, ec); it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
}

// A save may come from another player: its files are data. One that reaches
// for a library, runs without end or holds a value of the wrong kind is
// refused with a report naming the save's file, and the game goes on.
TEST_F(SampleSaves, ASaveThatIsNotPlainDataIsRefusedByItsFileNameAndTheGameGoesOn) {
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  ASSERT_EQ(Save("save_1"), "save_1");
  const std::string outside = dir.Path() + "/outside.txt";
  // The player's own file with a word where its time was.
  std::string wordForTime = dir.Read("profiles/pilot/save/save_0/player.lua");
  const size_t at = wordForTime.find("[\"time\"] = \"");
  ASSERT_NE(at, std::string::npos) << wordForTime;
  const size_t from = at + std::string("[\"time\"] = \"").size();
  wordForTime.replace(from, wordForTime.find('"', from) - from, "soon");
  const SaveFileCase cases[] = {
      {"writes a file", "player.lua", "io.open(" + LuaQuote(outside) + ", 'w'):write('x') return {}", "io"},
      {"runs without end", "player.lua", "while true do end", "runs too long"},
      {"calls a string method", "items.lua", "return {a = ('x'):rep(10)}", "attempt to index"},
      {"holds a word for a number", "player.lua", wordForTime, "holds a wrong value \"soon\""},
      {"holds no table", "items.lua", "return nil", "holds no table"},
      {"returns nothing", "player.lua", "local t = {}", "holds no table"},
      {"returns a string", "items.lua", "return 'event'", "holds no table"},
      {"returns nil, then a table", "player.lua", "return nil, {}", "holds no table"},
      {"leaves its table in exec_table", "player.lua", "exec_table = {time = '9'}", "holds no table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SaveDir("save_0") + "/" + c.file;
    player->time->setValue(7);
    const Outcome o = RunWithFile(path, c.text, [&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(o, "TPlayer.load error: the save save_0 was not loaded: " + path));
    EXPECT_NE(o.reports[0].find(c.why), std::string::npos) << o.reports[0];
    EXPECT_FALSE(fs::exists(outside));
  }
  // The same files in place of a save's info.lua: the listing reports that
  // save by its file and lists the others.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSave0NotListedWith(c.text);
    EXPECT_FALSE(fs::exists(outside));
  }
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 3);
}

// Whatever the game's loadData does with a file (here a plain dofile, which
// trusts it), the engine holds it to the bounds of a shared file: a save's
// info.lua or a profile's settings.lua whose run does not end, even one that
// catches its own stop, is refused by its file name, queued for the error
// report, and changes nothing. (What an empty file means is the game's
// format's to say.)
TEST_F(SampleSaves, TheEngineHoldsASharedFileToItsBoundsWhateverTheGamesLoadData) {
  ASSERT_EQ(Save("save_0"), "save_0");
  ASSERT_EQ(Save("save_1"), "save_1");
  settings->PlayerName->setValue("Ace");
  player->saveProfile("pilot");
  Lua("function loadData(path, file) loaded_table = dofile(file) engine_UpdateToEngine(path, 'loaded_table') end");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a run without end", "while true do end"},
      {"a run that catches its stop", "while true do pcall(function() while true do end end) end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSave0NotListedWith(c.text);
    const std::string profile = ProfilesFolder + "pilot/settings.lua";
    settings->PlayerName->setValue("Rookie");
    const Outcome load = RunWithFile(profile, c.text, [&] { player->loadProfile("pilot"); });
    ExpectOneQueuedReport(load, "TPlayer.loadProfile error: the settings of pilot were not read: " + profile);
    EXPECT_EQ(settings->PlayerName->Value(), "Rookie");
  }
  // The same loadData reads the files the game wrote.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"save_0", "save_1"}));
  player->loadProfile("pilot");
  EXPECT_EQ(settings->PlayerName->Value(), "Ace");
}

// Every event of a save carries a script text. One from a file may only call,
// with plain values, a function the game declares for events read from
// files: anything else refuses the load before the game changes, so the
// text never runs, however often its event fires afterwards.
TEST_F(SampleSaves, AnEventTextOfASaveMayOnlyCallAFunctionOfTheGamesScripts) {
  Lua("notes = '' function noted(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end "
      "notes = notes .. table.concat(t, ',') .. ';' end");
  Lua("scripts = {noted = noted} function setHook() end function emptyHook() end");
  // The game's own functions that no file may reach: its file writer, a
  // behaviour start that never returns, the menu's quit.
  Lua("function beh_Init() noted('beh_Init') end iMenu = {Exit = function() noted('Exit') end}");
  Lua("fileEventHandlers.noted = true fileEventHandlers['scripts.noted'] = true");
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  Lua("saveData = function() noted('saveData') end");
  const std::string file = "profiles/pilot/save/save_0/player.lua";
  const std::string saved = dir.Read(file);
  ASSERT_NE(saved.find("[\"event\"] = \"\""), std::string::npos) << saved;
  const std::string outside = dir.Path() + "/outside.txt";
  // Every event of the player's file given the text.
  auto withEvents = [&](const std::string& value) {
    std::string text = saved;
    const std::string empty = "[\"event\"] = \"\"";
    for (size_t at = text.find(empty); at != std::string::npos; at = text.find(empty, at + 1))
      text.replace(at, empty.size(), "[\"event\"] = " + value);
    return text;
  };
  const struct {
    const char* name;
    std::string value;  // as written in the file
    const char* why;
  } refused[] = {
      {"writes a file", LuaQuote("io.open(" + LuaQuote(outside) + ", 'a'):write('x')"), "is not a plain value"},
      {"a library function", LuaQuote("io.write('x')"), "does not name a function of the game's scripts"},
      {"an engine function", LuaQuote("engine_Execute('player', 'save', 'x')"), "does not name a function"},
      {"a script function with a path", LuaQuote("saveData('player', " + LuaQuote(outside) + ")"),
       "is not a plain value"},
      {"an escape", LuaQuote("noted('\\047tmp')"), "is not a plain value"},
      {"an expression", LuaQuote("noted(string.rep('x', 3))"), "is not a plain value"},
      {"two statements", LuaQuote("noted() io.write('x')"), "holds more than one call"},
      {"a name only", LuaQuote("noted"), "is not a call of a script function"},
      {"a missing function", LuaQuote("missing()"), "does not name a function"},
      {"the file writer", LuaQuote("saveData(1,\"setup\")"), "names a function the game does not declare"},
      {"a behaviour start", LuaQuote("beh_Init()"), "names a function the game does not declare"},
      {"the menu's quit", LuaQuote("iMenu.Exit()"), "names a function the game does not declare"},
      {"a number", "5", "is not a call of a script function"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    dir.Write(file, withEvents(c.value));
    player->time->setValue(7);
    const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    EXPECT_FALSE(o.halted);
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_EQ(o.reports[0].rfind("TPlayer.load error: the save save_0 was not loaded: " + dir.File(file), 0), 0u)
        << o.reports[0];
    EXPECT_NE(o.reports[0].find(c.why), std::string::npos) << o.reports[0];
    EXPECT_FLOAT_EQ(player->time->Value(), 7);
    for (int i = 0; i < 60; ++i) Tick(16);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(Eval("notes"), "");
  }
  // Calls of the scripts' functions with plain values load, and run when the
  // event fires.
  const char* accepted[] = {"noted()", "noted('a b', -2.5e3, 0x1F, true, nil, tmp[1]);", " scripts.noted ( \"x\" ) "};
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    dir.Write(file, withEvents(LuaQuote(text)));
    const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
    EXPECT_TRUE(o.reports.empty()) << o.reports.front();
    auto* help = dynamic_cast<TGameEvent*>(player->Find("sayHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->event->Value(), text);
  }
  Lua("notes = ''");
  dynamic_cast<TGameEvent*>(player->Find("sayHelp"))->Event();
  EXPECT_EQ(Eval("notes"), "x;");
  dir.Write(file, saved);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 3);
}

// The sample's loadData holds its own run to the same rules, whoever calls it.
TEST_F(SampleSaves, TheSampleLoadDataRunsAFileWithNoLibraryAndABoundedCount) {
  auto* box = new TBaseGameObjectList("box", obj);
  auto* time = new TGameObjectSubParam("time", box);
  const std::string outside = dir.Path() + "/outside.txt";
  const struct {
    const char* name;
    std::string text;
    const char* error;  // "" when it loads
  } cases[] = {
      {"plain data", "return {time = '4'}", ""},
      {"a library", "io.open(" + LuaQuote(outside) + ", 'w') return {}", "attempt to index global 'io'"},
      {"a string method", "return {time = ('4'):rep(2)}", "attempt to index"},
      {"no end", "while true do end", "runs too long"},
      // Twenty million instructions: within the hundred million a loader may run.
      {"a long run", "for i = 1, 20000000 do end return {time = '4'}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("data.lua", c.text);
    Lua("ok, err = pcall(loadData, " + LuaQuote(box->GetPath()) + ", " + LuaQuote(dir.File("data.lua")) + ")");
    EXPECT_EQ(Eval("ok and 'ok' or 'failed'"), *c.error ? "failed" : "ok");
    EXPECT_NE(Eval("tostring(err)").find(c.error), std::string::npos) << Eval("tostring(err)");
    EXPECT_FALSE(fs::exists(outside));
    // The string methods and the hook are back for the game's own scripts.
    EXPECT_EQ(Eval("('ab'):upper()"), "AB");
    EXPECT_EQ(Eval("tostring(debug.gethook())"), "nil");
  }
  EXPECT_FLOAT_EQ(time->Value(), 4);
}

// The sample's writer keeps each function of a file within the constants
// Lua takes into one (262143): tables nested in each other whose own
// entries (49,999 distinct keys and values each, and the next table) fit a
// function one at a time but not together are written in functions of their
// own, and the file reads back whole.
TEST_F(SampleSaves, TheSampleSaveDataWritesNestedTablesTooLargeTogetherForOneFunctionAndReadsThemBack) {
  const std::string file = dir.File("nested.lua");
  Lua("local function level(base, inner) local t = {inner = inner} "
      "  for i = base + 1, base + 49999 do t[i] = i end return t end "
      "exec_table = level(0, level(100000, level(200000, {1, 2}))) "
      "saveData('nested', " + LuaQuote(file) + ") "
      "local function same(a, b) "
      "  if type(b) ~= 'table' then return false end "
      "  for k, v in pairs(a) do "
      "    if type(v) == 'table' then if not same(v, b[k]) then return false end "
      "    elseif b[k] ~= tostring(v) then return false end "
      "  end "
      "  for k in pairs(b) do if a[k] == nil then return false end end "
      "  return true "
      "end "
      "local ok, back = pcall(readData, " + LuaQuote(file) + ") "
      "readBack = ok and (same(exec_table, back) and 'same' or 'different') or tostring(back) "
      "exec_table = nil");
  EXPECT_EQ(Eval("readBack"), "same");
}

// A loaded game's items come back from the save into the emptied "items"
// list: the item the player's ship carries and the one of no ship, with the
// nodes the scripts added to them and their values.
TEST_F(SampleSaves, ALoadBringsBackTheSavedItemsWithTheNodesAddedToThem) {
  Lua(R"lua(
    engine_AddVar("items", "repair_pack", "TGameItem")
    engine_SetVar("items.repair_pack.mesh", "wingpod")
    engine_SetVar("items.repair_pack.charge.max", "100")
    engine_SetVar("items.repair_pack.charge.cur", "60")
    engine_AddVar("items.repair_pack.effects", "regen", "TRegeneratorEffect")
    engine_SetVar("items.repair_pack.effects.regen.DPRegen", "300")
    engine_AddVar("items", "spare", "TGameItem")
    engine_SetVar("items.spare.mesh", "gun"))lua");
  TBaseGameObject* items = SystemNode("items");
  auto* pack = dynamic_cast<TGameItem*>(items->Find("repair_pack"));
  ASSERT_NE(pack, nullptr);
  pack->parentShip->setValue(ship);
  ASSERT_EQ(Save("save_0"), "save_0");
  const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_FALSE(o.halted);
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  auto* loaded = dynamic_cast<TGameItem*>(items->Find("repair_pack"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, pack);  // the old one went with the clearing
  EXPECT_EQ(loaded->mesh->Value(), "wingpod");
  EXPECT_FLOAT_EQ(loaded->charge->cur->Value(), 60);
  TBaseGameObject* regen = loaded->effects->Find("regen");
  ASSERT_NE(regen, nullptr);
  EXPECT_STREQ(regen->ClassName(), "TRegeneratorEffect");
  EXPECT_EQ(Eval("tonumber(engine_GetVar('items.repair_pack.effects.regen.DPRegen'))"), "300");
  EXPECT_NE(items->Find("spare"), nullptr);
  EXPECT_EQ(SystemNode("tmpItems"), nullptr);
}

// A loaded game brings back whole what its player file holds: the objectives
// and the loaded locations the load empties come back as they were saved,
// with the scripts told of each objective, whatever the game did since; the
// location can then be unloaded as any other.
TEST_F(SampleSaves, ALoadBringsBackTheSavedObjectivesAndLoadedLocations) {
  Lua("engine_Execute('player.objectives', 'add', 'pirate', 'Destroy the pirate')"
      " engine_Execute('player.objectives', 'add', 'dock', 'Reach the station')");
  player->addLoadedLocation("outpost");
  ASSERT_EQ(Save("save_0"), "save_0");
  Lua("engine_Execute('player.objectives', 'done', 'pirate')");
  player->removeLoadedLocation("outpost");
  player->addLoadedLocation("wreck");
  ClearCalls();
  const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_FALSE(o.halted);
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  struct Entry {
    TBaseGameObject* list;
    const char* name;
    const char* value;
    const char* className;
  };
  for (const Entry& e : {Entry{player->objectives, "pirate", "Destroy the pirate", "TGameObjective"},
                         Entry{player->objectives, "dock", "Reach the station", "TGameObjective"},
                         Entry{player->loadedLocations, "outpost", "outpost", "TGameObjectStringParam"}}) {
    SCOPED_TRACE(e.name);
    TBaseGameObject* n = e.list->Find(e.name);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->stringValue(), e.value);
    EXPECT_STREQ(n->ClassName(), e.className);
  }
  EXPECT_EQ(player->objectives->ChildCount(), 2);
  EXPECT_EQ(player->loadedLocations->ChildCount(), 1);
  const std::string calls = Calls();
  EXPECT_LT(calls.find("ClearObjectivesReal()"), calls.find("AddObjectiveReal(")) << calls;
  EXPECT_NE(calls.find("AddObjectiveReal(pirate,Destroy the pirate)"), std::string::npos) << calls;
  EXPECT_NE(calls.find("AddObjectiveReal(dock,Reach the station)"), std::string::npos) << calls;
  const Outcome unload = Run([&] { player->removeLoadedLocation("outpost"); });
  EXPECT_FALSE(unload.halted);
  EXPECT_TRUE(unload.reports.empty()) << unload.reports.front();
  EXPECT_EQ(player->loadedLocations->ChildCount(), 0);
}

// The sample's scene keeps its objects through a loaded game, but the items
// they carry are not saved (only the player ship's and those of no ship
// are): its load handlers keep them aside while the engine empties the
// "items" list, so the guard post's turret comes back, the same item still
// in the post's slot; a post gone from the scene left its turret without a
// ship, and the turret goes. A refused load leaves the turret, and the
// scripts, as they were.
TEST_F(SampleSaves, ALoadKeepsTheItemsTheScenesShipsCarryInTheirSlots) {
  Lua("log = function() end");
  // The scene extends the making and arming of the pilot's ship (main.lua's, not loaded here).
  Lua("pilot = pilot or { makeShip = function() end } weapons = weapons or { armPlayerShip = function() end }");
  Lua("dofile(sourceDir .. '/sample/game/data/Scripts/scene.lua')");
  Lua("engine_AddVar('fractions', 'traders', 'TFraction')");
  // Only the names in links are resolved: the guard post is not put in the
  // world here.
  auto link = [] { GameGlobals().linked->Tick(0); };
  const struct {
    const char* name;
    bool postStays;
  } cases[] = {{"the post stays", true}, {"the post is gone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua(R"lua(
      home.items = {}
      home.define()
      player.subsystem = "home"
      CreateObj({id="guardpost1", class="guardpost", max_name="gen:guardpost1", location="outpost"})
      repair.armed = true
      engine_SetVar("obj.guardpost1.slots.turret.item", "guardpost1_turret"))lua");
    link();
    TBaseGameObject* items = SystemNode("items");
    TBaseGameObject* post = obj->Find("guardpost1");
    ASSERT_NE(post, nullptr);
    auto* turret = dynamic_cast<TGameItem*>(items->Find("guardpost1_turret"));
    ASSERT_NE(turret, nullptr);
    // The guard post's own, as its slot makes it when the turret is mounted.
    turret->parentShip->setValue(post);
    const std::string id = Save(Eval("engine_Execute('player', 'getNewSaveId')"));
    ASSERT_FALSE(id.empty());
    if (c.postStays) {
      // A load refused after the scene's handler put the turret aside leaves
      // it in its place, and the scripts name nothing held aside.
      const std::string file = fs::relative(SaveDir(id) + "/items.lua", dir.Path()).string();
      const std::string saved = dir.Read(file);
      dir.Write(file, "return {intruder = {engineType = 'TGameObject'}}");
      const Outcome refused = Run([&] { EXPECT_FALSE(player->LoadGame(id)); });
      EXPECT_EQ(refused.reports.size(), 1u);
      EXPECT_EQ(items->Find("guardpost1_turret"), turret);
      EXPECT_EQ(Eval("tostring(engine_IsVar('heldItems') ~= 1 or engine_GetTable('heldItems') == '{}')"), "true");
      EXPECT_EQ(Eval("tostring(home.held == nil or next(home.held) == nil)"), "true");
      dir.Write(file, saved);
    }
    if (!c.postStays) post->Destroy();
    const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame(id)); });
    EXPECT_FALSE(o.halted);
    EXPECT_TRUE(o.reports.empty()) << o.reports.front();
    link();
    auto* kept = dynamic_cast<TGameItem*>(items->Find("guardpost1_turret"));
    if (!c.postStays) {
      EXPECT_EQ(kept, nullptr);
    } else {
      EXPECT_EQ(kept, turret);
      EXPECT_EQ(items->ChildCount(), 1);
      auto* slot = dynamic_cast<TGameSlot*>(post->Find("slots")->Find("turret"));
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->item->Item(), turret);
      EXPECT_EQ(Eval("engine_GetVar('obj.guardpost1.slots.turret.item')"), "guardpost1_turret");
      post->Destroy();
    }
    EXPECT_EQ(Eval("engine_GetTable('heldItems')"), "{}");
    items->DestroyChildren();
    SystemNode("scene")->DestroyChildren();
  }
}

// The values a save's files put into the tree are judged as they reach their
// nodes: a number the node's type cannot hold (no number, not finite, past a
// float or a 32-bit integer) refuses the save by that file's name, and the
// game goes on unchanged. The ship's file is the scripts' to read
// (loadPlayershipToLua is handed its name): the engine takes none of its
// values, so none of them can end the game, and the save loads.
TEST_F(SampleSaves, ASaveWhoseValuesWouldEndTheGameIsRefusedByTheirFileAndTheShipFileIsLeftToTheScripts) {
  Lua(R"lua(
    engine_AddVar("items", "repair_pack", "TGameItem")
    engine_SetVar("items.repair_pack.mesh", "wingpod")
    engine_SetVar("items.repair_pack.charge.cur", "60")
    engine_SetVar("obj.pship.param.durability.cur", "80"))lua");
  dynamic_cast<TGameItem*>(SystemNode("items")->Find("repair_pack"))->parentShip->setValue(ship);
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string folder = SaveDir("save_0");
  // The value of the key under the table that opens with from, replaced.
  auto edited = [&](const char* file, const std::string& from, const std::string& key, const std::string& value) {
    return WithValue(SaveText(file), from, key, value);
  };
  // The ship's file with such values: taken, the ship as it was.
  const std::string shipCases[] = {edited("pship.lua", "[\"durability\"]", "cur", "nan"),
                                   edited("pship.lua", "[\"durability\"]", "cur", "1e308"),
                                   edited("pship.lua", "return {", "weapon_speed_factor", "-inf")};
  for (const std::string& text : shipCases) {
    const Outcome o = RunWithFile(folder + "/pship.lua", text, [&] { EXPECT_TRUE(player->LoadGame("save_0")); });
    EXPECT_FALSE(o.halted);
    EXPECT_TRUE(o.reports.empty()) << o.reports.front();
    EXPECT_FLOAT_EQ(dynamic_cast<TGameObjectParam*>(ship->Find("param")->Find("durability"))->cur->Value(), 80);
  }
  const SaveFileCase cases[] = {
      {"a time of nan in the player", "player.lua", edited("player.lua", "return {", "time", "nan"),
       "holds a wrong value \"nan\" for time"},
      {"rounds past a float in an item", "items.lua", edited("items.lua", "[\"charge\"]", "cur", "-1e39"),
       "holds a wrong value \"-1e39\" for repair_pack.charge.cur"},
      {"a class past an integer in an item", "items.lua", edited("items.lua", "[\"repair_pack\"]", "class", "2147483648"),
       "holds a wrong value \"2147483648\" for repair_pack.class"},
      {"a mission past an integer in the description", "info.lua",
       edited("info.lua", "return {", "mission", "-2147483649"), "holds a wrong value \"-2147483649\" for mission"},
  };
  for (const auto& c : cases) ExpectRefusedAndTreeUnchanged(c);
  EXPECT_TRUE(player->LoadGame("save_0"));
}

// A save refused for any of its files changes nothing in the running game:
// the tree under "_G" is the same after the load as before (the items, the
// objectives and loaded locations the load would empty, the save entries, no
// node the file would make), the refusal is reported once by the file's
// name, and the game goes on.
TEST_F(SampleSaves, ARefusedSaveLeavesTheWholeTreeAsItWas) {
  Lua(R"lua(
    engine_AddVar("items", "repair_pack", "TGameItem")
    engine_SetVar("items.repair_pack.mesh", "wingpod")
    engine_SetVar("items.repair_pack.charge.cur", "60")
    engine_AddVar("items", "spare", "TGameItem")
    engine_SetVar("items.spare.mesh", "gun")
    engine_Execute('player.objectives', 'add', 'pirate', 'Destroy the pirate'))lua");
  TBaseGameObject* items = SystemNode("items");
  dynamic_cast<TGameItem*>(items->Find("repair_pack"))->parentShip->setValue(ship);
  player->addLoadedLocation("outpost");
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  // The game moved on since, and the save is not listed yet.
  Lua(R"lua(
    engine_DelVar("items.spare")
    engine_AddVar("items", "scanner", "TGameItem")
    engine_Execute('player.objectives', 'add', 'dock', 'Reach the station'))lua");
  player->addLoadedLocation("wreck");
  player->time->setValue(7);
  player->setPShip(new TBaseGameSceneObject("other", obj));
  settings->saves->DestroyChildren();
  GameGlobals().deleted->Tick(0);
  const std::string folder = SaveDir("save_0");
  // A part of the saved file's text replaced.
  auto edited = [&](const char* file, const std::string& from, const std::string& to) {
    std::string text = dir.Read(fs::relative(folder + "/" + file, dir.Path()).string());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string zc5 = "return {\n  [\"zc5\"] = {[\"engineType\"] = \"TGameObject\"},";
  const SaveFileCase cases[] = {
      {"a wrong value in an item", "items.lua", edited("items.lua", "[\"cur\"] = \"60\"", "[\"cur\"] = \"soon\""),
       "holds a wrong value \"soon\" for repair_pack.charge.cur"},
      {"an object among the items", "items.lua", edited("items.lua", "return {", zc5),
       "holds zc5, an object of the world (TGameObject)"},
      {"an item of a class the game lacks", "items.lua",
       edited("items.lua", "return {", "return {\n  [\"x\"] = {[\"engineType\"] = \"TNoSuchItem\"},"),
       "holds a node of the unknown class \"TNoSuchItem\""},
      {"a wrong value in the player", "player.lua", edited("player.lua", "[\"time\"] = \"3\"", "[\"time\"] = \"soon\""),
       "holds a wrong value \"soon\" for time"},
      {"an object among the objectives", "player.lua",
       edited("player.lua", "[\"objectives\"] = {", "[\"objectives\"] = {\n[\"zc5\"] = {[\"engineType\"] = \"TGameObject\"},"),
       "holds zc5, an object of the world (TGameObject)"},
      // Named as an objective and a location that the game has now but the
      // load empties first: the file makes these nodes anew.
      {"an object named as a later objective", "player.lua",
       edited("player.lua", "[\"objectives\"] = {", "[\"objectives\"] = {\n[\"dock\"] = {[\"engineType\"] = \"TGameObject\"},"),
       "holds dock, an object of the world (TGameObject)"},
      {"an object named as a later loaded location", "player.lua",
       edited("player.lua", "[\"loadedLocations\"] = {",
              "[\"loadedLocations\"] = {\n[\"wreck\"] = {[\"engineType\"] = \"TGameObject\"},"),
       "holds wreck, an object of the world (TGameObject)"},
      {"a wrong value in the description", "info.lua", edited("info.lua", "[\"mission\"] = \"0\"", "[\"mission\"] = \"x\""),
       "holds a wrong value \"x\" for mission"},
  };
  for (const auto& c : cases) ExpectRefusedAndTreeUnchanged(c);
  // A pipe, a folder or a device in place of a save's file, or a pipe in
  // place of the profile's settings, is refused at once (opening a pipe
  // would wait for a writer).
  const std::string itemsFile = folder + "/items.lua", pilotSettings = ProfilesFolder + "pilot/settings.lua";
  const std::string savedItems = dir.Read(fs::relative(itemsFile, dir.Path()).string());
  const std::string notRegular = itemsFile + ": cannot be read: not a regular file";
  const std::string aLink = itemsFile + " is a link, and a save file is never read through a link";
  const struct {
    const char* what;
    std::function<bool()> make;
    const std::string& why;
  } notFiles[] = {
      {"a pipe", [&] { return mkfifo(itemsFile.c_str(), 0600) == 0; }, notRegular},
      {"a folder", [&] { return fs::create_directory(itemsFile); }, notRegular},
      {"a link to a device", [&] {
         fs::create_symlink("/dev/zero", itemsFile);
         return true;
       }, aLink},
  };
  for (const auto& n : notFiles) {
    SCOPED_TRACE(n.what);
    fs::remove(itemsFile);
    ASSERT_TRUE(n.make());
    const std::string before = gametest::TreeText();
    EXPECT_EQ(FirstReport([&] { EXPECT_FALSE(player->LoadGame("save_0")); }),
              "TPlayer.load error: the save save_0 was not loaded: " + n.why);
    EXPECT_EQ(gametest::TreeText(), before);
  }
  fs::remove(pilotSettings);
  ASSERT_EQ(mkfifo(pilotSettings.c_str(), 0600), 0);
  EXPECT_EQ(FirstReport([&] { player->loadProfile("pilot"); }),
            "TPlayer.loadProfile error: the settings of pilot were not read: " + pilotSettings +
                ": cannot be read: not a regular file");
  fs::remove(itemsFile);
  dir.Write(fs::relative(itemsFile, dir.Path()).string(), savedItems);
  // The save itself loads.
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 3);
  EXPECT_NE(items->Find("spare"), nullptr);
  EXPECT_EQ(items->Find("scanner"), nullptr);
  EXPECT_NE(settings->saves->Find("save_0"), nullptr);
}

// What the scripts' step between a load's files does to the items file.
std::function<void()> replaceItems;
int ReplaceItems(lua_State*) {
  replaceItems();
  return 0;
}

// A save's file replaced after every file of the save was checked, before it
// is read (here by the scripts' step between the player's file and the
// items), is checked again as it is read: one past a file's bound, or one
// that is no regular file, is refused as it is at the start, once, and the
// tree is as it was.
TEST_F(SampleSaves, AFileReplacedAfterTheSaveWasCheckedIsCheckedAgainAsItIsRead) {
  ASSERT_EQ(Save("save_0"), "save_0");
  lua_register(LuaMachine()->State(), "replaceItems", LuaEntry<ReplaceItems>);
  const std::string itemsFile = SaveDir("save_0") + "/items.lua";
  const std::string rel = fs::relative(itemsFile, dir.Path()).string();
  const std::string savedItems = dir.Read(rel);
  // The bound of a file lowered to the largest file of the save: every file is within it.
  size_t largest = 0;
  for (const auto& [name, text] : Files(SaveDir("save_0"))) largest = std::max(largest, text.size());
  TDataFileBounds lowered;
  lowered.fileBytes = largest;
  const TDataFileBoundsForTest bounds(lowered);
  const struct {
    const char* name;
    std::function<void()> replace;
    std::string why;
  } cases[] = {
      {"by items that load, one byte past the bound",
       [&] { dir.Write(rel, "return {}\n--" + std::string(largest - 11, 'x')); },
       itemsFile + ": larger than " + std::to_string(largest) + " bytes"},
      {"by a folder",
       [&] {
         fs::remove(itemsFile);
         fs::create_directory(itemsFile);
       },
       itemsFile + ": cannot be read: not a regular file"},
  };
  Lua("kept = loadPlayershipToLua");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    replaceItems = c.replace;
    Lua("loadPlayershipToLua = function() replaceItems() end");
    const std::string before = gametest::TreeText();
    const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    EXPECT_FALSE(o.halted);
    EXPECT_EQ(o.reports, std::vector<std::string>{"TPlayer.load error: the save save_0 was not loaded: " + c.why});
    GameGlobals().deleted->Tick(0);
    EXPECT_EQ(gametest::TreeText(), before);
    fs::remove_all(itemsFile);
    dir.Write(rel, savedItems);
  }
  // The same step leaving the items as they were: the save loads.
  replaceItems = [] {};
  EXPECT_TRUE(player->LoadGame("save_0"));
  Lua("loadPlayershipToLua = kept");
}

// Items that nest deeper than a save holds them (its tables nest at most 100
// levels, the items list's own the first: a value at most 100 levels below
// the list) are refused as soon as the loader makes the level past the
// bound, however deep the file goes; a long flat list of items with one the
// game cannot make is refused whole. Each leaves the tree as it was. Lists
// nested in an item as deep as a save holds them save and load back; one
// level deeper is no save.
TEST_F(SampleSaves, ItemsNestedPastWhatASaveHoldsAreRefusedAtTheFirstLevelPastIt) {
  ASSERT_EQ(Save("save_0"), "save_0");
  // Lists nested levels deep in one item "crate", as the file's own code makes them.
  auto nested = [](int levels) {
    return "local t = {} for i = 1, " + std::to_string(levels) +
           " do t = {engineType = 'TBaseGameObjectList', inner = t} end return {crate = t}";
  };
  const SaveFileCase cases[] = {
      {"lists nested 20000 deep", "items.lua", nested(20000), "items.lua: nests nodes more than 100 levels deep"},
      {"lists nested one level past the bound", "items.lua", nested(101),
       "items.lua: nests nodes more than 100 levels deep"},
      {"20000 lists side by side with one of a class the game lacks", "items.lua",
       "local t = {odd = {engineType = 'TNoSuchItem'}} "
       "for i = 1, 20000 do t['l' .. i] = {engineType = 'TBaseGameObjectList'} end return t",
       "items.lua: holds a node of the unknown class \"TNoSuchItem\""},
  };
  for (const auto& c : cases) ExpectRefusedAndTreeUnchanged(c);
  // As deep as a save holds them: a list 99 levels below the items, its
  // table the 100th of the file.
  Lua("local p = 'items.crate' engine_AddVar('items', 'crate', 'TGameItem') engine_SetVar(p .. '.mesh', 'gun') "
      "for i = 2, 99 do engine_AddVar(p, 'inner', 'TBaseGameObjectList') p = p .. '.inner' end deepest = p");
  ASSERT_EQ(Save("save_0"), "save_0");
  Lua("engine_DelVar('items.crate')");
  GameGlobals().deleted->Tick(0);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_EQ(Eval("engine_IsVar(deepest)"), "1");
  // A list 100 levels below the items saves and loads back too; one level
  // more is no save, as it is no load.
  Lua("engine_AddVar(deepest, 'inner', 'TBaseGameObjectList') deepest = deepest .. '.inner'");
  ASSERT_EQ(Save("save_0"), "save_0");
  Lua("engine_DelVar('items.crate')");
  GameGlobals().deleted->Tick(0);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_EQ(Eval("engine_IsVar(deepest)"), "1");
  Lua("engine_AddVar(deepest, 'inner', 'TBaseGameObjectList')");
  const Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), ""); });
  EXPECT_FALSE(o.halted);
  ASSERT_FALSE(o.reports.empty());
  EXPECT_NE(o.reports.back().find("nests nodes more than 100 levels deep"), std::string::npos) << o.reports.back();
}


// A save past the bounds a write keeps (a name of 1 MiB, a value past 16 MiB,
// more text in all than a file holds) is refused as soon as its loader
// passes the bound, by the file's name and the bound, and the game is as it
// was. 6000 objectives, within the bounds, are taken, and F6 and F9 take
// them again.
TEST_F(SampleSaves, ASaveIsHeldToTheBoundsItsWriteKeepsAndWhatItTakesSavesAndLoadsAgain) {
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string playerText = SaveText("player.lua");
  ASSERT_EQ(playerText.rfind("return {", 0), 0u) << playerText;
  // The player's own file with objectives its code adds, each holding s.
  auto withObjectives = [&](int count, const std::string& makeS) {
    return "local s = 'x' " + makeS + " local t = " + playerText.substr(7) +
           " t.objectives = t.objectives or {engineType = 'TGameObjectives'} for i = 1, " + std::to_string(count) +
           " do t.objectives['o' .. i] = s end return t";
  };
  const std::string kib64 = "for i = 1, 16 do s = s .. s end";
  const SaveFileCase cases[] = {
      {"a node name of 1 MiB", "items.lua", "local s = 'n' for i = 1, 20 do s = s .. s end return {[s] = '1'}",
       "items.lua: holds a node name of more than 1024 bytes"},
      {"an objective past 16 MiB", "player.lua", withObjectives(1, "for i = 1, 24 do s = s .. s end s = s .. 'y'"),
       "player.lua: holds a value of more than 16777216 bytes for objectives.o1"},
  };
  for (const auto& c : cases) ExpectRefusedAndTreeUnchanged(c);
  {
    // The text lowered to 32 MiB: 600 objectives of 64 KiB pass it.
    TDataFileBounds lowered;
    lowered.textBytes = 32u << 20;
    const TDataFileBoundsForTest bounds(lowered);
    ExpectRefusedAndTreeUnchanged({"600 objectives of 64 KiB", "player.lua", withObjectives(600, kib64),
                                   "player.lua: holds more than 33554432 bytes of names and values"});
  }
  WriteSave("player.lua", withObjectives(6000, "s = 'Reach the station'"));
  const Outcome o = Run([&] {
    EXPECT_TRUE(player->LoadGame("save_0"));
    EXPECT_EQ(player->objectives->ChildCount(), 6000);
    EXPECT_EQ(Save("save_0"), "save_0");
    player->objectives->DestroyChildren();
    EXPECT_TRUE(player->LoadGame("save_0"));
  });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  EXPECT_EQ(player->objectives->ChildCount(), 6000);
  TBaseGameObject* last = player->objectives->Find("o5999");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->stringValue(), "Reach the station");
}

// The tree as text (gametest::TreeText), its lines sorted: the same for two
// trees that hold the same nodes, whatever the order of their children.
std::string SortedTreeText() {
  std::vector<std::string> lines;
  std::string text = gametest::TreeText();
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& l : lines) sorted += l + "\n";
  return sorted;
}

// The nodes below the node and their text (each one's path below it, and a
// value node's value), as a shared file counts them.
struct FileCount {
  size_t nodes = 0, text = 0;
};
FileCount CountBelow(TBaseGameObject* top) {
  FileCount count;
  std::vector<std::pair<TBaseGameObject*, std::string>> stack{{top, ""}};
  while (!stack.empty()) {
    auto [n, path] = stack.back();
    stack.pop_back();
    if (n != top) {
      ++count.nodes;
      count.text += path.size();
      if (dynamic_cast<TGameObjectBaseParam*>(n)) count.text += n->stringValue().size();
    }
    if (n->Children())
      for (TBaseGameObject* c : *n->Children())
        if (c && c->Parent() == n && !c->IsDeleted()) stack.push_back({c, path.empty() ? c->Name() : path + "." + c->Name()});
  }
  return count;
}

// Each bound of a shared file reached alone in the player's vars (a name, a
// value, a node's children, the nodes, the depth, the text): at the bound F6
// writes the save and F9, into vars emptied, reads it back as it was; one
// past it, F6 writes nothing (the save on disk stays as it was) and F9 of the
// save with one past written into its file is refused for that bound, the
// game as it was. The bounds of the nodes, the children and the text are
// lowered for the test (the same checks compare against them); the name,
// value and depth bounds are the game's own.
TEST_F(SampleSaves, EachBoundOfASaveIsWrittenAndReadAtItAndRefusedOnePastIt) {
  ASSERT_EQ(Save("save_0"), "save_0");
  TBaseGameObject* vars = player->Find("vars");
  ASSERT_NE(vars, nullptr);
  // A list reads back as one (a plain value would come back as a node of
  // the list's own kind); a value is read back into the node that holds it.
  auto list = [](TBaseGameObject* parent, const std::string& name) { new TBaseGameObjectList(name, parent); };
  auto text = [](TBaseGameObject* parent, const std::string& name, const std::string& value) {
    auto* v = new TGameObjectStringParam(name, parent);
    v->setValue(value);
    return v;
  };
  auto value = [&] { return dynamic_cast<TGameObjectStringParam*>(vars->Find("v")); };
  const std::string newList = " = {engineType = 'TBaseGameObjectList'}";
  auto deepest = [&] {
    TBaseGameObject* n = vars;
    while (n->Find("d")) n = n->Find("d");
    return n;
  };
  const std::string longName(kDataNameBytes, 'n');
  const FileCount held = CountBelow(player);  // vars empty
  const size_t wide = 600;
  const struct Row {
    const char* bound;
    TDataFileBounds bounds;
    bool values;                     // a value at the bound: F9 reads it into vars as they stand
    std::function<void()> fill;      // vars at the bound
    std::function<void()> pastTree;  // one past it, in the tree
    std::string pastFile;            // one past it, on the file's table t
    std::string why;
  } rows[] = {
      {"a name", {}, false, [&] { list(vars, longName); }, [&] { list(vars, longName + "n"); },
       "t.vars[" + LuaQuote(longName + "n") + "]" + newList, "holds a node name of more than 1024 bytes"},
      {"a value", {}, true, [&] { text(vars, "v", std::string(kDataValueBytes, 'x')); },
       [&] { value()->setValue(std::string(kDataValueBytes + 1, 'x')); }, "t.vars.v = t.vars.v .. 'x'",
       "holds a value of more than 16777216 bytes for vars.v"},
      {"a node's children", TDataFileBounds{.children = wide}, false,
       [&] {
         for (size_t i = 0; i < wide; ++i) list(vars, "e" + std::to_string(i));
       },
       [&] { list(vars, "more"); }, "t.vars.more" + newList, "holds a table of more than 600 entries"},
      {"the nodes", TDataFileBounds{.nodes = held.nodes + 500}, false,
       [&] {
         for (int i = 0; i < 500; ++i) list(vars, "e" + std::to_string(i));
       },
       [&] { list(vars, "more"); }, "t.vars.more" + newList,
       "reaches more than " + std::to_string(held.nodes + 500) + " nodes"},
      {"the depth", {}, false,
       [&] {
         // vars lies a level below the player, the deepest list 100.
         for (int level = 2; level <= kDataFileDepth; ++level) list(deepest(), "d");
       },
       [&] { list(deepest(), "d"); }, "local l = t.vars.d while l.d do l = l.d end l.d" + newList,
       "nests nodes more than 100 levels deep"},
      {"the text", TDataFileBounds{.textBytes = held.text + 6 + 1000}, true,  // "vars.v" and its value
       [&] { text(vars, "v", std::string(1000, 'x')); }, [&] { value()->setValue(std::string(1001, 'x')); },
       "t.vars.v = t.vars.v .. 'x'",
       "holds more than " + std::to_string(held.text + 1006) + " bytes of names and values"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bound);
    vars->DestroyChildren();
    GameGlobals().deleted->Tick(0);
    const TDataFileBoundsForTest scope(row.bounds);
    row.fill();
    // At the bound: written by F6, read back by F9.
    Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
    ASSERT_TRUE(o.reports.empty()) << o.reports.front().substr(0, 600);
    const std::string atBound = SortedTreeText();
    if (row.values) value()->setValue("");
    else vars->DestroyChildren();
    GameGlobals().deleted->Tick(0);
    o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
    ASSERT_TRUE(o.reports.empty()) << o.reports.front().substr(0, 600);
    GameGlobals().deleted->Tick(0);
    ASSERT_TRUE(SortedTreeText() == atBound);  // (no diff printed: a value is 16 MiB)
    // One past, written: refused for the bound, the save on disk as it was.
    const auto files = Files(SaveDir("save_0"));
    row.pastTree();
    o = Run([&] { EXPECT_EQ(Save("save_0"), ""); });
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_EQ(o.reports[0].rfind("TPlayer.save error: the game could not be saved as save_0: ", 0), 0u) << o.reports[0];
    EXPECT_NE(o.reports[0].find(row.why), std::string::npos) << o.reports[0];
    EXPECT_EQ(Files(SaveDir("save_0")), files);
    // One past, read (into vars emptied, a value into its node): refused for
    // the bound, the game as it was.
    if (row.values) value()->setValue("");
    else vars->DestroyChildren();
    GameGlobals().deleted->Tick(0);
    ExpectRefusedAndTreeUnchanged({row.bound, "player.lua",
                                   "local t = " + SaveText("player.lua").substr(7) + " " + row.pastFile + " return t",
                                   row.why.c_str()});
  }
}

// A long game's save: 1000 items that no ship holds (loot, a station's
// stock) and a script's variable of 1 MiB, saved by F6 and read back by F9
// (the items into their emptied list, the variable into its node) as they
// were.
TEST_F(SampleSaves, ASaveOfAThousandItemsOfNoShipAndAMebibyteVariableIsSavedAndLoaded) {
  TBaseGameObject* items = SystemNode("items");
  ASSERT_NE(items, nullptr);
  for (int i = 0; i < 1000; ++i) {
    auto* item = new TGameItem("loot" + std::to_string(i), items);
    item->mesh->setValue("gun");
  }
  auto* note = new TGameObjectStringParam("note", player->Find("vars"));
  std::string mib(1u << 20, 'x');
  for (size_t i = 0; i < mib.size(); i += 4096) mib[i] = static_cast<char>('a' + i / 4096 % 26);
  note->setValue(mib);
  Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  const std::string before = SortedTreeText();
  items->DestroyChildren();
  note->setValue("");
  GameGlobals().deleted->Tick(0);
  o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  GameGlobals().deleted->Tick(0);
  EXPECT_EQ(items->ChildCount(), 1000);
  ASSERT_NE(player->Find("vars")->Find("note"), nullptr);
  EXPECT_EQ(player->Find("vars")->Find("note")->stringValue(), mib);
  EXPECT_TRUE(SortedTreeText() == before);  // (no diff printed: a value is 1 MiB)
}

// The vars the scripts keep (texts and numbers in the plain list
// player.vars, and in a plain list of its own) come back from a save into a
// game whose vars are empty, as a restart's Continue finds them.
TEST_F(SampleSaves, TheScriptsVarsComeBackWithTheirValuesIntoAGameWithoutThem) {
  Lua("engine_AddVar('player.vars', 'met', 'TGameObjectStringParam') engine_SetVar('player.vars.met', 'the trader')"
      "engine_AddVar('player.vars', 'score', 'TGameObjectSubParam') engine_SetVar('player.vars.score', '5')"
      "engine_AddVar('player.vars', 'log', 'TBaseGameObjectList')"
      "engine_AddVar('player.vars.log', 'first', 'TGameObjectStringParam') engine_SetVar('player.vars.log.first', 'docked')");
  ASSERT_EQ(Save("save_0"), "save_0");
  player->Find("vars")->DestroyChildren();
  GameGlobals().deleted->Tick(0);
  const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  TBaseGameObject* vars = player->Find("vars");
  for (const auto& [path, value] : std::vector<std::pair<std::string, std::string>>{
           {"met", "the trader"}, {"score", "5"}, {"log.first", "docked"}}) {
    TBaseGameObject* var = FindObjectByPath("player.vars." + path);
    ASSERT_NE(var, nullptr) << path;
    ASSERT_NE(dynamic_cast<TGameObjectBaseParam*>(var), nullptr) << path << " holds no value";
    EXPECT_EQ(var->stringValue().substr(0, value.size()), value) << path;
  }
  EXPECT_EQ(vars->ChildCount(), 3);
}

// A long game's vars hold more names and values, all different, than one
// function of a Lua file takes (262143): F6 writes them and F9 brings each
// back.
TEST_F(SampleSaves, VarsOfMoreDistinctNamesAndValuesThanALuaFunctionTakesAreSavedAndLoaded) {
  TBaseGameObject* vars = player->Find("vars");
  const int held = vars->ChildCount();
  for (int e = 0; e < 140000; ++e)
    (new TGameObjectStringParam("e" + std::to_string(e), vars))->setValue("v" + std::to_string(e));
  Outcome o = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  const std::string before = SortedTreeText();
  vars->DestroyChildren();
  GameGlobals().deleted->Tick(0);
  o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  GameGlobals().deleted->Tick(0);
  EXPECT_EQ(vars->ChildCount(), held + 140000);
  EXPECT_TRUE(SortedTreeText() == before);  // (no diff printed: 140,000 values)
}

}  // namespace

namespace {

// ---- Saves made before the game moved on; files in a game's own format ----

// A save made before a kill, a var the scripts added, or a follower taken on
// loads: the entries that appeared since are dropped by the load (the kill's
// statistics entry, the var, the follower), the ones the save holds come
// back as saved. A file that lacks a value of the player's own still refuses.
TEST_F(SampleSaves, ASaveMadeBeforeTheGameMovedOnLoadsWithoutTheEntriesThatAppearedSince) {
  auto* statistics = dynamic_cast<TGameStatistics*>(player->Find("statistics"));
  ASSERT_NE(statistics, nullptr);
  statistics->countDestroyed("scout");
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string saved = dir.Read("profiles/pilot/save/save_0/player.lua");
  // Since: the scout destroyed again, a pirate destroyed, a float var and a follower.
  statistics->countDestroyed("scout");
  statistics->countDestroyed("pirate");
  Lua("engine_AddVar('player.vars', 'score', 'TGameObjectSubParam') engine_SetVar('player.vars.score', '5')");
  Lua("engine_Execute('player.followers', 'addFollower', 'wingman')");
  player->time->setValue(7);
  // A list whose only entries the load drops (the follower taken on since,
  // the var added since) is no place for an object of the world either: the
  // file is refused and the entries stay as they were.
  for (const char* list : {"followerList", "vars"}) {
    std::string hostile = saved;
    const size_t at = hostile.find("[\"" + std::string(list) + "\"] = {");
    ASSERT_NE(at, std::string::npos) << list;
    hostile.insert(hostile.find('{', at) + 1, "\n[\"zc5\"] = {[\"engineType\"] = \"TGameObject\"},");
    ExpectRefusedAndTreeUnchanged(
        {list, "player.lua", hostile, "holds zc5, an object of the world (TGameObject)"});
  }
  const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
  EXPECT_FLOAT_EQ(player->time->Value(), 3);
  std::vector<std::string> destroyed;
  for (TBaseGameObject* c : *statistics->destroyedEnemyes->Children())
    if (c && !c->IsDeleted())
      destroyed.push_back(c->Find("name")->stringValue() + " " + c->Find("counter")->stringValue());
  EXPECT_EQ(destroyed, std::vector<std::string>{"scout 1"});
  EXPECT_EQ(Eval("tostring(engine_IsVar('player.vars.score'))"), "0");
  EXPECT_EQ(Eval("engine_GetTable('player.followers')").find("wingman"), std::string::npos);
  // The player's own values are no entries: a file without one is refused.
  std::string noTime = saved;
  const size_t at = noTime.find("[\"time\"] = ");
  ASSERT_NE(at, std::string::npos);
  noTime.replace(at, noTime.find('\n', at) - at, "[\"nottime\"] = \"3\",");
  const std::string file = SaveDir("save_0") + "/player.lua";
  const Outcome refused = RunWithFile(file, noTime, [&] { EXPECT_FALSE(player->LoadGame("save_0")); });
  ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(refused, "TPlayer.load error: the save save_0 was not loaded: " + file));
  EXPECT_NE(refused.reports[0].find("holds a wrong value \"\" for time"), std::string::npos) << refused.reports[0];
}

// The engine checks what the load does, not a copy of the file: a file
// replaced while the load runs (here by the loader itself, just before it
// reads) is checked as it is read, and refused.
TEST_F(SampleSaves, AFileReplacedWhileItsLoadRunsIsCheckedAsItIsRead) {
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string file = SaveDir("save_0") + "/player.lua";
  std::string later = dir.Read("profiles/pilot/save/save_0/player.lua");
  const size_t at = later.find("[\"time\"] = \"");
  ASSERT_NE(at, std::string::npos);
  later.replace(at, later.find('\n', at) - at, "[\"time\"] = \"soon\",");
  const struct {
    const char* name;
    std::string text;  // what takes the file's place before the loader reads
  } cases[] = {
      {"a wrong value", later},
      {"an object of the world", "return {engineType = 'TPlayer', ship2 = {engineType = 'TGameObject'}}"},
      {"no table", "return nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua("replacement = " + LuaQuote(c.text) + " realFile = " + LuaQuote(file) + R"lua(
      local sampleLoad = loadData
      function loadData(path, file)
        local f = io.open(realFile, "w") f:write(replacement) f:close()
        loadData = sampleLoad
        return sampleLoad(path, file)
      end)lua");
    player->time->setValue(7);
    const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(o, "TPlayer.load error: the save save_0 was not loaded: " + file));
    EXPECT_FLOAT_EQ(player->time->Value(), 7);
    EXPECT_EQ(player->Find("ship2"), nullptr);
    player->time->setValue(3);
    ASSERT_EQ(Save("save_0"), "save_0");
  }
}

// Each file of the sample's save is read as the engine judged it: a file put
// at its name right after the judgement, one the load would refuse or one
// that would make an object of the world, is never read; the save loads as
// it was written, with no report.
TEST_F(SampleSaves, AFilePutAtASaveFilesNameAfterItsJudgementIsNeverRead) {
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  std::string later = SaveText("player.lua");
  const size_t at = later.find("[\"time\"] = \"");
  ASSERT_NE(at, std::string::npos);
  later.replace(at, later.find('\n', at) - at, "[\"time\"] = \"soon\",");
  const struct {
    const char* name;
    const char* file;
    std::string text;  // what takes the file's place once it is judged
  } cases[] = {
      {"a wrong value", "player.lua", later},
      {"an object of the world", "player.lua", "return {engineType = 'TPlayer', ship2 = {engineType = 'TGameObject'}}"},
      {"no items table", "items.lua", "return nil"},
      {"no description table", "info.lua", "return nil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = SaveDir("save_0") + "/" + c.file;
    SetDataFileJudgedHook([&](const std::string& judged) {
      if (judged == file) dir.Write(fs::relative(file, dir.Path()).string(), c.text);
    });
    player->time->setValue(7);
    const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
    SetDataFileJudgedHook(nullptr);
    EXPECT_EQ(o.reports, std::vector<std::string>{});
    EXPECT_FLOAT_EQ(player->time->Value(), 3);
    EXPECT_EQ(player->Find("ship2"), nullptr);
    EXPECT_EQ(SaveText(c.file), c.text);
    player->time->setValue(3);
    ASSERT_EQ(Save("save_0"), "save_0");
  }
}

// A profile's saves stay within what its settings can list: a new save past
// that is refused with a report and writes nothing, a save listed already
// is written again; a new id never names a save on disk (a counter left
// behind by settings that were not written).
TEST_F(SampleSaves, ASaveTheProfileCouldNotListIsRefusedAndNoNewIdNamesAnExistingSave) {
  // A file's nodes lowered to 20000: the settings reach it with fewer saves.
  TDataFileBounds lowered;
  lowered.nodes = 20'000;
  const TDataFileBoundsForTest bounds(lowered);
  ASSERT_EQ(Save("save_0"), "save_0");
  EXPECT_EQ(Eval("engine_Execute('player', 'getNewSaveId')"), "save_1");
  settings->numberSaves->setValue(0);
  EXPECT_EQ(Eval("engine_Execute('player', 'getNewSaveId')"), "save_1");
  settings->saves->DestroyChildren();
  EXPECT_EQ(Eval("engine_Execute('player', 'getNewSaveId')"), "save_1");
  Listed();
  // As many saves as the settings can list (as many as a data file holds
  // nodes), the last one made by a save.
  auto nodesBelow = [](TBaseGameObject* top) {
    size_t nodes = 0;
    std::vector<TBaseGameObject*> stack{top};
    while (!stack.empty()) {
      TBaseGameObject* n = stack.back();
      stack.pop_back();
      if (n->Children())
        for (TBaseGameObject* c : *n->Children())
          if (c && c->Parent() == n) ++nodes, stack.push_back(c);
    }
    return nodes;
  };
  TBaseGameObject* listedSave = settings->saves->Find("save_0");
  ASSERT_NE(listedSave, nullptr);
  const size_t perSave = nodesBelow(listedSave) + 1;
  const size_t room = (DataFileBounds().nodes - nodesBelow(settings)) / perSave;
  for (size_t i = 1; i < room; ++i) new TSavedGame("listed_" + std::to_string(i), settings->saves);
  const int most = settings->saves->ChildCount() + 1;
  const Outcome fits = Run([&] { EXPECT_EQ(Save("save_fits"), "save_fits"); });
  EXPECT_TRUE(fits.reports.empty()) << fits.reports.front();
  EXPECT_EQ(settings->saves->ChildCount(), most);
  std::string id;
  const Outcome o = Run([&] { id = Save("save_new"); });
  EXPECT_EQ(id, "");
  ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(o, "TPlayer.save error: the game could not be saved as save_new: "
                                                   "the profile pilot lists " + std::to_string(most) + " saves"));
  EXPECT_FALSE(fs::exists(SaveDir("save_new")));
  for (const std::string& name : SaveFolderNames()) EXPECT_NE(name.rfind("save_new", 0), 0u) << name;
  player->time->setValue(5);
  const Outcome again = Run([&] { EXPECT_EQ(Save("save_0"), "save_0"); });
  EXPECT_TRUE(again.reports.empty()) << again.reports.front();
  player->time->setValue(1);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_FLOAT_EQ(player->time->Value(), 5);
}

// A game whose files are its own: saveData writes exec_table as assignments
// (as the mirror itself is written) or as a returned table, and loadData runs
// the file with nothing in reach, makes the nodes that lists found empty hold,
// and reads exec_table back; the game declares no handler for events of
// files. Its profile, its game and its camera player (with the engine's own
// new-point callback) save and load again, with no report, and the callback
// runs after the load.
constexpr const char* kOwnFormatFiles = R"lua(
fileEventHandlers = nil
local function quoted(v) return string.format("%q", tostring(v)) end
local function assignments(f, prefix, v)
  if type(v) ~= "table" then return f:write(prefix, "=", quoted(v), "\n") end
  f:write(prefix, "={}\n")
  for k, x in pairs(v) do assignments(f, prefix .. "[" .. quoted(k) .. "]", x) end
end
local function returned(v)
  if type(v) ~= "table" then return quoted(v) end
  local parts = {}
  for k, x in pairs(v) do table.insert(parts, "[" .. quoted(k) .. "]=" .. returned(x)) end
  return "{" .. table.concat(parts, ",") .. "}"
end
function saveData(path, file)
  local f = assert(io.open(file, "w"))
  if ownForm == "assignments" then assignments(f, "exec_table", exec_table) else f:write("return ", returned(exec_table)) end
  assert(f:close())
end
local function make(path, t)
  local empty = engine_GetTable(path) == "{}"
  for k, v in pairs(t) do
    local child = path .. "." .. k
    if type(v) == "table" and k:find("^[%a_][%w_]*$") then
      if empty and type(v.engineType) == "string" and engine_IsVar(child) ~= 1 then engine_AddVar(path, k, v.engineType) end
      if engine_IsVar(child) == 1 then make(child, v) end
    end
  end
end
function loadData(path, file)
  local chunk = assert(loadfile(file))
  local env = {}
  setfenv(chunk, env)
  local result = chunk()
  exec_table = result or env.exec_table
  make(path, exec_table)
  engine_UpdateToEngine(path, "exec_table")
end
camera = {calls = 0, callback = function() camera.calls = camera.calls + 1 end}
function setHook() end
function emptyHook() end
)lua";

TEST_F(Player, AGameWhoseFilesAreInItsOwnFormSavesAndLoadsItsProfileGameAndTracks) {
  Lua(kOwnFormatFiles);
  UseProfile("pilot");
  player->setPShip(ship);
  auto* cameraPlayer = dynamic_cast<TCameraPlayer*>(SystemNode("cameraPlayer"));
  ASSERT_NE(cameraPlayer, nullptr);
  Lua("engine_Execute('cameraPlayer', 'newTrack', 'flyby')");
  auto* track = dynamic_cast<TCameraTrack*>(cameraPlayer->tracks->Find("flyby"));
  ASSERT_NE(track, nullptr);
  auto* point = new TCameraTaskPoint("p1", track->points);
  point->position->setValue(4, 5, 6);
  ASSERT_EQ(cameraPlayer->newCallback->event->Value(), "camera.callback()");
  fs::create_directories(dir.File("tracks"));
  for (const char* form : {"assignments", "returned"}) {
    SCOPED_TRACE(form);
    Lua(std::string("ownForm = '") + form + "'");
    const std::vector<std::string> reports = vltest::Reports([&] {
      // The profile.
      settings->PlayerName->setValue("Ace");
      player->saveProfile("pilot");
      settings->PlayerName->setValue("Rookie");
      player->loadProfile("pilot");
      EXPECT_EQ(settings->PlayerName->Value(), "Ace");
      // The game.
      player->time->setValue(3);
      ASSERT_EQ(Save("save_0"), "save_0");
      player->time->setValue(7);
      EXPECT_TRUE(player->LoadGame("save_0"));
      EXPECT_FLOAT_EQ(player->time->Value(), 3);
      settings->saves->DestroyChildren();
      player->loadProfile("pilot");
      EXPECT_NE(settings->saves->Find("save_0"), nullptr);
      // The camera player.
      const std::string tracks = dir.File(std::string("tracks/tracks_") + form + ".lua");
      Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(tracks) + ")");
      EXPECT_NE(dir.Read(fs::relative(tracks, dir.Path()).string()).find("camera.callback()"), std::string::npos);
      Lua("engine_Execute('cameraPlayer', 'newTrack', 'extra')");
      Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(tracks) + ")");
    });
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(cameraPlayer->tracks->Find("extra"), nullptr);
    track = dynamic_cast<TCameraTrack*>(cameraPlayer->tracks->Find("flyby"));
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->SortedPoints().size(), 1u);
    float x, y, z;
    track->SortedPoints()[0]->position->getValue(x, y, z);
    EXPECT_EQ(D3DXVECTOR3(x, y, z), D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(cameraPlayer->newCallback->event->Value(), "camera.callback()");
    Lua("camera.calls = 0");
    cameraPlayer->newCallback->Event();
    EXPECT_EQ(Eval("camera.calls"), "1");
  }
  // A text of the game's own that no handler list admits is the game's own
  // all the same: written as it is, with no report, and read back whole.
  Lua("engine_SetVar('cameraPlayer.callback', 'TRACKEND=1')");
  const std::vector<std::string> reports =
      vltest::Reports([&] { Lua("engine_Execute('cameraPlayer', 'save', " + LuaQuote(dir.File("tracks/end.lua")) + ")"); });
  EXPECT_EQ(reports, std::vector<std::string>{});
  Lua("engine_SetVar('cameraPlayer.callback', '')");
  EXPECT_EQ(vltest::Reports([&] { Lua("engine_Execute('cameraPlayer', 'load', " + LuaQuote(dir.File("tracks/end.lua")) + ")"); }),
            std::vector<std::string>{});
  EXPECT_EQ(cameraPlayer->callback->event->Value(), "TRACKEND=1");
}

}  // namespace

namespace {

// ---- What a load leaves: a game that plays on, or the game as it was ----

// What a load tells the scripts at once (the player mirrored into their
// "player", the counter of ids into "service") is told back when the load
// is refused, whichever file refuses it. After each, the player's own save
// loads and saves again with the scripts' player the engine's. A ship that a
// step of the load makes is found.
TEST_F(SampleSaves, ARefusedSaveLeavesTheScriptsPlayerAsItWasAndAPlayerWithAShipKeepsOne) {
  // A file's nodes and a node's children lowered (the same checks compare).
  TDataFileBounds lowered;
  lowered.nodes = 100'000;
  lowered.children = 50'000;
  const TDataFileBoundsForTest bounds(lowered);
  new TBaseGameSceneObject("station", obj);
  Lua("engine_AddVar('items', 'spare', 'TGameItem') engine_SetVar('items.spare.mesh', 'gun')");
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string playerText = SaveText("player.lua"), itemsText = SaveText("items.lua");
  const std::string wrongItems = WithValue(itemsText, "[\"spare\"]", "status", "soon");
  auto shipNamed = [&](const char* name) { return WithValue(playerText, "return {", "ship", name); };
  const struct {
    const char* name;
    std::string player, items;
    const char* file;  // the file the report names
    const char* why;
  } cases[] = {
      {"the station, and a wrong value in an item", shipNamed("station"), wrongItems, "items.lua",
       "holds a wrong value \"soon\" for spare.status"},
      {"no ship, and a wrong value in an item", shipNamed(""), wrongItems, "items.lua",
       "holds a wrong value \"soon\" for spare.status"},
      {"more items than a table of a file holds", playerText,
       "local t = {} for i = 1, 50001 do t['n' .. i] = '1' end return t", "items.lua",
       "holds a table of more than 50000 entries"},
      {"items that reach more nodes than a file may", playerText,
       "local t = {} for i = 1, 3 do local l = {engineType = 'TBaseGameObjectList'} t['l' .. i] = l "
       "for j = 1, 40000 do l['n' .. j] = '1' end end return t",
       "items.lua", "reaches more than 100000 nodes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    player->UpdateToScript("player");
    Lua("service.objcount = 41 kept = player");
    WriteSave("player.lua", c.player);
    WriteSave("items.lua", c.items);
    player->time->setValue(7);
    const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    ASSERT_NO_FATAL_FAILURE(
        ExpectOneQueuedReport(o, "TPlayer.load error: the save save_0 was not loaded: " + SaveDir("save_0") + "/" + c.file));
    EXPECT_NE(o.reports[0].find(c.why), std::string::npos) << o.reports[0];
    EXPECT_EQ(player->getPShip(), ship);
    EXPECT_FLOAT_EQ(player->time->Value(), 7);
    EXPECT_EQ(Eval("tostring(player == kept)"), "true");
    EXPECT_EQ(Eval("player.ship"), "pship");
    EXPECT_EQ(Eval("service.objcount"), "41");
    // The player's own save, as F9 and F6 would have it.
    WriteSave("player.lua", playerText);
    WriteSave("items.lua", itemsText);
    const Outcome own = Run([&] {
      EXPECT_TRUE(player->LoadGame("save_0"));
      EXPECT_EQ(Save("save_0"), "save_0");
    });
    EXPECT_TRUE(own.reports.empty()) << own.reports.front();
    EXPECT_FLOAT_EQ(player->time->Value(), 3);
    EXPECT_EQ(Eval("player.ship"), player->ship->stringValue());
    EXPECT_EQ(Eval("service.objcount"), "7");
  }
  // A save of the sample's without one of its files: the sample's loader,
  // asked for it, refuses it (this game writes every file of a save).
  for (const char* file : {"info.lua", "player.lua", "items.lua"}) {
    SCOPED_TRACE(file);
    const std::string text = SaveText(file);
    fs::remove(SaveDir("save_0") + "/" + file);
    player->time->setValue(7);
    const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(o, "TPlayer.load error: the save save_0 was not loaded: " +
                                                         SaveDir("save_0") + "/" + file + ": is missing from the save"));
    EXPECT_FLOAT_EQ(player->time->Value(), 7);
    WriteSave(file, text);
  }
  // A ship the scripts make while the save loads, named by the file: flown
  // from the next tick's link.
  Lua("loadPlayershipToLua = function() engine_AddVar('obj', 'later', 'TBaseGameSceneObject') end");
  WriteSave("player.lua", shipNamed("later"));
  const Outcome made = Run([&] {
    EXPECT_TRUE(player->LoadGame("save_0"));
    Tick(10);
  });
  EXPECT_TRUE(made.reports.empty()) << made.reports.front();
  ASSERT_NE(player->getPShip(), nullptr);
  EXPECT_EQ(player->getPShip()->Name(), "later");
}

// The player's ship after a load is judged where the game links it. A file
// naming no ship at all is judged once the scene step ran; a name nothing
// had when the file was read waits for the next tick's link, and the player
// flies the ship the scene step gave until then. Either way a name of no ship
// of the game costs one report, the load is taken and the player flies on in
// that ship; a ship the scene step makes is taken at that tick.
TEST_F(SampleSaves, APlayerFileNamingNoShipAfterTheSceneStepIsReportedAndTheOldShipFliesOn) {
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string playerText = SaveText("player.lua");
  auto shipNamed = [&](const char* name) { return WithValue(playerText, "return {", "ship", name); };
  const std::string report = "TPlayer.load error: the save save_0 was loaded, but " + SaveDir("save_0") +
                             "/player.lua names no ship of the game for the player: the player flies on in pship";
  const struct {
    const char* name;
    bool waits;  // judged at the next tick's link
  } cases[] = {{"", false}, {"items", true}, {"nowhere", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSave("player.lua", shipNamed(c.name));
    player->time->setValue(7);
    const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
    EXPECT_FLOAT_EQ(player->time->Value(), 3);
    const Outcome ticked = Run([&] { Tick(10); });
    EXPECT_FALSE(o.halted || ticked.halted);
    EXPECT_EQ(o.reports, c.waits ? std::vector<std::string>{} : std::vector<std::string>{report});
    EXPECT_EQ(ticked.reports, c.waits ? std::vector<std::string>{report} : std::vector<std::string>{});
    EXPECT_EQ(player->getPShip(), ship);
    EXPECT_EQ(steered, ship);
    EXPECT_EQ(Eval("player.ship"), "pship");
    // No later tick takes the name of nothing, and the game saves again.
    Tick(10);
    EXPECT_EQ(player->getPShip(), ship);
    EXPECT_EQ(Save("save_1"), "save_1");
  }
  // The scene step makes the ship the file names: flown from the next tick.
  Lua("loadSavedScene = function() engine_AddVar('obj', 'rebuilt', 'TBaseGameSceneObject') end");
  WriteSave("player.lua", shipNamed("rebuilt"));
  const Outcome made = Run([&] {
    EXPECT_TRUE(player->LoadGame("save_0"));
    EXPECT_EQ(player->getPShip(), ship);
    Tick(10);
  });
  Lua("loadSavedScene = nil");
  EXPECT_TRUE(made.reports.empty()) << made.reports.front();
  ASSERT_NE(player->getPShip(), nullptr);
  EXPECT_EQ(player->getPShip()->Name(), "rebuilt");
  EXPECT_EQ(steered, player->getPShip());
  EXPECT_EQ(Eval("player.ship"), "rebuilt");
  // A file naming no ship, whose scene step removes the ship the player
  // flew: the load is taken, and the report says the ship is gone.
  Lua("loadSavedScene = function() engine_DelVar('obj.rebuilt') end");
  WriteSave("player.lua", shipNamed(""));
  const Outcome gone = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  Lua("loadSavedScene = nil");
  EXPECT_FALSE(gone.halted);
  EXPECT_EQ(gone.reports, std::vector<std::string>{"TPlayer.load error: the save save_0 was loaded, but " +
                                                   SaveDir("save_0") +
                                                   "/player.lua names no ship of the game for the player: the "
                                                   "player's ship is gone"});
  EXPECT_EQ(player->getPShip(), nullptr);
  EXPECT_EQ(steered, nullptr);
}

// An item that a shared save would have end the game at a later tick of
// the engine's own is refused with the save: an item without a mesh (ended
// once it is made), an item named in an item's slot that the slot does not
// take (ended once it is mounted). The tree is as it was; an item that fits
// is taken.
TEST_F(SampleSaves, ASaveWhoseItemsWouldEndTheGameOnceMadeOrMountedIsRefused) {
  Lua("gunmodel = {gun = {type = 'gun'}, turret = {type = 'turret'}}");
  Lua(R"lua(
    engine_AddVar("items", "pod", "TGameItem")
    engine_SetVar("items.pod.mesh", "gun")
    engine_AddVar("items.pod.slots", "s", "TGameSlot")
    engine_SetVar("items.pod.slots.s.class", "gun")
    engine_AddVar("items", "spare", "TGameItem")
    engine_SetVar("items.spare.mesh", "gun")
    engine_AddVar("items", "loose", "TGameItem")
    engine_SetVar("items.loose.mesh", "gun"))lua");
  ASSERT_EQ(Save("save_0"), "save_0");
  // The pod's slot holding the spare item, as a save of a pod carrying it
  // would (here the pod is never put in the world, so the slot is never
  // mounted).
  std::string items = SaveText("items.lua");
  const size_t slot = items.find("[\"s\"] = {");
  ASSERT_NE(slot, std::string::npos) << items;
  items.insert(slot + 9, "\n[\"item\"] = \"spare\",");
  const std::string inSlot = "holds the item items.spare in the slot items.pod.slots.s, and it ";
  const struct {
    const char* name;
    std::string items;
    std::string why;
  } cases[] = {
      {"an item without a mesh", WithValue(items, "[\"loose\"]", "mesh", ""), "holds the item items.loose without a mesh"},
      {"an item of another gun model", WithValue(items, "[\"spare\"]", "mesh", "turret"),
       inSlot + "is a turret where the slot takes a gun"},
      {"an item whose mesh has no gun model", WithValue(items, "[\"spare\"]", "mesh", "hull"),
       inSlot + "has a mesh of no gun model the engine builds"},
      {"an item of another class", WithValue(items, "[\"spare\"]", "class", "2"),
       inSlot + "is of another class than the slot's items"},
      {"an item of another weapon type", WithValue(items, "[\"spare\"]", "weaponType", "1"),
       inSlot + "is of another weapon type than the slot's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSave("items.lua", c.items);
    player->time->setValue(7);
    GameGlobals().deleted->Tick(0);
    const std::string before = gametest::TreeText();
    const Outcome o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
    ASSERT_NO_FATAL_FAILURE(
        ExpectOneQueuedReport(o, "TPlayer.load error: the save save_0 was not loaded: " + SaveDir("save_0") + ": "));
    EXPECT_NE(o.reports[0].find(c.why), std::string::npos) << o.reports[0];
    GameGlobals().deleted->Tick(0);
    EXPECT_EQ(gametest::TreeText(), before);
  }
  WriteSave("items.lua", items);
  const Outcome o = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
  EXPECT_TRUE(o.reports.empty()) << o.reports.front();
}

// A Lua allocator that counts what the state holds beyond what it held when
// it was set, and the most of it; set for the life of the object.
class CountedState {
 public:
  explicit CountedState(lua_State* L) : L_(L) {
    alloc_ = lua_getallocf(L, &ud_);
    lua_setallocf(L, &CountedState::Alloc, this);
  }
  ~CountedState() { lua_setallocf(L_, alloc_, ud_); }
  int64_t Peak() const { return peak_; }

 private:
  static void* Alloc(void* self, void* ptr, size_t oldSize, size_t newSize) {
    auto* c = static_cast<CountedState*>(self);
    void* p = c->alloc_(c->ud_, ptr, oldSize, newSize);
    if (p || newSize == 0) {
      c->now_ += static_cast<int64_t>(newSize) - static_cast<int64_t>(ptr ? oldSize : 0);
      c->peak_ = std::max(c->peak_, c->now_);
    }
    return p;
  }
  lua_State* L_;
  lua_Alloc alloc_;
  void* ud_ = nullptr;
  int64_t now_ = 0, peak_ = 0;
};

// The scripts' steps of a load run within the bounds of a file's loader: a
// ship's file that grows past the loader's memory, or a step that never
// ends, refuses the save by the ship's file (the state's memory meanwhile
// grows no further than the bound), and a scene rebuild that never ends is
// stopped and reported. The state's hook and allocator are its own after.
TEST_F(SampleSaves, TheScriptsStepsOfALoadRunWithinTheBoundsOfAFilesLoader) {
  // The loader's memory lowered to 256 MiB: the same bound, reached sooner.
  TDataFileBounds lowered;
  lowered.loaderBytes = 256u << 20;
  const TDataFileBoundsForTest bounds(lowered);
  // The sample's own step: the ship's file read as data.
  Lua("function loadPlayershipToLua(file) shipData = readData(file) end");
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  const std::string shipFile = SaveDir("save_0") + "/pship.lua", shipText = SaveText("pship.lua");
  lua_State* L = LuaMachine()->State();
  void* ud = nullptr;
  const lua_Alloc alloc = lua_getallocf(L, &ud);
  const struct {
    const char* name;
    std::string ship;  // the ship's file
    const char* steps;  // Lua run before the load
    bool refused;
    std::string report;
  } cases[] = {
      {"a ship's file that grows past the loader's memory",
       "local s = 'xxxxxxxxxxxxxxxx' for i = 1, 26 do s = s .. s end return {}", "", true,
       "TPlayer.load error: the save save_0 was not loaded: " + shipFile + ": not enough memory"},
      {"a ship's file that never ends", "while true do end", "", true,
       "TPlayer.load error: the save save_0 was not loaded: " + shipFile + ": runs too long"},
      {"a step that never ends", shipText, "loadPlayershipToLua = function() while true do end end", true,
       "TPlayer.load error: the save save_0 was not loaded: " + shipFile + ": runs too long"},
      {"a scene rebuild that never ends", shipText, "loadSavedScene = function() while true do end end", false,
       "TPlayer.load error: the save save_0 was read, but its scene was not rebuilt: runs too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lua("kept = {loadPlayershipToLua, loadSavedScene} " + std::string(c.steps));
    WriteSave("pship.lua", c.ship);
    player->time->setValue(7);
    Outcome o;
    int64_t peak = 0;
    {
      CountedState counted(L);
      o = Run([&] { EXPECT_FALSE(player->LoadGame("save_0")); });
      peak = counted.Peak();
    }
    Lua("loadPlayershipToLua, loadSavedScene = kept[1], kept[2]");
    ASSERT_NO_FATAL_FAILURE(ExpectOneQueuedReport(o, c.report));
    EXPECT_FLOAT_EQ(player->time->Value(), c.refused ? 7 : 3);
    EXPECT_LE(peak, static_cast<int64_t>(lowered.loaderBytes + (16u << 20)));
    void* nowUd = nullptr;
    EXPECT_EQ(lua_getallocf(L, &nowUd), alloc);
    EXPECT_EQ(nowUd, ud);
    EXPECT_EQ(lua_gethook(L), nullptr);
  }
  WriteSave("pship.lua", shipText);
  EXPECT_TRUE(player->LoadGame("save_0"));
  EXPECT_EQ(Eval("type(shipData)"), "table");
}

// An engine function's fault inside a loader or a step of a load ends the
// game (a report with "mhl"; here the end comes back as an exception through
// the load). Whatever the load had set up is put back on the way: the
// state's allocator and hook are its own again, no load is left open, and
// a fault before the files were all read leaves the tree as it was. The
// next load is a load as any other.
TEST_F(SampleSaves, AnEngineFunctionsFaultInsideALoadLeavesTheStatesAllocatorHookAndTreeAsTheyWere) {
  player->time->setValue(3);
  ASSERT_EQ(Save("save_0"), "save_0");
  lua_State* L = LuaMachine()->State();
  void* ud = nullptr;
  const lua_Alloc alloc = lua_getallocf(L, &ud);
  const struct {
    const char* where;
    const char* fault;  // Lua that replaces the function, whose engine call faults
    bool treeAsBefore;
  } cases[] = {
      {"the loader of the player's file",
       "local read = loadData function loadData(path, file) if path == 'player' then engine_GetVar('obj.none') end "
       "return read(path, file) end",
       true},
      {"the step that reads the ship's file", "function loadPlayershipToLua() engine_GetVar('obj.none') end", true},
      {"the step that rebuilds the scene", "function loadSavedScene() engine_GetVar('obj.none') end", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Lua("kept = {loadData, loadPlayershipToLua, loadSavedScene} " + std::string(c.fault));
    player->time->setValue(7);
    GameGlobals().deleted->Tick(0);
    const std::string before = gametest::TreeText();
    const Outcome o = Run([&] { player->LoadGame("save_0"); });
    Lua("loadData, loadPlayershipToLua, loadSavedScene = kept[1], kept[2], kept[3]");
    EXPECT_TRUE(o.halted);
    ASSERT_FALSE(o.reports.empty());
    EXPECT_NE(o.reports.front().find("engine_GetVar error: элемента obj.none не существует"), std::string::npos)
        << o.reports.front();
    void* nowUd = nullptr;
    EXPECT_EQ(lua_getallocf(L, &nowUd), alloc);
    EXPECT_EQ(nowUd, ud);
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_FALSE(TTreeLoad::Open());
    GameGlobals().deleted->Tick(0);
    if (c.treeAsBefore) {
      EXPECT_EQ(gametest::TreeText(), before);
    }
    ResetErrorReportForTests();
    const Outcome next = Run([&] { EXPECT_TRUE(player->LoadGame("save_0")); });
    EXPECT_TRUE(next.reports.empty()) << next.reports.front();
    EXPECT_FLOAT_EQ(player->time->Value(), 3);
  }
}

}  // namespace
