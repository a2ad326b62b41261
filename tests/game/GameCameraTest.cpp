// The game camera: its forwarding, the listener it feeds, the cut-scene shot
// it reads from a task point, and the camera script functions.
#include <memory>
#include <stdexcept>

#include "GameTestSupport.h"
#include "core/VarManager.h"
#include "game/ge_camera.h"
#include "physics/PhysicsTestSupport.h"
#include "render/RE_BaseRenderUnit.h"
#include "sound/SE_SoundGag.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

using vlmath::kPi;

// Keeps the last shot handed to the cut-scene component.
struct ShotLog {
  // Counts the shots handed over since the fixture was built; it is not reset between cases, so a
  // test compares it with the count it took before.
  int calls = 0;
  TCutSceneParams params;
  std::vector<TBaseRenderUnit*> objects;
  IGameEvent* event = nullptr;
  bool failStep = false;  // each step throws
};

// Takes the place of the camera's cut-scene component and writes what it receives into a log it
// does not own. The camera owns this object through a unique_ptr, while the log is a fixture
// member declared after the camera and so destroyed before it. Nothing here may touch the log on
// destruction.
class RecordingCutScene : public ICameraCutScene {
 public:
  explicit RecordingCutScene(ShotLog* log) : log_(log) {}
  void SetCutSceneParams(IGameEvent* e, const std::vector<TBaseRenderUnit*>& objects,
                         const TCutSceneParams& p) override {
    ++log_->calls;
    log_->params = p;
    log_->objects = objects;
    log_->event = e;
  }
  // Moves nothing when it does not throw, so the camera's view in these tests comes from the
  // camera alone.
  void Step(float) override {
    if (log_->failStep) throw std::runtime_error("no shot");
  }

 private:
  ShotLog* log_;
};

// A game object in the scene: its "hex" link holds its render unit.
void SceneObject(const std::string& name, TBaseGameObject* parent, TBaseRenderUnit* unit) {
  // The cut-scene tests name such an object in "far_obj" or in the near-object list and expect the
  // unit held here to arrive in the shot.
  auto* o = new TBaseGameObjectList(name, parent);
  (new TGameObjectFreeLink("hex", o))->setValue(unit);
}

// The listener calls, the first of which may fail.
class ListenerLog : public TSoundGag {
 public:
  void SetListenerPosition(const D3DXVECTOR3& p) override {
    // Throws before storing, so a failed call leaves the last good position in place.
    if (fail) throw std::runtime_error("device lost");
    position = p;
  }
  void SetListenerOrientation(const D3DXVECTOR3& f, const D3DXVECTOR3& t) override {
    front = f;
    top = t;
  }
  void SetListenerVelocity(const D3DXVECTOR3& v) override { velocity = v; }
  bool fail = false;
  // Starts at a place that the test does not set, so a match shows that the camera really made the
  // call.
  D3DXVECTOR3 position{9, 9, 9}, front, top, velocity;
};

// Runs each test with a camera of its own installed as the global game camera, because the script
// functions reach the camera through GameCamera(). Shots go to the log instead of a real cut
// scene, and units made by Ball are freed at the end.
class GameCameraTest : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // The variables are in place before Init runs; the first test expects this 60 back from
    // GetFOV.
    SpVars().Put("cam.fov", 60.0f);
    IeVars().Put("sensitivity", 1.0f);
    savedCamera_ = GameCamera();
    // GameCamera() gives access to the global pointer itself, so this assignment replaces the
    // camera for everyone until TearDown puts the saved one back.
    GameCamera() = &game;
    game.Init();
    // Has to follow Init, which makes the generic camera that receives the component.
    game.Camera()->SetCutSceneComponent(std::make_unique<RecordingCutScene>(&shots));
  }
  void TearDown() override {
    // The global must not keep pointing at a member of a fixture that is about to be destroyed.
    GameCamera() = savedCamera_;
    for (TBaseRenderUnit* u : units) u->Free();
    GameTree::TearDown();
  }
  // The unit is noted for TearDown, which frees it, so a test must not free it as well.
  TBaseRenderUnit* Ball(float x, float y, float z, float r) {
    TBaseRenderUnit* u = phtest::RoundUnitAt(D3DXVECTOR3(x, y, z), r);
    units.push_back(u);
    return u;
  }
  // A task point with text children, vectors and a near-object list.
  TBaseGameObjectList* Point(const std::vector<std::pair<std::string, std::string>>& texts,
                             const std::vector<std::string>& nearObjects = {}) {
    // The point has a fixed name under the root. A test that needs several frees each with
    // FreeSubtree before making the next.
    auto* p = new TBaseGameObjectList("point", root);
    for (const auto& [name, text] : texts) (new TGameObjectStringParam(name, p))->stringUpdate(text);
    // These vectors are created without a value being set, just so that the children exist.
    for (const char* v : {"near_from", "near_to", "ori"}) new TGameObjectVectorParam(v, p);
    auto* list = new TBaseGameObjectList("near_objs", p);
    // List entries are named by their index: {"a"} gives one child "0" with the text "a".
    int i = 0;
    for (const std::string& n : nearObjects)
      (new TGameObjectStringParam(std::to_string(i++), list))->stringUpdate(n);
    return p;
  }

  TGameCamera game;
  ShotLog shots;
  std::vector<TBaseRenderUnit*> units;
  TGameCamera* savedCamera_ = nullptr;
};

