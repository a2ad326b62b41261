// The game program itself, started headless on a copy of the sample game folder.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include <filesystem>
#include <string>

#include "platform/d3dx9math.h"
#include "core/LuaEval.h"
#include "core/SettingsRecord.h"
#include "render/CMParser.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The sample's heads-up controls, which the desktop binds after the scripts.
constexpr char kHudControls[] = "dofile('data/Scripts/interface/hud.lua') iHud.Build()\n";
// The sample's file functions: the game reads the player's profile settings
// through loadData at start-up.
constexpr char kFileFunctions[] = "dofile('data/Scripts/files.lua')\n";

using vltest::CopyGame;

// Runs the copied sample game until the script condition holds after a tick
// (at most 3000 ticks); answers the exit code, the output in out.
int RunSampleUntil(const vltest::TempDir& dir, const std::string& condition, std::string& out,
                   const std::string& body = "", const std::string& setup = "") {
  vltest::AfterSampleTicks(dir, body + "  if (" + condition + ") or ticks == 3000 then engine_Serv('game', 'quit') end",
                           setup);
  return vltest::RunGame(dir, out);
}

TEST(HeadlessRun, StartsRunsFramesAndQuitsThroughTheScript) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-quit");
  dir.Write("data/Scripts/main.lua",
            std::string(kHudControls) + kFileFunctions +
            "iProfiles = {} function iProfiles.Save() local f = io.open('saved.txt', 'w') f:write('saved') f:close() end\n"
            "iRootMenu = {} iDesktop = {} iLoading = {} function iLoading.Open(t) end\n"
            "calls = 0 total = 0\n"
            "function beh_Init() end\n"
            "function obj_Tick(ms)\n"
            "  calls = calls + 1 total = total + ms\n"
            "  if calls == 3 then\n"
            "    local f = io.open('ticks.txt', 'w') f:write(calls, ' ', total) f:close()\n"
            "    engine_Serv('game', 'quit')\n"
            "  end\n"
            "end\n");
  std::string out;
  int rc = vltest::RunGame(dir, out);
  EXPECT_EQ(rc, 0) << out;
  std::string ticks = dir.Read("ticks.txt");
  ASSERT_FALSE(ticks.empty()) << out;
  EXPECT_EQ(ticks.substr(0, 2), "3 ");
  EXPECT_GE(std::stoi(ticks.substr(2)), 300);
  EXPECT_EQ(dir.Read("saved.txt"), "saved");  // shutdown ran iProfiles.Save()
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));  // nothing went wrong: no report
  EXPECT_TRUE(fs::exists(dir.Path() + "/logs/log.txt"));
}

