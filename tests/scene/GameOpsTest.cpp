// Game ops, target ops, ellipsoid shields, ray groups and physics ops of render units.
#include <gtest/gtest.h>

#include "core/GameClock.h"
#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "scene/RE_Ellipsoid.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_RayOps.h"
#include "scene/RE_ShipsOps.h"
#include "scene/RE_TargetOps.h"
#include "scene/SceneMotion.h"
#include "scene/SceneTestFixture.h"
#include "support/TestSupport.h"

namespace scenetest {
namespace {

class GameOpsTest : public SceneTest {
 protected:
  // Sets only the unit's own matrix, relative to its parent. Tests that need world positions place
  // all their units first and then call Transform() once.
  rutest::TestUnit* At(TBaseRenderUnit* parent, const std::string& name, const D3DXVECTOR3& p, uint64_t flags = 0) {
    rutest::TestUnit* u = Unit(parent, name, flags);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, p.x, p.y, p.z);
    u->SetTransformMatrix(m);
    return u;
  }
};

TEST_F(GameOpsTest, LeadPointsForKnownVelocities) {
  const struct {
    const char* name;
    D3DXVECTOR3 velocity;
    bool physics;
    D3DXVECTOR3 expected;
  } cases[] = {
      {"no physics unit", {100, 0, 0}, false, {0, 0, 3000}},
      {"slower than 1", {0.5f, 0, 0}, true, {0, 0, 3000}},
      // Distance 3000: one second of the target's travel ahead.
      {"speed 100 at 3000", {100, 0, 0}, true, {100, 0, 3000}},
      {"speed 1", {0, 1, 0}, true, {0, 1, 3000}},
  };
  // Each case builds its own pair and releases it at the end, so no aim unit or velocity carries
  // over into the next case.
  for (const auto& c : cases) {
    rutest::TestUnit* shooter = At(root, "shooter", {0, 0, 0});
    rutest::TestUnit* target = At(root, "target", {0, 0, 3000});
    if (c.physics) Moving(target, c.velocity);
    Transform();
    TargetOpsClass* ops = GameOpsOf(target)->GetTargetOps();
    TBaseRenderUnit* aim = ops->GetAimTransform(shooter);
    // Searching backwards from position 0 makes this a "starts with" test: the aim unit's name
    // carries the target's id, and whatever follows it is left open.
    EXPECT_EQ(aim->GetName().rfind("targetH_" + target->GetHexID(), 0), 0u) << c.name;
    D3DXVECTOR3 p;
    aim->GetPosition(p);
    // The lead is velocity times flight time. At distance 3000 that time is one second, so speed
    // 100 moves the aim from x = 0 to x = 100. Speed 0.5 gives no lead while speed 1 does, so the
    // lower limit itself counts as moving.
    EXPECT_NEAR(p.x, c.expected.x, 1e-3) << c.name;
    EXPECT_NEAR(p.y, c.expected.y, 1e-3) << c.name;
    EXPECT_NEAR(p.z, c.expected.z, 1e-3) << c.name;
    shooter->MarkForRelease();
    target->MarkForRelease();
    EndFrame();
  }
}

TEST_F(GameOpsTest, ThePlayersAimOnTheScreenFollowsTheCamera) {
  rutest::TestUnit* player = At(root, "player", {0, 0, 0});
  // The player is recognised by this strID. Renaming the same unit further down switches the
  // result, so the id must be read on each call and not remembered.
  player->strID = "playership1";
  rutest::TestUnit* target = At(root, "target", {0, 0, 500});
  Transform();
  camera->SetPosAndTarget(D3DXVECTOR3(0, 10, -30), D3DXVECTOR3(0, 0, 0));
  D3DXVECTOR3 p;
  GameOpsOf(target)->GetTargetOps()->GetAimScreenOps(player)->GetPosition(p);
  // The target's place is shifted by the camera's offset from the player: (0, 0, 500) + (0, 10,
  // -30) = (0, 10, 470). For any other shooter the target's own position comes back unchanged.
  EXPECT_EQ(p, D3DXVECTOR3(0, 10, 470));
  player->strID = "wingman";
  GameOpsOf(target)->GetTargetOps()->GetAimScreenOps(player)->GetPosition(p);
  EXPECT_EQ(p, D3DXVECTOR3(0, 0, 500));
}

TEST_F(GameOpsTest, TheTimeGateOpensAtMostEveryQuarterSecond) {
  GameOpsClass* ops = GameOpsOf(Unit(root, "ship"));
  const int64_t hz = 1000;  // counter ticks per second
  EXPECT_TRUE(ops->TimeGateAt(5000, hz));   // the first call
  EXPECT_FALSE(ops->TimeGateAt(5100, hz));  // 0.1 s later
  EXPECT_FALSE(ops->TimeGateAt(5250, hz));  // not beyond 0.25 s
  // Refused calls must not restart the interval. It is measured from the last opening at 5000, so
  // 251 ticks have passed; measured from the refused call at 5250 it would be a single tick and
  // the gate would stay shut.
  EXPECT_TRUE(ops->TimeGateAt(5251, hz));
}

// The gate goes by the game's clock (the core's ticks), not the system's: a
// slow machine's frames open it at the same ticks as a fast one's.
TEST_F(GameOpsTest, TheTimeGateGoesByTheGamesClock) {
  GameOpsClass* ops = GameOpsOf(Unit(root, "ship"));
  EXPECT_TRUE(ops->TimeGate());
  // Eight steps of 30 ms reach 240 ms, still under the quarter second. The 11 ms after the loop
  // bring the total to 251 ms, just beyond it.
  for (int i = 0; i < 8; ++i) {
    AdvanceGameClock(30);
    EXPECT_FALSE(ops->TimeGate()) << (i + 1) * 30 << " ms";
  }
  AdvanceGameClock(11);  // 251 ms
  EXPECT_TRUE(ops->TimeGate());
}

TEST_F(GameOpsTest, TheParentShipIsTheNearestShipAboveAndAShipInAShipAnswersTheOuterOne) {
  rutest::TestUnit* outer = Unit(root, "carrier", BRU_SHIP);
  rutest::TestUnit* inner = Unit(outer, "fighter", BRU_SHIP);
  rutest::TestUnit* turret = Unit(inner, "turret", BRU_TURRET);
  rutest::TestUnit* loose = Unit(root, "rock");
  TBaseRenderUnit* ship = nullptr;
  EXPECT_TRUE(GameOpsOf(turret)->GetParentShip(ship));
  EXPECT_EQ(ship, inner);
  // The search starts at the parent, never at the unit itself; otherwise the fighter would answer
  // with itself instead of the carrier.
  EXPECT_TRUE(GameOpsOf(inner)->GetParentShip(ship));
  EXPECT_EQ(ship, outer);
  // Nothing above the rock carries BRU_SHIP, so the search runs out and returns false.
  EXPECT_FALSE(GameOpsOf(loose)->GetParentShip(ship));
}

TEST_F(GameOpsTest, RayGroupsAreFoundIgnoringCaseAndLoseFreedRays) {
  GameOpsClass* ops = GameOpsOf(Unit(root, "ship"));
  EXPECT_EQ(ops->GetRaysController(), nullptr);  // before any group was built
  RayOpsClass* rays = ops->GetRaysInit();
  rays->AddGroup("Beams");
  // The report repeats the spelling passed in, "BEAMS", and not the stored "Beams", although the
  // two match as the same group.
  EXPECT_EQ(vltest::FirstReport([&] { rays->AddGroup("BEAMS"); }),
            "RayOpsClass.AddGroup: GetGroup(BEAMS,g): group already exists");
  rutest::TestUnit* a = Unit(root, "a");
  rutest::TestUnit* b = Unit(root, "b");
  rays->AddRay("beams", a);
  rays->AddRay("beams", b);
  // Disabling a group clears BRU_VISIBLE on each of its rays, here both a and b.
  rays->EnableRay("BeAmS", false);
  EXPECT_FALSE(a->_Is(BRU_VISIBLE));
  EXPECT_FALSE(b->_Is(BRU_VISIBLE));
  a->MarkForRelease();
  EndFrame();
  // The group holds plain pointers to units it does not keep alive, so a freed ray has to leave
  // the list by the end of the frame or the next EnableRay would touch a dead unit.
  EXPECT_EQ(rays->GetGroup("beams")->Rays(), (std::vector<TBaseRenderUnit*>{b}));
  EXPECT_EQ(vltest::FirstReport([&] { rays->EnableRay("lasers", true); }),
            "RayOpsClass.EnableRay: not GetGroup(lasers,g)");
}

TEST_F(GameOpsTest, ShieldsFromTheModelOrTheBox) {
  cmtest::ModelBytes withShield, without;
  withShield.Scene("s");
  // The object has no vertices or faces; its name and matrix are all that the shield takes from
  // it.
  withShield.GeomObject("shield", {}, {});
  without.Scene("s");
  vltest::TempDir dir;
  CMTreeClass a, b;
  LoadModel(dir, "a.cm", withShield.Bytes(), a);
  LoadModel(dir, "b.cm", without.Bytes(), b);

  rutest::TestUnit* ship = Unit(root, "ship", BRU_SHIP);
  auto* ro = new rutest::FakeRO("hull", {});
  ro->boxMin = D3DXVECTOR3(-5, -2, -10);
  ro->boxMax = D3DXVECTOR3(5, 2, 10);
  ship->AddRenderObject(ro);
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 2, 2, 2);
  ship->SetTransformMatrix(m);
  EllipsoidShieldClass* shield = GameOpsOf(ship)->GetShield();
  // An object named "shield" in the model wins over the render object's box, so neither the box
  // nor the ship's scale of 2 shows in the result.
  shield->GetEllipseMatrix(a, "");
  EXPECT_EQ(shield->GetMatrix(), D3DXMATRIX());  // the shield object's own (identity) matrix
  // The same shield is computed again from a model without that object, so the box must replace
  // the earlier matrix. Its extents are 10, 4 and 20, which the ship's scale of 2 turns into 20, 8
  // and 40.
  shield->GetEllipseMatrix(b, "");
  D3DXMATRIX expected;
  D3DXMatrixScaling(&expected, 20, 8, 40);  // the box's full extents times the scale
  EXPECT_EQ(shield->GetMatrix(), expected);
  delete ro;
}

