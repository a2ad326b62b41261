/*
 * Connects the engine's lower layers to the objects that do their work. Four adapter classes
 * implement the core's render, sound, game and interface services; they hold no state of their own
 * and forward to global accessors such as EngineRoot(), SoundEngine(), GameGlobals() and
 * Desktop(). BindEngineServices registers these adapters and a set of small callbacks. The globals
 * are looked up when a call arrives, so binding can come before the objects exist. Methods that
 * test for null may run at any time, while the others need the matching create call first.
 */
#include "apps/compose/EngineServices.h"

#include <string>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/GameIniTable.h"
#include "core/GameObjects.h"
#include "core/LuaAdapter.h"
#include "core/RE_Pause.h"
#include "fx/FX_Particles.h"
#include "fx/FX_SampleEffects.h"
#include "fx/FX_Templates.h"
#include "game/ge_camera.h"
#include "game/ge_dialog.h"
#include "game/ge_gameobject.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_profiles.h"
#include "game/ge_sceneobject.h"
#include "game/ge_settings.h"
#include "game/ge_services.h"
#include "game/ge_statistics.h"
#include "game/ge_world.h"
#include "render/RE_D3D.h"
#include "render/RE_Effects.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_PPEngine.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_VideoRenderer.h"
#include "scene/RE_Build.h"
#include "scene/RE_Cursor.h"
#include "scene/RE_GameWorld.h"
#include "script/RE_LUA.h"
#include "script/RE_WorldFuncs.h"
#include "sound/SE_Core.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_SoundGag.h"
#include "ui/IE_Console.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_Input.h"
#include "ui/IE_Radar.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_ViewPortList.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace {
// Build fills the global root that the other methods look up again on each call. Those that use
// the root do nothing while it is null, so a frame or a shutdown without a renderer passes through
// harmlessly.
class RenderLayer final : public ICoreRender {
 public:
  // Call this once: the root and the post effect controller are created with no test for an
  // existing one. The root is stored in its global slot before InitDevices runs, so code reached
  // from there can already find it through EngineRoot().
  void Build(platform::Window* window) override {
    RegisterRenderComponentMakers();
    EngineRoot() = new TEngineClass();
    EngineRoot()->Routine().InitDevices(window);
    EngineRoot()->InitPostProcess();
    // A shaders manager that already exists is kept.
    if (!ShadersManager()) ShadersManager() = new ShadersManagerClass(d3dd, &PixelShaderClass::New);
    RegisterSceneMakers();
    {
      // The root's game ops: its ships list serves lookups and collision detection.
      IBRUComponent* rootOps = nullptr;
      EngineRoot()->GetGameOps(rootOps);
    }
    CreateCursor(EngineRoot());
    CreateBRUMan();
    EngineRoot()->CreateDrawObjects();
    PostEffectController() = new PostEffectControllerClass();
    PostEffectController()->Init(EngineRoot());
    // The root receives the controller only after Init has run on it, so it is never handed an
    // uninitialised one.
    EngineRoot()->SetPostEffectController(PostEffectController());
  }
  void BeginScene() override {
    if (TEngineClass* e = EngineRoot()) e->BeginScene();
  }
  void RenderScene(bool postProcess) override {
    // Only postProcess is named here; any other field of the options keeps its default.
    if (TEngineClass* e = EngineRoot()) e->RenderScene({.postProcess = postProcess});
  }
  void ClearViewport() override {
    if (TEngineClass* e = EngineRoot()) e->ClearViewport();
  }
  // Direct3D 9 wants the scene closed before it is presented, so the two calls must stay in this
  // order.
  void EndSceneAndPresent() override {
    if (TEngineClass* e = EngineRoot()) {
      e->EndScene();
      e->Present();
    }
  }
  // Does not depend on the root, so the number advances even when nothing is rendered.
  void CountFrame() override { ++RenderFrameNumber(); }
  void SortChilds() override {
    if (TEngineClass* e = EngineRoot()) e->SortChilds();
  }
  void SmartTransform() override {
    if (TEngineClass* e = EngineRoot()) e->SmartTransform(nullptr);
  }
  void MakeTicks(float dt) override {
    if (TEngineClass* e = EngineRoot()) e->MakeTicks(dt);
  }
  void StopCapture() override {
    if (TEngineClass* e = EngineRoot()) e->StopCapture();
  }
};

// CreateEngine and CreateSilentEngine fill the same global slot, so Tick and StopThread need not
// know which kind is running.
class SoundLayer final : public ICoreSound {
 public:
  void CreateCore() override {
    if (!SoundCore()) SoundCore() = new TSoundCore();
  }
  void CreateEngine(platform::Window* window) override {
    auto* se = new TSoundEngine();
    SoundEngine() = se;
    // The callback is set before Init so that messages logged during initialisation are reported
    // too.
    se->SetLogCallback(&TiTools::ReportText);
    se->Init(window);
  }
  // Needs no window and no Init. Code that tests SoundEngine() for null still finds an object and
  // takes its normal path.
  void CreateSilentEngine() override {
    SoundEngine() = new TSoundGag();
    SoundEngine()->SetLogCallback(&TiTools::ReportText);
  }
  void Tick(int ms, float measuredMs) override {
    if (SoundEngine()) SoundEngine()->Tick(ms, measuredMs);
  }
  void StopThread() override {
    if (SoundEngine()) SoundEngine()->StopThread();
  }
};

