// The ship controller: mouse steering, speed steps and modes, set speed,
// speed matching; and the ship service reaching it.
#include "GameTestSupport.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_PlayerPhysic.h"
#include "physics/PhysicsTestSupport.h"
#include "script/IE_Serv.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_desktop.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// A player ship with its engine gauge: maximum 100, setting 50.
class ShipControl : public GameTree {
 protected:
  // GameTree::SetUp must run first, because the ship is hung below "obj". The gauge sits at
  // param/p_engine under the ship, and the controller is handed only the ship and reaches the
  // gauge from there.
  void SetUp() override {
    GameTree::SetUp();
    ship = new TBaseGameObjectList("ship", obj);
    engine = new TGameObjectParam("p_engine", new TBaseGameObjectList("param", ship));
    engine->max->setValue(100);
    engine->cur->setValue(50);
    c.SetShip(ship);
  }
  float Cur() const { return engine->cur->Value(); }
  TBaseGameObjectList* ship = nullptr;
  TGameObjectParam* engine = nullptr;
  // Each test gets a new controller with its defaults; tests that run a table of steering or
  // matching cases make one per row instead.
  TShipController c;
};

// Steering is the gathered movement times 1.5, divided by the elapsed milliseconds, with y negated
// and both axes clamped to -1..1. In the first row y is -10 * 1.5 / 20 = -0.75, which becomes
// 0.75; in the second, y is 40 * 1.5 / 20 = 3, which becomes -3 and is clamped to -1.
TEST_F(ShipControl, SteeringAveragesTheMouseOverTheFrame) {
  struct Case {
    int interval;
    float frameMs;
    int dx, dy;
    float x, y;
  };
  const Case cases[] = {
      {1, 20, 40, -10, 1.0f, 0.75f},  // 40 * 1.5 / 20 = 3, clamped; y negated
      {1, 20, -4, 40, -0.3f, -1.0f},
      {30, 20, 40, -10, 0.0f, 0.0f},  // the interval has not passed yet
  };
  for (const Case& k : cases) {
    // A new controller per row, since movement and time that have not yet filled the interval
    // carry over to the next step.
    TShipController s;
    s.SetSteeringInterval(k.interval);
    s.AddMouse(k.dx, k.dy);
    s.SteeringStep(k.frameMs);
    EXPECT_FLOAT_EQ(s.GetSteerX(), k.x) << k.dx;
    EXPECT_FLOAT_EQ(s.GetSteerY(), k.y) << k.dy;
  }
  // The movement gathered over two frames counts once the interval passes.
  TShipController s;
  s.SetSteeringInterval(30);
  s.AddMouse(12, 0);
  // 20 ms is short of the interval of 30, so the 12 units stay gathered. The next step brings the
  // time to 40 ms and the movement to 20.
  s.SteeringStep(20);
  s.AddMouse(8, 0);
  s.SteeringStep(20);
  // The divisor is the 40 ms that really passed, not the interval of 30, which gives 0.75.
  EXPECT_FLOAT_EQ(s.GetSteerX(), 20 * 1.5f / 40);
}

// One step is 5 units. 98 + 5 is cut to the gauge's maximum of 100, and 4 - 5 is raised to the
// lowest setting, 2.
TEST_F(ShipControl, SpeedStepsStayWithinTheLimits) {
  struct Case {
    float start;
    bool up;
    float after;
  };
  for (const Case& k : {Case{50, true, 55}, Case{98, true, 100}, Case{100, true, 100}, Case{50, false, 45},
                        Case{4, false, 2}, Case{2, false, 2}}) {
    // Written straight to the gauge, behind the controller's back. The second row still ends at
    // 100 although the controller kept 55 from the first, so in the normal mode a step starts from
    // the ship's gauge.
    engine->cur->setValue(k.start);
    k.up ? c.SpeedUp() : c.SpeedDown();
    EXPECT_FLOAT_EQ(Cur(), k.after) << k.start << k.up;
    EXPECT_FLOAT_EQ(c.GetSetSpeed(), k.after);
  }
}

// The maximum and minimum modes drive the gauge and leave the set speed alone. A step taken
// meanwhile changes only the set speed, here 55 to 50, and the normal mode then puts that 50 back
// into the gauge.
TEST_F(ShipControl, ModesKeepTheManualSetting) {
  c.SpeedUp();  // manual 55
  c.SetMaxSpeed();
  EXPECT_EQ(Cur(), 100);
  EXPECT_EQ(c.GetSetSpeed(), 55);
  c.SpeedDown();  // from the kept setting, not the ship's
  EXPECT_EQ(c.GetSetSpeed(), 50);
  EXPECT_EQ(Cur(), 100);
  c.SetMinSpeed();
  // The minimum mode gives 5, above the 2 that single steps down can reach.
  EXPECT_EQ(Cur(), 5);
  c.SetNormalSpeedMode();
  EXPECT_EQ(Cur(), 50);
  EXPECT_EQ(c.SpeedMode(), 2);
}

