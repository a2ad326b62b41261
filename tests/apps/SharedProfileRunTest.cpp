// A shared profile through the sample as ./play.sh starts it (New game
// clicked in the menu, the keys pressed on the desktop, frames of exactly
// 30 ms): a link it carries beside the settings under a name of the game's
// (the earlier way of writing kept the old settings there) leads the
// player's save nowhere outside the game and blocks nothing. Shared profiles
// with folders, links and read-only folders at the places a save uses,
// played by an ordinary user: every start continues the game and saves it,
// and the save is listed and continued at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

namespace fs = std::filesystem;

using vltest::kF6;

using vltest::Lua;
using vltest::Is;

// The profile "pilot" came with a link "settings.lua.previous" to a file outside
// the game. F6 in flight: the game is saved with nothing reported, the file
// outside stays as it was, the link stays, and the game plays on.
TEST(SharedProfileRun, ALinkInASharedProfileLeadsTheSaveNowhereOutsideTheGame) {
  vltest::TempDir dir, outside;
  vltest::CopyGame(dir, "shared-profile");
  // This run reads no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  fs::remove_all(dir.File("data/profiles/pilot"));
  fs::create_directories(dir.File("data/profiles/pilot/save"));
  outside.Write("victim.txt", "the victim\n");
  fs::create_symlink(outside.File("victim.txt"), dir.File("data/profiles/pilot/settings.lua.previous"));
  vltest::AfterPlayersTicks(
      dir, "  if n == 3 and not started then started = true run('NewGameButton::ONMOUSECLICK') end\n",
      "local started = false\n" + vltest::PrintTo("printed.txt"));
  int savedAt = -1;
  const std::string frames = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (savedAt < 0) {
      if (!Is("intro.done and player.ship ~= nil")) return frame < 1500;
      Desktop()->KeyEvent(kF6, true);
      Desktop()->KeyEvent(kF6, false);
      savedAt = frame;
      out << "saved at " << frame << "\n";
      return true;
    }
    // The game plays on: three seconds later the ship still flies.
    if (frame < savedAt + 100) return true;
    out << "flying " << Lua("tostring(player.ship ~= nil and not fight.over)") << "\n";
    return false;
  });
  const std::string printed = dir.Read("printed.txt");
  EXPECT_NE(frames.find("saved at "), std::string::npos) << frames << printed;
  EXPECT_NE(frames.find("flying true"), std::string::npos) << frames << printed;
  EXPECT_NE(printed.find("saved: save_0"), std::string::npos) << printed;
  EXPECT_EQ(outside.Read("victim.txt"), "the victim\n");
  EXPECT_TRUE(fs::is_symlink(dir.File("data/profiles/pilot/settings.lua.previous")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File("data/profiles/pilot/settings.lua"))));
  EXPECT_TRUE(fs::exists(dir.File("data/profiles/pilot/save/save_0/player.lua")));
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// ---- played by an ordinary user ----

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The owner of everything under path (links themselves, never followed),
// for a test run as root.
void Own(const std::string& path, uid_t uid, gid_t gid) {
  if (geteuid() != 0) return;
  if (lchown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << "lchown " << path;
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& e : fs::recursive_directory_iterator(path))
    if (lchown(e.path().c_str(), uid, gid) != 0) ADD_FAILURE() << "lchown " << e.path();
}

