#include "core/Core.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/AsyncObjectsMan.h"
#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/GameIniTable.h"
#include "core/GameChance.h"
#include "core/GameClock.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/RE_AbstractObjManager.h"
#include "core/RE_Pause.h"
#include "core/RE_Updater.h"
#include "core/SErrorLog.h"
#include "core/SExtraSettings.h"
#include "core/TimerUnit.h"
#include "core/VarManager.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/FileRecord.h"
#include "platform/FontRaster.h"
#include "platform/Platform.h"
#include "platform/StopSignals.h"
#include "platform/VideoModule.h"
#include "platform/dsound.h"
#include "platform/Window.h"

bool AppActive = true;
bool LowPolyDebug = false;
float InterfaceScaleX = 1.0f, InterfaceScaleY = 1.0f;
std::string FontPath;
bool FontAdded = false;

namespace {
StartupTraceFn& Trace() {
  static StartupTraceFn t;
  return t;
}
void Step(int n, const char* label) {
  if (Trace()) Trace()(n, label);
}

// Memory line around a start-up step: the decrease of available memory.
struct MemLine {
  explicit MemLine(const char* l) : label(l) { MemorySnapshot(phys, page); }
  ~MemLine() { LogMemoryDelta(phys, page, label, nullptr); }
  const char* label;
  int64_t phys = 0, page = 0;
};

// Whether the game's data holds clips (".avi" or ".wmv" files under its
// textures or cinematics folders): such a game plays one soon after start.
bool DataHoldsClips() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator top(DataRoot, ec), end; !ec && top != end; top.increment(ec)) {
    const std::string name = LowerCase(top->path().filename().string());
    if (name != "textures" && name != "cinematics") continue;
    std::error_code walk;
    for (fs::recursive_directory_iterator it(top->path(), walk), last; !walk && it != last; it.increment(walk)) {
      const std::string ext = LowerCase(it->path().extension().string());
      if (ext == ".avi" || ext == ".wmv") return true;
    }
  }
  return false;
}

template <class F>
void Guard(const char* text, F&& f) {
  try {
    f();
  } catch (...) {
    ReportError(text, "mhl");
  }
}

// The layers above the core as the program bound them; an unbound one is
// the interface's own do-nothing body.
CoreServices& Bound() {
  static CoreServices s;
  return s;
}
template <class Layer>
Layer& BoundOrNone(Layer* bound) {
  struct None final : Layer {};
  static None none;
  return bound ? *bound : none;
}
ICoreRender& Render() { return BoundOrNone(Bound().render); }
ICoreSound& Sound() { return BoundOrNone(Bound().sound); }
ICoreGame& Game() { return BoundOrNone(Bound().game); }
ICoreInterface& Interface() { return BoundOrNone(Bound().ui); }
}  // namespace

void SetCoreServices(const CoreServices& services) { Bound() = services; }

void SetStartupTrace(StartupTraceFn fn) { Trace() = std::move(fn); }

TCore*& Core() {
  static TCore* c = nullptr;
  return c;
}

SettingsRecord& Settings() {
  static SettingsRecord r;
  return r;
}

void TCore::RunSetupAndHalt() {
  // The setup program lives in the program folder; it inherits the working folder,
  // where it writes the settings record the game reads.
  std::string setup = (std::filesystem::path(platform::ProgramFolder()) / "setup").string();
  std::string error;
  if (!platform::StartProgram(setup, {}, &error))
    platform::MessageBox("Cannot start the setup program " + setup + ": " + error, "Error",
                         platform::MB_ICONERROR);
  platform::Halt(1);
}

void TCore::ReadConfig() {
  Settings() = SettingsRecord::Zeroed();
  // The record is read from the current working folder.
  SettingsRecord rec;
  std::string why;
  const SettingsReadResult read = ReadSettingsFile("config.bin", rec, kSettingsRecordSize, &why);
  // A missing record, or a file of another size, hands over to the setup
  // program without a word; a whole record the game cannot use is named.
  if (read == SettingsReadResult::Unusable) platform::MessageBox("config.bin: " + why, "error");
  if (read != SettingsReadResult::Ok) RunSetupAndHalt();
  Settings() = rec;
}