TEST_F(GameOpsTest, ShieldLineIntersections) {
  rutest::TestUnit* ship = Unit(root, "ship", BRU_SHIP);
  ship->boxMin = D3DXVECTOR3(-1, -1, -1);
  ship->boxMax = D3DXVECTOR3(1, 1, 1);
  cmtest::ModelBytes model;
  model.Scene("s");
  vltest::TempDir dir;
  CMTreeClass tree;
  LoadModel(dir, "s.cm", model.Bytes(), tree);
  auto* ro = new rutest::FakeRO("hull", {});  // a 2 x 2 x 2 box: an ellipsoid of semi-axes 2
  ship->AddRenderObject(ro);
  EllipsoidShieldClass* shield = GameOpsOf(ship)->GetShield();
  // The model has no shield object, so the ellipsoid comes from the box, whose full extents serve
  // as the semi-axes. This must run before any IntersectShield call.
  shield->GetEllipseMatrix(tree, "");
  const struct {
    const char* name;
    D3DXVECTOR3 a, b;
    bool hit;
    D3DXVECTOR3 at;
  } cases[] = {
      {"through", {-5, 0, 0}, {5, 0, 0}, true, {-2, 0, 0}},
      {"both ends inside: the entry on A's side", {0.5f, 0, 0}, {-0.5f, 0, 0}, true, {2, 0, 0}},
      {"both ends beyond on one side: a line test", {-9, 0, 0}, {-5, 0, 0}, true, {-2, 0, 0}},
      {"a point", {1, 0, 0}, {1, 0, 0}, false, {7, 7, 7}},
      {"passing by", {-5, 3, 0}, {5, 3, 0}, false, {0, 3, 0}},
  };
  // The segment is treated as an endless line and the hit is where it enters on A's side. From
  // (-9, 0, 0) to (-5, 0, 0) it therefore still hits at x = -2, and from 0.5 towards -0.5 it
  // reports x = 2, behind A.
  for (const auto& c : cases) {
    // The sevens show when the output is left alone: a segment of zero length does not touch it. A
    // plain miss does overwrite it, with the line's point nearest the centre, so callers must go
    // by the return value.
    D3DXVECTOR3 h(7, 7, 7);
    EXPECT_EQ(shield->IntersectShield(c.a, c.b, h), c.hit) << c.name;
    EXPECT_NEAR(h.x, c.at.x, 1e-4) << c.name;
    EXPECT_NEAR(h.y, c.at.y, 1e-4) << c.name;
  }
  delete ro;
}

