// The game program on an X server of its own (Xvfb): the sample planet
// system shows behind the sample ships on the screen, as a screenshot of the
// whole display taken while the game runs proves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A started program: its process id, or 0 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
            int keepFd = -1) {
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  (void)keepFd;  // inherited: opened without close-on-exec
  pid_t pid = 0;
  if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// This process's environment with the given variables replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& vars) {
  std::vector<std::string> out;
  for (char** p = environ; *p; ++p) {
    const std::string kv = *p;
    bool replaced = false;
    for (const auto& [k, v] : vars) replaced = replaced || kv.rfind(k + "=", 0) == 0;
    if (!replaced) out.push_back(kv);
  }
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// Reads a line from the descriptor, waiting at most the given seconds
// (a generous cap for a stuck start, not a measure of speed).
std::string ReadLine(int fd, int seconds, pid_t watched) {
  std::string line;
  for (int waited = 0; waited < seconds;) {
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, 1000);
    if (r == 0) {
      ++waited;
      int status = 0;
      if (watched && waitpid(watched, &status, WNOHANG) == watched) return line;  // the program ended
      continue;
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) {
      if (c == '\n') return line;
      line += c;
    } else if (n == 0 && (p.revents & POLLHUP)) {
      return line;
    }
  }
  return line;
}

// An X server of 1024x768 pixels: its process id (0 when it did not start)
// and the display it names once it accepts clients ("" when it named none).
pid_t StartXvfb(std::string& display) {
  int displayPipe[2];
  if (pipe(displayPipe) != 0) return 0;
  const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", "1024x768x24",
                            "-nolisten", "tcp"},
                           EnvironmentWith({}), "", displayPipe[1]);
  close(displayPipe[1]);
  const std::string number = xvfb ? ReadLine(displayPipe[0], 60, xvfb) : std::string();
  close(displayPipe[0]);
  display = number.empty() ? std::string() : ":" + number;
  return xvfb;
}

// A binary PPM (P6) screenshot.
struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  const uint8_t* At(int x, int y) const { return reinterpret_cast<const uint8_t*>(&rgb[(size_t(y) * width + x) * 3]); }
};
bool ReadPPM(const std::string& text, Shot& out) {
  int maxValue = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxValue, &consumed) != 3) return false;
  out.rgb = text.substr(size_t(consumed) + 1);
  return maxValue == 255 && out.rgb.size() >= size_t(out.width) * out.height * 3;
}