// The camera, pool manager and dialog are created only when absent, so repeating those calls keeps
// the existing objects.
class GameLayer final : public ICoreGame {
 public:
  void CreateCamera() override {
    if (!GameCamera()) GameCamera() = new TGameCamera();
  }
  void CreatePoolManager() override {
    if (!ObjManagers()) ObjManagers() = new TObjManagersManager();
  }
  void CreateRoot() override { CreateGameRoot(); }
  void CreateDialogs(const std::string& folder) override {
    if (!GameDialog()) GameDialog() = new TGameDialog();
    // Runs for an existing dialog as well, so a second call changes the folder without replacing
    // the object.
    GameDialog()->SetFolder(folder);
  }
  void SetSetting(const std::string& name, const std::string& value) override { GameGlobals().ini->SetParam(name, value); }
  void LoadSettings() override { GameGlobals().ini->Load(); }
  void ApplyCommandLineSettings() override { GameGlobals().ini->ApplyCommandLine(); }
  // Does nothing when there is no settings table. The set, load and command line calls above use
  // the table unchecked and need it in place.
  void SaveSettings() override {
    if (tGameIniTable* ini = GameGlobals().ini) ini->Save();
  }
  // CreateCamera must have run. The start flags are applied after Init, on an initialised camera.
  void InitCamera() override {
    GameCamera()->Init();
    GameCamera()->ApplyStartFlags(1, 0);
  }
  void CreateLists() override { CreateGameLists(); }
  // Nothing is cached here: each call reads the six entries from the globals again.
  TickedLists Lists() override {
    const TGameGlobals& g = GameGlobals();
    return {.created = g.created, .linked = g.linked, .created2 = g.created2, .ticked = g.ticked,
            .packed = g.packed, .deleted = g.deleted};
  }
  void CreateStandardPools() override { ObjManagers()->createStandartManagers(); }
  void LoadDefaultProfile() override { GameGlobals().player->loadDefProfile(); }
  // Follows the player settings and their current save unchecked, so both must be set before this
  // is asked.
  std::string CurrentSaveId() override { return GameGlobals().playerSettings->curSave->Value(); }
  void MoveSelectedToPoint() override { Env()->OrderToAllSelected_MoveToPoint(); }
  void TickList(TBaseGameObject* list, float dt) override { list->Tick(dt); }
  void TickPhysics(float stepMs) override { Env()->TickPhys(stepMs); }
  // Env() is used unchecked here and in the neighbouring calls, so the environment must exist
  // first.
  bool HasPlanetSystem() override { return Env()->HasPlanetSystem(); }
  void PlanetSystemSmartTransform() override { Env()->PlanetSystemSmartTransform(); }
  void TickCamera(float dt) override {
    if (GameCamera()) GameCamera()->Tick(dt);
  }
  void ComputeFinalStatistics() override { Statistics().ComputeFinal(); }
};

// CreateDesktop must come before EnableDrawing, UploadDesktop and EndStartupFraming, which use the
// desktop unchecked. The per-frame methods accept a missing desktop.
class InterfaceLayer final : public ICoreInterface {
 public:
  void InitEngine() override { InitInterfaceEngine(); }
  void RunConsoleFile(const std::string& file) override { Console().ExecFile(file); }
  void CreateDesktop() override { Desktop() = new TDeskTop(); }
  void InitInput(platform::Window* window) override { IE_InitDirectInputDevices(window); }
  void EnableDrawing() override { Desktop()->drawingEnabled = true; }
  void UploadDesktop() override {
    Desktop()->Upload();
    Desktop()->UpdateAllGeometry();
  }
  std::string BuildVersion() override { return iTools()->GetBuildVersion(); }
  void RunStartupHook() override { Console().StartupHook(); }
  void EndStartupFraming() override { Desktop()->startupFraming = false; }
  // frameMs is passed on by reference, so the tools can change the caller's value; without tools
  // it stays as it was.
  void UpdateFrameStats(float& frameMs) override {
    if (iTools()) iTools()->UpdateFrameStats(frameMs);
  }
  void PollInput(float ms) override { InputDevices().Update(ms); }
  // The desktop's refusal is tested first: mode 1 with renderOff set gives ClearOnly, not post
  // effects. Without a desktop the plain scene is drawn.
  SceneDraw SceneToDraw() override {
    TDeskTop* d = Desktop();
    if (d && (d->NoSceneInMode() || d->renderOff)) return SceneDraw::ClearOnly;
    // The post effects run over the scene in the game's own interface mode only.
    return d && d->interfaceMode == 1 ? SceneDraw::SceneWithPostEffects : SceneDraw::Scene;
  }
  void UpdateAndDraw(int ms) override {
    if (TDeskTop* d = Desktop()) {
      // Update runs first so that the geometry, and then the drawing, show this frame's state.
      d->Update(ms);
      d->UpdateVisibleGeometry();
      d->Draw();
    }
  }
  // Example: mode 9 gives true, but false while cameraRotate is set. Without a desktop the answer
  // is false.
  bool OrdersFollowCursor() override {
    TDeskTop* d = Desktop();
    return d && (d->interfaceMode == 1 || d->interfaceMode == 9) && !d->cameraRotate;
  }
  void AcquireInput(bool on) override {
    InputDevices().SetMouseAcquired(on);
    InputDevices().SetKeyboardAcquired(on);
  }
};
}  // namespace

