// The start-up sequence, run in a child process on a small game folder.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileRecord.h"
#include "core/Core.h"
#include "core/Errors.h"
#include "core/SettingsRecord.h"
#include "core/VarManager.h"
#include "platform/Platform.h"
#include "platform/VideoModule.h"
#include "platform/Window.h"
#include "platform/dsound.h"
#include "render/RE_Clone.h"
#include "render/RE_TEngine.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "sound/SE_Core.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_desktop.h"

namespace {

struct GameFolder {
  std::string caption;
  std::string consoleExtra;  // more lines for default.ini
  uint32_t width = 1024, height = 768;
  uint8_t sound = 0;
};

// The game folder: its settings, its start-up files and a main script that
// builds the interface with the cursor layer's images in order (the centre
// cross second) and ends with the extra lines.
void Prepare(const vltest::TempDir& dir, const GameFolder& g,
             const std::vector<std::string>& cursorNames = {"arrow", "cross"}, const std::string& scriptExtra = "") {
  std::string cursorImages;
  for (const std::string& name : cursorNames)
    cursorImages += "run('insert', '" + name + "', 'CursorLayer', '', 'TImageNode')\n";
  dir.Write("data/Scripts/default.ini", "win.caption = \"" + g.caption + "-" + std::to_string(getpid()) + "\"\npath.data = data/\n" + g.consoleExtra);
  dir.Write("local.ini", "; nothing here\n");
  // The scripts note what each call of start-up finds already done.
  dir.Write("data/Scripts/main.lua",
            "trace = {}\n"
            "local function seen(v) return v ~= nil and 'set' or 'nil' end\n"
            "table.insert(trace, 'main:' .. type(engine_Serv))\n"
            "iProfiles = {} function iProfiles.Save() end\n"
            "iRootMenu = {} iDesktop = {}\n"
            "iLoading = {} function iLoading.Open(t) loadArgs = t\n"
            "  table.insert(trace, 'open:' .. seen(iProfiles.CurProfileId) .. ',' .. seen(iRootMenu.BuildVersion)) end\n"
            "function beh_Init()\n"
            "  table.insert(trace, 'beh_Init:' .. seen(iProfiles.CurProfileId) .. ',' .. seen(iRootMenu.BuildVersion)) end\n"
            "function obj_Tick(ms) end\n"
            // The controls the desktop binds once the scripts ran.
            "for _, n in ipairs({'CommandPanel', 'spaceAH', 'Map', 'IndicatorArray', 'FOVVariator', 'Radar',\n"
            "                    'CountdownTimer', 'GameTimer', 'dataWeaponOn', 'dataWeaponOff', 'Items_Panel_Left'}) do\n"
            "  run('insert', n, 'desktop') end\n"
            // The status display's panels.
            "for _, n in ipairs({'Deflection', 'RocketLockAnimPointer', 'bar_Energy', 'panel_Energy', 'MaxEnergy',\n"
            "  'MinEnergy', 'P_PowerValue', 'Overheat', 'bar_Speed', 'point_Speed', 'MaxSpeed', 'MinSpeed',\n"
            "  'P_SpeedValue', 'MachSpeedIcon', 'bar_Temperature', 'ForsageTransporant', 'point_MaxSpeed',\n"
            "  'cur_MaxSpeed', 'ParametersPanel', 'p_back_icon', 'sp_icon', 'ap_icon', 'dp_icon', 'sp_label',\n"
            "  'ap_label', 'dp_label', 'sp_bar', 'ap_bar', 'dp_bar', 'itCriticalDamageValue', 'TargetPanel',\n"
            "  'TargetViewport', 'EnemyShipInfo', 'TargetAnimationPanel', 'ShipName', 'SpeedValue', 'RangeValue',\n"
            "  'KillMessage', 'TargetDurabilityBar', 'TargetArmorBar', 'TargetShieldBar'}) do\n"
            "  run('insert', n, 'desktop') end\n"
            // The cursor's images and the sequencer's markers.
            "run('insert', 'CursorLayer', 'desktop', '', 'TMegaButton')\n" +
            cursorImages +
            "run('insert', 'SequencerLayer', 'desktop', '', 'TMegaButton')\n"
            "for n = 1, 7 do run('insert', 'Sequencer_' .. n, 'SequencerLayer', '', 'TMegaButton') end\n"
            "for n = 0, 4 do for _, row in ipairs({'Gun_', 'Gun_Bar_', 'Rocket_', 'Rocket_Bar_'}) do\n"
            "  run('insert', row .. n, 'desktop') end end\n"
            "for i = 1, 4 do for _, item in ipairs({'LItems_' .. i, 'LItems_' .. i .. '_count'}) do\n"
            "  run('insert', item, 'Items_Panel_Left') end end\n"
            "function loadData(path, file) local f = io.open(file, 'r') if not f then return end\n"
            "  local chunk = loadstring(f:read('*a')) f:close()\n"
            "  loaded_table = chunk and chunk() engine_UpdateToEngine(path, 'loaded_table') end\n" +
                scriptExtra);
  SettingsRecord r;
  r.width = g.width;
  r.height = g.height;
  r.sound = g.sound;
  ASSERT_TRUE(WriteSettingsFile(dir.File("config.bin"), r));
}

// Runs the start-up in the current (child) process in the game folder.
void StartUpIn(const vltest::TempDir& dir, std::vector<std::string> args = {}) {
  vltest::StartGameHere(dir, std::move(args));
}

// Runs the start-up in the current (child) process and prints a summary line.
[[noreturn]] void StartInChild(const vltest::TempDir& dir, std::vector<std::string> args) {
  StartUpIn(dir, std::move(args));
  // The steps after the last script call: the console height, the desktop's drawing and framing.
  std::string trace = EvalLuaString("table.concat(trace, ' ')");
  std::fprintf(stderr, "TRACE=%s END=%g,%d,%d SOUND=%s VAR=%d SCALE=%.5f,%.5f\n", trace.c_str(),
               IeVars().GetFloat("con.h"), Desktop()->drawingEnabled, Desktop()->startupFraming,
               SoundEngine()->ClassName(), IniVars().GetInt("sound"), InterfaceScaleX, InterfaceScaleY);
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(StartupDeath, StepsRunInOrderAndTheSilentEngineStandsInWhenSoundIsOff) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-order", "", 1024, 768, 0});
  // The main script runs with the engine functions registered; beh_Init before the
  // profile and version statements; iLoading.Open after both; then the last steps.
  EXPECT_EXIT(StartInChild(dir, {}), ::testing::ExitedWithCode(0),
              "TRACE=main:function beh_Init:nil,nil open:set,set END=100,1,0 SOUND=TSoundGag VAR=0 "
              "SCALE=1.00000,1.00000");
}

// The start keeps the record of the files the game writes beside the
// program: made at the first start, with its key and no report; one that
// cannot be read (its key cut short) is told once, and a new one is kept;
// one whose digests file is padded far past the most it holds is read no
// further, and what is cut off it told; a folder where the list of the
// scripts' writes goes is told once, moved aside, and the list kept anew.
[[noreturn]] void StartAndTellTheRecord(const vltest::TempDir& dir) {
  StartUpIn(dir);
  std::vector<std::string> told;
  for (const std::string& text : ReportedErrors().recent)
    if (text.find("record") != std::string::npos) told.push_back(text);
  std::fprintf(stderr, "RECORD open=%d key=%d reports=%d\n", platform::WrittenFiles().IsOpen() ? 1 : 0,
               static_cast<int>(vltest::ReadFile(dir.File("record/key")).size()), static_cast<int>(told.size()));
  for (const std::string& text : told) std::fprintf(stderr, "REPORT %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(StartupDeath, TheStartKeepsTheRecordOfTheFilesTheGameWritesBesideTheProgramAndTellsWhatItCutOffOrSetAside) {
  vltest::TempDir fresh, damaged;
  Prepare(fresh, {"startup-record", "", 1024, 768, 0});
  EXPECT_EXIT(StartAndTellTheRecord(fresh), ::testing::ExitedWithCode(0), "RECORD open=1 key=32 reports=0\n");
  // Its digests file padded far past the most it holds: read no further,
  // the rest cut off and said.
  ASSERT_TRUE(std::filesystem::is_regular_file(fresh.File("record/files")));
  std::filesystem::resize_file(fresh.File("record/files"), std::uintmax_t{1} << 30);
  EXPECT_EXIT(StartAndTellTheRecord(fresh), ::testing::ExitedWithCode(0),
              "RECORD open=1 key=32 reports=1\nREPORT TCore.StartUp: the record of the files the game wrote was "
              "cut: [^\n]*record/files held [0-9]+ bytes past");
  std::filesystem::remove_all(fresh.File("record/script-writes"));
  std::filesystem::create_directories(fresh.File("record/script-writes/inner"));
  EXPECT_EXIT(StartAndTellTheRecord(fresh), ::testing::ExitedWithCode(0),
              "RECORD open=1 key=32 reports=1\nREPORT TCore.StartUp: the record of the files the game's scripts "
              "wrote was set aside: [^\n]*record/script-writes was a folder and was moved to [^\n]*"
              "record/script-writes.aside; the scripts' writes are listed anew");
  EXPECT_TRUE(std::filesystem::is_regular_file(fresh.File("record/script-writes")));
  EXPECT_EXIT(StartAndTellTheRecord(fresh), ::testing::ExitedWithCode(0), "RECORD open=1 key=32 reports=0\n");
  Prepare(damaged, {"startup-record-damaged", "", 1024, 768, 0});
  damaged.Write("record/key", "short");
  EXPECT_EXIT(StartAndTellTheRecord(damaged), ::testing::ExitedWithCode(0),
              "RECORD open=1 key=32 reports=1\nREPORT TCore.StartUp: the record of the files the game wrote could "
              "not be read: [^\n]*key is damaged; a new record is kept from now on; the files written before load "
              "as files from elsewhere");
}

TEST(StartupDeath, SoundVariableOverridesTheRecordAndScaleFollowsTheDisplay) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-sound", "sound = 1\n", 800, 600, 0});
  EXPECT_EXIT(StartInChild(dir, {}), ::testing::ExitedWithCode(0),
              "SOUND=TSoundEngine VAR=1 SCALE=0.78125,0.78125");
}

// With logging on, the render root writes the making of its render-list
// pool into log.txt between two lines that give the memory left, before the
// device's capabilities.
TEST(StartupDeath, TheRenderRootLogsItsRenderListPoolWithTheMemoryLeft) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-log", "", 1024, 768, 0});
  dir.Write("mirk_extra.ini", "log_enable=true\n");
  EXPECT_EXIT(StartInChild(dir, {}), ::testing::ExitedWithCode(0), "TRACE=");
  std::vector<std::string> lines;
  std::istringstream log(dir.Read("logs/log.txt"));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  auto at = [&](const std::string& pattern) {
    const std::regex re("\\d\\d:\\d\\d:\\d\\d: " + pattern);
    for (size_t i = 0; i < lines.size(); ++i)
      if (std::regex_match(lines[i], re)) return static_cast<int>(i);
    return -1;
  };
  const std::string memory = "dwAvailPhys: \\d+ kb, dwAvailPageFile: \\d+ kb";
  const int before = at("<<<-TEngineClass\\.Init: ObjManagerClass\\.Init\\(3DEngine\\)\\[3000\\]" + memory);
  const int after = at(">>>-TEngineClass\\.Init: ObjManagerClass\\.Init\\(3DEngine\\)\\[3000\\]" + memory);
  const int device = at("RENDER ENGINE: CreateDrawObjects: ");
  ASSERT_GE(before, 0) << dir.Read("logs/log.txt");
  EXPECT_EQ(after, before + 1);
  EXPECT_LT(after, device);
}