TEST_F(ShipControl, SetSpeedTakesPercentsOnly) {
  c.SetSpeed(50);
  EXPECT_EQ(Cur(), 50);
  engine->max->setValue(33);
  // Half of 33 is 16.5; the result is a whole number, and the half goes up.
  c.SetSpeed(50);
  EXPECT_EQ(Cur(), 17);  // 16.5 rounded
  EXPECT_EQ(FirstReport([&] { c.SetSpeed(101); }),
            "TShipController.SetSpeed fault: invalid speed value - 101. Valid range is [0..100]");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
}

// The direction comes from comparing the target's speed with the ship's, not with the gauge: in
// the third row both are 20 and the gauge stays at 50. The difference must exceed 1 to count. A
// step of 1000 ms moves 10 units, so 95 would reach 105 and stops at 100, and 5 would reach -5 and
// stops at 2.
TEST_F(ShipControl, MatchingMovesTenUnitsPerSecondOutsideTheBand) {
  struct Case {
    float start, dt, target, ship;
    float cur;
  };
  const Case cases[] = {
      {50, 100, 80, 50, 51},     // up by dt / 100
      {50, 100, 20, 50, 49},     // down
      {50, 100, 20, 20, 50},     // equal speeds
      {50, 100, 51, 50, 50},     // exactly 1 apart
      {50, 1000, 0, 50, 40},     //
      {95, 1000, 200, 50, 100},  // at most "max"
      {5, 1000, 0, 50, 2},       // at least the lowest setting
  };
  for (const Case& k : cases) {
    engine->cur->setValue(k.start);
    TShipController m;
    m.SetShip(ship);
    // The argument says whether an object is selected; with false, matching does not start.
    m.StartMatch(true);
    m.MatchStep(k.dt, k.target, k.ship);
    EXPECT_FLOAT_EQ(Cur(), k.cur) << k.start << " " << k.target;
  }
}

TEST_F(ShipControl, MatchingWaitsTheHoldAfterASpeedCommand) {
  c.StartMatch(false);  // no selected object
  EXPECT_FALSE(c.Matching());
  c.MatchStep(100, 80, 50);
  EXPECT_EQ(Cur(), 50);

  c.ToggleMatchSpeed(true);
  EXPECT_TRUE(c.Matching());
  c.SetMaxSpeed();  // holds for the match time, 10 s by default
  EXPECT_EQ(c.Hold(), 10000);
  c.MatchStep(9990, 0, 50);
  // 9990 + 20 ms runs past the hold of 10000, yet this step only ends the hold: the 10 ms left
  // over do not move the gauge. The next step of 100 ms is the first to do so, by one unit.
  c.MatchStep(20, 0, 50);
  EXPECT_EQ(Cur(), 100);
  c.MatchStep(100, 0, 50);
  EXPECT_FLOAT_EQ(Cur(), 99);

  c.SpeedUp();  // a step stops matching
  EXPECT_FALSE(c.Matching());
  c.ToggleMatchSpeed(true);
  // The second toggle switches off what the first switched on.
  c.ToggleMatchSpeed(true);
  EXPECT_FALSE(c.Matching());
}

TEST_F(ShipControl, ShipServiceReachesTheController) {
  // ShipController() is a global slot that outlives the test, while "c" does not, so the old
  // pointer is put back at the end.
  TShipController* saved = ShipController();
  ShipController() = &c;
  LuaMachine()->RunCommand("engine_Serv('ship', 'speed', 'set', '30')");
  EXPECT_EQ(Cur(), 30);
  LuaMachine()->RunCommand("engine_Serv('SHIP', 'SPEED', 'up')");
  EXPECT_EQ(Cur(), 35);
  // The value replaces the factor 1.5 used in the steering formula.
  LuaMachine()->RunCommand("engine_Serv('MOUSE', 'SETSENSPARAM', '3')");
  c.AddMouse(4, 0);
  c.SteeringStep(20);
  EXPECT_FLOAT_EQ(c.GetSteerX(), 0.6f);  // 4 * 3 / 20
  ShipController() = saved;
}

