// The frame and tick of the core: frame-time rules, physics steps, the
// script tick's cadence and pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "game/ge_objects.h"
#include "game/ge_world.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"
#include "render/RE_TEngine.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_SoundGag.h"
#include "core/LuaEval.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_ViewPortList.h"
#include "ui/IE_iTools.h"
#include "ui/IE_desktop.h"

namespace {

// Stands in for the environment and runs no physics: it keeps the length of each step the core
// asks for, in order, so a test can compare the steps of one tick with the list it expects.
class PhysRecorder : public TEnv {
 public:
  void TickPhys(float step) override { steps.push_back(step); }
  std::vector<float> steps;
};

// A game list that writes its name into a shared trace when ticked.
class TracedList : public TBaseGameObjectList {
 public:
  TracedList(const std::string& n, TBaseGameObject* parent, std::vector<std::string>* t)
      : TBaseGameObjectList(n, parent), trace(t) {}
  void Tick(float) override { trace->push_back(Name()); }
  std::vector<std::string>* trace;
};

class CoreTick : public ::testing::Test {
 protected:
  // The globals are noted here before the test body runs, so TearDown can tell what the test made
  // by comparing pointers. The recorder and the desktop are in place before the core is built.
  void SetUp() override {
    env = new PhysRecorder;
    delete Env();
    Env() = env;
    desk = new TDeskTop();
    Desktop() = desk;
    core = new TCore();
    Core() = core;
    luaBefore = LuaMachine();
    engineBefore = EngineRoot();
    interfaceBefore = {ViewPortList(), SysColorTable(), ShipController(), iTools()};
  }
  // The core, the desktop, the tree, the world, the script machine, the
  // render root and the interface engine's parts the test made go with it: a
  // later game of the program builds its own, and no child it starts finds
  // them leaked.
  void TearDown() override {
    // The lists hang under the root and go with it, so GameGlobals is reset right after; its
    // pointers would otherwise dangle.
    if (GameRoot()) GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    Core() = nullptr;
    core->Free();
    Desktop() = nullptr;
    desk->Release();
    // The render root ends through Free(), not delete, so it does not go through Restore.
    if (EngineRoot() != engineBefore) {
      EngineRoot()->Free();
      EngineRoot() = engineBefore;
    }
    Restore(LuaMachine(), luaBefore);
    Restore(ViewPortList(), interfaceBefore.viewports);
    Restore(SysColorTable(), interfaceBefore.colors);
    Restore(ShipController(), interfaceBefore.controller);
    Restore(iTools(), interfaceBefore.tools);
    // This deletes the recorder. A plain TEnv takes its place, since the next SetUp begins by
    // deleting whatever Env() holds.
    delete Env();
    Env() = new TEnv();
    // Release() leaves an object alive until a later pass, so this comes last, after the desktop
    // has been released.
    DestroyManager().Process();
  }
  // Deletes what a global holds when the test put it there.
  template <class T>
  static void Restore(T*& global, T* before) {
    // An unchanged pointer belongs to whoever set it before the test and must not be deleted here.
    if (global == before) return;
    delete global;
    global = before;
  }
  // Builds "_G" with the ticked lists, each tracing its tick.
  void BuildLists() {
    // The root comes first because each list takes it as its parent.
    GameRoot() = new TGlobalObjects("_G", nullptr);
    TGameGlobals& g = GameGlobals();
    g.created = new TracedList("created", GameRoot(), &trace);
    g.linked = new TracedList("linked", GameRoot(), &trace);
    g.created2 = new TracedList("created2", GameRoot(), &trace);
    g.ticked = new TracedList("ticked", GameRoot(), &trace);
    g.packed = new TracedList("packed", GameRoot(), &trace);
    g.deleted = new TracedList("deleted", GameRoot(), &trace);
    // Binding comes after all six globals are set, so that the core is bound to the tracing lists.
    core->BindGameLists();
  }
  // Makes a script machine whose obj_Tick stores the milliseconds of each call in the table
  // "calls". Calls() joins them with commas, giving "" when there were none, and works only after
  // this has run.
  void DefineObjTick() {
    LuaInit();
    LuaMachine()->RunCommand("calls = {} function obj_Tick(ms) table.insert(calls, ms) end");
  }
  std::string Calls() { return EvalLuaString("table.concat(calls, ',')"); }