TEST(StartupDeath, MissingSettingsRecordStartsSetupAndEnds) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-nocfg", "", 1024, 768, 0});
  std::remove(dir.File("config.bin").c_str());
  EXPECT_EXIT(StartInChild(dir, {}), ::testing::ExitedWithCode(1), "setup");
}

// The makers of the render units' components are registered by start-up:
// a unit of the running game gets each component, and the root reaches its
// sprite renderers through its own render ops.
TEST(StartupDeath, RenderUnitsOfTheRunningGameGetTheirComponents) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-components", "", 1024, 768, 0});
  EXPECT_EXIT(
      {
        StartUpIn(dir);
        TBaseRenderUnit* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(EngineRoot());
        EngineRoot()->AddChild(unit);
        IBRURenderStates* states = nullptr;
        IEngineObject* fog = nullptr;
        unit->GetRenderStates(states);
        unit->GetFog(fog);
        IRenderOps* ops = unit->GetRenderOps();
        auto name = [](IEngineObject* o) { return o ? std::string(o->GetSelf()->ClassName()) : std::string("none"); };
        std::vector<std::string> names;  // the root keeps its children sorted by their sort values
        for (TBaseRenderUnit* c : *EngineRoot()->Children())
          if (c && c->GetName().rfind("SpritesRenderer", 0) == 0) names.push_back(c->GetName());
        std::sort(names.begin(), names.end());
        std::string renderers;
        for (const std::string& n : names) renderers += n + ",";
        void* copyIface = nullptr;
        std::fprintf(stderr, "STATES=%s FOG=%s OPS=%s ROOTOPS=%s COPY=%d RENDERERS=%s\n", name(states).c_str(),
                     name(fog).c_str(), name(ops).c_str(), name(EngineRoot()->GetRenderOps()).c_str(),
                     ops && ops->QueryInterface(IID_ICreateCopy, &copyIface) == S_OK, renderers.c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      // The sprite renderers join the root when the first unit drawing sprites
      // asks for them; start-up itself draws none (the world is the scripts').
      "STATES=RenderStateManagerClass FOG=FogClass OPS=RenderOpsClass ROOTOPS=RenderOpsClass COPY=1 "
      "RENDERERS=\n");
}

// The Lua statements of start-up see values from files and the command line
// only as data.
TEST(StartupDeath, DebugStartNeedsTwoParametersAndQuotedValuesStayData) {
  for (int params : {1, 2}) {
    vltest::TempDir dir;
    Prepare(dir, {"startup-debug-" + std::to_string(params), "", 1024, 768, 0});
    // Command-line pairs name settings of the "ini" table.
    std::vector<std::string> args{"godmode", "1"};
    args.resize(params);
    EXPECT_EXIT(
        {
          StartUpIn(dir, args);
          std::string dbg = EvalLuaString("tostring(iDesktop.DebugStart)");
          std::string version = EvalLuaString("iRootMenu.BuildVersion");
          std::string onLoad = EvalLuaString("tostring(loadArgs.loadgame) .. '/' .. tostring(loadArgs.mission)");
          std::fprintf(stderr, "DEBUG=%s VERSION_SET=%d LOAD=%s\n", dbg.c_str(), !version.empty(), onLoad.c_str());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), params == 1 ? "DEBUG=nil VERSION_SET=1 LOAD=1/0" : "DEBUG=1 VERSION_SET=1 LOAD=1/0");
  }
}

// A settings file that lacks keys and holds a malformed number does not stop
// the start: the bad values keep their defaults.
TEST(StartupDeath, ADamagedSettingsFileStillStartsTheGame) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-newcfg", "autoSaveIni = 0\n", 1024, 768, 0});
  dir.Write("new.cfg", "return {godmode = 'many', startLocation = 'moon'}\n");
  // The start runs to its end: the steps after the last script call are done.
  EXPECT_EXIT(StartInChild(dir, {}), ::testing::ExitedWithCode(0), "open:set,set END=100,1,0");
}

