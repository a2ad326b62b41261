// A shared profile through the sample as ./play.sh starts it (New game
// clicked in the menu, the keys pressed on the desktop, frames of exactly
// 30 ms): a link it carries where the settings' temporary file is written
// leads the player's save nowhere outside the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kF6 = 64;

std::string Lua(const std::string& expression) { return EvalLuaString(expression); }
bool Is(const std::string& condition) { return Lua("tostring(" + condition + ")") == "true"; }

// The profile "pilot" came with a link "settings.lua.new" to a file outside
// the game. F6 in flight: the game is saved, the settings are refused with a
// report that names the link, the file outside stays as it was and the game
// plays on.
TEST(SharedProfileRun, ALinkInASharedProfileLeadsTheSaveNowhereOutsideTheGame) {
  vltest::TempDir dir, outside;
  vltest::CopyGame(dir, "shared-profile");
  fs::remove_all(dir.File("data/profiles/pilot"));
  fs::create_directories(dir.File("data/profiles/pilot/save"));
  outside.Write("victim.txt", "the victim\n");
  fs::create_symlink(outside.File("victim.txt"), dir.File("data/profiles/pilot/settings.lua.new"));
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
  EXPECT_TRUE(fs::is_symlink(dir.File("data/profiles/pilot/settings.lua.new")));
  EXPECT_FALSE(fs::exists(dir.File("data/profiles/pilot/settings.lua")));
  EXPECT_TRUE(fs::exists(dir.File("data/profiles/pilot/save/save_0/player.lua")));
  const std::string errors = dir.Read("logs/errlog.txt");
  EXPECT_NE(errors.find("settings.lua.new beside it is a link, and the game writes no file through a link"),
            std::string::npos)
      << errors;
}

}  // namespace
