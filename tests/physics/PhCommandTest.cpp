// The physics script functions from Lua: ships are game objects in "obj"
// whose "ph" link holds their physics unit.
#include <gtest/gtest.h>

#include "NPCWorld.h"
#include "game/GameTestSupport.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"
#include "game/ge_world.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_MovePoint.h"
#include "physics/PE_PlayerPhysic.h"
#include "core/LuaEval.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_desktop.h"

namespace {

using phtest::NPCWorld;

class PhCommandTest : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    a = Object("A", D3DXVECTOR3(0, 0, 0));
    b = Object("B", D3DXVECTOR3(-300, 100, 0));
  }
  // A game object of the name with its ship.
  BaseAIUnitClass* Object(const std::string& name, const D3DXVECTOR3& p) {
    BaseAIUnitClass* u = world.Ship(name, p);
    auto* o = new TBaseGameObjectList(name, GameGlobals().obj);
    (new TGameObjectFreeLink("ph", o))->setValue(u);
    return u;
  }
  NPCWorld world;
  BaseAIUnitClass* a = nullptr;
  BaseAIUnitClass* b = nullptr;
};

TEST_F(PhCommandTest, CommandsMoveFollowAndStopShips) {
  TNPCPhysicComponent* npcA = a->NPCComponent();
  TNPCPhysicComponent* npcB = b->NPCComponent();
  Lua("engine_PhCommand('A', 'goToPoint', '', 1000, 200, 50)");
  EXPECT_TRUE(npcA->StateIs(PHS_DOMOVETOPOINT));
  const D3DXVECTOR3 goal = npcA->MovePoint()->GetPos();
  EXPECT_EQ(goal, D3DXVECTOR3(1000, 200, 50));

  // Followed in formation at the distance plus the own radius.
  Lua("engine_PhCommand('B', 'followToObj', '', 'A', '100', '', '1')");
  EXPECT_TRUE(npcB->StateIs(PHS_DOFOLLOWTOOBJECT));
  EXPECT_TRUE(npcB->StateIs(PHS_FOLLOWUSERUNDOWN));
  EXPECT_FLOAT_EQ(npcB->FollowDistance(), 100 + b->GetBoundingSphere().worldRadius);
  ASSERT_EQ(npcA->Formation().size(), 1u);
  EXPECT_EQ(npcA->Formation()[0], npcB);

  // Unknown commands and other spellings do nothing.
  const uint64_t before = npcA->State();
  Lua("engine_PhCommand('A', 'GoToPoint', '', 5, 5, 5) engine_PhCommand('A', 'fly', '')");
  EXPECT_EQ(npcA->State(), before);
  EXPECT_EQ(npcA->MovePoint()->GetPos(), goal);

  // "stop" lowers the speed target to 0.
  a->SetVelocityVector(D3DXVECTOR3(80, 0, 0));
  Lua("engine_PhCommand('A', 'stop', '')");
  EXPECT_TRUE(npcA->SpeedRampActive());
  world.Step(30);
  EXPECT_LT(a->Params().curMaxVelocity, 80.0f);

  // "maneur follow" without a distance follows at 300 without a place.
  Lua("engine_PhCommand('B', 'maneur', '', 'follow', 'A')");
  EXPECT_FLOAT_EQ(npcB->FollowDistance(), 300.0f);
  EXPECT_TRUE(npcA->IsFollower(npcB));
  EXPECT_TRUE(npcA->Formation().empty());

  // "approachToObj" finds the ship by its object name.
  Lua("engine_PhCommand('A', 'approachToObj', '', 'B')");
  EXPECT_TRUE(npcA->StateIs(PHS_DOMOVETOPOINT));
  EXPECT_EQ(npcA->MovePoint()->GetTargetBRU(), world.UnitOf(b));
}