  PhysRecorder* env = nullptr;
  TCore* core = nullptr;
  TDeskTop* desk = nullptr;
  TLuaMachine* luaBefore = nullptr;
  TEngineClass* engineBefore = nullptr;
  // SetUp fills this by position, so the order of the fields must match its braced list.
  struct {
    TViewPortList* viewports;
    TSysColorTable* colors;
    TShipController* controller;
    TiTools* tools;
  } interfaceBefore{};
  std::vector<std::string> trace;
};

TEST_F(CoreTick, PhysicsRunsInStepsOfAtMostThirtyMilliseconds) {
  struct Case {
    float dt;
    std::vector<float> steps;
  };
  // 75 ms splits into 30 + 30 + 15. Exact multiples such as 60 leave no empty last step, and 0
  // still gives one step of 1 ms.
  const Case cases[] = {
      {0.0f, {1.0f}}, {16.7f, {16.7f}}, {60.0f, {30.0f, 30.0f}}, {75.0f, {30.0f, 30.0f, 15.0f}}, {30.0f, {30.0f}},
  };
  for (const auto& c : cases) {
    env->steps.clear();
    core->Tick(c.dt);
    // Must be an ASSERT: with fewer steps than expected the loop below would read past the end.
    ASSERT_EQ(env->steps.size(), c.steps.size()) << "dt " << c.dt;
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_FLOAT_EQ(env->steps[i], c.steps[i]) << "dt " << c.dt;
  }
}

TEST_F(CoreTick, ListsTickInTheirOrder) {
  BuildLists();
  core->Tick(16.0f);
  EXPECT_EQ(trace, (std::vector<std::string>{"created", "linked", "created2", "ticked", "packed", "deleted"}));
}

TEST_F(CoreTick, PauseStopsTickedListPhysicsAndScriptTimeOnly) {
  BuildLists();
  DefineObjTick();
  Desktop()->pause = true;
  core->Tick(150.0f);
  EXPECT_EQ(trace, (std::vector<std::string>{"created", "linked", "created2", "packed", "deleted"}));
  EXPECT_TRUE(env->steps.empty());
  EXPECT_EQ(core->ScriptTime(), 0u);
  EXPECT_EQ(Calls(), "");
  Desktop()->pause = false;
  // The same 150 ms that did nothing under pause now calls the script. The result is 150 and not
  // 300, so paused time is not saved up.
  core->Tick(150.0f);
  EXPECT_EQ(Calls(), "150");
}

TEST_F(CoreTick, ObjTickCadence) {
  DefineObjTick();
  // 40 and 80 ms are too little for a call; the third tick reaches 120, which is handed over
  // whole, and the count starts again from zero. Six ticks thus give two calls.
  for (int i = 0; i < 6; ++i) core->Tick(40.0f);
  EXPECT_EQ(Calls(), "120,120");
  LuaMachine()->RunCommand("calls = {}");
  for (int i = 0; i < 3; ++i) core->Tick(150.0f);
  EXPECT_EQ(Calls(), "150,150,150");
  EXPECT_EQ(core->ScriptTime(), 0u);
}

TEST_F(CoreTick, StartUpTickOfZeroAddsNoScriptTime) {
  DefineObjTick();
  core->Tick(0.0f);
  EXPECT_EQ(core->ScriptTime(), 0u);
  ASSERT_EQ(env->steps.size(), 1u);
  // The 1 ms floor is for physics alone; script time gets the real zero.
  EXPECT_FLOAT_EQ(env->steps[0], 1.0f);
}

TEST_F(CoreTick, ScriptTimeRoundsHalvesToEven) {
  core->Tick(2.5f);
  core->Tick(3.5f);
  // 2.5 becomes 2 and 3.5 becomes 4. Rounding halves up would give 7, and cutting fractions off
  // would give 5.
  EXPECT_EQ(core->ScriptTime(), 2u + 4u);
}

// The sound engine hears both times of a frame: the game's, and the frame
// as measured, which the device plays its streams by: no floor, no cap, no
// speed-up, fractions kept.
TEST_F(CoreTick, FrameTimeFloorScaleAndCap) {
  InitInterfaceEngine();
  struct SoundTicks final : TSoundGag {
    void Tick(int32_t elapsed, float streamElapsedMs) override {
      game = elapsed;
      stream = streamElapsedMs;
    }
    // The start values of -1 match no case, so a frame that never reached the sound engine would
    // fail.
    int32_t game = -1;
    float stream = -1.0f;
  };
  auto* sound = new SoundTicks();
  ISoundEngine* const soundBefore = std::exchange(SoundEngine(), sound);
  struct Case {
    float measured, scale, expected;
  };
  // Floor and cap apply before the speed-up: 0.4 at x5 is raised to 1 and gives 5, not 2, and 2500
  // at x2 is cut to 1000 and gives 2000.
  const Case cases[] = {{0.4f, 1.0f, 1.0f},       {0.4f, 5.0f, 5.0f},          {16.0f, 1.0f, 16.0f},
                        {16.0f, 5.0f, 80.0f},     {16.67f, 1.0f, 16.67f},      {2500.0f, 1.0f, 1000.0f},
                        {2500.0f, 2.0f, 2000.0f}};
  for (const auto& c : cases) {
    TimeScale = c.scale;
    core->FrameWithTime(c.measured);
    EXPECT_FLOAT_EQ(core->GetFrameTime(), c.expected) << c.measured << " x" << c.scale;
    EXPECT_EQ(sound->game, static_cast<int32_t>(c.expected)) << c.measured << " x" << c.scale;
    EXPECT_FLOAT_EQ(sound->stream, c.measured) << c.measured << " x" << c.scale;
  }
  // TimeScale is global and TearDown leaves it alone, so it is put back here.
  TimeScale = 1.0f;
  SoundEngine() = soundBefore;
  delete sound;
}

TEST_F(CoreTick, NoSceneModesClearTheViewportAndStillDrawAndPresentTheDesktop) {
  EngineRoot() = new TEngineClass();
  Desktop()->drawingEnabled = true;
  Desktop()->startupFraming = false;
  const struct {
    uint8_t mode;
    bool renderOff;
    int rendered, cleared;
  } cases[] = {{1, false, 1, 0}, {3, false, 0, 1}, {6, false, 0, 1}, {8, true, 0, 1}, {1, true, 0, 1}};
  for (const auto& c : cases) {
    auto* e = EngineRoot();
    // The counters keep growing over the cases, so each case checks only what its own frame added.
    int r0 = e->scenesRendered, v0 = e->viewportClears, p0 = e->presents, d0 = Desktop()->draws;
    Desktop()->interfaceMode = c.mode;
    Desktop()->renderOff = c.renderOff;
    core->FrameWithTime(16.0f);
    EXPECT_EQ(e->scenesRendered - r0, c.rendered) << int(c.mode);
    EXPECT_EQ(e->viewportClears - v0, c.cleared) << int(c.mode);
    EXPECT_EQ(e->presents - p0, 1);
    EXPECT_EQ(Desktop()->draws - d0, 1);
  }
}

TEST_F(CoreTick, FrameFreesReleasedObjectsAtItsEnd) {
  auto* o = new TBaseGameObject("x", nullptr);
  bool freed = false;
  // Learns of the object's end from the message sent to its subscribers, so the test never touches
  // freed memory.
  class Watch : public TEngineObject {
   public:
    explicit Watch(bool* f) : f_(f) {}
    void Message(IEngineObject* s, int32_t code, int32_t p) override {
      if (code == EM_SENDER_IS_NO_LONGER_EXISTS) *f_ = true;
      TEngineObject::Message(s, code, p);
    }
    bool* f_;
  };
  auto* w = new Watch(&freed);
  o->AddSubscriber(w);
  o->Release();
  EXPECT_FALSE(freed);
  core->FrameWithTime(16.0f);
  EXPECT_TRUE(freed);
  w->Free();
}

TEST_F(CoreTick, AGuardedStepThatThrowsReportsItsTextAndEndsTheGame) {
  class Thrower : public TBaseGameObjectList {
   public:
    using TBaseGameObjectList::TBaseGameObjectList;
    void Tick(float) override { throw std::runtime_error("boom"); }
  };
  vltest::TempDir dir;
  // The block runs in a child process, so its root and list never reach this one. What comes back
  // is the exit code and the report file in the temporary folder, read below.
  EXPECT_EXIT(
      {
        platform::SetProgramFolderForTests(dir.Path());
        GameRoot() = new TGlobalObjects("_G", nullptr);
        GameGlobals().linked = new Thrower("linked", GameRoot());
        core->BindGameLists();
        core->Tick(16.0f);
      },
      ::testing::ExitedWithCode(1), "");
  std::string report;
  for (auto& e : std::filesystem::directory_iterator(dir.Path() + "/Logs/ErrorLogs")) report = dir.Read("Logs/ErrorLogs/" + e.path().filename().string());
  EXPECT_NE(report.find("TCore.Tick: LinkedObjects.Tick AV"), std::string::npos) << report;
}

}  // namespace