// The player's ship as the running game has it: a scene object with a
// physics unit under player control, its gauges and its effects; made the
// player's ship through the player, which hands it to the controller.
class PlayerShipServices : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    saved_ = ShipController();
    ShipController() = &controller;
    // Empty script functions, so that a call to either finds something to run and changes nothing.
    Lua("function updatePlayerShip() end function updateSelectedShip() end");
    unit = TBaseRenderUnit::Create<phtest::JetUnit>(nullptr);
    type = phtest::MakeMeshType("ship", phtest::ShipValues());
    auto* config = new PhConfigObjClass(type, unit);
    physics = new BaseAIUnitClass(unit, config);
    // Let go only after the physics unit has been built from it; TearDown frees the physics, the
    // unit and the type.
    config->Free();
    physics->SetPlayerPhType();
    ship = new TBaseGameSceneObject("pship", obj);
    ship->SetBRUHex(unit);
    params = new TGameObjectParams("param", ship);
    new TGameObjectEffectList("effects", ship);
    Gauge("p_engine")->max->setValue(100);
    GameGlobals().player->selfShipControl->setValue(1);
  }
  // The ship is parted from its unit before the unit is freed, since the ship itself is not freed
  // here. The controller slot is restored while the fixture's own controller still exists.
  void TearDown() override {
    Tick(0);
    ship->SetBRUHex(nullptr);
    physics->Free();
    unit->Free();
    type->FreeSubtree();
    ShipController() = saved_;
    GameTree::TearDown();
  }
  TGameObjectParam* Gauge(const char* n) { return dynamic_cast<TGameObjectParam*>(params->Find(n)); }
  // The class name tells which regime is active, as the effect keeps its name when the regime
  // changes.
  std::string Regime(const char* name) {
    TBaseGameObject* r = ship->Find("effects")->Find(name);
    return r ? r->ClassName() : "";
  }
  // The first error report of a service call, "" when none.
  std::string Serv(const std::string& args) { return FirstReport([&] { Lua("served = engine_Serv(" + args + ")"); }); }

  // As a member it exists before SetUp creates the unit and until after TearDown has freed it.
  phtest::SceneMakers makers;
  TShipController controller;
  TBaseRenderUnit* unit = nullptr;
  TBaseGameObject* type = nullptr;
  BaseAIUnitClass* physics = nullptr;
  TBaseGameSceneObject* ship = nullptr;
  TGameObjectParams* params = nullptr;
  TShipController* saved_ = nullptr;
};

// SetUp builds a ship but does not make it the player's; without setPShip the services have
// nothing to act on.
TEST_F(PlayerShipServices, WithoutAPlayerShipTheShipServicesAreCriticalErrors) {
  for (const char* args : {"'SHIP', 'SPEED', 'UP'", "'PHYSICS', 'SHIP', 'strafeLeft'", "'SHIP', 'MODE', 'turn'",
                           "'SHIP', 'FORCING', 'on'", "'DEBUG', 'DECSHIELD'"})
    EXPECT_NE(Serv(args).find("engine_Serv fault - critical error;"), std::string::npos) << args;
}

TEST_F(PlayerShipServices, SpeedRegimesAndGaugesActOnThePlayersShip) {
  GameGlobals().player->setPShip(ship);
  ASSERT_EQ(controller.Ship(), ship);
  // Speed: half, one step up, then the lowest step is the player's minimum.
  EXPECT_EQ(Serv("'ship', 'speed', 'set', '50'"), "");
  EXPECT_FLOAT_EQ(Gauge("p_engine")->cur->Value(), 50);
  EXPECT_EQ(Serv("'SHIP', 'SPEED', 'UP'"), "");
  EXPECT_FLOAT_EQ(Gauge("p_engine")->cur->Value(), 55);
  // 55 - 5 would be 50, so the player's minimum of 53 takes effect.
  GameGlobals().player->playerShipMinSpeed->setValue(53);
  EXPECT_EQ(Serv("'SHIP', 'SPEED', 'DOWN'"), "");
  EXPECT_FLOAT_EQ(Gauge("p_engine")->cur->Value(), 53);

  struct Case {
    const char* args;
    const char* effect;  // the regime effect looked at
    const char* cls;     // its class afterwards
  };
  // The rows depend on their order, each starting from the regime the one before left. TURN goes
  // round from attack to defence to base and back to attack. The heat modes and forcing have
  // effects of their own, and switching forcing off leaves a base regime there rather than no
  // effect.
  const Case cases[] = {
      {"'SHIP', 'MODE', 'attack'", "pshipRegime", "TPlayerShipAttackRegime"},
      {"'SHIP', 'MODE', 'TURN'", "pshipRegime", "TPlayerShipDefenceRegime"},
      {"'SHIP', 'MODE', 'TURN'", "pshipRegime", "TPlayerShipBaseRegime"},
      {"'SHIP', 'MODE', 'TURN'", "pshipRegime", "TPlayerShipAttackRegime"},
      {"'SHIP', 'MODE', 'normal'", "pshipRegime", "TPlayerShipBaseRegime"},
      {"'SHIP', 'MODE', 'heat'", "pshipRegime2", "TPlayerShipHeatRegime"},
      {"'SHIP', 'MODE', 'NoHeatNoFreeze'", "pshipRegime2", "TPlayerShipStabilizationRegime"},
      {"'SHIP', 'FORCING', 'on'", "pshipRegimeForsage", "TPlayerShipForsageRegime"},
      {"'SHIP', 'FORCING', 'off'", "pshipRegimeForsage", "TPlayerShipBaseRegime"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Serv(c.args), "") << c.args;
    EXPECT_EQ(Regime(c.effect), c.cls) << c.args;
    Tick(30);
  }

  // A tenth of the maximum off, and no regeneration.
  Gauge("shield")->max->setValue(200);
  Gauge("shield")->cur->setValue(150);
  Gauge("shield")->speed->setValue(5);
  EXPECT_EQ(Serv("'DEBUG', 'DECSHIELD'"), "");
  // 150 less 20, a tenth of the maximum of 200; a tenth of the current value would leave 135.
  EXPECT_FLOAT_EQ(Gauge("shield")->cur->Value(), 130);
  EXPECT_FLOAT_EQ(Gauge("shield")->speed->Value(), 0);
}