// A second game of the same folder ends before it touches any file of the
// folder (the first game's logs keep their lines), and tells whoever started
// it why: a line on stderr and an exit code that is no success.
TEST(StartupDeath, ASecondGameOfTheFolderSaysWhyItEndsAndTouchesNothingOfTheFolder) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-second", "", 1024, 768, 0});
  dir.Write("logs/log.txt", "a line of the first game\n");
  ASSERT_TRUE(platform::AcquireInstanceLock(dir.Path()));  // this process is the first game
  EXPECT_EXIT(StartInChild(dir, {}), ::testing::ExitedWithCode(kSecondGameExitCode),
              "^veloran: a game already runs in .+ \\(it holds veloran\\.lock\\): this start ends\n$");
  EXPECT_EQ(dir.Read("logs/log.txt"), "a line of the first game\n");
}

// The service dispatcher reaches the interface parts start-up creates: the
// desktop's mode and the ship controller.
TEST(StartupDeath, ServicesReachTheDesktopAndTheShipController) {
  vltest::TempDir dir;
  Prepare(dir, {"startup-serv", "", 1024, 768, 0});
  EXPECT_EXIT(
      {
        StartUpIn(dir);
        LuaMachine()->RunCommand(
            "exists = engine_Serv('directive', 'isexist') engine_Serv('DESKTOP', 'MODE', 'imGame') "
            "engine_Serv('MOUSE', 'SETSENSPARAM', '3')");
        TShipController* c = ShipController();
        if (c) {
          c->AddMouse(4, 0);
          c->SteeringStep(20);
        }
        std::fprintf(stderr, "EXISTS=%s MODE=%d STEER=%.2f\n", EvalLuaString("exists").c_str(),
                     Desktop()->interfaceMode, c ? c->GetSteerX() : -9.0f);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "EXISTS=0 MODE=1 STEER=0.60");
}

// A game whose cursor layer holds a single image, so no centre cross: its
// scripts set the game mode through the desktop service, the player's mouse
// moves the image it shows, and the scripts end the game. The game runs its
// own frames and quits cleanly, with nothing in its error log.
TEST(StartupDeath, AGameWithOneCursorImagePlaysInTheGameModeToItsOwnQuit) {
  vltest::TempDir dir;
  const std::string script =
      "iCursor = {} function iCursor.SetPos(x, y) heard = x .. ',' .. y end\n"
      "ticks = 0\n"
      "function obj_Tick(ms)\n"
      "  ticks = ticks + 1\n"
      "  if ticks == 1 then engine_Serv('DESKTOP', 'MODE', 'IMGAME') end\n"
      "  if heard then\n"
      "    local f = io.open('played.txt', 'w') f:write('tick ', ticks, ' at ', heard) f:close()\n"
      "    engine_Serv('game', 'quit')\n"
      "  end\n"
      "end\n";
  Prepare(dir, {"startup-one-cursor", "", 1024, 768, 0}, {"arrow"}, script);
  EXPECT_EXIT(
      {
        StartUpIn(dir);
        bool moved = false;
        for (int frame = 0; frame < 100; ++frame) {
          // The player's mouse, once the game mode is on: 20 right, 10 down.
          if (!moved && Desktop()->interfaceMode == 1) {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = 20;
            e.motion.yrel = 10;
            SDL_PushEvent(&e);
            moved = true;
          }
          Core()->MainWindow()->ProcessMessages();
          Core()->FrameWithTime(30);
        }
        std::fprintf(stderr, "the game did not quit (moved: %d)\n", moved);
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
  // The cursor stands where the mouse took it, 1.5 times the move near the centre.
  EXPECT_EQ(dir.Read("played.txt"), "tick 2 at 541,398");
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

// The sound output opens beside the render engine when sound
// is on, and the sound engine plays through it; with sound off none opens.
TEST(StartupDeath, TheSoundOutputOpensBesideTheStartWhenSoundIsOn) {
  for (const uint8_t sound : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(static_cast<int>(sound));
    vltest::TempDir dir;
    Prepare(dir, {"startup-sound-early", "", 1024, 768, sound});
    EXPECT_EXIT(
        {
          StartUpIn(dir);
          std::fprintf(stderr, "EARLY=%d DEVICE=%d ENGINE=%s\n", platform::SoundOutputOpenedInBackground() ? 1 : 0,
                       SoundCore() && SoundCore()->Device() ? 1 : 0, SoundEngine()->ClassName());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        sound ? "EARLY=1 DEVICE=1 ENGINE=TSoundEngine" : "EARLY=0 DEVICE=0 ENGINE=TSoundGag");
  }
}

// The clip library loads beside the start only for a game whose data holds
// clips (in its textures or cinematics folders, any case, any depth); a game
// without clips never loads it.
TEST(StartupDeath, TheClipLibraryLoadsAtStartOnlyForAGameWithClips) {
  struct Case {
    const char* clip;  // a file written under data/, or none
    const char* seen;
  };
  const Case cases[] = {
      {nullptr, "CLIPS=0"},
      {"Textures/Fx/Intro.AVI", "CLIPS=1"},
      {"cinematics/pilot.wmv", "CLIPS=1"},
      {"models/notes.avi", "CLIPS=0"},  // not where clips are played from
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip ? c.clip : "none");
    vltest::TempDir dir;
    Prepare(dir, {"startup-clips", "", 1024, 768, 0});
    if (c.clip) dir.Write(std::string("data/") + c.clip, "not read at start");
    EXPECT_EXIT(
        {
          StartUpIn(dir);
          std::fprintf(stderr, "CLIPS=%d\n", platform::VideoModuleStarted() ? 1 : 0);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), c.seen);
  }
}

}  // namespace
