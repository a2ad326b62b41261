// The sample mission in the running game: its outpost location stands on the
// system's waypoint, its raider takes its place at the outpost's post and
// closes in on the outpost's gate after its "goToPoint" order (the check
// prints its range each tick; the game itself does not). An autorun check
// records frames, moves the camera and reads it back, and dumps the render
// trees to the log.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The numbers after each occurrence of the prefix, in order.
std::vector<double> NumbersAfter(const std::string& text, const std::string& prefix) {
  std::vector<double> numbers;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    numbers.push_back(std::stod(text.substr(at + prefix.size())));
  return numbers;
}

TEST(SampleMissionRun, TheMissionBuildsItsWorldThroughTheScriptFunctions) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-mission");
  vltest::AfterSampleTicks(dir,
                           "  if n == 2 then engine_CaptureStart() end\n"
                           "  if n == 8 then engine_CaptureStop() end\n"
                           "  if n == 10 then\n"
                           "    engine_CameraSetPos(1.4, 2.6, -3.5)\n"
                           "    local x, y, z = engine_CameraGetPos()\n"
                           "    print('autorun: camera ' .. x .. ' ' .. y .. ' ' .. z)\n"
                           "    engine_Dump()\n"
                           "  end\n"
                           "  if mission.ordered then\n"
                           "    print('check: raider to the gate ' .. engine_GetHelperRange(obj.raider.hex, mission.gate))\n"
                           "  end\n"
                           "  if n == 50 then engine_Serv('game', 'quit') end");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");

  // The lists leave the outpost's fog patch out.
  EXPECT_NE(out.find("mission: outpost helpers outpost_gate#outpost_post#outpost_zone#outpost_mark#"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("mission: outpost gate 1"), std::string::npos);
  EXPECT_NE(out.find("mission: system spheres SUNLIGHT_1_mesh# 4.00000000000000E+0003#"), std::string::npos);
  EXPECT_NE(out.find("autorun: camera 1 3 -4"), std::string::npos) << out;

  // The raider's placement at the outpost's post, and both trees, in the
  // engine log.
  const std::string log = dir.Read("logs/engine_log.txt");
  EXPECT_NE(log.find("engine_AddObj: className: "), std::string::npos);
  EXPECT_NE(log.find("mesh: ship, \"outpost_post\" \""), std::string::npos) << log;
  const size_t system = log.find("PLANET SYSTEM{"), engine = log.find("ENGINE{");
  ASSERT_NE(system, std::string::npos);
  ASSERT_NE(engine, std::string::npos);
  EXPECT_NE(log.find("  WELocationClass", system), std::string::npos);
  EXPECT_NE(log.find("}ENGINE", engine), std::string::npos);

  // After "goToPoint" the raider closes in on the gate.
  EXPECT_NE(out.find("mission: raider to the raid point "), std::string::npos);
  const std::vector<double> range = NumbersAfter(out, "check: raider to the gate ");
  ASSERT_GE(range.size(), 10u) << out;
  EXPECT_GT(range.front(), 300);
  EXPECT_LT(*std::min_element(range.begin(), range.end()), range.front() - 150);
  EXPECT_NE(out.find("mission: station in the raider's gun cone "), std::string::npos);
  // The game's normal end writes nothing: the sound output is closed, and
  // the game does not tell its every tick.
  EXPECT_EQ(out.find("AL lib"), std::string::npos) << out;
  EXPECT_EQ(out.find("mission: raider to the gate"), std::string::npos) << out;

  // The captured frames open as pictures of the game's size.
  std::vector<fs::path> files;
  ASSERT_TRUE(fs::exists(dir.File("capture")));
  for (const auto& folder : fs::directory_iterator(dir.File("capture")))
    for (const auto& f : fs::directory_iterator(folder.path())) files.push_back(f.path());
  ASSERT_GE(files.size(), 1u);
  for (const fs::path& f : files) {
    SDL_Surface* s = SDL_LoadBMP(f.c_str());
    ASSERT_NE(s, nullptr) << f << ": " << SDL_GetError();
    EXPECT_EQ(s->w, 1024);  // the window's width (its height takes the frame)
    SDL_FreeSurface(s);
  }
}

}  // namespace
