// The game program on an X server of its own (Xvfb): starting both, the
// test's check in the sample's scripts, the lines it writes into a named pipe
// (holding the game until the test answers where it asks), screenshots of the
// whole display with their pixels counted by colour, and input sent to the
// display's focused window.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/Core.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

extern char** environ;

namespace vltest {

// A started program: its process id, or 0 when it could not start. Open
// descriptors without close-on-exec are inherited.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd) {
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// This process's environment with the given variables replaced.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& vars) {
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

// Reads a line from the descriptor, waiting at most the given seconds (a
// generous cap for a stuck program, not a measure of speed); stops early
// when the watched program ended.
inline std::string ReadLine(int fd, int seconds, pid_t watched) {
  std::string line;
  for (int waited = 0; waited < seconds;) {
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, 1000);
    if (r == 0) {
      ++waited;
      int status = 0;
      if (watched && waitpid(watched, &status, WNOHANG) == watched) return line;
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

// A part of the screen: from left, top up to right, bottom (not included).
struct Rect {
  int left, top, right, bottom;
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A binary PPM (P6) screenshot.
struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  const uint8_t* At(int x, int y) const { return reinterpret_cast<const uint8_t*>(&rgb[(size_t(y) * width + x) * 3]); }
  // The pixels of the part (or of the whole shot) whose colour, the three
  // bytes red, green and blue, the test answers true for.
  template <typename Colour>
  int Count(const Rect& part, Colour&& colour) const {
    int n = 0;
    for (int y = part.top; y < part.bottom; ++y)
      for (int x = part.left; x < part.right; ++x) n += bool(colour(At(x, y)));
    return n;
  }
  template <typename Colour>
  int Count(Colour&& colour) const {
    return Count(Rect{0, 0, width, height}, colour);
  }
};
inline bool ReadPPM(const std::string& text, Shot& out) {
  int maxValue = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxValue, &consumed) != 3) return false;
  out.rgb = text.substr(size_t(consumed) + 1);
  return maxValue == 255 && out.rgb.size() >= size_t(out.width) * out.height * 3;
}

// The pixels of two shots of one size whose colours differ by more than 60,
// summed over the three channels.
inline int ChangedPixels(const Shot& a, const Shot& b) {
  int changed = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return changed;
}

// The display's size, the game's window's too.
constexpr int kXvfbWidth = 1024, kXvfbHeight = 768;

// Runs the program (the argument vector, no shell) in the folder with the
// environment; answers its exit code, -1 when it did not start.
inline int RunAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& cwd) {
  const pid_t pid = Spawn(argv, env, cwd);
  if (!pid) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The words of a command line split at spaces.
inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// An X server of its own (Xvfb), with one screen of the game's size (or of
// the size given), which offers that one mode; it ends with the object.
class XvfbServer {
 public:
  explicit XvfbServer(int width = kXvfbWidth, int height = kXvfbHeight) : width_(width), height_(height) {}
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ::testing::AssertionResult Start() {
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return ::testing::AssertionFailure() << "no pipe";
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                  std::to_string(width_) + "x" + std::to_string(height_) + "x24", "-nolisten", "tcp"},
                 EnvironmentWith({}), "");
    close(displayPipe[1]);
    if (!pid_) {
      close(displayPipe[0]);
      return ::testing::AssertionFailure() << "Xvfb did not start (install-deps.sh installs it)";
    }
    display_ = ":" + ReadLine(displayPipe[0], 60, pid_);
    close(displayPipe[0]);
    if (display_.size() < 2) return ::testing::AssertionFailure() << "Xvfb named no display";
    return ::testing::AssertionSuccess();
  }
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }
  // Points this process, and the games it starts, at this display (the test
  // programs' environment keeper puts the display back when the test ends).
  void UseHere() const {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }

  // xdotool with the words of args on this display; its exit code.
  int XDoTool(const std::string& args, const std::string& cwd = "") const {
    std::vector<std::string> argv{"xdotool"};
    for (std::string& w : Words(args)) argv.push_back(std::move(w));
    return RunAndWait(argv, EnvironmentWith({{"DISPLAY", display_}}), cwd);
  }
  // The whole display into the shot, through the file (a PPM); fails with
  // the reason when it could not be taken.
  ::testing::AssertionResult Screenshot(const std::string& file, Shot& shot) const {
    if (RunAndWait({"import", "-display", display_, "-window", "root", "-depth", "8", file}, EnvironmentWith({}),
                   "") != 0)
      return ::testing::AssertionFailure() << "no screenshot";
    std::string text;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
      char buf[65536];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      std::fclose(f);
    }
    if (!ReadPPM(text, shot)) return ::testing::AssertionFailure() << "an unreadable screenshot";
    if (shot.width != width_ || shot.height != height_)
      return ::testing::AssertionFailure() << "a screenshot of " << shot.width << "x" << shot.height;
    return ::testing::AssertionSuccess();
  }

 private:
  int width_, height_;
  pid_t pid_ = 0;
  std::string display_;
};