void TCore::BindGameLists() {
  const ICoreGame::TickedLists g = Game().Lists();
  created_ = g.created;
  linked_ = g.linked;
  created2_ = g.created2;
  ticked_ = g.ticked;
  packed_ = g.packed;
  deleted_ = g.deleted;
}

void TCore::StartUp() {
  // Before anything of the start takes memory: the driver, the interface and
  // the game objects grow the heap by some hundred megabytes, which a thread
  // of its own maps in while the start goes on.
  platform::SetUpHeapForDrawing();
  platform::WarmHeapForDrawing();
  // One running game per game folder. The lock is taken before anything in
  // the folder is touched, so a second instance leaves the logs of the first
  // alone; it says why it ends, and ends as a start that failed.
  if (!platform::AcquireInstanceLock(platform::ProgramFolder())) {
    std::fprintf(stderr, "veloran: a game already runs in %s (it holds %s): this start ends\n",
                 platform::ProgramFolder().c_str(), platform::kInstanceLockName);
    platform::Halt(kSecondGameExitCode);
  }
  // 1. The font next to the program, for this process only.
  Step(1, "font");
  FontPath = (std::filesystem::path(platform::ProgramFolder()) / "verdana.ttf").string();
  FontAdded = platform::AddFontResource(FontPath);
  // 2. The interface engine.
  Step(2, "InitInterfaceEngine");
  Interface().InitEngine();
  // 3. Game camera facade and sound core.
  Step(3, "camera and sound core");
  Game().CreateCamera();
  Sound().CreateCore();
  // 4. Logs.
  Step(4, "logs");
  LogFolder = (std::filesystem::path(platform::ProgramFolder()) / "logs").string();
  platform::ForceDirectories(LogFolder);
  ClearLogFiles();
  platform::SetLogSink([](const std::string& text) { WriteErrLog(text); });
  if (!FastLogFlushMan()) FastLogFlushMan() = new FastLogFlushManClass();
  if (!LogProvider()) LogProvider() = new LogProviderClass();
  // 5.
  Step(5, "BuildStart");
  WriteLog("BuildStart: " + MemoryStatusText());
  // 6. The render-unit tick pool (accepts registrations, ticks nothing).
  Step(6, "BRUTickMan");
  CreateBRUTickMan();
  // 7.
  Step(7, "frame stamp");
  QueryTimer(frameStamp_);
  // 8.
  Step(8, "TObjManagersManager.Create");
  {
    MemLine m("TObjManagersManager.Create");
    Game().CreatePoolManager();
  }
  // 9. The game object tree, after the game's chance starts from its seed.
  Step(9, "game tree");
  StartGameChance();
  Game().CreateRoot();
  // 10. Lua.
  Step(10, "LUA_Init");
  {
    MemLine m("LUA_Init");
    LuaInit();
  }
  // 11. Console files.
  Step(11, "console files");
  Interface().RunConsoleFile("data/scripts/default.ini");
  Interface().RunConsoleFile("local.ini");
  // 12.
  Step(12, "ReadExtraSettings");
  ReadExtraSettings();
  // 13.
  Step(13, "InitPaths");
  {
    MemLine m("InitPaths");
    InitPaths();
    // The record of the files the engine writes for the game, beside the
    // program, where no folder players share reaches. Without it every file
    // the game reads is one from elsewhere.
    // Its key is drawn at the game folder's first start: no build makes the record.
    std::string why, cut, setAside;
    if (!platform::WrittenFiles().Open(
            (std::filesystem::path(platform::ProgramFolder()) / platform::kWrittenFilesFolder).string(), &why, &cut,
            &setAside))
      ReportError("TCore.StartUp: the record of the files the game wrote could not be read: " + why +
                      (platform::WrittenFiles().IsOpen()
                           ? "; the files written before load as files from elsewhere"
                           : "; every file the game reads is taken as one from elsewhere"),
                  "m");
    if (!cut.empty()) ReportError("TCore.StartUp: the record of the files the game wrote was cut: " + cut, "m");
    if (!setAside.empty())
      ReportError("TCore.StartUp: the record of the files the game's scripts wrote was set aside: " + setAside, "m");
  }
  // 14.
  Step(14, "dialogs");
  Game().CreateDialogs(DataRoot + "Dialogs/");
  // 15. Settings record.
  Step(15, "ReadConfig");
  ReadConfig();
  {
    int32_t sound = IniVars().GetInt("sound");
    if (sound != -1) Settings().sound = static_cast<uint8_t>(sound);
    else IniVars().Put("sound", static_cast<int32_t>(Settings().sound));
    InterfaceScaleX = static_cast<float>(Settings().width) / 1024.0f;
    InterfaceScaleY = static_cast<float>(Settings().height) / 768.0f;
    Game().SetSetting("nozzlesEnable", Settings().nozzles ? "1" : "0");
    LowPolyDebug = Settings().lowPoly != 0;
    Game().SetSetting("showBSpheres", Settings().bspheres ? "1" : "0");
  }
  // 16. Main window and the game camera.
  Step(16, "CreateMainWindow");
  {
    MemLine m("CreateMainWindow");
    CreateMainWindow(IniVars().GetText("win.caption"));
  }
  // The sound output opens beside the render engine and the desktop; the
  // sound engine takes it at step 22. The font configuration is read beside
  // them for the desktop's fonts. Not before the window: making it writes
  // the environment, which the sound and font libraries read as they open.
  if (Settings().sound != 0) platform::OpenSoundOutputInBackground();
  platform::ReadFontConfigurationAhead();
  Game().InitCamera();
  // 17. The render engine.
  Step(17, "RE_Initialization");
  {
    MemLine m("RE_Initialization");
    int64_t t0;
    QueryTimer(t0);
    Render().Build(window_);
    LogElapsed("Init render engine time", nullptr, t0);
  }
  // The clip library (FFmpeg and its many libraries) loads on a thread of its
  // own beside the rest of the start, for the first clip at tick 0. Not
  // before the render engine: the driver's libraries and each GL function's
  // first call wait for the same loader lock.
  if (DataHoldsClips()) platform::LoadVideoModuleInBackground();
  // 18-20. Desktop, game lists, input.
  {
    MemLine m("GameVarInit");
    Step(18, "TDeskTop");
    Interface().CreateDesktop();
    Step(19, "game lists");
    Game().CreateLists();
    BindGameLists();
    Step(20, "IE_InitDirectInputDevices");
    Interface().InitInput(window_);
  }
  // 21.
  Step(21, "goman.createStandartManagers");
  {
    MemLine m("goman.createStandartManagers");
    Game().CreateStandardPools();
  }
  // 22. Sound.
  Step(22, "SoundEngine");
  {
    MemLine m("SoundEngine");
    if (Settings().sound != 0) Sound().CreateEngine(window_);
    else Sound().CreateSilentEngine();
  }
  // 23. The main script.
  Step(23, "script_Init");
  {
    MemLine m("script_Init");
    RunMainScript();
  }
  // 24.
  Step(24, "desktop drawing");
  Interface().EnableDrawing();
  // 25.
  Step(25, "beh_Init()");
  {
    MemLine m("beh_Init()");
    LuaMachine()->Call("beh_Init");
  }
  // 26. Settings table, profile, desktop.
  Step(26, "ini and profile");
  Game().LoadSettings();
  Game().ApplyCommandLineSettings();
  Game().LoadDefaultProfile();
  Interface().UploadDesktop();
  // 27.
  Step(27, "DebugStart");
  if (platform::CommandLineParams().size() > 1) LuaMachine()->RunCommand("iDesktop.DebugStart=1");
  // 28. Values from files and the command line enter the statements as quoted literals.
  Step(28, "profile and loading");
  LuaMachine()->RunCommand("iProfiles.CurProfileId = " + LuaQuote(IniParamText("playerProfile")));
  LuaMachine()->RunCommand("iRootMenu.BuildVersion = " + LuaQuote(Interface().BuildVersion()));
  LuaMachine()->Call("iLoading.Open", TScriptTable{{"loadgame", 1},
                                                   {"mission", 0},
                                                   {"id", Game().CurrentSaveId()},
                                                   {"onLoad", IniParamText("defaultInterface")}});
  // 29.
  Step(29, "StartupHook");
  Interface().RunStartupHook();
  // 30.
  Step(30, "tick 0");
  Tick(0.0f);
  // 31.
  Step(31, "con.h");
  IeVars().Put("con.h", 100.0f);
  // 32.
  Step(32, "startup framing off");
  Interface().EndStartupFraming();
}

