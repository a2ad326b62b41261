// A modder's slip in an interface command costs a report and nothing else:
// through the game's own start-up, in frames of exactly 30 ms, an unknown
// command or node sent with engine_Desktop at start-up, in the menu and in
// the game is written to the error log and queued for the error report, and
// the game keeps drawing its frames (read back as its own screenshots) with
// no crash and no other error after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "core/LuaEval.h"
#include "core/SErrorLog.h"
#include "render/GoldenImage.h"
#include "render/RE_TEngine.h"
#include "support/TestSupport.h"

namespace {

using vltest::Lua;

// The lines of the error log, without their time stamps.
using vltest::Lines;

// The slips, as the desktop's command language reports them.
constexpr const char* kUnknownNode = "engine_Desktop('NoSuchNode::TEXT', 'x')";
constexpr const char* kUnknownCommand = "engine_Desktop('nosuchcommand', 'x', 'y')";

TEST(ScriptReportRun, AnInterfaceSlipIsReportedAndTheGameKeepsDrawing) {
  const struct Case {
    const char* name;
    std::string setup, body;
    // The texts the reports hold.
    std::vector<std::string> reported;
  } cases[] = {
      {"at start-up", std::string(kUnknownNode) + "\n", "", {"engine_Desktop fault: script =  NoSuchNode::TEXT x"}},
      {"in the menu", "", std::string("  if n == 5 then ") + kUnknownCommand + " end",
       {"TiTools.RunScript fault - incorrect command: nosuchcommand"}},
      {"in the game",
       "",
       std::string("  if n == 3 then run('NewGameButton::ONMOUSECLICK') end\n"
                   "  if n == 8 then ") +
           kUnknownNode + " " + kUnknownCommand + " end",
       {"engine_Desktop fault: script =  NoSuchNode::TEXT x", "TiTools.RunScript fault - incorrect command: nosuchcommand"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir dir;
    vltest::CopyGame(dir, "script-report");
    vltest::AfterPlayersTicks(dir, c.body, c.setup);
    const std::string run = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
      // Two seconds of the game after the slips (the last at the eighth of
      // the sample's ticks); then the game's own screenshot of a frame.
      if (frame == 100) EngineRoot()->RequestScreenshot();
      if (frame < 102) return true;
      out << "mode " << Lua("tostring(iMenu.inGame == true)") << "\n";
      for (const std::string& text : QueuedErrors()) out << "queued " << text << "\n";
      return false;
    });
    // The game ran to the end of the check (the child ended well) in the mode
    // of the case.
    EXPECT_NE(run.find(c.name == std::string("in the game") ? "mode true" : "mode false"), std::string::npos) << run;
    for (const std::string& text : c.reported) EXPECT_NE(run.find("queued " + text), std::string::npos) << text << "\n" << run;
    // The error log holds the slips' reports and nothing else.
    const std::string errlog = dir.Read("logs/errlog.txt");
    for (const std::string& line : Lines(errlog)) {
      bool ofTheSlip = false;
      for (const char* part : {"NoSuchNode", "nosuchcommand", "TDesktop.RunScript fault", "TDesktop.GetChild fault"})
        ofTheSlip = ofTheSlip || line.find(part) != std::string::npos;
      EXPECT_TRUE(ofTheSlip) << line << "\n" << errlog;
    }
    for (const std::string& text : c.reported) EXPECT_NE(errlog.find(text), std::string::npos) << text << "\n" << errlog;
    // The frame after the slips was drawn: the scene (the station, lit, or
    // the menu over it) covers a good part of the screen in bright pixels.
    vltest::Image shot;
    bool read = false;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("screenshots")))
      read = read || vltest::ReadBmp(e.path(), shot);
    ASSERT_TRUE(read) << run;
    int bright = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) bright += shot.At(x, y)[0] + shot.At(x, y)[1] + shot.At(x, y)[2] > 150;
    EXPECT_GT(bright, shot.width * shot.height / 50) << run;
  }
}

}  // namespace
