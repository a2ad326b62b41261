// What the core's start-up, frame, tick, window and shutdown ask of the
// layers above it. The core keeps the order of the steps; what a step makes
// or drives in another layer it reaches through these interfaces, one per
// layer, which the program binds before the start (BindEngineServices, in
// apps/compose/). Unbound, a method does nothing and answers nothing: the
// core alone starts, ticks and ends no layer above it.
#pragma once
#include <string>

namespace platform {
class Window;
}  // namespace platform
class TBaseGameObject;

// The render engine, with the scene's builders and cursor and the effects'
// pools that start with it.
class ICoreRender {
 public:
  // Start-up: the engine on the window, its devices, post-processing,
  // shaders, cursor, draw objects and post-effect controller.
  virtual void Build(platform::Window* /*window*/) {}
  // Frame.
  virtual void BeginScene() {}
  virtual void RenderScene(bool /*postProcess*/) {}
  // The engine's viewport made current and cleared, colour and depth: the
  // frame that draws no 3D scene starts on a clean screen.
  virtual void ClearViewport() {}
  virtual void EndSceneAndPresent() {}
  // The rendered-frame counter counts one more frame.
  virtual void CountFrame() {}
  // Tick.
  virtual void SortChilds() {}
  virtual void SmartTransform() {}
  virtual void MakeTicks(float /*dt*/) {}
  // Shutdown.
  virtual void StopCapture() {}

 protected:
  ~ICoreRender() = default;
};

// The sound engine.
class ICoreSound {
 public:
  // Start-up: the sound core object; then the engine, playing on the window
  // or, with sound off, the silent one.
  virtual void CreateCore() {}
  virtual void CreateEngine(platform::Window* /*window*/) {}
  virtual void CreateSilentEngine() {}
  // Frame: the frame time in whole milliseconds, and the frame as measured,
  // before the floor, the cap and the game's speed-up, fractions kept: the
  // device plays a stream in real time whatever the game's frame time.
  virtual void Tick(int /*ms*/, float /*measuredMs*/) {}
  // Shutdown: the sound thread stops.
  virtual void StopThread() {}

 protected:
  ~ICoreSound() = default;
};

// The game world: the game camera, the object pools, the object tree and
// its lists, the dialogs, the player, the environment and the statistics.
class ICoreGame {
 public:
  // Start-up, in the order of the steps.
  virtual void CreateCamera() {}
  virtual void CreatePoolManager() {}
  virtual void CreateRoot() {}
  virtual void CreateDialogs(const std::string& /*folder*/) {}
  // The settings table "ini" of the object tree: a setting set, the table
  // loaded from its file, the command line's pairs applied, the table saved.
  // (The core reads the settings through core/GameIniTable.h.)
  virtual void SetSetting(const std::string& /*name*/, const std::string& /*value*/) {}
  virtual void LoadSettings() {}
  virtual void ApplyCommandLineSettings() {}
  virtual void SaveSettings() {}
  // The game camera's set-up after the window exists.
  virtual void InitCamera() {}
  virtual void CreateLists() {}
  // The lists the tick drives: borrowed references, null before they exist.
  struct TickedLists {
    TBaseGameObject *created = nullptr, *linked = nullptr, *created2 = nullptr, *ticked = nullptr,
                    *packed = nullptr, *deleted = nullptr;
  };
  virtual TickedLists Lists() { return {}; }
  virtual void CreateStandardPools() {}
  virtual void LoadDefaultProfile() {}
  // The id of the current save of the player's settings.
  virtual std::string CurrentSaveId() { return {}; }
  // Tick.
  virtual void MoveSelectedToPoint() {}
  virtual void TickList(TBaseGameObject* /*list*/, float /*dt*/) {}
  virtual void TickPhysics(float /*stepMs*/) {}
  virtual bool HasPlanetSystem() { return false; }
  virtual void PlanetSystemSmartTransform() {}
  virtual void TickCamera(float /*dt*/) {}
  // Shutdown.
  virtual void ComputeFinalStatistics() {}

 protected:
  ~ICoreGame() = default;
};

// What the frame does with the 3D scene, as the interface's mode decides:
// without it (modes that draw only the interface, or rendering switched off)
// the viewport is cleared.
enum class SceneDraw { ClearOnly, Scene, SceneWithPostEffects };

// The interface engine: the desktop, the console, the input devices and the
// tool object.
class ICoreInterface {
 public:
  // Start-up, in the order of the steps.
  virtual void InitEngine() {}
  virtual void RunConsoleFile(const std::string& /*file*/) {}
  virtual void CreateDesktop() {}
  virtual void InitInput(platform::Window* /*window*/) {}
  virtual void EnableDrawing() {}
  // The desktop takes its settings and builds the geometry of every node.
  virtual void UploadDesktop() {}
  virtual std::string BuildVersion() { return {}; }
  virtual void RunStartupHook() {}
  virtual void EndStartupFraming() {}
  // Frame: the tool object's statistics (which may cap the frame time), the
  // input devices' poll, the scene to draw, then the desktop's update and draw.
  virtual void UpdateFrameStats(float& /*frameMs*/) {}
  virtual void PollInput(float /*ms*/) {}
  virtual SceneDraw SceneToDraw() { return SceneDraw::Scene; }
  virtual void UpdateAndDraw(int /*ms*/) {}
  // Tick: whether the player's selected ships follow the cursor's point.
  virtual bool OrdersFollowCursor() { return false; }
  // Window: the mouse and the keyboard taken or given back.
  virtual void AcquireInput(bool /*on*/) {}

 protected:
  ~ICoreInterface() = default;
};

// The bound layers; a null member leaves that layer's part unbound.
struct CoreServices {
  ICoreRender* render = nullptr;
  ICoreSound* sound = nullptr;
  ICoreGame* game = nullptr;
  ICoreInterface* ui = nullptr;
};
void SetCoreServices(const CoreServices& services);