// A display number no X server serves on this machine: neither its socket
// nor its lock file exists.
std::string DisplayOfNoServer() {
  for (int n = 917; n < 1000; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
  return ":999";
}

// Where DISPLAY names no server, a game not told to run unseen says it has
// no display and ends with 1 before its window (SDL would fall back to its
// offscreen driver, and the player would see nothing and hear nothing of
// why); told so with SDL_VIDEODRIVER=offscreen, it runs and ends well.
TEST(HeadlessRun, WithoutADisplayTheGameSaysSoAndEndsUnlessAskedToRunUnseen) {
  const std::string display = DisplayOfNoServer();
  const struct {
    const char* driver;  // SDL_VIDEODRIVER, or null for none
    int exitCode;
    bool ran;
  } cases[] = {{nullptr, 1, false}, {"offscreen", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver ? c.driver : "no driver asked for");
    vltest::TempDir dir;
    CopyGame(dir, "headless-nodisplay");
    dir.Write("data/Scripts/main.lua",
              std::string(kHudControls) + kFileFunctions +
                  "iProfiles = {} function iProfiles.Save() end\n"
                  "iRootMenu = {} iDesktop = {} iLoading = {} function iLoading.Open(t) end\n"
                  "function beh_Init() end\n"
                  "function obj_Tick(ms)\n"
                  "  local f = io.open('ran.txt', 'w') f:write('ran') f:close()\n"
                  "  engine_Serv('game', 'quit')\n"
                  "end\n");
    // No Wayland display either, and the driver asked for or none.
    const std::string env = std::string("-u SDL_VIDEODRIVER ") + (c.driver ? "SDL_VIDEODRIVER=" + std::string(c.driver) + " " : "") +
                            "DISPLAY=" + display + " WAYLAND_DISPLAY=vl-no-display-" + std::to_string(getpid()) + " ";
    std::string out;
    EXPECT_EQ(vltest::RunProgram("/usr/bin/env", env + "'" + dir.File("veloran") + "'", dir.Path(), &out), c.exitCode)
        << out;
    EXPECT_EQ(dir.Read("ran.txt") == "ran", c.ran) << out;
    const std::string said = "no display to show the game on (DISPLAY \"" + display + "\" names no display that answers)";
    EXPECT_EQ(out.find(said) != std::string::npos, !c.ran) << out;
    EXPECT_EQ(dir.Read("logs/errlog.txt").find(said) != std::string::npos, !c.ran) << dir.Read("logs/errlog.txt");
  }
}

TEST(HeadlessRun, TheGameCutsAndCachesTheSampleModelsSphereTrees) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-spheres");
  for (const char* m : {"ship", "station"}) fs::remove(dir.Path() + "/data/models/" + m + ".cm2");
  // The sample's own scripts place the ships and the station; a few ticks later the game quits.
  vltest::AfterSampleTicks(dir, "  if n == 3 then engine_Serv('game', 'quit') end");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  for (const char* m : {"ship", "station"}) {
    const std::string model = dir.Path() + "/data/models/" + m + ".cm";
    ASSERT_TRUE(fs::exists(model + "2")) << m;
    EXPECT_EQ(CMFileDosDate(model + "2"), CMFileDosDate(model)) << m;
  }
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
  // Building the helpers and trees reports nothing.
  const std::string errors = dir.Read("logs/errlog.txt");
  for (const char* unit : {"Helper", "Sphere", "MeshGeometry", "BSMesh"})
    EXPECT_EQ(errors.find(unit), std::string::npos) << errors;
}

TEST(HeadlessRun, TheScenesStartViewIsTheGameCamerasAndScriptsReadIt) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-camera");
  dir.Write("data/Scripts/main.lua",
            std::string(kHudControls) + kFileFunctions +
            "iProfiles = {} function iProfiles.Save() end\n"
            "iRootMenu = {} iDesktop = {} iLoading = {} function iLoading.Open(t) end\n"
            "function beh_Init() end\n"
            "function obj_Tick(ms)\n"
            "  local f = io.open('camera.txt', 'w') f:write(table.concat({engine_CameraGetPos()}, ',')) f:close()\n"
            "  engine_Serv('game', 'quit')\n"
            "end\n");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  // No scene built at start-up moves the game camera's engine camera: the
  // scripts read its start place until they move it themselves.
  EXPECT_EQ(dir.Read("camera.txt"), "0,0,0") << out;
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
}

TEST(HeadlessRun, TheSampleGameStartsAndRunsWithAnEmptyErrorLog) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-sample");
  // The sample's own scripts, with a tick that quits after three calls.
  vltest::AfterSampleTicks(dir, "  if ticks == 3 then engine_Serv('game', 'quit') end");
  std::string out;
  int rc = vltest::RunGame(dir, out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(fs::exists(dir.Path() + "/logs/errlog.txt")) << out;
  // Optional values the scripts leave out (material maps, table keys) are no errors.
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
  // The device's capabilities in the text log: the instruction slots the GL back end runs.
  const std::string log = dir.Read("logs/log.txt");
  EXPECT_NE(log.find("Pixel shader version 2.0: supported, instructions slots: 512"), std::string::npos) << log;
}