// The four adapters are function statics: they outlive this call, so the addresses given to the
// core stay valid, and a repeated call registers the same objects again.
void BindEngineServices() {
  // What the core's start-up, frame, tick, window and shutdown ask of the layers above it.
  static RenderLayer render;
  static SoundLayer sound;
  static GameLayer game;
  static InterfaceLayer ui;
  SetCoreServices({.render = &render, .sound = &sound, .game = &game, .ui = &ui});
  // The script interface's functions and the interface's pause.
  SetEngineFunctionRegistrar(RegisterEngineFunctions);
  // Without a desktop the game counts as not paused.
  SetPauseSource([] { return Desktop() && Desktop()->pause != 0; });
  // What the game world asks of the script interface and the interface.
  TGameWorldServices& world = GameWorldServices();
  world.addObjAdv = engine_AddObjAdv;
  world.addRocketAdv = engine_AddRocketAdv;
  world.addEnvObj = AddEnvObjForGameObject;
  // Two controllers follow the player's ship, and each is tested separately, so a missing one does
  // not keep the other from being told.
  world.playerShipChanged = [](TBaseGameObject* ship) {
    if (ShipController()) ShipController()->SetShip(ship);
    if (Desktop()) Desktop()->gunController.SetShip(ship);
  };
  world.applySteering = [] {
    if (TShipController* controller = ShipController()) controller->ApplySteering();
  };
  world.updateLoadingBar = [] {
    if (Desktop()) Desktop()->UpdateLoadingBar();
  };
  world.showKillMessage = [] {
    if (Desktop()) Desktop()->statusEngine.ShowKillMessage();
  };
  world.preloadShipModel = [](const std::string& model) {
    // Needs both the viewport list and the render root; otherwise the preload is skipped without a
    // report.
    if (ViewPortList() && EngineRoot()) ViewPortList()->PreloadMesh(model, "self", "ship");
  };
  world.showCameraPoint = [](int32_t num) {
    bool fault = false;
    TSimpleNode* node = iTools() ? iTools()->FindNode(fault, "feCurrentPointInd", false) : nullptr;
    // dynamic_cast of null gives null, so missing tools, a missing node and a node that is no
    // label all end in doing nothing.
    if (auto* label = dynamic_cast<TLabelNode*>(node)) label->SetText(std::to_string(num));
  };
  world.setTacticalMap = [](const std::string& image, int32_t dx, int32_t dy, float angleDeg, float scale) {
    if (TMap* map = DesktopMap()) {
      map->Init();
      map->SetMap(image, dx, dy, angleDeg, scale);
    }
  };
  // The game world: its settings table, its object tree, its environment and player.
  SetIniParamReader([](const std::string& name) {
    tGameIniTable* ini = GameGlobals().ini;
    // Before the settings table exists, every parameter reads as an empty string.
    return ini ? ini->GetParam(name) : std::string();
  });
  SetGameObjectTree({.findByPath = [](const std::string& path) -> IGameObjectNode* { return FindObjectByPath(path); },
                     .meshTable = []() -> IGameObjectNode* { return GameGlobals().mesh; }});
  SetGameWorldSource({.planetSystem = []() -> WEPlanetSystemClass* { return Env() ? Env()->GetPlanetSystem() : nullptr; },
                      .playerShipUnit = []() -> TBaseRenderUnit* {
                        // No player ship and a ship that is not a scene object both give null,
                        // which callers must expect.
                        auto* ship = dynamic_cast<TBaseGameSceneObject*>(PlayerShip());
                        return ship ? ship->GetBRUHex() : nullptr;
                      }});
  // The render engine, the sound engine and the effects, for the layers below them.
  SetDeviceReleaser([] {
    if (D3DRoutineClass* r = D3DRoutine()) r->ReleaseDevices();
  });
  // The first callback tells the caller whether a sound engine was there to take the clip; the
  // silent engine counts as one. Both callbacks use the same channel, so Stop addresses the
  // channel that Play used.
  SetClipSoundOutput({[](const std::string& file) {
                        if (!SoundEngine()) return false;
                        SoundEngine()->Play(kVideoSoundChannel, file, 0, 0, "");
                        return true;
                      },
                      [] {
                        if (SoundEngine()) SoundEngine()->Stop(kVideoSoundChannel);
                      }});
  SetEffectTemplateFinders({[](const std::string& key) -> TBaseRenderUnit* { return EngineParticleTemplate(key); },
                            &FindNozzleJet});
}
