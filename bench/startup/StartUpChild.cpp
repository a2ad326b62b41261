// The game's start in a process of its own, for the start-up benchmark: the
// start-up sequence in the game folder given as the argument, then the main
// loop's first frame, after which the menu is on the screen and has read its
// input. Writes one line per mark to descriptor 3: the label, a tab, the
// system's monotonic clock in nanoseconds (the parent took the same clock
// before it started this process, so it sees the cost of the process start
// too), a tab and the main thread's processor time in nanoseconds. The game's own output goes where the parent sends it.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/Core.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

namespace {
long long Clock(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Mark {
  explicit Mark(std::string l) : label(std::move(l)), ns(Clock(CLOCK_MONOTONIC)), cpuNs(Clock(CLOCK_THREAD_CPUTIME_ID)) {}
  std::string label;
  long long ns, cpuNs;
};
}  // namespace

int main(int argc, char** argv) {
  std::vector<Mark> marks{Mark("main")};
  if (argc < 2) return 2;
  marks.reserve(64);
  SetStartupTrace([&marks](int step, const std::string& label) {
    marks.emplace_back("step " + std::to_string(step) + " " + label);
  });
  vltest::StartGameHere(std::string(argv[1]));
  marks.emplace_back("start-up done");
  // The main loop's first pass.
  Core()->Frame();
  if (Core()->MainWindow()) Core()->MainWindow()->ProcessMessages();
  marks.emplace_back("menu takes input");
  std::string text;
  for (const Mark& m : marks) text += m.label + "\t" + std::to_string(m.ns) + "\t" + std::to_string(m.cpuNs) + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(3, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The game's shutdown is no part of its start.
  std::fflush(nullptr);
  std::_Exit(0);
}
