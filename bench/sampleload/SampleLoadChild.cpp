// The sample's load of a shared save in a process of its own, for the
// shared-save benchmark: the sample game in the folder given starts (its
// check's autorun.lua only skips the opening fly-by and starts the mission),
// flies until the player's ship is in the world, and saves as F6 does; the
// save's player's file is then replaced by one of many objectives and
// loaded locations (vlbench::ManyObjectivesFile), and loaded as F9 loads it
// (game.loadSave: the sample's own scripts, its objectives list on the
// screen), the given number of times, a frame between the loads. Arguments:
// the folder, the objectives, the loaded locations, the loads. Writes one
// line a load to descriptor 3: whether it was taken (1 or 0), the seconds on
// the system's monotonic clock, the main thread's processor seconds and the
// heap's rise at its peak in bytes, tab-separated.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/SharedSaveLoad.h"
#include "core/Core.h"
#include "core/LuaEval.h"
#include "core/LuaAdapter.h"
#include "support/TestSupport.h"

namespace {
double Seconds(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteOut(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(3, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string folder = argv[1];
  const int64_t objectives = std::atoll(argv[2]), locations = std::atoll(argv[3]);
  const int loads = std::atoi(argv[4]);
  vltest::StartGameHere(folder);
  // 1. The mission flies; F6 once the player's ship is in the world.
  bool saved = false;
  for (int frame = 0; frame < 3000 && !saved; ++frame) {
    Core()->FrameWithTime(30);
    if (EvalLuaBool("fight.started and player.ship ~= nil and engine_IsVar('obj.' .. player.ship) == 1")) {
      EvalLuaString("game.save()");
      saved = EvalLuaString("game.saveId or ''") != "";
    }
  }
  if (!saved) return 3;
  // 2. The save's player's file: many objectives and loaded locations.
  const std::string file = folder + "/data/profiles/pilot/save/" + EvalLuaString("game.saveId") + "/player.lua";
  const std::string text = vlbench::ManyObjectivesFile(ReadAll(file), objectives, locations);
  if (std::ofstream out(file, std::ios::binary | std::ios::trunc); !(out << text)) return 4;
  // 3. The loads, as F9 runs them, each after a frame.
  vlbench::CountedLuaAlloc lua;
  lua.Count(LuaMachine()->State());
  std::string lines;
  for (int i = 0; i < loads; ++i) {
    Core()->FrameWithTime(30);
    const vlbench::PeakRise rise;
    const double start = Seconds(CLOCK_MONOTONIC), startCpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const bool taken = EvalLuaBool("game.loadSave(game.saveId)");
    const double took = Seconds(CLOCK_MONOTONIC) - start, tookCpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - startCpu;
    lines += std::string(taken ? "1" : "0") + "\t" + std::to_string(took) + "\t" + std::to_string(tookCpu) + "\t" +
             std::to_string(rise.Rise()) + "\n";
  }
  lua.Release(LuaMachine()->State());
  WriteOut(lines);
  // The game's shutdown is no part of the loads.
  std::fflush(nullptr);
  std::_Exit(0);
}