TEST(HeadlessRun, ScriptFaultEndsTheGameWithAnErrorReport) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-fault");
  dir.Write("data/Scripts/main.lua",
            "function beh_Init() engine_Serv('nosuchservice', 'x') end\n"
            "function obj_Tick(ms) end\n");
  std::string out;
  int rc = vltest::RunGame(dir, out);
  EXPECT_EQ(rc, 1) << out;
  ASSERT_TRUE(fs::exists(dir.Path() + "/Logs/ErrorLogs")) << out;
  std::string report;
  for (auto& e : fs::directory_iterator(dir.Path() + "/Logs/ErrorLogs"))
    report = dir.Read("Logs/ErrorLogs/" + e.path().filename().string());
  EXPECT_NE(report.find("incorrect service"), std::string::npos) << report;
}

TEST(HeadlessRun, WrongSizedSettingsRecordEndsTheGameBeforeItsWindow) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-badcfg");
  dir.Write("config.bin", std::string(571, '\0'));
  // In place of the settings dialog, a program that notes where it started.
  dir.Write("setup", "#!/bin/sh\npwd > setup-started.txt\n");
  fs::permissions(dir.File("setup"), fs::perms::owner_all);
  std::string out;
  int rc = vltest::RunGame(dir, out);
  EXPECT_EQ(rc, 1);
  // The game's output pipe closes only when the setup program has ended too.
  EXPECT_EQ(dir.Read("setup-started.txt"), fs::canonical(dir.Path()).string() + "\n") << out;
}

// A whole record whose display size no window can have (here one pixel past
// the largest side the game takes; ReadConfigTest holds the other sizes) is
// named in a line, and the setup program starts in place of the game.
TEST(HeadlessRun, ARecordOfASizeNoWindowCanHaveIsNamedAndSetupStarts) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-bigcfg");
  SettingsRecord record;
  ASSERT_EQ(ReadSettingsFile(dir.File("config.bin"), record), SettingsReadResult::Ok);
  record.width = kMaxDisplaySide + 1;
  record.height = 768;
  ASSERT_TRUE(WriteSettingsFile(dir.File("config.bin"), record));
  dir.Write("setup", "#!/bin/sh\npwd > setup-started.txt\n");
  fs::permissions(dir.File("setup"), fs::perms::owner_all);
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 1);
  EXPECT_NE(out.find("config.bin: the display size 16385 x 768 is not one a window or a display mode can have"),
            std::string::npos)
      << out;
  EXPECT_EQ(dir.Read("setup-started.txt"), fs::canonical(dir.Path()).string() + "\n") << out;
}

TEST(HeadlessRun, ScriptsRecordTheRunningGameAsBmpFilesThatOpen) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-capture");
  // The sample game's own script (its capture settings included), driven by ticks.
  vltest::AfterSampleTicks(dir,
                           "  if n == 2 then engine_CaptureStart() end\n"
                           "  if n == 32 then engine_CaptureStop() engine_Serv('game', 'quit') end");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  ASSERT_TRUE(fs::exists(dir.File("capture"))) << out;
  std::vector<fs::path> files;
  for (const auto& folder : fs::directory_iterator(dir.File("capture")))
    for (const auto& f : fs::directory_iterator(folder.path())) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  // Thirty ticks between start and stop, each at least 100 ms and one frame
  // at the least: three seconds at ten frames a second, or, where a frame
  // takes longer than a tick, thirty passes of which every third or fourth
  // is captured, leave a sequence however slow the machine.
  ASSERT_GE(files.size(), 2u);
  for (size_t i = 0; i < files.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.bmp", i);
    EXPECT_EQ(files[i].filename().string(), name);
    SDL_Surface* s = SDL_LoadBMP(files[i].c_str());
    ASSERT_NE(s, nullptr) << files[i] << ": " << SDL_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(s);
    EXPECT_EQ(rgb->w, 1024);
    // Every frame shows the sample scene: the dark star sky of the sample planet
    // system along the top edge (smoke or a drifting rock may cross a part of
    // it) and nowhere the clear colour, lit objects in the middle half (the
    // chase view keeps ship A below the centre).
    int dark = 0, edge = 0, clear = 0;
    for (int y = 0; y < rgb->h; ++y)
      for (int x = 0; x < rgb->w; ++x) {
        const auto* p = static_cast<const uint8_t*>(rgb->pixels) + rgb->pitch * y + x * 3;
        clear += p[0] == 0x0D && p[1] == 0x1A && p[2] == 0x26;
        if (y < 8) ++edge, dark += p[0] + p[1] + p[2] < 3 * 0x40;
      }
    EXPECT_GT(dark, edge / 2) << files[i];
    EXPECT_LT(clear, rgb->w * rgb->h / 100) << files[i];
    int brightest = 0;
    for (int y = rgb->h / 4; y < rgb->h * 3 / 4; y += 2)
      for (int x = rgb->w / 4; x < rgb->w * 3 / 4; x += 2) {
        const auto* p = static_cast<const uint8_t*>(rgb->pixels) + rgb->pitch * y + x * 3;
        brightest = std::max(brightest, p[0] + p[1] + p[2]);
      }
    EXPECT_GT(brightest, 3 * 0x60) << files[i];
    SDL_FreeSurface(rgb);
  }
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
  EXPECT_NE(dir.Read("logs/log.txt").find("CAPTURE: TIMER(END): "), std::string::npos);
}

