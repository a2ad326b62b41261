// A shared profile through the sample as ./play.sh starts it (New game
// clicked in the menu, the keys pressed on the desktop, frames of exactly
// 30 ms): a link it carries where the settings' old copy waits during a
// write leads the player's save nowhere outside the game. Shared profiles
// with folders the player cannot remove or write, played by an ordinary
// user: every start continues the game and saves it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kF6 = 64;

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }
bool Is(const std::string& condition) { return Lua("tostring(" + condition + ")") == "true"; }

// The profile "pilot" came with a link "settings.lua.previous" to a file outside
// the game. F6 in flight: the settings are refused with a report that names
// the link, so the player is told that the game was not saved (no start
// would find it); the file outside stays as it was and the game plays on.
TEST(SharedProfileRun, ALinkInASharedProfileLeadsTheSaveNowhereOutsideTheGame) {
  vltest::TempDir dir, outside;
  vltest::CopyGame(dir, "shared-profile");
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
  EXPECT_NE(printed.find("saved: \n"), std::string::npos) << printed;
  EXPECT_EQ(outside.Read("victim.txt"), "the victim\n");
  EXPECT_TRUE(fs::is_symlink(dir.File("data/profiles/pilot/settings.lua.previous")));
  EXPECT_FALSE(fs::exists(dir.File("data/profiles/pilot/settings.lua")));
  EXPECT_TRUE(fs::exists(dir.File("data/profiles/pilot/save/save_0/player.lua")));
  const std::string errors = dir.Read("logs/errlog.txt");
  EXPECT_NE(errors.find("settings.lua.previous beside it is a link, and the game writes no file through a link"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("TPlayer.save error: the game saved as save_0 is not kept: the profile pilot could not be written"),
            std::string::npos)
      << errors;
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
// the opening fly-by); a hundred ticks into the flight F6, thirty later the
// menu's Exit, which ends the game. What the sample logged goes to the file.
int StartAsPlayer(const vltest::TempDir& dir, const std::string& printed, std::string& out) {
  vltest::AfterPlayersTicks(dir,
                            "  if n == 3 and not started then\n"
                            "    started = true\n"
                            "    if game.saveId then print('continue ' .. game.saveId) run('ContinueButton::ONMOUSECLICK')\n"
                            "    else print('new game') run('NewGameButton::ONMOUSECLICK') end\n"
                            "  end\n"
                            "  if started and not flying and intro.done and player.ship ~= nil then flying = n end\n"
                            "  if flying and n == flying + 100 then run('KeySave::ONKEYDOWN') end\n"
                            "  if flying and n == flying + 130 then print('exit') run('ExitButton::ONMOUSECLICK') end\n",
                            "local started, flying = false, nil\nintro.skip = true\n" + vltest::PrintTo(printed));
  fs::remove_all(dir.File("logs"));
  if (geteuid() != 0) return vltest::RunProgram(dir.File("veloran"), "", dir.Path(), &out);
  Own(dir.Path(), kNobody, kNogroup);
  return vltest::RunProgram("setpriv", "--reuid=nobody --regid=nogroup --clear-groups ./veloran", dir.Path(), &out);
}

// Each shape of a shared profile "pilot" whose last save is save_0: two
// starts, each continuing the game (or, when the profile's settings cannot
// be read, starting a new one) and saving it with F6, and the game on to
// its own quit. The save made is listed and continued at the next start,
// and the second start reports nothing. What the player cannot remove is
// left beside the save, under another name.
TEST(SharedProfileRun, FoldersThePlayerCannotRemoveOrWriteNeverEndTheGameOrLoseASave) {
  if (geteuid() == 0 && system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the game must run as an ordinary user (root ignores folder modes) and setpriv is missing";
  vltest::TempDir dir, stash;
  vltest::CopyGame(dir, "shared-profile-modes");
  const std::string pilot = dir.File("data/profiles/pilot");
  // The player's own profile: one game saved with F6 (new.cfg names the profile).
  {
    std::string out;
    StartAsPlayer(dir, "printed0.txt", out);
    ASSERT_TRUE(fs::exists(pilot + "/save/save_0/player.lua")) << out << dir.Read("printed0.txt");
    fs::copy(pilot, stash.File("pilot"), fs::copy_options::recursive);
    fs::copy_file(dir.File("new.cfg"), stash.File("new.cfg"));
  }
  const struct {
    const char* what;
    std::function<void()> shape;
    bool continued;         // whether the first start continues the game
    const char* firstReport;  // in the first start's error log; null: none
  } cases[] = {
      {"a read-only folder in the save", [&] { ReadOnlyFolder(pilot + "/save/save_0/extra"); }, true,
       "save_0.old could not be removed"},
      {"a read-only folder in the save's old copy",
       [&] {
         fs::copy(pilot + "/save/save_0", pilot + "/save/save_0.old", fs::copy_options::recursive);
         ReadOnlyFolder(pilot + "/save/save_0.old/extra");
       },
       true, "save_0.old could not be removed"},
      {"a read-only folder in the save's new copy",
       [&] {
         fs::copy(pilot + "/save/save_0", pilot + "/save/save_0.writing", fs::copy_options::recursive);
         ReadOnlyFolder(pilot + "/save/save_0.writing/extra");
       },
       true, "save_0.writing could not be removed"},
      {"the settings a folder",
       [&] {
         fs::remove(pilot + "/settings.lua");
         fs::create_directories(pilot + "/settings.lua/inside");
       },
       false, "settings.lua was a folder and was moved to"},
      {"the settings' leftover temporary a folder with a read-only folder in it",
       [&] { ReadOnlyFolder(pilot + "/settings.lua.new/deeper"); }, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Own(dir.Path(), 0, 0);
    fs::remove_all(pilot);
    fs::copy(stash.File("pilot"), pilot, fs::copy_options::recursive);
    fs::copy_file(stash.File("new.cfg"), dir.File("new.cfg"), fs::copy_options::overwrite_existing);
    c.shape();
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const std::string file = "printed" + std::to_string(start) + ".txt";
      std::string out;
      const int code = StartAsPlayer(dir, file, out);
      const std::string printed = dir.Read(file), errors = dir.Read("logs/errlog.txt");
      // Continued (or begun), saved, and ended by the menu's Exit.
      const bool continues = start == 2 || c.continued;
      EXPECT_NE(printed.find(continues ? "continue save_" : "new game"), std::string::npos) << printed << out;
      if (continues) {
        EXPECT_NE(printed.find("loaded: save_"), std::string::npos) << printed << errors;
      }
      EXPECT_NE(printed.find("saved: save_"), std::string::npos) << printed << errors;
      EXPECT_NE(printed.find("exit"), std::string::npos) << printed << out;
      EXPECT_EQ(errors.find("deleteDir fault"), std::string::npos) << errors;
      if (start == 2 || !c.firstReport) {
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(errors, "");
      } else {
        EXPECT_NE(errors.find(c.firstReport), std::string::npos) << errors << out;
      }
    }
    // The save the second start made is the one the profile names.
    Own(dir.Path(), 0, 0);
    const std::string settings = dir.Read("data/profiles/pilot/settings.lua");
    EXPECT_NE(settings.find("[\"curSave\"] = \"save_"), std::string::npos) << settings;
    EXPECT_TRUE(fs::is_regular_file(pilot + "/settings.lua"));
    for (const auto& e : fs::recursive_directory_iterator(pilot))
      if (fs::is_directory(fs::symlink_status(e.path())))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

}  // namespace