TEST_F(PhCommandTest, HelperCommandsGoToOrJumpToTheHelpersPlace) {
  TBaseRenderUnit* helper = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  D3DXMATRIX m;
  D3DXMatrixRotationZ(&m, 1.5708f);
  m._41 = 700, m._42 = -50, m._43 = 20;
  helper->SetBaseMatrix(m);
  helper->SmartTransform(nullptr);
  const std::string h = "$" + HandleToHex(HandleRegistry().HandleOf(helper));
  Lua("engine_PhCommand('A', 'goToHelperHex', '', '" + h + "')");
  EXPECT_TRUE(a->NPCComponent()->StateIs(PHS_DOMOVETOPOINT));
  EXPECT_EQ(a->NPCComponent()->MovePoint()->GetPos(), D3DXVECTOR3(700, -50, 20));
  Lua("engine_PhCommand('B', 'teleport', '', '" + h + "')");
  EXPECT_EQ(b->GetPosition(), D3DXVECTOR3(700, -50, 20));
  D3DXVECTOR3 forward;
  b->GetOrientationMatrix()->GetAxes(&forward, nullptr, nullptr);
  EXPECT_NEAR(forward.y, 1.0f, 1e-3f);  // the helper's turned first axis
  const std::string decimal = HandleToText(HandleRegistry().HandleOf(helper));
  helper->Free();
  // A handle that names nothing any more is reported where reading the helper would fault.
  EXPECT_EQ(vltest::FirstReport([&] { Lua("engine_PhCommand('A', 'goToHelperHex', '', '" + h + "')"); }),
            "phCommand: AV v:=puhelper.WPos: " + decimal);
  EXPECT_EQ(vltest::FirstReport([&] { Lua("engine_PhCommand('A', 'teleport', '', '" + h + "')"); }),
            "phCommand: AV AIUnit.AITeleportToPoint( uhelper.GetCurMatrix): " + decimal);
}