// The sample's chase view rides behind ship A as it flies to the station: the
// camera moves as far as the ship closes in. A stealth regime put on the ship
// changes its values while on and gives them back when it is gone. The game
// runs its own start-up in frames of exactly 30 ms, so the flight is the same
// in every build and on every machine (the sample's ticks then come every
// 120 ms); the scripts' lines go to a file. The chase view follows ship A
// until the sample's pilot takes the view to the player's ship (from its
// 45th tick on, when it first logs the player ship's speed).
TEST(HeadlessRun, TheChaseViewFollowsShipAAndARegimeChangesItsValuesWhileOn) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-chase");
  // Until a tick finds ship A closed in by 600 units, or the pilot took the view.
  vltest::AfterSampleTicks(
      dir, "  near = near or (world.ordered and engine_PhRange(obj.ship_a.hex, obj.station.hex) < 613) or pilot.step > 0",
      vltest::PrintTo("printed.txt"));
  vltest::RunFramesInChild(dir, [](int, std::ostream&) { return EvalLuaString("near and 'near' or ''") != "near"; });
  const std::string out = dir.Read("printed.txt");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  std::istringstream lines(out);
  std::string line;
  std::vector<D3DXVECTOR3> camera;
  std::vector<float> range;
  while (std::getline(lines, line) && line.rfind("player ship speed:", 0) != 0) {
    float x, y, z, r;
    if (std::sscanf(line.c_str(), "camera at %f %f %f", &x, &y, &z) == 3) camera.push_back(D3DXVECTOR3(x, y, z));
    if (std::sscanf(line.c_str(), "ship_a to station: %f", &r) == 1) range.push_back(r);
  }
  // The first line is the start view; the chase view holds from the second on.
  ASSERT_GE(camera.size(), 3u) << out;
  ASSERT_EQ(range.size(), camera.size()) << out;
  // Up to the first line within 613 of the station, or the last on ship A.
  size_t k = 1;
  while (k + 1 < range.size() && range[k] >= 613) ++k;
  const D3DXVECTOR3 moved = camera[k] - camera[1];
  const float closed = range[1] - range[k];
  EXPECT_GT(closed, 500.0f) << out;
  EXPECT_NEAR(D3DXVec3Length(&moved), closed, closed * 0.05f) << out;
  EXPECT_NE(out.find("stealth before: invisible 0, p_engine  1.00000000000000E+0002/ 1.00000000000000E+0002"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("stealth on: invisible 1, p_engine  5.00000000000000E+0001/ 5.00000000000000E+0001"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("stealth off: invisible 0, p_engine  1.00000000000000E+0002/ 1.00000000000000E+0002"),
            std::string::npos)
      << out;
}

// The sample's player: "pship" flies under the player's flight model, its
// speed rising to the target the script gave; two seconds in the player saves
// a game into the new profile "pilot" (four files) and loads it; the
// objective reaches the scripts.
TEST(HeadlessRun, ThePlayersShipFliesAndAGameIsSavedAndLoaded) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-player");
  fs::remove_all(dir.File("data/profiles/pilot"));
  std::string out;
  // The flight goes on until, after the load, the ship flies at the target
  // the script gave (120 of its speed): however the frame times shape its
  // course (whether and how hard it strikes the station's ring, how long it
  // then ramps back), the check ends at that step, not after a fixed time.
  ASSERT_EQ(RunSampleUntil(dir, "check.loaded and tonumber(engine_GetObjSpeed(engine_GetHex('obj.pship'))) == 120", out,
                           vltest::SaveThenLoadWhen("pilot.time >= 2000"), vltest::PlayerSavesAndLoads()),
            0)
      << out;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  std::istringstream lines(out);
  std::string line;
  std::vector<int> speed;
  while (std::getline(lines, line)) {
    int v;
    if (std::sscanf(line.c_str(), "player ship speed: %d", &v) == 1) speed.push_back(v);
  }
  ASSERT_GE(speed.size(), 10u) << out;
  EXPECT_EQ(speed.front(), 0);
  // The run ended at the target speed, not at the check's bound of ticks.
  // (Where it strikes the station depends on the frame times here;
  // PlayerStrikeRunTest flies the same start in frames of exactly 30 ms and
  // checks the strike.)
  EXPECT_EQ(speed.back(), 120) << out;
  for (const char* f : {"info.lua", "player.lua", "pship.lua", "items.lua"})
    EXPECT_TRUE(fs::exists(dir.File(std::string("data/profiles/pilot/save/save_0/") + f))) << f;
  EXPECT_TRUE(fs::exists(dir.File("data/profiles/pilot/settings.lua")));
  for (const char* text : {"objective pirate: Destroy the pirate", "saved: save_0", "loaded: save_0",
                           "player ship file: data/profiles/pilot/save/save_0/pship.lua", "next part: part_2"})
    EXPECT_NE(out.find(text), std::string::npos) << text;
}