TEST_F(GameCameraTest, InitMakesTheGenericCameraOfTheMainViewport) {
  EXPECT_EQ(game.Camera()->Name(), "generic");
  EXPECT_EQ(game.GetFOV(), 60);
  EXPECT_EQ(GameEngineCamera(), static_cast<IRenderCamera*>(game.Camera()));
  // Mouse control is switched off first, so the mode found below can only come from the start
  // flags.
  game.Camera()->SetMouseControl(false);
  game.ApplyStartFlags(1, 0);
  EXPECT_TRUE(game.Camera()->HasMode(CAM_MOUSE));
}

TEST_F(GameCameraTest, MouseMoveAlwaysPassesTwentyMilliseconds) {
  // The zoom accumulator decays by 0.95 - the time in seconds.
  CameraMouse().zoom = 1;
  game.MouseMove(0, 0);
  // With 20 ms the factor is 0.95 - 0.02 = 0.93, and the accumulator started at 1. The call itself
  // is given no time, so the step is fixed inside MouseMove.
  EXPECT_FLOAT_EQ(CameraMouse().zoom, 0.93f);
}

TEST_F(GameCameraTest, LookAtObjectOrbitsFromFortyFiveDegreesAtFiveAndAHalfRadii) {
  TBaseRenderUnit* ship = Ball(100, 0, 0, 10);
  game.SetLookAtObject(ship);
  CameraClass* c = game.Camera();
  EXPECT_FLOAT_EQ(c->GetMinDist(), 10);
  EXPECT_FLOAT_EQ(c->GetMaxDist(), 90);
  // The ship's radius is 10, so five and a half radii are 55, between the limits of 10 and 90.
  EXPECT_FLOAT_EQ(c->GetDistance(), 55);
  EXPECT_FLOAT_EQ(c->Pitch(), kPi / 4);
  EXPECT_EQ(c->Objects(), std::vector<TBaseRenderUnit*>{ship});
}