TEST_F(PlayerShipServices, ShipMethodsReachThePlayerShipsPhysics) {
  GameGlobals().player->setPShip(ship);
  EXPECT_EQ(Serv("'PHYSICS', 'SHIP', 'TurnRight'"), "");
  EXPECT_TRUE(physics->PlayerComponent()->TurnActive());
  EXPECT_EQ(Serv("'PHYSICS', 'COCKPITCAMERA', 'strafeLeft'"), "");
  // Strafing builds up over physics ticks, so half a second is run and only the direction is
  // checked.
  for (int i = 0; i < 50; ++i) physics->Tick(10);
  EXPECT_GT(physics->PlayerComponent()->StrafeCurrent(), 0);
  EXPECT_EQ(Serv("'PHYSICS', 'SHIP', 'rotateLeft'"), "");  // no value: rolls with 0
}

TEST_F(PlayerShipServices, TargetIdAndSpeedMatchingFollowThePlayersSelection) {
  GameGlobals().player->setPShip(ship);
  EXPECT_EQ(Serv("'TARGET', 'GETID'"), "");
  // "served" is the Lua global in which Serv stores the service's result; with nothing selected
  // the id is empty and no error is reported.
  EXPECT_EQ(Eval("served"), "");
  EXPECT_EQ(Serv("'TARGET', 'MATCHSPEED'"), "");
  EXPECT_FALSE(controller.Matching());  // nothing selected
  auto* other = new TBaseGameSceneObject("station", obj);
  GameGlobals().player->setSelected(other);
  EXPECT_EQ(Serv("'target', 'getId'"), "");
  EXPECT_EQ(Eval("served"), "station");
  EXPECT_EQ(Serv("'TARGET', 'MATCHSPEED'"), "");
  EXPECT_TRUE(controller.Matching());
  EXPECT_EQ(Serv("'TARGET', 'MATCHSPEED'"), "");
  EXPECT_FALSE(controller.Matching());
  GameGlobals().player->setSelected(nullptr);
}

// The player hands its ship to the controller and the weapon panel whenever
// it changes; a ship that is freed is let go.
TEST_F(PlayerShipServices, TheControllersFollowThePlayersShipAndLetAFreedOneGo) {
  TDeskTop desk;
  TDeskTop* savedDesk = Desktop();
  Desktop() = &desk;
  TPlayer* player = GameGlobals().player;
  player->setPShip(ship);
  EXPECT_EQ(controller.Ship(), ship);
  EXPECT_EQ(desk.gunController.Ship(), ship);
  player->setPShip(nullptr);
  EXPECT_EQ(controller.Ship(), nullptr);
  EXPECT_EQ(desk.gunController.Ship(), nullptr);

  // A plain list with a "param" child will do as the player's ship; it need not be a scene object.
  auto* other = new TBaseGameObjectList("other", obj);
  new TGameObjectParams("param", other);
  player->setPShip(other);
  EXPECT_EQ(controller.Ship(), other);
  other->Destroy();
  // The player and both controllers are looked at only after a frame has run since Destroy, here
  // one of zero length.
  Tick(0);
  EXPECT_EQ(player->getPShip(), nullptr);
  EXPECT_EQ(controller.Ship(), nullptr);
  EXPECT_EQ(desk.gunController.Ship(), nullptr);
  EXPECT_NE(Serv("'SHIP', 'SPEED', 'UP'").find("critical error"), std::string::npos);
  // "desk" ends with this test, so the global slot must not keep pointing at it.
  Desktop() = savedDesk;
}

}  // namespace