// The check a player runs by dropping autorun.lua into the scripts: it starts
// the sample's timeline at once (with the fly-by); once "pship" is the
// player's ship it starts a game as the menu's New game does,
// sets the speed to half and one step up, holds the fire key's service for
// two seconds and logs the player's shots and set speed.
TEST(HeadlessRun, AnAutorunCheckFliesAndFiresThePlayersShip) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-autorun");
  fs::remove_all(dir.File("data/profiles/pilot"));
  dir.Write("data/Scripts/autorun.lua", R"lua(
game.start()
local sampleTick, step = obj_Tick, 0
function obj_Tick(ms)
  sampleTick(ms)
  if pilot.step < 2 then return end
  step = step + 1
  if step == 1 then
    iMenu.NewGame()
    engine_Serv("SHIP", "SPEED", "SET", "50")
    engine_Serv("SHIP", "SPEED", "UP")
    engine_Serv("GUNS", "SHOOTON")
  elseif step == 20 then
    engine_Serv("GUNS", "SHOOTOFF")
    log("autorun: shots " .. engine_GetVar("player.statistics.shotCounter") ..
        ", primary " .. engine_GetVar("player.statistics.primaryShotCounter") ..
        ", set speed " .. engine_GetVar("obj.pship.param.p_engine.cur"))
    engine_Serv("GAME", "QUIT")
  end
end
)lua");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  int shots = 0, primary = 0;
  char speed[64] = {};
  const size_t at = out.find("autorun: shots ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "autorun: shots %d, primary %d, set speed %63[^\n]", &shots, &primary, speed), 3)
      << out.substr(at);
  // The gun reloads in half a second: two seconds of fire give a few shots,
  // all of the primary gun.
  EXPECT_GE(shots, 2) << out.substr(at);
  EXPECT_EQ(primary, shots);
  // Half of the engine's 100, then one twentieth more.
  EXPECT_EQ(std::stof(speed), 55.0f) << speed;
}