TEST_F(GameOpsTest, PhysicsOpsShowTheUnitToThePhysics) {
  rutest::TestUnit* ship = Unit(root, "ship", BRU_SHIP);
  ship->boxMin = D3DXVECTOR3(-1, -2, -3);
  ship->boxMax = D3DXVECTOR3(1, 2, 3);
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 2, 2, 2);
  m._41 = 5;
  ship->SetTransformMatrix(m);
  Transform();
  PhysicOpsClass* ops = PhysicOpsOf(ship);
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(PhysicOpsOf(ship), ops);  // kept by the unit
  D3DXVECTOR3 size;
  // The matrix is reused as the output: it goes in with a scale of 2 and comes back with axes of
  // length 1 and the place kept. The size is boxMax minus boxMin, (2, 4, 6), without the scale.
  ops->GetBBInfo(m, size);
  EXPECT_FLOAT_EQ(m._11, 1);  // unit-length axes
  EXPECT_FLOAT_EQ(m._41, 5);
  EXPECT_EQ(size, D3DXVECTOR3(2, 4, 6));  // the unscaled box
  // No "lowpoly" loaded: an empty mesh.
  const D3DXVECTOR3* positions = nullptr;
  const uint32_t* indices = nullptr;
  // Starts at -1 so that a count of 0 proves the call wrote it.
  int32_t count = -1;
  ops->GetCollisionMesh(positions, indices, count);
  EXPECT_EQ(count, 0);
  // The only ship of the scene sees no other.
  std::vector<TBaseRenderUnit*> others{root};
  // The list goes in holding root, so finding it empty afterwards shows that the call clears old
  // entries instead of adding to them.
  EXPECT_EQ(ops->GetBRUList(&others), 0);
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(vltest::FirstReport([&] { ops->GetBRUList(nullptr); }), "PhysicOpsClass.GetBRUList: _BRUList");
}