// A folder holding one file that the game can neither change nor remove
// (mode 0555).
void ReadOnlyFolder(const std::string& folder) {
  fs::create_directories(folder);
  std::ofstream(folder + "/readme.txt") << "a file of the shared profile\n";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// One start of the game as ./play.sh starts it, run as an ordinary user (a
// test run as root hands the game to "nobody"): three ticks after the menu
// is up, Continue when the menu offers a saved game, else New game (without
// the opening fly-by); three ticks into the flight F6, which writes the save
// before the key's handler returns, and two ticks on the menu's Exit, which
// ends the game. What the sample logged goes to the file.
int StartAsPlayer(const vltest::TempDir& dir, const std::string& printed, std::string& out) {
  vltest::AfterPlayersTicks(dir,
                            "  if n == 3 and not started then\n"
                            "    started = true\n"
                            "    if game.saveId then print('continue ' .. game.saveId) run('ContinueButton::ONMOUSECLICK')\n"
                            "    else print('new game') run('NewGameButton::ONMOUSECLICK') end\n"
                            "  end\n"
                            "  if started and not flying and intro.done and player.ship ~= nil then flying = n end\n"
                            "  if flying and n == flying + 3 then run('KeySave::ONKEYDOWN') end\n"
                            "  if flying and n == flying + 5 then print('exit') run('ExitButton::ONMOUSECLICK') end\n",
                            "local started, flying = false, nil\n"
                            // The opening fly-by played and done at once, as the checks' bench does.
                            "function intro.play() intro.started, intro.done = true, true end\n" +
                                vltest::PrintTo(printed));
  fs::remove_all(dir.File("logs"));
  if (geteuid() != 0) return vltest::RunProgram(dir.File("veloran"), "", dir.Path(), &out);
  Own(dir.Path(), kNobody, kNogroup);
  return vltest::RunProgram("setpriv", "--reuid=nobody --regid=nogroup --clear-groups ./veloran", dir.Path(), &out);
}

// A shape a shared profile carries, and what the first start with it does.
struct Shape {
  const char* what;
  std::function<void(const std::string& pilot)> shape;
  bool continued;           // whether the first start continues the game (else it starts a new one)
  bool loaded;              // whether that continued game loads
  const char* firstReport;  // in the first start's error log, once; null: no report at all
  // What must hold of the profile after both starts, when given.
  std::function<void(const std::string& pilot)> check = nullptr;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The shared profile "pilot" whose last save is save_0 (made by the player's
// own start of the game, which saves a game with F6; new.cfg names the
// profile), given each shape: two starts, each continuing the game (or, when
// the profile's settings cannot be read, starting a new one) and saving it
// with F6, and the game on to its own quit. The save made is listed and
// continued at the next start, and the second start reports nothing. What
// the player cannot remove is left beside the save, under another name.
void PlayEachShape(const std::vector<Shape>& shapes) {
  vltest::TempDir dir, stash;
  vltest::CopyGame(dir, "shared-profile-modes");
  // These runs read no pixel and no layout: the game draws a 640 x 480 window.
  ASSERT_TRUE(vltest::UseSmallWindow(dir));
  const std::string pilot = dir.File("data/profiles/pilot");
  {
    std::string out;
    StartAsPlayer(dir, "printed0.txt", out);
    ASSERT_TRUE(fs::exists(pilot + "/save/save_0/player.lua")) << out << dir.Read("printed0.txt");
    Own(dir.Path(), 0, 0);
    fs::copy(pilot, stash.File("pilot"), fs::copy_options::recursive);
    fs::copy_file(dir.File("new.cfg"), stash.File("new.cfg"));
  }
  // The profile's folders writable again, so the test can remove them.
  auto writable = [&] {
    Own(dir.Path(), 0, 0);
    fs::permissions(pilot, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(pilot))
      if (fs::is_directory(fs::symlink_status(e.path())))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  };
  for (const Shape& c : shapes) {
    SCOPED_TRACE(c.what);
    writable();
    fs::remove_all(pilot);
    fs::copy(stash.File("pilot"), pilot, fs::copy_options::recursive);
    fs::copy_file(stash.File("new.cfg"), dir.File("new.cfg"), fs::copy_options::overwrite_existing);
    c.shape(pilot);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const std::string file = "printed" + std::to_string(start) + ".txt";
      std::string out;
      const int code = StartAsPlayer(dir, file, out);
      const std::string printed = dir.Read(file), errors = dir.Read("logs/errlog.txt");
      // Continued (or begun), saved, and ended by the menu's Exit.
      const bool continues = start == 2 || c.continued;
      EXPECT_NE(printed.find(continues ? "continue save_" : "new game"), std::string::npos) << printed << out;
      if (continues && (start == 2 || c.loaded)) {
        EXPECT_NE(printed.find("loaded: save_"), std::string::npos) << printed << errors;
      }
      EXPECT_NE(printed.find("saved: save_"), std::string::npos) << printed << errors;
      EXPECT_NE(printed.find("exit"), std::string::npos) << printed << out;
      EXPECT_EQ(errors.find("deleteDir fault"), std::string::npos) << errors;
      if (start == 2 || !c.firstReport) {
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(errors, "");
      } else {
        EXPECT_EQ(Count(errors, c.firstReport), 1u) << errors << out;
      }
    }
    // The save the second start made is the one the profile names.
    writable();
    if (c.check) c.check(pilot);
    const std::string settings = dir.Read("data/profiles/pilot/settings.lua");
    EXPECT_NE(settings.find("[\"curSave\"] = \"save_"), std::string::npos) << settings;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pilot + "/settings.lua")));
  }
}

