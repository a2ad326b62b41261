// A copy of the assembled sample game folder for a test that runs the game.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace vltest {

// Each copy is a game folder of its own, with its own caption and so its own
// single-instance lock, and no logs of an earlier run.
inline void CopyGame(const TempDir& dir, const std::string& caption) {
  namespace fs = std::filesystem;
  fs::copy(VL_GAME_DIR, dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  dir.Write("local.ini", "path.data = data/\nwin.caption = \"" + caption + "-" + std::to_string(getpid()) + "\"\n");
  fs::remove_all(dir.Path() + "/logs");
}

// In such a copy the sample's main script runs and then, after each of its
// ticks, the body (a Lua chunk that sees the tick count n).
inline void AfterSampleTicks(const TempDir& dir, const std::string& body) {
  std::filesystem::rename(dir.Path() + "/data/Scripts/main.lua", dir.Path() + "/data/Scripts/sample_main.lua");
  dir.Write("data/Scripts/main.lua",
            "dofile('data/Scripts/sample_main.lua')\n"
            "local sampleTick, n = obj_Tick, 0\n"
            "function obj_Tick(ms)\n"
            "  sampleTick(ms) n = n + 1\n" +
                body + "\nend\n");
}

}  // namespace vltest
