// The game's start on the sample game folder: from the start of a process to
// the end of the main loop's first frame, when the menu is on the screen and
// takes input (goal: within 0.5 s on a quiet machine). Each iteration starts
// a fresh process (vl_startup_child, the game's start-up sequence and its
// first frame) and times it on the system's monotonic clock; the counters
// split the time into the stretches of the start, in milliseconds:
// - process_ms: process start, libraries and initialisers, up to main;
// - before_window_ms: start-up steps 1 to 15 (logs, Lua, console files, settings);
// - window_ms: the main window (step 16);
// - render_engine_ms: the device and the render engine (step 17);
// - desktop_ms: the desktop, game lists, input, managers and sound (steps 18 to 22);
// - scripts_ms: the main script and beh_Init (steps 23 to 25);
// - after_scripts_ms: profile, desktop upload and the rest up to tick 0 (steps 26 to 29);
// - tick0_ms: the start-up's tick 0 and its last steps (30 to 32);
// - first_frame_ms: the main loop's first frame;
// - main_thread_cpu_ms: the processor time of the game's main thread up to
//   the menu taking input (less hit by other load than the times above).
// The iteration time (manual time) is the whole, to the menu taking input.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "support/TestSupport.h"

namespace {
// One start of the game: the marks the child wrote, by label, and the clock
// before the process was made; empty marks when it failed.
struct Start {
  long long spawned = 0;
  std::map<std::string, long long> marks;
  long long mainThreadCpu = 0;  // at the menu taking input
};

Start StartOnce(const std::string& folder) {
  Start s;
  // The marks on descriptor 3; what the game prints is dropped.
  const std::string text = vlbench::ChildFigures({VL_STARTUP_CHILD, folder}, &s.spawned);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string label = line.substr(0, tab);
    size_t end = 0;
    s.marks[label] = std::stoll(line.substr(tab + 1), &end);
    if (label == "menu takes input") s.mainThreadCpu = std::stoll(line.substr(tab + 1 + end));
  }
  return s;
}

// The first mark whose label begins with the prefix ("step 16 ").
long long MarkOf(const Start& s, const std::string& prefix) {
  auto it = s.marks.lower_bound(prefix);
  return it != s.marks.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? it->second : -1;
}

void BM_StartUpToMenuInput(benchmark::State& state) {
  // The sample game as the player has it: no check's autorun.lua.
  vltest::TempDir dir;
  vltest::CopyGame(dir, "startup-bench");
  std::filesystem::remove(dir.File("data/Scripts/autorun.lua"));
  struct Stretch {
    const char* counter;
    const char* from;
    const char* to;
  };
  static const Stretch kStretches[] = {
      {"process_ms", "", "main"},
      {"before_window_ms", "main", "step 16 "},
      {"window_ms", "step 16 ", "step 17 "},
      {"render_engine_ms", "step 17 ", "step 18 "},
      {"desktop_ms", "step 18 ", "step 23 "},
      {"scripts_ms", "step 23 ", "step 26 "},
      {"after_scripts_ms", "step 26 ", "step 30 "},
      {"tick0_ms", "step 30 ", "start-up done"},
      {"first_frame_ms", "start-up done", "menu takes input"},
  };
  std::map<std::string, double> sums;
  for (auto _ : state) {
    const Start s = StartOnce(dir.Path());
    const long long input = MarkOf(s, "menu takes input");
    if (input < 0) {
      state.SkipWithError("the game's start failed");
      break;
    }
    for (const Stretch& st : kStretches) {
      const long long from = *st.from ? MarkOf(s, st.from) : s.spawned;
      sums[st.counter] += static_cast<double>(MarkOf(s, st.to) - from) / 1e6;
    }
    sums["main_thread_cpu_ms"] += static_cast<double>(s.mainThreadCpu) / 1e6;
    state.SetIterationTime(static_cast<double>(input - s.spawned) / 1e9);
  }
  for (const auto& [name, sum] : sums) state.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartUpToMenuInput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