TEST_F(PhCommandTest, ReportsAndWarnings) {
  struct Case {
    const char* statement;
    const char* report;
  } cases[] = {
      {"engine_PhCommand('', 'stop')", "engine_PhCommand: id=\"\""},
      {"engine_PhCommand('B', 'followToObj', '', 'A')", "phCommand: \"followToObj\" sa[1]=\"\""},
      {"engine_PhSetObjParam('', 'p1', 5)", "engine_PhSetObjParam: id=\"\""},
      {"engine_PhSetObjParam('A', 'p1', '')", "engine_PhSetObjParam: p2=', id=A"},
      {"engine_PhRange('', '1')", "function engine_PhRange(L: lua_State): Integer; cdecl; id1=\"\" or id2=\"1\""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::FirstReport([&] { Lua(c.statement); }), c.report) << c.statement;
  // Too few arguments: a warning, -1, and the game goes on.
  EXPECT_EQ(vltest::FirstReport([&] { Lua("r = engine_PhRange('1')"); }), "");
  EXPECT_EQ(Eval("r"), "-1");
  EXPECT_EQ(vltest::FirstReport([&] { Lua("r2 = engine_PhSetObjParam('A', 'p1')"); }), "");
  EXPECT_EQ(Eval("tostring(r2)"), "nil");
}

TEST_F(PhCommandTest, RangeAndParameters) {
  // Where the scene placed the two units this frame.
  world.UnitOf(a)->SetWorldPosition(D3DXVECTOR3(0, 0, 0));
  world.UnitOf(b)->SetWorldPosition(D3DXVECTOR3(300, 400, 0.5f));
  const std::string ha = HandleToText(HandleRegistry().HandleOf(world.UnitOf(a)));
  const std::string hb = "$" + HandleToHex(HandleRegistry().HandleOf(world.UnitOf(b)));
  Lua("d = engine_PhRange('" + ha + "', '" + hb + "')");
  EXPECT_EQ(Eval("d"), "500");

  // Names are compared without regard to case; angles are degrees.
  Lua("engine_PhSetObjParam('A', 'P1', 500) engine_PhSetObjParam('A', 'ph_MaxRollAngle', 57.3) "
      "engine_PhSetObjParam('A', 'no_such', 1)");
  EXPECT_FLOAT_EQ(a->Params().ph_MaxVelocity, 500.0f);
  EXPECT_FLOAT_EQ(a->Params().curMaxVelocity, 500.0f);
  EXPECT_FLOAT_EQ(a->Params().ph_MaxRollAngle, 1.0f);
}

TEST_F(PhCommandTest, TheWorldStepsEveryObjectWithAPhysicsUnitAndPlacesItsRenderUnit) {
  new TBaseGameObjectList("plain", GameGlobals().obj);  // no "ph": skipped
  auto* empty = new TBaseGameObjectList("empty", GameGlobals().obj);
  new TGameObjectFreeLink("ph", empty);  // an empty link: skipped
  Lua("engine_PhCommand('A', 'goToPoint', '', 1000, 0, 0)");
  for (int i = 0; i < 10; ++i) Env()->TickPhys(30);
  EXPECT_GT(a->GetPosition().x, 0.0f);
  D3DXMATRIX placed;
  world.UnitOf(a)->GetTransformMatrix(placed);
  EXPECT_EQ(placed, a->WorldMatrix());
  EXPECT_EQ(b->GetPosition(), D3DXVECTOR3(-300, 100, 0));  // B has no command and stays
}

// The player's ship: "goToPoint" steers it while the player flies it, and
// the world hands it the ship controller's steering each tick.
TEST_F(PhCommandTest, ThePlayersShipIsSteeredInsteadOfSentToAPoint) {
  auto* control = new TGameObjectIntParam("selfShipControl", GameGlobals().player);
  struct Case {
    const char* unitName;
    int32_t selfControl;
    bool steered;
  } cases[] = {{"playership1", 1, true}, {"playership1", 0, false}, {"A", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unitName) + " " + std::to_string(c.selfControl));
    world.UnitOf(a)->strID = c.unitName;
    control->setValue(c.selfControl);
    a->GetPlayerControlInterface()->SetRotateInput(0, 0);
    Lua("engine_PhCommand('A', 'stop', '') engine_PhCommand('A', 'goToPoint', '', 0.5, -0.25, 9)");
    float h = 0, v = 0;
    a->GetPlayerControlInterface()->GetRotateInput(h, v);
    EXPECT_EQ(h, c.steered ? 0.5f : 0.0f);
    EXPECT_EQ(v, c.steered ? -0.25f : 0.0f);
    EXPECT_EQ(a->NPCComponent()->StateIs(PHS_DOMOVETOPOINT), !c.steered);
  }

  // The world's tick: the controller's steering goes to the player's ship
  // while it has a render unit, the player flies it and the game runs.
  auto* ship = new TBaseGameSceneObject("pship", GameGlobals().obj);
  ship->ph->setValue(b);
  auto* link = new TGameObjectLinkParam("ship", GameGlobals().player);
  link->linkTable = GameGlobals().obj;
  link->setValue(ship);
  TShipController controller;
  TShipController* saved = ShipController();
  ShipController() = &controller;
  controller.SetShip(ship);  // as the player hands its ship over
  controller.AddMouse(40, -10);
  controller.SteeringStep(20);
  TDeskTop* savedDesk = Desktop();
  struct Tick {
    bool unit, paused;
    int32_t selfControl;
    bool steered;
  } ticks[] = {{false, false, 1, false}, {true, false, 0, false}, {true, true, 1, false}, {true, false, 1, true}};
  for (const Tick& t : ticks) {
    SCOPED_TRACE(std::to_string(t.unit) + std::to_string(t.paused) + std::to_string(t.selfControl));
    ship->hex->setValue(t.unit ? world.UnitOf(b) : nullptr);
    control->setValue(t.selfControl);
    Desktop() = nullptr;
    TDeskTop desk;
    desk.pause = t.paused;
    Desktop() = &desk;
    b->GetPlayerControlInterface()->SetRotateInput(0, 0);
    Env()->OrderToAllSelected_MoveToPoint();
    float h = 0, v = 0;
    b->GetPlayerControlInterface()->GetRotateInput(h, v);
    EXPECT_EQ(h, t.steered ? controller.GetSteerX() : 0.0f);
    EXPECT_EQ(v, t.steered ? controller.GetSteerY() : 0.0f);
    Desktop() = savedDesk;
  }
  EXPECT_NE(controller.GetSteerX(), 0.0f);
  ShipController() = saved;
}

}  // namespace
