// The script functions that round a number: each goes to the nearest
// integer and a half to the even neighbour.
#include <functional>
#include <string>

#include "core/Handles.h"
#include "core/VarManager.h"
#include "game/ge_camera.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PhysicsTestSupport.h"
#include "sound/SE_Core.h"
#include "tests/game/GameTestSupport.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_SensNode.h"

namespace {

// A scene object with a physics unit, the game camera, the sound device, an
// interface node and the ship controller, each the one the scripts reach.
class RoundingFuncs : public gametest::GameTree {
 protected:
  void SetUp() override {
    // The base is set up first and torn down last, so everything made here lives within its
    // lifetime.
    GameTree::SetUp();
    unit_ = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
    type_ = phtest::MakeMeshType("ship", phtest::ShipValues());
    auto* config = new PhConfigObjClass(type_, unit_);
    physics = new BaseAIUnitClass(unit_, config);
    // The test gives up its own hold on the configuration here; TearDown frees only the physics,
    // the unit and the type.
    config->Free();
    ship = new TBaseGameSceneObject("ship", obj);
    ship->SetBRUHex(unit_);
    // These accessors give references to process-wide pointers, so the old values are kept before
    // the test's own objects replace them.
    savedCamera_ = GameCamera();
    savedSound_ = SoundCore();
    savedController_ = ShipController();
    savedStars_ = IniVars().Get("maxstars");
    GameCamera() = &camera;
    camera.Init();
    // A failed assertion ends SetUp before the device is installed, and the test body is then
    // skipped.
    ASSERT_EQ(sound_.Init(nullptr), 0);
    SoundCore() = &sound_;
  }
  void TearDown() override {
    IniVars().Put("maxstars", savedStars_);
    // The interval reader points this at a controller local to its call, so the saved pointer must
    // come back, as must those of the sound device and the camera, which are members of the
    // fixture.
    ShipController() = savedController_;
    SoundCore() = savedSound_;
    GameCamera() = savedCamera_;
    // The ship lets go of the unit before the unit is freed below.
    ship->SetBRUHex(nullptr);
    physics->Free();
    unit_->Free();
    type_->FreeSubtree();
    GameTree::TearDown();
  }
  // Gives the handle as a quoted Lua string, ready to be pasted into a statement.
  std::string HandleOf(TEngineObject* o) { return LuaQuote(HandleToScriptHex(HandleRegistry().HandleOf(o))); }

  BaseAIUnitClass* physics = nullptr;
  TGameCamera camera;
  TSensNode node;
  TBaseGameSceneObject* ship = nullptr;

 private:
  phtest::SceneMakers makers_;
  TBaseRenderUnit* unit_ = nullptr;
  TBaseGameObject* type_ = nullptr;
  TSoundCore sound_;
  TGameCamera* savedCamera_ = nullptr;
  TSoundCore* savedSound_ = nullptr;
  TShipController* savedController_ = nullptr;
  TVarValue savedStars_;
};

TEST_F(RoundingFuncs, EachRoundedNumberTakesItsNearestIntegerAndAHalfItsEvenNeighbour) {
  const std::string shipHandle = HandleOf(ship), label = HandleOf(&node);
  // Each function by what a script sees of the number it rounded.
  const std::function<std::string(double)> speed = [&](double v) {
    // With velocity along one axis only, the speed is exactly the value under test.
    physics->SetVelocityVector(D3DXVECTOR3(float(v), 0, 0));
    return Eval("engine_GetObjSpeed(" + shipHandle + ")");
  };
  const std::function<std::string(double)> fov = [&](double v) {
    camera.SetFOV(float(v));
    return Eval("engine_GetFov()");
  };
  const std::function<std::string(double)> volume = [&](double v) {
    // std::to_string writes six decimals, so a half such as 50.5 reaches the script exactly, as
    // 50.500000.
    Lua("engine_SetGeneralVolume(" + std::to_string(v) + ")");
    return Eval("engine_GetGeneralVolume()");
  };
  const std::function<std::string(double)> ini = [&](double v) {
    Lua("engine_SetIniParam('maxstars', " + std::to_string(v) + ")");
    return std::to_string(IniVars().GetInt("maxstars"));
  };
  // The node is visible only when the number rounds to exactly 1: 0.6 and 1.4 show it, while 0.5
  // goes to 0 and 1.5 goes to 2, and both hide it.
  const std::function<std::string(double)> visible = [&](double v) {
    Lua("setfast_visible(" + label + ", " + std::to_string(v) + ")");
    return Eval("getfast_visible(" + label + ")");
  };
  // The steering interval: the controller steers on the first 1 ms step
  // past it.
  const std::function<std::string(double)> interval = [&](double v) {
    // A new controller for each value starts without steering left over from the one before.
    TShipController controller;
    ShipController() = &controller;
    Lua("engine_Serv('MOUSE', 'SETTIMEPARAM', '" + std::to_string(v) + "')");
    controller.AddMouse(10, 0);
    int ms = 0;
    while (controller.GetSteerX() == 0 && ms < 100) controller.SteeringStep(1), ++ms;
    // The step that steers is one past the interval: for 2.5, rounded to 2, steering appears on
    // the third step and 3 - 1 gives 2. If it never steers, the loop ends at 100 and gives 99,
    // which no case expects.
    return std::to_string(ms - 1);
  };
  struct Case {
    const char* function;
    const std::function<std::string(double)>& read;
    double value;
    const char* seen;
  };
  // Halves above an even and an odd integer are paired to tell the rules apart: 2.5 gives 2 and
  // 3.5 gives 4, where rounding halves up would give 3 and 4, and cutting off would give 2 and 3.
  const Case cases[] = {
      {"engine_GetObjSpeed", speed, 2.5, "2"},
      {"engine_GetObjSpeed", speed, 3.5, "4"},
      {"engine_GetObjSpeed", speed, 0.5, "0"},
      {"engine_GetObjSpeed", speed, 2.6, "3"},
      {"engine_GetFov", fov, 62.5, "62"},
      {"engine_GetFov", fov, 63.5, "64"},
      {"engine_SetGeneralVolume", volume, 50.5, "50"},
      {"engine_SetGeneralVolume", volume, 51.5, "52"},
      {"engine_SetIniParam", ini, 2.5, "2"},
      {"engine_SetIniParam", ini, 3.5, "4"},
      {"engine_SetIniParam", ini, -2.5, "-2"},
      {"engine_SetIniParam", ini, -3.4, "-3"},
      {"setfast_visible", visible, 0.5, "0"},
      {"setfast_visible", visible, 0.6, "1"},
      {"setfast_visible", visible, 1.5, "0"},
      {"setfast_visible", visible, 1.4, "1"},
      {"MOUSE SETTIMEPARAM", interval, 2.5, "2"},
      {"MOUSE SETTIMEPARAM", interval, 3.5, "4"},
      {"MOUSE SETTIMEPARAM", interval, 4.5, "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.value), c.seen) << c.function << " " << c.value;
}

}  // namespace