// Folder modes hold for an ordinary user only: a test run as root hands the
// game to "nobody" through setpriv.
bool AnOrdinaryUserPlays() { return geteuid() != 0 || system("command -v setpriv >/dev/null 2>&1") == 0; }
constexpr const char* kNoOrdinaryUser =
    "the game must run as an ordinary user (root ignores folder modes) and setpriv is missing";

// A link leading out of the profile, to a folder the test keeps.
std::function<void(const std::string&)> LinkOut(const std::string& name, const std::string& target) {
  return [name, target](const std::string& pilot) {
    fs::create_directories(target);
    std::ofstream(target + "/keep.txt") << "outside the game\n";
    fs::create_directory_symlink(target, pilot + "/" + name);
  };
}

TEST(SharedProfileRun, FoldersThePlayerCannotRemoveOrWriteNeverEndTheGameOrLoseASave) {
  if (!AnOrdinaryUserPlays()) GTEST_SKIP() << kNoOrdinaryUser;
  PlayEachShape({
      // Nothing of the slot but the save's own files is touched by a save: no report.
      {"a read-only folder in the save", [](const std::string& pilot) { ReadOnlyFolder(pilot + "/save/save_0/extra"); },
       true, true, nullptr,
       [](const std::string& pilot) { EXPECT_TRUE(fs::exists(pilot + "/save/save_0/extra/readme.txt")); }},
      {"a read-only folder in a copy of the save's of the game's own, named as an old copy",
       [](const std::string& pilot) {
         fs::copy(pilot + "/save/save_0", pilot + "/save/save_0.old", fs::copy_options::recursive);
         ReadOnlyFolder(pilot + "/save/save_0.old/extra");
       },
       true, true, nullptr,
       [](const std::string& pilot) { EXPECT_TRUE(fs::exists(pilot + "/save/save_0.old/extra/readme.txt")); }},
      {"a read-only folder in a copy of the save's of the game's own, named as a new copy",
       [](const std::string& pilot) {
         fs::copy(pilot + "/save/save_0", pilot + "/save/save_0.writing", fs::copy_options::recursive);
         ReadOnlyFolder(pilot + "/save/save_0.writing/extra");
       },
       true, true, nullptr,
       [](const std::string& pilot) { EXPECT_TRUE(fs::exists(pilot + "/save/save_0.writing/extra/readme.txt")); }},
      {"the settings a folder",
       [](const std::string& pilot) {
         fs::remove(pilot + "/settings.lua");
         fs::create_directories(pilot + "/settings.lua/inside");
       },
       false, false, "settings.lua was a folder and was moved to"},
      {"the settings' leftover temporary a folder with a read-only folder in it",
       [](const std::string& pilot) { ReadOnlyFolder(pilot + "/settings.lua.new/deeper"); }, true, true, nullptr},
  });
}

// What a shared profile carries beside its settings under the name the
// earlier way of writing kept the old settings in is the profile's own: it
// blocks no save and is never reported.
TEST(SharedProfileRun, AFolderALinkOrAReadOnlyFolderBesideTheSettingsBlocksNoSave) {
  if (!AnOrdinaryUserPlays()) GTEST_SKIP() << kNoOrdinaryUser;
  vltest::TempDir outside;
  PlayEachShape({
      {"a folder", [](const std::string& pilot) { fs::create_directories(pilot + "/settings.lua.previous/inside"); },
       true, true, nullptr},
      {"a link out", LinkOut("settings.lua.previous", outside.File("previous")), true, true, nullptr},
      {"a read-only folder", [](const std::string& pilot) { ReadOnlyFolder(pilot + "/settings.lua.previous"); }, true,
       true, nullptr},
  });
  EXPECT_EQ(outside.Read("previous/keep.txt"), "outside the game\n");
}