void TCore::CreateMainWindow(const std::string& caption) {
  platform::WindowDesc d;
  d.className = "veloran";
  d.caption = caption;
  d.x = 0;
  d.y = 0;
  // The client area is the settings' size: the window manager draws the
  // caption bar outside it.
  d.width = static_cast<int>(Settings().width);
  d.height = static_cast<int>(Settings().height);
  d.fullscreen = Settings().fullScreen != 0;
  std::string error;
  window_ = platform::Window::Create(d, [this](const platform::WindowMessage& m) { MainWndProc(m); }, &error);
  if (!window_) {
    // The reason (no display, a size the driver refuses) goes to the error
    // log and, under the message, to the player.
    WriteErrLog("TCore.CreateMainWindow: " + error);
    platform::MessageBox("Ошибка создания окна приложения.\rПопробуйте сменить настройки окна\r" + error, "Ошибка",
                         platform::MB_ICONWARNING);
    platform::Halt(1);
  }
  window_->Show();
  window_->Activate();
}

void TCore::MainWndProc(const platform::WindowMessage& m) {
  auto acquireInput = [](bool on) { Interface().AcquireInput(on); };
  switch (m.msg) {
    case platform::WM_SYSCOMMAND:
      // The screen saver and monitor power-off are refused while the game runs.
      break;
    case platform::WM_DESTROY:
      AppActive = false;
      acquireInput(false);
      Shutdown();
    case platform::WM_ACTIVATE:
      if ((m.wParam >> 16) & 0xFFFF) {  // minimised
        AppActive = false;
        acquireInput(false);
      } else if ((m.wParam & 0xFFFF) != platform::WA_INACTIVE) {
        acquireInput(true);
        AppActive = true;
      }
      break;
    case platform::WM_KILLFOCUS:
      AppActive = false;
      acquireInput(false);
      break;
    default:
      break;
  }
}