TEST(PlanetSystemScreenshot, TheGameShowsThePlanetsBehindTheSampleShipsOnXvfb) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-shot");
  // The sample's scripts, with a tick that says when frames are on the
  // screen and quits once the screenshot is taken.
  ASSERT_EQ(mkfifo(dir.File("ready.fifo").c_str(), 0600), 0);
  const std::string main = dir.Read("data/Scripts/main.lua");
  ASSERT_FALSE(main.empty());
  dir.Write("data/Scripts/main.lua", main +
                                         "local sampleTick = obj_Tick\n"
                                         "local shotTicks = 0\n"
                                         "function obj_Tick(ms)\n"
                                         "  sampleTick(ms)\n"
                                         "  shotTicks = shotTicks + 1\n"
                                         "  if shotTicks == 3 then\n"
                                         "    local f = io.open('ready.fifo', 'w') f:write('ready\\n') f:close()\n"
                                         "  end\n"
                                         "  local q = io.open('quit.txt', 'r')\n"
                                         "  if q then q:close() engine_Serv('game', 'quit') end\n"
                                         "end\n");

  // 1. An X server of our own; it names its display once it accepts clients.
  std::string display;
  const pid_t xvfb = StartXvfb(display);
  ASSERT_NE(xvfb, 0) << "Xvfb did not start (install-deps.sh installs it)";
  ASSERT_GT(display.size(), 1u) << "Xvfb named no display";

  // 2. The game on that display, with a real X window.
  const pid_t game = Spawn({dir.File("veloran")},
                           EnvironmentWith({{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}}), dir.Path());
  ASSERT_NE(game, 0);
  const int ready = open(dir.File("ready.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  const std::string said = ReadLine(ready, 300, game);
  close(ready);

  // 3. The screenshot of the whole display, then the game quits.
  std::string out;
  const int shotRc = said == "ready" ? vltest::RunProgram("import", "-display " + display + " -window root -depth 8 shot.ppm",
                                                          dir.Path(), &out)
                                     : -1;
  dir.Write("quit.txt", "quit");
  int status = 0;
  if (said != "ready") kill(game, SIGKILL);
  waitpid(game, &status, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  ASSERT_EQ(said, "ready") << dir.Read("logs/errlog.txt");
  ASSERT_EQ(shotRc, 0) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");

  Shot shot;
  const std::string ppm = dir.Read("shot.ppm");
  ASSERT_TRUE(ReadPPM(ppm, shot)) << ppm.substr(0, 20) << " " << ppm.size();
  ASSERT_EQ(shot.width, 1024);
  ASSERT_EQ(shot.height, 768);
  // The red planet's banded orange (the ship's red wings have almost no
  // green), the blue planet's sea, and the sky where the clear colour was.
  int orange = 0, sea = 0, clear = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = shot.At(x, y);
      orange += p[0] > 170 && p[1] > 60 && p[1] < 170 && p[2] < 110;
      sea += p[2] > 150 && p[2] > p[0] + 60 && p[1] > 60;
      clear += p[0] == 0x0D && p[1] == 0x1A && p[2] == 0x26;
    }
  EXPECT_GT(orange, 3000);  // a disc of more than 30 pixels radius
  EXPECT_GT(sea, 1500);
  EXPECT_LT(clear, shot.width * shot.height / 100);
}

// Two screenshots of the running sample world: at its start, and once ship A,
// sent to the station, has come within 600 units of it (the script measures
// the range each tick).
TEST(PlanetSystemScreenshot, TheSampleShipsMoveBetweenTwoScreenshotsOnXvfb) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-move");
  ASSERT_EQ(mkfifo(dir.File("said.fifo").c_str(), 0600), 0);
  const std::string main = dir.Read("data/Scripts/main.lua");
  ASSERT_FALSE(main.empty());
  dir.Write("data/Scripts/main.lua",
            main +
                "local sampleTick = obj_Tick\n"
                "local said = 0\n"
                "local function say(text)\n"
                "  local f = io.open('said.fifo', 'w') f:write(text .. '\\n') f:close()\n"
                "end\n"
                "function obj_Tick(ms)\n"
                "  sampleTick(ms)\n"
                "  if said == 0 and ticks == 3 then said = 1 say('start') end\n"
                "  if said == 1 and world.ordered and engine_PhRange(obj.ship_a.hex, obj.station.hex) < 600 then\n"
                "    said = 2 say('near')\n"
                "  end\n"
                "  local q = io.open('quit.txt', 'r')\n"
                "  if q then q:close() engine_Serv('game', 'quit') end\n"
                "end\n");
  std::string display;
  const pid_t xvfb = StartXvfb(display);
  ASSERT_NE(xvfb, 0) << "Xvfb did not start (install-deps.sh installs it)";
  ASSERT_GT(display.size(), 1u) << "Xvfb named no display";
  std::string out;
  const pid_t game = Spawn({dir.File("veloran")},
                           EnvironmentWith({{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"ALSOFT_DRIVERS", "null"}}),
                           dir.Path());
  ASSERT_NE(game, 0);
  // Read and write: the pipe stays open between the two lines.
  const int said = open(dir.File("said.fifo").c_str(), O_RDWR | O_NONBLOCK);
  Shot shots[2];
  std::string heard[2];
  for (int i = 0; i < 2; ++i) {
    heard[i] = ReadLine(said, 300, game);
    if (heard[i].empty()) break;
    const std::string file = "shot" + std::to_string(i) + ".ppm";
    if (vltest::RunProgram("import", "-display " + display + " -window root -depth 8 " + file, dir.Path(), &out) == 0)
      ReadPPM(dir.Read(file), shots[i]);
  }
  close(said);
  dir.Write("quit.txt", "quit");
  int status = 0;
  if (heard[1].empty()) kill(game, SIGKILL);
  waitpid(game, &status, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  ASSERT_EQ(heard[0], "start") << dir.Read("logs/errlog.txt");
  ASSERT_EQ(heard[1], "near") << dir.Read("logs/errlog.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  for (const Shot& s : shots) ASSERT_EQ(s.width * s.height, 1024 * 768) << out;
  // Both are frames of the running world, and the picture changed between
  // them (the start-up scene animates as well: the range is the measure).
  int changed = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const uint8_t *a = shots[0].At(x, y), *b = shots[1].At(x, y);
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    }
  EXPECT_GT(changed, 1024 * 768 / 50);
}

}  // namespace