TEST_F(GameOpsTest, SlotsAreAttachedAtModelObjects) {
  cmtest::ModelBytes model;
  model.Scene("ship");
  model.GeomObject("gun_slot", {}, {});
  vltest::TempDir dir;
  CMTreeClass tree;
  LoadModel(dir, "ship.cm", model.Bytes(), tree);
  rutest::TestUnit* ship = Unit(root, "ship", BRU_SHIP);
  GameOpsClass* ops = GameOpsOf(ship);
  TBaseRenderUnit* slot = nullptr;
  ASSERT_TRUE(ops->AttachSlot(dir.File("ship.cm"), "gun_slot", slot));
  EXPECT_EQ(slot->Parent(), ship);
  // The name is the object's name, then "slot_" and the unit's id, which keeps two slots at the
  // same object apart. The plain object name stays available in strID.
  EXPECT_EQ(slot->GetName(), "gun_slotslot_" + slot->GetHexID());
  EXPECT_EQ(slot->strID, "gun_slot");
  EXPECT_TRUE(slot->_Is(BRU_MOUNTED));
  TBaseRenderUnit* turret = Unit(slot, "turret", BRU_TURRET);
  TBaseRenderUnit* parent = nullptr;
  // The slot is not a ship itself, so the search passes through it and goes on to its parent.
  EXPECT_TRUE(GameOpsOf(turret)->GetParentShip(parent));  // a turret under a slot answers the ship
  EXPECT_EQ(parent, ship);
  // AttachSlot2 takes a tree that is already loaded, where AttachSlot takes a path, so the two
  // fail differently: one on the missing object, the other on the path before any model is read.
  EXPECT_EQ(vltest::FirstReport([&] { ops->AttachSlot2(tree, "tail_slot", slot); }),
            "GameOpsClass.AttachSlot2: pgeomobj=nil; there is not  slot \"tail_slot\" in [TestUnit]\"ship\"");
  EXPECT_EQ(vltest::FirstReport([&] { ops->AttachSlot("", "gun_slot", slot); }),
            "GameOpsClass.AttachSlot: (_CMPath=')or(not FileExists(_CMPath)): ");
  // AttachSlot was given a path, so its model is let go through the shared manager under that same
  // path; the local tree above is separate and cleans up after itself.
  CMTreeManager().ReleaseCMTree(dir.File("ship.cm"));
}

TEST_F(GameOpsTest, TheRootsShipListIsBuiltOncePerFrame) {
  Unit(root, "first", BRU_SHIP);
  ShipsOpsClass* ships = GameOpsOf(root)->GetShipsOps();
  EXPECT_EQ(ships->GetShips(BRU_SHIP).size(), 1u);
  Unit(root, "second", BRU_SHIP);
  // A ship created after the first query of a frame stays out of the list until RenderFrame has
  // run, so code must not expect to find new ships at once.
  EXPECT_EQ(ships->GetShips(BRU_SHIP).size(), 1u);  // the cached list of this frame
  root->RenderFrame();
  EXPECT_EQ(ships->GetShips(BRU_SHIP).size(), 2u);
}

}  // namespace
}  // namespace scenetest