TEST_F(GameCameraTest, TheListenerFollowsTheCameraWithTheUpVectorNegated) {
  ListenerLog sound;
  ISoundEngine* saved = SoundEngine();
  SoundEngine() = &sound;
  // No object is being looked at yet, so the tick leaves the position and direction as set here
  // and they can be compared exactly.
  game.SetPosition(D3DXVECTOR3(1, 2, 3));
  game.SetDirection(D3DXVECTOR3(0, 5, 0));
  game.SetUpVector(D3DXVECTOR3(0, 0, 1));
  game.Tick(20);
  EXPECT_EQ(sound.position, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(sound.front, D3DXVECTOR3(0, 5, 0));  // not normalized
  EXPECT_EQ(sound.top, D3DXVECTOR3(0, 0, -1));
  EXPECT_EQ(sound.velocity, D3DXVECTOR3(0, 0, 0));
  // A failing listener is reported on its own; the camera update ran first.
  sound.fail = true;
  TBaseRenderUnit* ship = Ball(0, 0, 0, 10);
  game.SetLookAtObject(ship);
  game.SetLookButtons(0, 1);
  EXPECT_EQ(FirstReport([&] { game.Tick(20); }), "TGameCamera.Tick: SoundEngine UpdateListener fault");
  D3DXVECTOR3 eye;
  game.GetPosition(eye);
  // The ship sits at the origin with radius 10, so the eye's length is the orbit distance of 55.
  // Before this tick the eye was at (1, 2, 3), less than 4 from the origin, so the new length
  // shows that the camera moved although the listener failed.
  EXPECT_NEAR(D3DXVec3Length(&eye), 55, 1e-3f);
  // The listener log is a local of this test, so the global pointer must be put back before it
  // goes out of scope.
  SoundEngine() = saved;
}

// A camera update that fails (here its cut scene's step) is reported as the
// camera's own fault.
TEST_F(GameCameraTest, AFailingCameraUpdateIsReportedAsTheCamerasFault) {
  // Setting the mode directly makes the tick step the cut-scene component without any task point
  // or shot being prepared.
  game.Camera()->IncludeMode(CAM_CUTSCENE);
  shots.failStep = true;
  EXPECT_EQ(FirstReport([&] { game.Tick(20); }), "TGameCamera.Tick: Camera Update fault");
}

TEST_F(GameCameraTest, CutSceneTypesFillTheirRecords) {
  TBaseRenderUnit* a = Ball(0, 0, 0, 5);
  TBaseRenderUnit* b = Ball(10, 0, 0, 5);
  SceneObject("a", obj, a);
  SceneObject("b", obj, b);
  const std::vector<std::pair<std::string, std::string>> nearFields = {
      {"near_basis", "auto"}, {"near_from_dist", "2"}, {"near_to_dist", "3"}};
  const std::vector<std::pair<std::string, std::string>> farFields = {
      {"far_basis", "auto"}, {"velocity", "4"}, {"far_angle", "30"}, {"far_from", "5"}, {"far_to", "6"}};
  // Takes the first list by value and returns the longer copy, so the shared near and far lists
  // stay unchanged for the other cases.
  auto with = [](std::vector<std::pair<std::string, std::string>> v,
                 const std::vector<std::pair<std::string, std::string>>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  const struct {
    std::string type;
    std::vector<std::pair<std::string, std::string>> fields;
    uint64_t mode;
    // Expected as a fraction: 60 percent arrives as 0.49 rather than 0.6, and -30 as 0.3 without
    // its sign. Types without the field give 0.
    float screen;
    // Whether "b" must arrive as the far object. It is false for an empty "far_obj" and for
    // "move_with_obj", whose fields here do not include one.
    bool far;
  } cases[] = {
      {"far_near_lock", with(with({{"far_obj", "b"}}, nearFields), farFields), 8 + 64, 0, true},
      {"middle_look", {{"far_obj", "b"}, {"camera_angle", "20"}, {"screen_percent", "60"}}, 16 + 64, 0.49f, true},
      {"middle_look", {{"far_obj", ""}, {"camera_angle", "20"}, {"screen_percent", "-30"}}, 16 + 64, 0.3f, false},
      {"move_to_obj", with({{"far_obj", "b"}}, nearFields), 2 + 4, 0, true},
      {"move_with_obj",
       with(with({{"use_ori_inertia", "true"}, {"inert_ori_param", "7"}, {"use_pos_inertia", "true"},
                  {"inert_pos_param", "8"}},
                 nearFields),
            farFields),
       128 + 32 + 256, 0, false},
  };
  for (const auto& c : cases) {
    // A copy, because the table is const and each case still needs its type and animation time
    // added.
    auto fields = c.fields;
    fields.push_back({"cinematic_type", c.type});
    fields.push_back({"animation_time", "2.5"});
    TBaseGameObjectList* point = Point(fields, {"a"});
    const int before = shots.calls;
    EXPECT_EQ(FirstReport([&] { game.StartCutScene(point, nullptr); }), "") << c.type;
    // Stops the test if no new shot arrived, since the checks below would otherwise read the
    // record left by the case before.
    ASSERT_EQ(shots.calls, before + 1) << c.type;
    const TCutSceneParams& p = shots.params;
    EXPECT_EQ(p.mode, c.mode) << c.type;
    EXPECT_FLOAT_EQ(p.screenPercent, c.screen) << c.type;
    EXPECT_EQ(p.farObj, c.far ? b : nullptr) << c.type;
    EXPECT_EQ(shots.objects, std::vector<TBaseRenderUnit*>{a}) << c.type;
    EXPECT_FLOAT_EQ(p.animationTime, 2.5f) << c.type;
    EXPECT_TRUE(game.Camera()->HasMode(CAM_CUTSCENE));
    // Only this type's fields carry the inertia values, so they are checked for it alone.
    if (c.type == "move_with_obj") {
      EXPECT_FLOAT_EQ(p.inertOri, 7);
      EXPECT_FLOAT_EQ(p.inertPos, 8);
    }
    if (c.type == "far_near_lock") {
      EXPECT_EQ(p.farBasisAuto, 1);
      EXPECT_EQ(p.nearBasisAuto, 1);
      EXPECT_FLOAT_EQ(p.velocity, 4);
      EXPECT_FLOAT_EQ(p.angle, 30);
      EXPECT_FLOAT_EQ(p.farTo, 6);
      EXPECT_FLOAT_EQ(p.nearToDist, 3);
    }
    // Frees the name "point" for the next round. The shot is stopped only after its point has
    // gone.
    point->FreeSubtree();
    game.StopCutScene();
  }
}

TEST_F(GameCameraTest, AnUnknownCinematicTypeReachesTheCameraBeforeItIsReported) {
  // The other fields are filled in so that the unknown type, and not a missing child, is the first
  // thing reported.
  TBaseGameObjectList* point = Point({{"cinematic_type", "spin"}, {"far_obj", ""}, {"near_basis", ""},
                                      {"near_from_dist", "1"}, {"near_to_dist", "1"}, {"animation_time", "1"}});
  EXPECT_EQ(FirstReport([&] { game.StartCutScene(point, nullptr); }),
            "TGameCamera.StartCutScene : unknown cinematic_type = spin");
  EXPECT_EQ(shots.calls, 1);
  // No known type matched, so the shot is handed over with no mode set at all.
  EXPECT_EQ(shots.params.mode, 0u);
  EXPECT_TRUE(game.Camera()->HasMode(CAM_CUTSCENE));
  point->FreeSubtree();
}

TEST_F(GameCameraTest, AMissingChildIsReportedByTheTree) {
  TBaseGameObjectList* point = Point({{"cinematic_type", "middle_look"}});
  // Only the missing child's name is looked for, as the rest of the message belongs to the tree.
  EXPECT_NE(FirstReport([&] { game.StartCutScene(point, nullptr); }).find("camera_angle"), std::string::npos);
  point->FreeSubtree();
}

TEST_F(GameCameraTest, TheUnsupportedOperationsReport) {
  // The texts are compared in full, including the spacing before the colon, which differs between
  // the three.
  EXPECT_EQ(FirstReport([&] { game.SetCameraLUAOperateMode(); }),
            "TGameCamera.SetCameraLUAOperateMode : не поддерживается");
  EXPECT_EQ(FirstReport([&] { game.SetCameraCommand(); }), "TGameCamera.SetCameraCommand : не поддерживается");
  EXPECT_EQ(FirstReport([&] { game.SetCameraParams(); }), "TGameCamera.SetCameraParams: не поддерживается");
}

TEST_F(GameCameraTest, ScriptsReadThePositionRounded) {
  // The values round to 1, 3 and -4; the half in -3.5 goes to the even neighbour.
  game.SetPosition(D3DXVECTOR3(1.4f, 2.6f, -3.5f));
  EXPECT_EQ(Eval("table.concat({engine_CameraGetPos()}, ',')"), "1,3,-4");
  // The orientation function returns the position too, not the camera's direction.
  EXPECT_EQ(Eval("table.concat({engine_CameraGetOri()}, ',')"), "1,3,-4");
}

// Both names set the position; the read rounds halves to even.
TEST_F(GameCameraTest, ScriptsSetThePositionUnderBothNamesAndReadItBack) {
  struct Case {
    const char* set;
    const char* read;
  } cases[] = {{"engine_CameraSetPos(1.4, 2.6, -3.5)", "1,3,-4"},
               {"engine_CameraSetOri(1, 2, 3)", "1,2,3"},
               {"engine_CameraSetPos('2.5', '-0.5', '7')", "2,0,7"}};
  for (const Case& c : cases) {
    // Arguments may be numbers or texts holding numbers; neither form is reported.
    EXPECT_EQ(FirstReport([&] { Lua(c.set); }), "") << c.set;
    EXPECT_EQ(Eval("table.concat({engine_CameraGetPos()}, ',')"), c.read) << c.set;
  }
  // Only the script's reading is rounded: the camera still holds the last case's values in full.
  // 2.5 and -0.5 are exact as floats, so plain equality works.
  D3DXVECTOR3 p;
  game.GetPosition(p);
  EXPECT_EQ(p, D3DXVECTOR3(2.5f, -0.5f, 7));
}

TEST_F(GameCameraTest, CameraFunctionsCheckTheirArgumentsAndReachTheCamera) {
  struct Case {
    const char* call;
    // The first report the call causes, compared in full; empty means that nothing is reported.
    // Both position setters report a wrong count under the name engine_CameraSetPos.
    const char* report;
  } cases[] = {
      {"engine_CameraSetPos(1, 2)", "engine_CameraSetPos: NumElements<>3"},
      {"engine_CameraSetOri(1, 2, 3, 4)", "engine_CameraSetPos: NumElements<>3"},
      {"engine_CameraSetFOV()", "engine_CameraSetFOV: NumElements<>1"},
      {"engine_CameraSetFOV('')", "engine_CameraSetFOV: _fov = 0"},
      {"engine_SetCameraZoom(1, 2)", "engine_SetCameraZOOM: NumElements<>1"},
      {"engine_CameraSetFreeLookMode(1)", "engine_CameraSetFreeLookMode: NumElements<>0"},
      {"engine_CameraResetFreeLookMode(1)", "engine_CameraResetFreeLookMode: NumElements<>0"},
      {"engine_CameraSetFreeLookModeVelocity(1)", "engine_CameraSetFreeLookModeVelocity: NumElements<>3"},
      {"engine_CameraSetFreeLookModeRotVelocity()", "engine_CameraSetFreeLookModeRotVelocity: NumElements<>1"},
      {"engine_CameraSetHelperFromName()", "engine_CameraSetHelperFromName: NumElements<>1"},
      {"engine_CameraSetHelperFromName('')", "engine_CameraSetHelperFromName: helpername = '"},
      {"engine_SetCameraCommand(1)", "engine_SetCameraCommand: NumElements<>12"},
      {"engine_SetCameraLUAOperateMode()", "engine_SetCameraLUAOperateMode: NumElements<>1"},
      // The camera's operations that are not supported report themselves.
      {"engine_SetCameraParams('a', 1)", "TGameCamera.SetCameraParams: не поддерживается"},
      {"engine_SetCameraCommand(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)", "TGameCamera.SetCameraCommand : не поддерживается"},
      {"engine_SetCameraLUAOperateMode('x')", "TGameCamera.SetCameraLUAOperateMode : не поддерживается"},
      {"engine_SetCameraLUAOperateMode('')", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstReport([&] { Lua(c.call); }), c.report) << c.call;

  Lua("engine_CameraSetFOV(75)");
  EXPECT_FLOAT_EQ(game.GetFOV(), 75);
  Lua("engine_CameraSetFreeLookMode()");
  EXPECT_TRUE(game.Camera()->HasMode(CAM_FREELOOK));
  Lua("engine_CameraSetFreeLookModeVelocity(1, '', 3) engine_CameraSetFreeLookModeRotVelocity('')");
  Lua("engine_CameraResetFreeLookMode()");
  EXPECT_FALSE(game.Camera()->HasMode(CAM_FREELOOK));
}

TEST_F(GameCameraTest, CameraOnObjReadsTheObjectsHexAsData) {
  TBaseRenderUnit* ship = Ball(40, 0, 0, 10);
  // An id that would end a pasted statement is only a key.
  Lua("if type(obj) ~= 'table' then obj = {} end");
  // Pasted between obj[' and '], this id would close the quote, assign nil, set hacked to 1 and
  // comment out the remainder. Used as a key, it merely names the entry holding the ship's handle.
  Lua("obj[\"a']=nil hacked=1 --\"] = {hex = '" + HandleTextOf(ship) + "'}");
  Lua("engine_CameraOnObj(\"a']=nil hacked=1 --\")");
  EXPECT_EQ(Eval("tostring(hacked)"), "nil");
  EXPECT_EQ(game.Camera()->Objects(), std::vector<TBaseRenderUnit*>{ship});
  // An object without a handle is reported and changes nothing.
  EXPECT_EQ(FirstReport([&] { Lua("engine_CameraOnObj('nobody')"); }), "ads2i: _str=\"\": engine_CameraOnObj");
  // Still the ship from the successful call above.
  EXPECT_EQ(game.Camera()->Objects(), std::vector<TBaseRenderUnit*>{ship});
}

TEST_F(GameCameraTest, SetCameraAlignTakesFourTextsAndStartsTheChaseView) {
  EXPECT_EQ(FirstReport([&] { Lua("engine_SetCameraAlign('1', '2')"); }), "engine_SetCameraAlign: NumElements<>4");
  // The call with two arguments was turned away before it could start the view.
  EXPECT_FALSE(game.Camera()->HasMode(CAM_FLY2));
  // Empty texts are accepted in the number places, and the fourth text need not be a number: "x"
  // passes there, while "abc" in the first place is reported below.
  EXPECT_EQ(FirstReport([&] { Lua("engine_SetCameraAlign('', '2.5', '', 'x')"); }), "");
  EXPECT_TRUE(game.Camera()->HasMode(CAM_FLY2));
  // The numbers are read and not used: a text that is no number is reported.
  EXPECT_NE(FirstReport([&] { Lua("engine_SetCameraAlign('abc', '', '', '')"); }), "");
}

}  // namespace