// A copy of the game in a folder of its own (with the window caption, see
// CopyGame), and once started an X server and the game on it. The game's
// scripts write lines into the pipe "said.fifo" of the folder and read the
// test's answers from the pipe "go.fifo" (both made here); the game runs
// until it quits or the object ends.
class XvfbGame {
 public:
  explicit XvfbGame(const std::string& caption) { CopyGame(dir_, caption); }
  ~XvfbGame() {
    if (said_ >= 0) close(said_);
    if (go_ >= 0) close(go_);
    if (game_) {
      kill(game_, SIGKILL);
      waitpid(game_, nullptr, 0);
    }
  }

  // The test's check, which the sample runs once its interface is built (see
  // AfterSampleTicks): the setup, then the body after each of the sample's
  // ticks. Both may call testSay(text), which gives the test a line for
  // NextLine, and testHold(text), which says the line and holds the game in
  // its tick until the test's Go, and answers what Go gave.
  void AfterSampleTicks(const std::string& body, const std::string& setup = "") const {
    vltest::AfterSampleTicks(dir_, body,
                             "function testSay(text) local f = io.open('said.fifo', 'w') f:write(text, '\\n') f:close() end\n"
                             "function testHold(text)\n"
                             "  testSay(text)\n"
                             "  local g = io.open('go.fifo', 'r') local answer = g:read('*l') g:close()\n"
                             "  return answer\n"
                             "end\n" +
                                 setup);
  }

  const TempDir& Dir() const { return dir_; }
  // The X display the game runs on, once started.
  const std::string& Display() const { return xvfb_.Display(); }
  std::string ErrorLog() const { return dir_.Read("logs/errlog.txt"); }

  // Fails with the reason when either program did not start.
  ::testing::AssertionResult Start() {
    if (mkfifo(dir_.File("said.fifo").c_str(), 0600) != 0 || mkfifo(dir_.File("go.fifo").c_str(), 0600) != 0)
      return ::testing::AssertionFailure() << "no pipe";
    // Read and write: the answers wait in the pipe for the game, which may
    // still be on its way to read them, and never block the test.
    go_ = open(dir_.File("go.fifo").c_str(), O_RDWR | O_CLOEXEC);
    if (go_ < 0) return ::testing::AssertionFailure() << "no pipe";
    if (::testing::AssertionResult started = xvfb_.Start(); !started) return started;
    game_ = Spawn({dir_.File("veloran")},
                  EnvironmentWith({{"DISPLAY", xvfb_.Display()}, {"SDL_VIDEODRIVER", "x11"}}), dir_.Path());
    if (!game_) return ::testing::AssertionFailure() << "the game did not start";
    // Read and write: the pipe stays open between the scripts' lines.
    said_ = open(dir_.File("said.fifo").c_str(), O_RDWR | O_NONBLOCK);
    return ::testing::AssertionSuccess();
  }

