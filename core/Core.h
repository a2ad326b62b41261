// The core object: start-up of every manager, the frame and tick, shutdown.
// What these make or drive in the layers above the core they reach through
// the services the program binds before the start (core/CoreServices.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/SettingsRecord.h"
#include "core/eClasses.h"

namespace platform {
class Window;
struct WindowMessage;
}  // namespace platform
class TBaseGameObject;

class TCore : public TEngineObject {
 public:
  const char* ClassName() const override { return "TCore"; }

  void StartUp();
  // One frame: measures the frame time, then runs FrameWithTime.
  void Frame();
  // The frame after measuring: cap, time scale, input, tick, sound, render, frees.
  void FrameWithTime(float measuredMs);
  void Tick(float dt);
  float GetFrameTime() const { return frameTime_; }
  uint32_t ScriptTime() const { return scriptTime_; }

  void ReadConfig();
  [[noreturn]] static void RunSetupAndHalt();
  void CreateMainWindow(const std::string& caption);
  platform::Window* MainWindow() const { return window_; }
  void SetMainWindow(platform::Window* w) { window_ = w; }

  // The one orderly end of the game; never returns.
  [[noreturn]] static void Shutdown();

  // Finds the game lists the tick drives (after they exist).
  void BindGameLists();

 private:
  void MainWndProc(const platform::WindowMessage& m);
  int64_t frameStamp_ = 0;
  float frameTime_ = 0.0f;
  uint32_t scriptTime_ = 0;
  platform::Window* window_ = nullptr;
  TBaseGameObject *created_ = nullptr, *linked_ = nullptr, *created2_ = nullptr, *ticked_ = nullptr,
                  *packed_ = nullptr, *deleted_ = nullptr;
};

TCore*& Core();
SettingsRecord& Settings();
// The main loop's active flag.
extern bool AppActive;
extern bool LowPolyDebug;
extern std::string FontPath;
extern bool FontAdded;

// Runs frames until the process halts (a stop signal ends the game at the
// next pass); returns only after an exception.
void RunMainLoop();
// How long after SIGTERM or SIGINT a script may hold the game before the
// process is ended with it.
inline constexpr uint32_t kStopGraceMs = 3000;
// The exit code of a start in a game folder where a game runs already: it
// ends at once, its reason on stderr, and touches nothing of the folder.
inline constexpr int kSecondGameExitCode = 3;
// The program body, once the program bound the engine's services.
int GameMain(int argc, char** argv);

// Test support: called with each start-up step number and its label.
using StartupTraceFn = std::function<void(int step, const std::string& label)>;
void SetStartupTrace(StartupTraceFn fn);
