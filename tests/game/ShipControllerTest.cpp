// The ship controller: mouse steering, speed steps and modes, set speed,
// speed matching; and the ship service reaching it.
#include "GameTestSupport.h"
#include "script/IE_Serv.h"
#include "ui/IE_ShipController.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// A player ship with its engine gauge: maximum 100, setting 50.
class ShipControl : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    ship = new TBaseGameObjectList("ship", obj);
    engine = new TGameObjectParam("p_engine", ship);
    engine->max->setValue(100);
    engine->cur->setValue(50);
    c.SetShip(ship);
  }
  float Cur() const { return engine->cur->Value(); }
  TBaseGameObjectList* ship = nullptr;
  TGameObjectParam* engine = nullptr;
  TShipController c;
};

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
  s.SteeringStep(20);
  s.AddMouse(8, 0);
  s.SteeringStep(20);
  EXPECT_FLOAT_EQ(s.GetSteerX(), 20 * 1.5f / 40);
}

TEST_F(ShipControl, SpeedStepsStayWithinTheLimits) {
  struct Case {
    float start;
    bool up;
    float after;
  };
  for (const Case& k : {Case{50, true, 55}, Case{98, true, 100}, Case{100, true, 100}, Case{50, false, 45},
                        Case{4, false, 2}, Case{2, false, 2}}) {
    engine->cur->setValue(k.start);
    k.up ? c.SpeedUp() : c.SpeedDown();
    EXPECT_FLOAT_EQ(Cur(), k.after) << k.start << k.up;
    EXPECT_FLOAT_EQ(c.GetSetSpeed(), k.after);
  }
}

TEST_F(ShipControl, ModesKeepTheManualSetting) {
  c.SpeedUp();  // manual 55
  c.SetMaxSpeed();
  EXPECT_EQ(Cur(), 100);
  EXPECT_EQ(c.GetSetSpeed(), 55);
  c.SpeedDown();  // from the kept setting, not the ship's
  EXPECT_EQ(c.GetSetSpeed(), 50);
  EXPECT_EQ(Cur(), 100);
  c.SetMinSpeed();
  EXPECT_EQ(Cur(), 5);
  c.SetNormalSpeedMode();
  EXPECT_EQ(Cur(), 50);
  EXPECT_EQ(c.SpeedMode(), 2);
}

TEST_F(ShipControl, SetSpeedTakesPercentsOnly) {
  c.SetSpeed(50);
  EXPECT_EQ(Cur(), 50);
  engine->max->setValue(33);
  c.SetSpeed(50);
  EXPECT_EQ(Cur(), 17);  // 16.5 rounded
  EXPECT_EQ(FirstReport([&] { c.SetSpeed(101); }),
            "TShipController.SetSpeed fault: invalid speed value - 101. Valid range is [0..100]");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
}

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
  c.MatchStep(20, 0, 50);
  EXPECT_EQ(Cur(), 100);
  c.MatchStep(100, 0, 50);
  EXPECT_FLOAT_EQ(Cur(), 99);

  c.SpeedUp();  // a step stops matching
  EXPECT_FALSE(c.Matching());
  c.ToggleMatchSpeed(true);
  c.ToggleMatchSpeed(true);
  EXPECT_FALSE(c.Matching());
}

TEST_F(ShipControl, ShipServiceReachesTheController) {
  TShipController* saved = ShipController();
  ShipController() = &c;
  LuaMachine()->RunCommand("engine_Serv('ship', 'speed', 'set', '30')");
  EXPECT_EQ(Cur(), 30);
  LuaMachine()->RunCommand("engine_Serv('SHIP', 'SPEED', 'up')");
  EXPECT_EQ(Cur(), 35);
  LuaMachine()->RunCommand("engine_Serv('MOUSE', 'SETSENSPARAM', '3')");
  c.AddMouse(4, 0);
  c.SteeringStep(20);
  EXPECT_FLOAT_EQ(c.GetSteerX(), 0.6f);  // 4 * 3 / 20
  ShipController() = saved;
}

}  // namespace