void TCore::Frame() {
  float ms = ElapsedMs(frameStamp_);
  QueryTimer(frameStamp_);
  FrameWithTime(ms);
}

void TCore::FrameWithTime(float ms) {
  const float measuredMs = ms;
  if (ms < 1.0f) ms = 1.0f;
  ICoreRender& render = Render();
  ICoreInterface& ui = Interface();
  ui.UpdateFrameStats(ms);
  ms *= TimeScale;
  frameTime_ = ms;
  ui.PollInput(ms);
  Tick(ms);
  Sound().Tick(static_cast<int>(ms), measuredMs);
  render.BeginScene();
  switch (ui.SceneToDraw()) {
    case SceneDraw::ClearOnly:
      // The interface then draws over a clean screen, never over the last
      // frame's picture.
      render.ClearViewport();
      break;
    case SceneDraw::Scene:
      render.RenderScene(false);
      break;
    case SceneDraw::SceneWithPostEffects:
      render.RenderScene(true);
      break;
  }
  ui.UpdateAndDraw(static_cast<int>(ms));
  render.EndSceneAndPresent();
  render.CountFrame();
  DestroyManager().Process();
  FrameTimer().Update();
}

void TCore::Tick(float dt) {
  AdvanceGameClock(dt);
  ICoreGame& game = Game();
  ICoreRender& render = Render();
  auto tickList = [&game, dt](TBaseGameObject* list) {
    if (list) game.TickList(list, dt);
  };
  if (Interface().OrdersFollowCursor()) game.MoveSelectedToPoint();
  Guard("TCore.Tick: CreatedObjects.Tick AV", [&] { tickList(created_); });
  Guard("TCore.Tick: LinkedObjects.Tick AV", [&] { tickList(linked_); });
  Guard("TCore.Tick: CreatedObjects2.Tick AV", [&] { tickList(created2_); });
  if (!GamePaused()) Guard("TCore.Tick: tickedObjects.Tick AV", [&] { tickList(ticked_); });
  if (!GamePaused()) {
    Guard("TCore.Tick: TickPhys AV", [&] {
      float r = dt;
      while (r > 30.0f) {
        game.TickPhysics(30.0f);
        r -= 30.0f;
      }
      game.TickPhysics(r < 0.0001f ? 1.0f : r);
    });
  }
  Guard("TCore.Tick: PackedObjects.pack AV", [&] { tickList(packed_); });
  Guard("TCore.Tick: deletedObjects.Tick AV", [&] { tickList(deleted_); });
  render.SortChilds();
  if (game.HasPlanetSystem())
    Guard("TCore.Tick: psys.SmartTransform AV", [&] { game.PlanetSystemSmartTransform(); });
  Guard("TCore.Tick: TEngine.SmartTransform AV", [&] { render.SmartTransform(); });
  game.TickCamera(dt);
  Guard("TCore.Tick: IUpdaterTicks AV", [&] { GlobalUpdater()->Tick(dt); });
  Guard("TCore.Tick: MakeTicks AV", [&] { render.MakeTicks(dt); });
  if (!GamePaused()) {
    scriptTime_ += static_cast<uint32_t>(RoundHalfEven(dt));
    if (scriptTime_ >= 100) {
      uint32_t sum = scriptTime_;
      scriptTime_ = 0;
      Guard("TEnv.Tick: script_objTick AV", [&] { RunObjTick(static_cast<int>(sum)); });
    }
  }
}

