// The game the README teaches: a game folder made as its part on writing a
// game says (the built folder, its Scripts emptied but for the sample's
// materials, meshes and effects, the sample's files of its own save format
// removed with the README's own command, and the README's main.lua taken
// from the README itself) starts with no report with a loader of its own,
// shows its menu and its pointer, flies after a click on its button (the
// ship goes away from where it took off), and writes a Lua error of a tick
// to the Lua error log; and a stop signal ends
// it while a key handler of its loops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/GameDrive.h"
#include "apps/XvfbGame.h"
#include "core/SErrorLog.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/ReadmeParts.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_desktop.h"

namespace {

namespace fs = std::filesystem;

// The paths the README's command of that part removes from the copy
// ("rm -rf mygame/..."), below the game folder.
std::vector<std::string> ReadmeRemovedPaths() {
  const std::string readme = vltest::Readme();
  const size_t part = readme.find("### From an empty folder to a running game");
  const size_t start = part == std::string::npos ? part : readme.find("`rm -rf ", part);
  if (start == std::string::npos) return {};
  const size_t end = readme.find('`', start + 1);
  std::vector<std::string> paths;
  std::istringstream words(readme.substr(start + 8, end - start - 8));
  for (std::string word; words >> word;)
    if (word.rfind("mygame/", 0) == 0) paths.push_back(word.substr(7));
  return paths;
}

// The files of the built folder's Scripts the README keeps ("empty
// `mygame/data/Scripts` but for `a`, `b` ... and write `main.lua`").
std::vector<std::string> ReadmeKeptScripts() {
  const std::string readme = vltest::Readme();
  const size_t part = readme.find("### From an empty folder to a running game");
  const std::string head = "`mygame/data/Scripts` but for";
  const size_t start = part == std::string::npos ? part : readme.find(head, part);
  if (start == std::string::npos) return {};
  const size_t end = readme.find("write `main.lua`", start);
  std::vector<std::string> kept;
  for (size_t at = readme.find('`', start + head.size()); at < end; at = readme.find('`', at + 1)) {
    const size_t close = readme.find('`', at + 1);
    if (close >= end) break;
    // File names; the other names of its words (a field, say) are none.
    if (const std::string name = readme.substr(at + 1, close - at - 1); name.find('.') != std::string::npos)
      kept.push_back(name);
    at = close;
  }
  return kept;
}

// A game folder as the README makes it: the built folder, its Scripts
// emptied but for the files the README keeps, the sample's files the README
// removes, and the README's main.lua (with more lines after it, when given).
void MakeReadmeGame(const vltest::TempDir& dir, const std::string& caption, const std::string& more = "") {
  fs::copy(vltest::BuiltGameDir(), dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(dir.Path() + "/logs");
  const std::vector<std::string> removed = ReadmeRemovedPaths();
  ASSERT_NE(std::find(removed.begin(), removed.end(), "data/profiles"), removed.end()) << "no command in the README";
  for (const std::string& path : removed) fs::remove_all(dir.File(path));
  const std::vector<std::string> kept = ReadmeKeptScripts();
  ASSERT_NE(std::find(kept.begin(), kept.end(), "mesh.lua"), kept.end()) << "no files the README keeps";
  const fs::path scripts = dir.Path() + "/data/Scripts";
  for (const auto& e : fs::directory_iterator(scripts)) {
    const std::string name = e.path().filename().string();
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) fs::remove_all(e.path());
  }
  dir.Write("local.ini", "path.data = data/\nwin.caption = \"" + caption + "-" + std::to_string(getpid()) + "\"\n");
  const std::string main = vltest::ReadmeMainLua();
  ASSERT_NE(main.find("function beh_Init()"), std::string::npos) << "no main.lua in the README";
  dir.Write("data/Scripts/main.lua", main + more);
}

// The menu shows with the pointer's picture, a click on its button starts
// the flight, the player flies the ship in the game's mode, and nothing was
// reported on the way, with a loader of the author's own that refuses every
// file it did not write (the sample's profile settings among them). Then a
// move of the pointer is no Lua error, and a tick's Lua error goes to the
// Lua error log with its file:line and call.
TEST(ReadmeGameRun, TheReadmesGameShowsItsMenuAndPointerFliesAfterAClickAndLogsATicksLuaError) {
  vltest::TempDir dir;
  MakeReadmeGame(dir, "readme-game",
                 "function saveData(kind, file)\n"
                 "  local f = assert(io.open(file, 'w')) f:write('-- duel\\n') f:close()\n"
                 "end\n"
                 "function loadData(kind, file)\n"
                 "  local f = io.open(file, 'r')\n"
                 "  if not f then return end\n"
                 "  local head = f:read('*l') f:close()\n"
                 "  if head ~= '-- duel' then error(file .. ': not a duel file', 0) end\n"
                 "end\n");
  // A tick that fails once, from a file of its own (its line is the third).
  dir.Write("data/Scripts/failing.lua",
            "local tick = obj_Tick\n"
            "function obj_Tick(ms) tick(ms)\n"
            "  if not failed then failed = true local none = nil none.field = 1 end\n"
            "end\n");
  int clickedAt = -1, flyingAt = -1;
  constexpr int kFlightFrames = 100;  // of 30 ms
  constexpr float kFlownAtLeast = 50;  // it flies some 130 in them
  D3DXVECTOR3 start(0, 0, 0);
  const std::string run = vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    using vltest::Is;
    if (frame == 0) {
      // The menu: the shell's mode, the button shown, the flight not begun.
      out << "menu " << int(Desktop()->interfaceMode) << " " << vltest::Lua("tostring(flight.started)") << "\n";
      // The pointer: the first image of the cursor layer, shown, with its
      // picture loaded, a size and a colour that is not transparent.
      if (auto* pointer = dynamic_cast<TImageNode*>(Cursor().Image()))
        out << "pointer " << pointer->Name() << " " << pointer->Visible() << " " << (pointer->Texture() != nullptr)
            << " " << pointer->ImageWidth() << "x" << pointer->ImageHeight() << " " << std::hex
            << (pointer->ImageColour() >> 24) << std::dec << "\n";
      // The player clicks the button under the cursor, which starts in the
      // screen's middle, where the button is.
      Desktop()->MouseButton(0, true);
      Desktop()->MouseButton(0, false);
      return true;
    }
    if (clickedAt < 0 && Is("flight.started")) clickedAt = frame;
    if (clickedAt < 0 && frame > 30) {
      out << "the click started no flight\n";
      return false;
    }
    if (!Is("flight.flying")) return true;
    TBaseRenderUnit* ship = vltest::UnitOfObject("pship");
    if (flyingAt < 0) {
      flyingAt = frame;
      out << "flying " << int(Desktop()->interfaceMode) << " " << vltest::Lua("player.ship") << "\n";
      if (ship) ship->GetPosition(start);
      Desktop()->MouseMove(4, 3);
      for (const std::string& text : QueuedErrors()) out << "queued " << text << "\n";
      return true;
    }
    // Three seconds of flight at the speed set: how far the ship went.
    if (frame < flyingAt + kFlightFrames) return true;
    if (frame == flyingAt + kFlightFrames) {
      D3DXVECTOR3 now(start);
      if (ship) ship->GetPosition(now);
      const D3DXVECTOR3 way = now - start;
      out << "moved " << std::sqrt(way.x * way.x + way.y * way.y + way.z * way.z) << "\n";
      vltest::Lua("dofile('data/Scripts/failing.lua')");
      return true;
    }
    // The failing tick ran; the frame after it ends the check.
    return !Is("failed");
  }, 1200);
  EXPECT_NE(run.find("menu 2 false"), std::string::npos) << run;  // mode 2: the shell
  EXPECT_NE(run.find("pointer arrow 1 1 32x32 ff"), std::string::npos) << run;
  EXPECT_NE(run.find("flying 1 pship"), std::string::npos) << run;  // mode 1: the game
  // The ship flies: three seconds take it far from where it took off.
  const size_t moved = run.find("moved ");
  ASSERT_NE(moved, std::string::npos) << run;
  EXPECT_GT(std::stof(run.substr(moved + 6)), kFlownAtLeast) << run;
  EXPECT_EQ(run.find("queued "), std::string::npos) << run;
  // The Lua error log: the tick's error, its file and line, and the call.
  const std::string lua = dir.Read("logs/luaerrors.txt");
  EXPECT_NE(lua.find("data/Scripts/failing.lua:3: attempt to index local 'none'"), std::string::npos) << lua;
  EXPECT_NE(lua.find("(in the engine's call: obj_Tick("), std::string::npos) << lua;
  // The engine found every function it called, the pointer's moves too.
  EXPECT_EQ(lua.find("a nil value ("), std::string::npos) << lua;
  // No node is missing in the README's game: the desktop wrote no tree.
  for (const char* folder : {"", "logs"})
    for (const auto& e : fs::directory_iterator(dir.File(folder)))
      EXPECT_NE(e.path().filename().string().rfind("DesktopTree_", 0), 0u) << e.path();
}