// What a shared profile carries beside a save under a name of its own (the
// name is given; the earlier way of saving kept its copies there): a folder
// holding a whole save, a link out of the profile and a folder the player
// cannot remove are the profile's, never taken, moved, removed or reported,
// and F6 saves the game.
void PlayShapesBesideTheSave(const std::string& name) {
  vltest::TempDir outside;
  const std::string place = "save/" + name;
  PlayEachShape({
      {"a folder",
       [place](const std::string& pilot) {
         fs::copy(pilot + "/save/save_0", pilot + "/" + place, fs::copy_options::recursive);
         std::ofstream(pilot + "/" + place + "/notes.txt") << "the profile's own\n";
       },
       true, true, nullptr,
       [place](const std::string& pilot) {
         std::ifstream notes(pilot + "/" + place + "/notes.txt");
         EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the profile's own\n");
         EXPECT_TRUE(fs::exists(pilot + "/" + place + "/player.lua"));
       }},
      {"a link out", LinkOut(place, outside.File(name)), true, true, nullptr,
       [place](const std::string& pilot) { EXPECT_TRUE(fs::is_symlink(pilot + "/" + place)); }},
      {"a read-only folder", [place](const std::string& pilot) { ReadOnlyFolder(pilot + "/" + place); }, true, true,
       nullptr, [place](const std::string& pilot) { EXPECT_TRUE(fs::exists(pilot + "/" + place + "/readme.txt")); }},
  });
  EXPECT_EQ(outside.Read(name + "/keep.txt"), "outside the game\n");
}

TEST(SharedProfileRun, AFolderALinkOrAReadOnlyFolderNamedAsASavesNewCopyIsTheProfilesAndF6Saves) {
  if (!AnOrdinaryUserPlays()) GTEST_SKIP() << kNoOrdinaryUser;
  PlayShapesBesideTheSave("save_0.writing");
}

TEST(SharedProfileRun, AFolderALinkOrAReadOnlyFolderNamedAsASavesOldCopyIsTheProfilesAndF6Saves) {
  if (!AnOrdinaryUserPlays()) GTEST_SKIP() << kNoOrdinaryUser;
  PlayShapesBesideTheSave("save_0.old");
}

// What stands at the save's own place: a folder without the save's files
// does not load, a link out of the profile is never followed, a read-only
// folder loads; F6 then writes a save of its own there, the link set aside
// with one report, the read-only folder set aside whole with one.
TEST(SharedProfileRun, AFolderALinkOutOrAReadOnlyFolderAtTheSaveIdGetsARealSaveListedNextStart) {
  if (!AnOrdinaryUserPlays()) GTEST_SKIP() << kNoOrdinaryUser;
  vltest::TempDir outside;
  PlayEachShape({
      {"a folder without the save's files",
       [](const std::string& pilot) {
         fs::remove_all(pilot + "/save/save_0");
         fs::create_directories(pilot + "/save/save_0");
         std::ofstream(pilot + "/save/save_0/notes.txt") << "not a save\n";
       },
       true, false, "TPlayer.load error: the save save_0 was not loaded"},
      {"a link out",
       [&](const std::string& pilot) {
         fs::rename(pilot + "/save/save_0", outside.File("save_0"));
         fs::create_directory_symlink(outside.File("save_0"), pilot + "/save/save_0");
       },
       true, false, "save_0 was a link and was moved to"},
      {"a read-only folder",
       [](const std::string& pilot) {
         fs::permissions(pilot + "/save/save_0", fs::perms::owner_write | fs::perms::group_write |
                                                     fs::perms::others_write, fs::perm_options::remove);
       },
       true, true, "save_0 cannot be written into and was moved to"},
  });
  EXPECT_TRUE(fs::exists(outside.File("save_0/player.lua")));
}

}  // namespace