void TCore::Shutdown() {
  // A report with "h" raised by a step enters again: that step ends there and
  // the rest still run; the process ends after at most one error report.
  struct NestedShutdown {};
  enum State { Idle, Running, Halting };
  static State state = Idle;
  if (state == Running) throw NestedShutdown{};
  if (state == Idle) {
    state = Running;
    auto step = [](auto&& f) {
      try {
        f();
      } catch (...) {
      }
    };
    step([] { Sound().StopThread(); });
    step([] { Game().ComputeFinalStatistics(); });
    step([] { if (LuaMachine() && LuaMachine()->State()) LuaMachine()->Call("iProfiles.Save"); });
    step([] { Game().SaveSettings(); });
    step([] { if (Core()) Core()->NotifyAllSubscribers(EM_SENDER_IS_DELETED, 0); });
    step([] {
      if (FastLogFlushManClass* m = FastLogFlushMan()) {
        FastLogFlushMan() = nullptr;
        m->FlushAll();
        delete m;
      }
    });
    step([] { Render().StopCapture(); });
    step([] {
      if (AsyncObjectsMan()) {
        AsyncObjectsMan()->Free();
        AsyncObjectsMan() = nullptr;
      }
    });
    step([] { DestroyManager().Process(); });
    step([] { DestroyManager().FreeQueue(); });
    step([] { if (FontAdded) platform::RemoveFontResource(FontPath); });
    if (HasQueuedErrors()) step([] { ErrorReport("", true); });
    state = Halting;
  }
  try {
    platform::Halt(HasQueuedErrors() ? 1 : 0);
  } catch (...) {
    // Only a test's halt handler comes back, by throwing: its game has ended
    // and the next one it starts shuts down afresh.
    state = Idle;
    throw;
  }
}

void RunMainLoop() {
  try {
    for (;;) {
      // A stop signal ends the game as closing its window does.
      if (platform::StopRequested()) TCore::Shutdown();
      if (AppActive) Core()->Frame();
      else platform::SleepMs(1000);
      if (Core()->MainWindow()) Core()->MainWindow()->ProcessMessages();
      else platform::PumpEventsWithoutWindow();
    }
  } catch (...) {
    try {
      ErrorReport(platform::LastErrorText(), true);
    } catch (...) {
    }
  }
}

int GameMain(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  // SIGTERM and SIGINT end the game at the next pass of the main loop; a
  // script that holds it longer is stopped with the process.
  platform::WatchStopSignals(kStopGraceMs, [](int signal) { StopScriptsAtOnce(signal, kStopGraceMs); });
  Core() = new TCore();
  Core()->StartUp();
  RunMainLoop();
  platform::Halt(1);
}
