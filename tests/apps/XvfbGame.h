// The game program on an X server of its own (Xvfb): starting both, reading
// the lines the game's scripts write into a named pipe, screenshots of the
// whole display and input sent to the display's focused window.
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

// A binary PPM (P6) screenshot.
struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  const uint8_t* At(int x, int y) const { return reinterpret_cast<const uint8_t*>(&rgb[(size_t(y) * width + x) * 3]); }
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

// An X server and the game of the folder on it. The game's scripts write
// lines into the pipe "said.fifo" of the folder (made here); the game runs
// until it quits or the object ends.
class XvfbGame {
 public:
  explicit XvfbGame(const TempDir& dir) : dir_(dir) {}
  ~XvfbGame() {
    if (said_ >= 0) close(said_);
    if (game_) {
      kill(game_, SIGKILL);
      waitpid(game_, nullptr, 0);
    }
    if (xvfb_) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  // False with the reason in failure when either program did not start.
  bool Start(std::string& failure) {
    if (mkfifo(dir_.File("said.fifo").c_str(), 0600) != 0) return failure = "no pipe", false;
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return failure = "no pipe", false;
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp"},
                  EnvironmentWith({}), "");
    close(displayPipe[1]);
    if (!xvfb_) return close(displayPipe[0]), failure = "Xvfb did not start (install-deps.sh installs it)", false;
    display_ = ":" + ReadLine(displayPipe[0], 60, xvfb_);
    close(displayPipe[0]);
    if (display_.size() < 2) return failure = "Xvfb named no display", false;
    game_ = Spawn({dir_.File("veloran")}, EnvironmentWith({{"DISPLAY", display_}, {"SDL_VIDEODRIVER", "x11"}}),
                  dir_.Path());
    if (!game_) return failure = "the game did not start", false;
    // Read and write: the pipe stays open between the scripts' lines.
    said_ = open(dir_.File("said.fifo").c_str(), O_RDWR | O_NONBLOCK);
    return true;
  }

  // The next line the scripts said ("" when the game ended or was stuck).
  std::string NextLine() { return ReadLine(said_, 300, game_); }
  // A program run against the display in the game's folder; its exit code.
  int RunOnDisplay(const std::string& program, const std::string& args, std::string* out = nullptr) {
    return RunProgram(program, "-display " + display_ + " " + args, dir_.Path(), out);
  }
  int XDoTool(const std::string& args) {
    std::string out;
    return RunProgram("env", "DISPLAY=" + display_ + " xdotool " + args, dir_.Path(), &out);
  }
  // The whole display into the shot; false when it could not be taken.
  bool Screenshot(Shot& shot, std::string& out) {
    if (RunOnDisplay("import", "-window root -depth 8 shot.ppm", &out) != 0) return false;
    return ReadPPM(dir_.Read("shot.ppm"), shot);
  }
  // Waits for the game to end (bounded, for a stuck game); its wait status, or -1.
  int WaitEnd(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (waitpid(game_, &status, WNOHANG) == game_) {
        game_ = 0;
        return status;
      }
      usleep(100000);
    }
    return -1;
  }

 private:
  const TempDir& dir_;
  pid_t xvfb_ = 0, game_ = 0;
  int said_ = -1;
  std::string display_;
};

}  // namespace vltest