// SIGTERM ends the game at the next frame, as a closed window does (exit
// code 0: nothing was reported); a key handler that never returns holds the
// main loop, and SIGTERM still ends the process, with the exit code of the
// signal, and the error log names the script that held it and the
// handler's text. The wait for the end is a generous bound for a busy
// machine, not a measure of speed.
TEST(ReadmeGameRun, SigtermEndsTheGameAtTheNextFrameAndWhileAKeyHandlerLoops) {
  const struct {
    const char* what;
    bool loops;
    int exitCode;
  } cases[] = {{"the game runs its frames", false, 0}, {"a key handler loops", true, 128 + SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vltest::TempDir dir;
    MakeReadmeGame(dir, "readme-sigterm",
                   "local readmeInit = beh_Init\n"
                   "function beh_Init()\n"
                   "  readmeInit()\n"
                   "  node('Spin', 'desktop', 'THotKeyNode', 'HOTKEY', 'L', 'ONKEYDOWN', 'spin()')\n"
                   "end\n"
                   "function spin()\n"
                   "  local ready = io.open('ready.fifo', 'w') ready:write('ready\\n') ready:close()\n"
                   "  while loops do end\n"
                   "end\n"
                   "function obj_Tick(ms) if not spun then spun = true run('Spin::ONKEYDOWN') end end\n"
                   "loops = " + std::string(c.loops ? "true" : "false") + "\n");
    ASSERT_EQ(mkfifo(dir.File("ready.fifo").c_str(), 0600), 0);
    const int ready = open(dir.File("ready.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(ready, 0);
    const pid_t pid = vltest::Spawn({dir.File("veloran")}, vltest::EnvironmentWith({}), dir.Path());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vltest::ReadLine(ready, 600, pid), "ready");
    close(ready);
    kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 1200 && !ended; ++waited) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) poll(nullptr, 0, 100);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the game still ran two minutes after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    const std::string errlog = dir.Read("logs/errlog.txt");
    if (!c.loops) {
      EXPECT_EQ(errlog, "");
      continue;
    }
    EXPECT_NE(errlog.find("signal 15: the game did not end within 3000 ms of it: the script "), std::string::npos)
        << errlog;
    EXPECT_NE(errlog.find("main.lua:"), std::string::npos) << errlog;
    EXPECT_NE(errlog.find("in function 'spin'"), std::string::npos) << errlog;
    EXPECT_NE(errlog.find("(the engine's call: [string \"spin()\"])"), std::string::npos) << errlog;
  }
}

}  // namespace