// The sample fires the player ship's cockpit item: the view moves from behind
// the ship into it, the eye riding at the cockpit's "cam_pos" (within a few
// units of the ship's centre), and after a second ends the use and the chase
// view puts the eye back behind the ship. The station stands still at its
// place, so the eye's range to it against the ship's tells where the eye is.
TEST(HeadlessRun, TheCockpitItemShowsTheViewFromTheCockpitAndTheChaseViewFollowsAgain) {
  vltest::TempDir dir;
  CopyGame(dir, "headless-cockpit");
  // Each frame's line; the player's clock is held back while the cockpit
  // shows until eight frames are written, whatever the frame times, and the
  // game quits five frames after the chase view is back.
  vltest::AfterSampleTicks(
      dir,
      "  if pilot.view == 'cockpit' then held = held + 1 if held < 8 then pilot.time = 0 end end\n"
      "  if pilot.cockpitShown and pilot.view == 'chase' then after = after + 1 end\n"
      "  if pilot.step > 0 then\n"
      "    local x, y, z = engine_CameraGetPos()\n"
      "    print('view ' .. pilot.view .. ' ' .. ms .. ' ' .. x .. ' ' .. y .. ' ' .. z .. ' ' ..\n"
      "          engine_PhRange(engine_GetVar('obj.pship.hex'), engine_GetVar('obj.station.hex')))\n"
      "  end\n"
      "  if after == 5 or ticks == 3000 then engine_Serv('game', 'quit') end",
      "local held, after = 0, 0\n");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  EXPECT_NE(out.find("view: cockpit, used 1"), std::string::npos) << out;
  EXPECT_NE(out.find("view: chase, used 0"), std::string::npos) << out;
  struct Line {
    std::string view;
    float ms;
    D3DXVECTOR3 eye;
    float range;
  };
  std::vector<Line> seen;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    char view[16];
    Line l;
    if (std::sscanf(line.c_str(), "view %15s %f %f %f %f %f", view, &l.ms, &l.eye.x, &l.eye.y, &l.eye.z, &l.range) ==
        6)
      seen.push_back({view, l.ms, l.eye, l.range});
  }
  // The lines are written before the frame's camera step: the view a line
  // names shows from the line after its first.
  size_t in = 0;
  while (in < seen.size() && seen[in].view != "cockpit") ++in;
  size_t out2 = in;
  while (out2 < seen.size() && seen[out2].view == "cockpit") ++out2;
  ASSERT_GT(in, 0u) << out;
  ASSERT_LT(out2 + 2, seen.size()) << out;
  ASSERT_GE(out2, in + 8) << out;
  const D3DXVECTOR3 station(1200, 150, 100);  // the system model's "station_place"
  // The eye sits in the cockpit, about 15 units ahead of the centre of the
  // player's ship (its "slot_cockpit" and the cockpit's eye point).
  for (size_t i = in + 1; i < out2; ++i) {
    const D3DXVECTOR3 toStation = station - seen[i].eye;
    EXPECT_NEAR(D3DXVec3Length(&toStation), seen[i].range, 20.0f) << i;
  }
  // Into the cockpit from about 150 behind and 40 above, and back out: the
  // eye jumps by that, less what the ship flew in the frame (below 130 a
  // second).
  const D3DXVECTOR3 into = seen[in + 1].eye - seen[in].eye, outOf = seen[out2 + 1].eye - seen[out2].eye;
  EXPECT_GT(D3DXVec3Length(&into) + 0.13f * seen[in + 1].ms, 120.0f) << out;
  EXPECT_GT(D3DXVec3Length(&outOf) + 0.13f * seen[out2 + 1].ms, 120.0f) << out;
}

}  // namespace