  // The next line the scripts said ("" when the game ended or was stuck).
  std::string NextLine() { return ReadLine(said_, 300, game_); }
  // The answer to the scripts' testHold: the game goes on.
  void Go(const std::string& answer = "go") {
    const std::string line = answer + "\n";
    if (write(go_, line.data(), line.size()) != ssize_t(line.size())) ADD_FAILURE() << "the answer was not sent";
  }
  int XDoTool(const std::string& args) { return xvfb_.XDoTool(args, dir_.Path()); }
  // The whole display into the shot; fails with the reason when it could not
  // be taken.
  ::testing::AssertionResult Screenshot(Shot& shot) { return xvfb_.Screenshot(dir_.File("shot.ppm"), shot); }
  // Waits for the line from the scripts and takes a screenshot as it comes;
  // fails at another line or none, or without the screenshot.
  ::testing::AssertionResult ShotAtLine(const std::string& line, Shot& shot) {
    const std::string said = NextLine();
    if (said != line)
      return ::testing::AssertionFailure() << "the scripts said \"" << said << "\", not \"" << line << "\"\n"
                                           << ErrorLog();
    return Screenshot(shot);
  }
  // The same for each of the lines in turn, into shots. Where the scripts
  // hold at their lines (held), each gets the go-ahead once its screenshot is
  // taken.
  ::testing::AssertionResult ShotsAtLines(const std::vector<std::string>& lines, std::vector<Shot>& shots,
                                          bool held = false) {
    shots.assign(lines.size(), Shot());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (::testing::AssertionResult taken = ShotAtLine(lines[i], shots[i]); !taken) return taken;
      if (held) Go();
    }
    return ::testing::AssertionSuccess();
  }
  // Starts the game with a check that, once the sample's pilot flies, holds
  // at the menu ("menu"), starts a new game and holds five ticks into the
  // flight ("flying"); the setup is added to the check's own. Takes both
  // screenshots and lets the game go on after each.
  ::testing::AssertionResult MenuThenFlight(Shot& menu, Shot& flying, const std::string& setup = "") {
    AfterSampleTicks(R"lua(
  if pilot.step < 2 then return end
  if not started then
    started = true
    testHold('menu')
    iMenu.NewGame()
    at = n
  elseif n == at + 5 then
    testHold('flying')
  end)lua",
                     "local started, at = false, 0\n" + setup);
    std::vector<Shot> shots;
    ::testing::AssertionResult ok = Start();
    if (ok) ok = ShotsAtLines({"menu", "flying"}, shots, true);
    if (!ok) return ok;
    menu = shots[0];
    flying = shots[1];
    return ::testing::AssertionSuccess();
  }
  // Waits for the game to end (bounded, for a stuck game); fails unless it
  // ended with exit code 0 and wrote no error line.
  ::testing::AssertionResult EndsWell(int seconds = 120) {
    for (int i = 0; i < seconds * 10 && game_; ++i) {
      int status = 0;
      if (waitpid(game_, &status, WNOHANG) == game_) {
        game_ = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
          return ::testing::AssertionFailure() << "status " << status << "\n" << ErrorLog();
      } else {
        usleep(100000);
      }
    }
    if (game_) return ::testing::AssertionFailure() << "the game did not end";
    if (const std::string errors = ErrorLog(); !errors.empty()) return ::testing::AssertionFailure() << errors;
    return ::testing::AssertionSuccess();
  }

 private:
  TempDir dir_;
  XvfbServer xvfb_;
  pid_t game_ = 0;
  int said_ = -1, go_ = -1;
};

// Between the frames of a game this process runs on the server: the
// window's events (the mouse and keys from xdotool) reach the game, as in
// the program's own loop.
inline void TakeWindowEvents() {
  if (Core()->MainWindow()) Core()->MainWindow()->ProcessMessages();
}

// A player's path through such a game, a step at a time: Frame() at each
// frame takes the window's events and counts the frames the current step has
// waited (since); Next moves on to a step, its count from 0.
template <class Step>
struct PlayerPath {
  Step step;
  int since = 0;
  void Frame() {
    ++since;
    TakeWindowEvents();
  }
  void Next(Step s) {
    step = s;
    since = 0;
  }
};

}  // namespace vltest
