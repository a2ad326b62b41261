// NPC commands, followers and formation places, and the obstacle lists, in a
// small world of ships under the engine root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "NPCWorld.h"
#include "physics/PE_MovePoint.h"
#include "physics/PE_PFObjects.h"

namespace {

using phtest::NPCWorld;
using phtest::ShipValues;
using phtest::With;

class NPCCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { vltest::HaltAtOnceForReports(); }
  NPCWorld world;
};

bool Holds(const std::vector<TBaseRenderUnit*>& list, TBaseRenderUnit* u) {
  return std::find(list.begin(), list.end(), u) != list.end();
}

TEST_F(NPCCommandsTest, FormationMembersAlternateSidesBehindTheFirstRank) {
  BaseAIUnitClass* leader = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  std::vector<BaseAIUnitClass*> members;
  for (const char* n : {"B", "C", "D", "E"}) {
    members.push_back(world.Ship(n, D3DXVECTOR3(-500, 0, 0)));
    members.back()->NPCComponent()->DoFollowToObject(world.UnitOf(leader), false, nullptr, kFormationPlace, 0);
  }
  BaseAIUnitClass* loose = world.Ship("F", D3DXVECTOR3(-500, 0, 0));
  loose->NPCComponent()->DoFollowToObject(world.UnitOf(leader), false, nullptr, 0, 0);
  ASSERT_EQ(leader->NPCComponent()->Formation().size(), 4u);
  ASSERT_EQ(leader->NPCComponent()->Followers().size(), 5u);

  // The leader faces +x; the side axis (up x forward) is +y. Both radii are 20.
  const float r = leader->GetBoundingSphere().worldRadius;
  ASSERT_FLOAT_EQ(r, 20.0f);
  struct Case {
    int member;
    D3DXVECTOR3 expected;
  } cases[] = {
      {1, {125, -(r + r) - 100, 0}},  // k = -1
      {2, {125, (r + r) + 100, 0}},   // k = +1
      {3, {75, -(r + r) - 200, 0}},   // k = -2: 75 forward, 200 + radii to the negative side
      {4, {75, (r + r) + 200, 0}},    // k = +2
  };
  for (const Case& c : cases) {
    const D3DXVECTOR3 p = leader->GetFollowPoint(members[static_cast<size_t>(c.member - 1)]->NPCComponent());
    EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << "member " << c.member;
    EXPECT_NEAR(p.y, c.expected.y, 1e-3f) << "member " << c.member;
    EXPECT_NEAR(p.z, c.expected.z, 1e-3f) << "member " << c.member;
  }
  // Not in the formation: straight behind by both collision radii.
  const float c = leader->GetBoundingSphere().physicRadius + loose->GetBoundingSphere().physicRadius;
  const D3DXVECTOR3 p = leader->GetFollowPoint(loose->NPCComponent());
  EXPECT_NEAR(p.x, -c, 1e-3f);
  EXPECT_NEAR(p.y, 0, 1e-3f);

  // A member taking another command leaves both lists; the rest close up.
  members[0]->NPCComponent()->Stop();
  EXPECT_EQ(leader->NPCComponent()->Formation().size(), 3u);
  EXPECT_FALSE(leader->NPCComponent()->IsFollower(members[0]->NPCComponent()));
  // A freed follower leaves too.
  world.Destroy(members[1]);
  EXPECT_EQ(leader->NPCComponent()->Followers().size(), 3u);
}

TEST_F(NPCCommandsTest, FollowersFlyToTheirPlacesBehindAMovingLeader) {
  BaseAIUnitClass* leader = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  BaseAIUnitClass* b = world.Ship("B", D3DXVECTOR3(-300, 200, 0));
  BaseAIUnitClass* c = world.Ship("C", D3DXVECTOR3(-300, -200, 0));
  leader->NPCComponent()->GoToPoint(D3DXVECTOR3(20000, 0, 0), nullptr, nullptr);
  leader->NPCComponent()->SetSpeed(nullptr, 100);  // half the followers' top speed
  b->NPCComponent()->AIFollowToObj("A", 100, false, kFormationPlace);
  c->NPCComponent()->AIFollowToObj("A", 100, false, kFormationPlace);
  for (int i = 0; i < 1000; ++i) world.Step(30);  // 30 s
  // B is member 1 (negative side), C member 2 (positive side): each flies
  // abreast of its place, trailing it along the flight line (the follow step
  // keeps its own fixed distances) at the leader's speed.
  for (BaseAIUnitClass* f : {b, c}) {
    const D3DXVECTOR3 d = f->GetPosition() - leader->GetFollowPoint(f->NPCComponent());
    EXPECT_NEAR(d.y, 0.0f, 1.0f) << (f == b ? "B" : "C");
    EXPECT_NEAR(d.z, 0.0f, 1.0f) << (f == b ? "B" : "C");
    EXPECT_LT(std::fabs(d.x), 250.0f) << (f == b ? "B" : "C");
    EXPECT_NEAR(f->GetSpeed(), leader->GetSpeed(), 5.0f);
  }
  EXPECT_LT(b->GetPosition().y, leader->GetPosition().y);
  EXPECT_GT(c->GetPosition().y, leader->GetPosition().y);
  EXPECT_GT(leader->GetPosition().x, 2000.0f);
}

// Leader and follower know each other both ways. A ship going to a point
// off its course (a turn of 90 degrees to make) with a follower, and with a
// ship that followed it once and then took another command: both freed on
// the way, it turns and flies on to the point. A follower whose leader is
// freed ends its follow.
TEST_F(NPCCommandsTest, AShipGoingToAPointFliesOnWhenItsFollowersGoAndAFollowerStopsWhenItsLeaderGoes) {
  BaseAIUnitClass* leader = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  BaseAIUnitClass* follower = world.Ship("B", D3DXVECTOR3(-300, 0, 0));
  BaseAIUnitClass* former = world.Ship("C", D3DXVECTOR3(-300, 300, 0));
  follower->NPCComponent()->DoFollowToObject(world.UnitOf(leader), false, nullptr, kFormationPlace, 0);
  former->NPCComponent()->DoFollowToObject(world.UnitOf(leader), false, nullptr, kFormationPlace, 0);
  former->NPCComponent()->GoToPoint(D3DXVECTOR3(-5000, 3000, 0), nullptr, nullptr);
  const D3DXVECTOR3 point(-700, 4000, 300);
  leader->NPCComponent()->GoToPoint(point, nullptr, nullptr);
  for (int i = 0; i < 30; ++i) world.Step(30);
  world.Destroy(follower);
  world.Destroy(former);
  EXPECT_TRUE(leader->NPCComponent()->StateIs(PHS_DOMOVETOPOINT));
  float nearest = 1e9f;
  for (int i = 0; i < 3000 && leader->NPCComponent()->StateIs(PHS_DOMOVETOPOINT); ++i) {
    world.Step(30);
    const D3DXVECTOR3 d = leader->GetPosition() - point;
    nearest = std::min(nearest, D3DXVec3Length(&d));
  }
  // Arrived: within twice its radius (20) of the point, where the command ends.
  EXPECT_LT(nearest, 40.0f);

  BaseAIUnitClass* second = world.Ship("D", D3DXVECTOR3(0, -2000, 0));
  BaseAIUnitClass* trailing = world.Ship("E", D3DXVECTOR3(-300, -2000, 0));
  trailing->NPCComponent()->DoFollowToObject(world.UnitOf(second), false, nullptr, kFormationPlace, 0);
  ASSERT_TRUE(trailing->NPCComponent()->StateIs(PHS_DOFOLLOWTOOBJECT));
  world.Destroy(second);
  EXPECT_EQ(trailing->NPCComponent()->State(), 0u);
}

// A ship that followed another and then took a new command is no longer
// that ship's follower: the other's end leaves the new command running.
TEST_F(NPCCommandsTest, TheEndOfAShipOnceFollowedLeavesTheFollowersNewCommandRunning) {
  struct Case {
    const char* command;
    uint64_t state;  // the new command's state, still on after the first leader's end
  };
  const Case cases[] = {{"go to a point", PHS_DOMOVETOPOINT}, {"follow another ship", PHS_DOFOLLOWTOOBJECT}};
  float y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    y += 5000;  // each case's ships far from the others'
    BaseAIUnitClass* first = world.Ship(std::string("A") + c.command, D3DXVECTOR3(120, y - 40, 75));
    BaseAIUnitClass* second = world.Ship(std::string("B") + c.command, D3DXVECTOR3(-900, y + 310, 60));
    BaseAIUnitClass* ship = world.Ship(std::string("C") + c.command, D3DXVECTOR3(-300, y + 20, -45));
    TNPCPhysicComponent* npc = ship->NPCComponent();
    npc->DoFollowToObject(world.UnitOf(first), false, nullptr, kFormationPlace, 0);
    ASSERT_TRUE(npc->StateIs(PHS_DOFOLLOWTOOBJECT));
    world.Step(30);
    if (c.state == PHS_DOMOVETOPOINT) npc->GoToPoint(D3DXVECTOR3(-4000, y + 2500, 730), nullptr, nullptr);
    if (c.state == PHS_DOFOLLOWTOOBJECT) npc->DoFollowToObject(world.UnitOf(second), false, nullptr, kFormationPlace, 0);
    world.Step(30);
    world.Destroy(first);
    EXPECT_TRUE(npc->StateIs(c.state)) << "state " << npc->State();
    world.Step(30);
    EXPECT_TRUE(npc->StateIs(c.state)) << "state " << npc->State();
  }
}

TEST_F(NPCCommandsTest, ASecondJoinOfTheSameFollowerEndsTheGame) {
  BaseAIUnitClass* leader = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  BaseAIUnitClass* b = world.Ship("B", D3DXVECTOR3(-300, 0, 0));
  b->NPCComponent()->DoFollowToObject(world.UnitOf(leader), false, nullptr, kFormationPlace, 0);
  EXPECT_EQ(vltest::FirstReport([&] { leader->NPCComponent()->Message(b->NPCComponent(), EM_FOLLOWER_JOIN, 0); }),
            "TNPCPhysicComponent.AddFollower - уже существует");
}

TEST_F(NPCCommandsTest, SpeedCommandsRampDownOrRaiseAtOnce) {
  // Lowering: from the current speed at ph_MaxVelocity / ph_AccelerateTime per
  // second (200 / 4 = 50), and the end of the ramp calls nothing.
  BaseAIUnitClass* u = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  TNPCPhysicComponent* npc = u->NPCComponent();
  npc->GoToPoint(D3DXVECTOR3(100000, 0, 0), nullptr, nullptr);
  u->SetVelocityVector(D3DXVECTOR3(150, 0, 0));
  int calls = 0;
  npc->SetSpeed([&] { ++calls; }, 0);
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 150.0f);
  world.Step(1000);
  EXPECT_NEAR(u->Params().curMaxVelocity, 100.0f, 1e-3f);
  for (int i = 0; i < 3; ++i) world.Step(1000);
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 0.0f);
  EXPECT_FALSE(npc->SpeedRampActive());
  EXPECT_EQ(calls, 0);

  // Raising: at once, at most ph_MaxVelocity, and a running stop is cancelled.
  struct Case {
    float v;
    float top;
  } cases[] = {{120, 120}, {900, 200}};
  for (const Case& c : cases) {
    npc->Stop();
    ASSERT_TRUE(npc->StateIs(PHS_D0STOP));
    npc->SetSpeed(nullptr, c.v);
    EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, c.top) << c.v;
    EXPECT_FALSE(npc->StateIs(PHS_D0STOP));
  }
}

// A stop's ramp cut short when the player takes the ship is over: when the
// autopilot takes the ship again, its next flight keeps the top speed the
// player left it.
TEST_F(NPCCommandsTest, AStopsRampEndsWhenThePlayerTakesTheShip) {
  BaseAIUnitClass* u = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  TNPCPhysicComponent* npc = u->NPCComponent();
  npc->GoToPoint(D3DXVECTOR3(100000, 0, 0), nullptr, nullptr);
  u->SetVelocityVector(D3DXVECTOR3(150, 0, 0));
  npc->SetSpeed(nullptr, 0);
  world.Step(1000);
  ASSERT_TRUE(npc->SpeedRampActive());
  u->SetPlayerPhType();
  EXPECT_FALSE(npc->SpeedRampActive());
  u->SetTargetSpeed(200);
  u->SetNPCPhType();
  npc->GoToPoint(D3DXVECTOR3(100000, 0, 0), nullptr, nullptr);
  for (int i = 0; i < 4; ++i) world.Step(1000);
  EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 200.0f);
}

TEST_F(NPCCommandsTest, AnAfterburnerOnWhenThePlayerTakesTheShipGivesBackItsAccelerateTime) {
  BaseAIUnitClass* u = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  TNPCPhysicComponent* npc = u->NPCComponent();
  const float accelerateTime = u->Params().ph_AccelerateTime;
  npc->GoToPoint(D3DXVECTOR3(100000, 0, 0), nullptr, nullptr);
  u->ForsageOn(400);
  world.Step(1000);
  ASSERT_TRUE(u->IsForsage());
  ASSERT_FLOAT_EQ(u->Params().ph_AccelerateTime, accelerateTime * 1.5f);
  u->SetPlayerPhType();
  EXPECT_FALSE(npc->IsForsage());
  EXPECT_FLOAT_EQ(u->Params().ph_AccelerateTime, accelerateTime);
  // Given back to the autopilot, its next afterburner stretches the ship's own time once.
  u->SetNPCPhType();
  npc->GoToPoint(D3DXVECTOR3(100000, 0, 0), nullptr, nullptr);
  u->ForsageOn(400);
  EXPECT_FLOAT_EQ(u->Params().ph_AccelerateTime, accelerateTime * 1.5f);
}

TEST_F(NPCCommandsTest, DriftMovesOnlyContainersAndKeepsAMotionAlreadyGiven) {
  BaseAIUnitClass* ship = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  ship->NPCComponent()->GoToPoint(D3DXVECTOR3(1000, 0, 0), nullptr, nullptr);
  ship->SetVelocityVector(D3DXVECTOR3(50, 0, 0));
  ship->NPCComponent()->ContainerDrift();
  EXPECT_EQ(ship->NPCComponent()->State(), 0u);  // the command only stopped
  EXPECT_FLOAT_EQ(ship->GetSpeed(), 50.0f);

  BaseAIUnitClass* box = world.Ship("box", D3DXVECTOR3(500, 0, 0), With(ShipValues(), {{"ph_Type", "container"}}));
  TNPCPhysicComponent* npc = box->NPCComponent();
  npc->SeedRandom(5);
  npc->ContainerDrift();
  EXPECT_TRUE(npc->StateIs(PHS_CONTAINERMOVE));
  EXPECT_NEAR(box->GetSpeed(), 200.0f, 1e-2f);  // ph_MaxVelocity in a random direction
  EXPECT_FLOAT_EQ(npc->ContainerSpin(), box->Params().ph_MaxRotateVelocity);
  // Hit to 1 or more by something else: the repeated command keeps that motion.
  box->SetVelocityVector(D3DXVECTOR3(0, 3, 0));
  npc->ContainerDrift();
  EXPECT_FLOAT_EQ(box->GetSpeed(), 3.0f);
  EXPECT_TRUE(npc->StateIs(PHS_CONTAINERMOVE));
}

TEST_F(NPCCommandsTest, ShipsAvoidEachOtherByTheirMasksAndFindWayFlags) {
  BaseAIUnitClass* a = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  BaseAIUnitClass* b = world.Ship("B", D3DXVECTOR3(100, 0, 0));
  BaseAIUnitClass* hidden = world.Ship("H", D3DXVECTOR3(200, 0, 0), With(ShipValues(), {{"ph_UseInFindWay", "0"}}));
  BaseAIUnitClass* barge = world.Ship("G", D3DXVECTOR3(300, 0, 0), With(ShipValues(), {{"ph_Type", "barga"}}));
  BaseAIUnitClass* box =
      world.Ship("box", D3DXVECTOR3(400, 0, 0), With(ShipValues(), {{"ph_Type", "container"}}));
  auto dyn = [](BaseAIUnitClass* u) { return u->NPCComponent()->DynamicObstacles(); };
  struct Case {
    BaseAIUnitClass* unit;
    BaseAIUnitClass* other;
    bool avoids;
  } cases[] = {
      {a, b, true},         {b, a, true},
      {a, hidden, false},   // the other takes no part in path finding
      {hidden, a, true},    // but it avoids the others
      {a, barge, true},     // small avoids small, barga, player (22)
      {barge, a, false},    // barga avoids barga only (4)
      {a, box, false},      // small does not avoid containers
      {box, a, true},       // containers avoid 86
  };
  for (const Case& c : cases)
    EXPECT_EQ(Holds(dyn(c.unit), world.UnitOf(c.other)), c.avoids)
        << c.unit->GetOwnerBRU()->strID << " / " << c.other->GetOwnerBRU()->strID;
  EXPECT_EQ(a->NPCComponent()->ObstacleMask(), 22u);
  EXPECT_EQ(barge->NPCComponent()->ObstacleMask(), 4u);
  EXPECT_EQ(box->NPCComponent()->ObstacleMask(), 86u);
  // A ship that goes leaves every list.
  world.Destroy(b);
  EXPECT_EQ(dyn(a).size(), 1u);  // the barge remains
}

TEST_F(NPCCommandsTest, AShipMadeAfterOthersWentTakesTheirNumberWithoutInheritingTheirPlaces) {
  BaseAIUnitClass* a = world.Ship("A", D3DXVECTOR3(0, 0, 0));
  BaseAIUnitClass* b = world.Ship("B", D3DXVECTOR3(100, 0, 0));
  BaseAIUnitClass* c = world.Ship("C", D3DXVECTOR3(200, 0, 0));
  TPFObjectsManager* m = a->NPCComponent()->Obstacles();
  world.Destroy(b);
  world.Destroy(c);
  // The gone ships' numbers are given again: the new ships are held after
  // those that stayed, in the order they came, and the gone ones nowhere.
  BaseAIUnitClass* d = world.Ship("D", D3DXVECTOR3(300, 0, 0));
  BaseAIUnitClass* e = world.Ship("E", D3DXVECTOR3(400, 0, 0));
  uint64_t orderD = 0, orderE = 0;
  ASSERT_TRUE(m->DynamicOrderOf(d, orderD));
  ASSERT_TRUE(m->DynamicOrderOf(e, orderE));
  EXPECT_LT(orderD, orderE);
  EXPECT_TRUE(m->DynamicOrder(world.UnitOf(d), orderD));
  const std::vector<TBaseRenderUnit*> expected = {world.UnitOf(d), world.UnitOf(e)};
  EXPECT_EQ(a->NPCComponent()->DynamicObstacles(), expected);
  EXPECT_EQ(m->DynamicCount(), 2);
  // And each new ship holds the one that stayed.
  EXPECT_TRUE(Holds(d->NPCComponent()->DynamicObstacles(), world.UnitOf(a)));
  EXPECT_TRUE(Holds(e->NPCComponent()->DynamicObstacles(), world.UnitOf(d)));
}

TEST_F(NPCCommandsTest, AnOlderShipAddedByHandKeepsItsPlaceAfterTheNewerOnes) {
  // H takes no part in path finding: A holds only B until H is added by hand,
  // after B though H was made first.
  BaseAIUnitClass* h = world.Ship("H", D3DXVECTOR3(0, 0, 0), With(ShipValues(), {{"ph_UseInFindWay", "0"}}));
  BaseAIUnitClass* a = world.Ship("A", D3DXVECTOR3(100, 0, 0));
  BaseAIUnitClass* b = world.Ship("B", D3DXVECTOR3(200, 0, 0));
  TNPCPhysicComponent* npc = a->NPCComponent();
  TPFObjectsManager* m = npc->Obstacles();
  npc->AddObstacle(world.UnitOf(h));
  npc->AddObstacle(world.UnitOf(h));  // once only
  BaseAIUnitClass* c = world.Ship("C", D3DXVECTOR3(300, 0, 0));
  const std::vector<TBaseRenderUnit*> expected = {world.UnitOf(b), world.UnitOf(h), world.UnitOf(c)};
  EXPECT_EQ(npc->DynamicObstacles(), expected);
  EXPECT_EQ(m->DynamicCount(), 3);
  // The order the avoidance sorts by is the list's, asked by either unit.
  uint64_t last = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    BaseAIUnitClass* bpu = PhysicUnitOf(expected[i]);
    uint64_t byUnit = 0, byPhysics = 0;
    ASSERT_TRUE(m->DynamicOrder(expected[i], byUnit)) << i;
    ASSERT_TRUE(m->DynamicOrderOf(bpu, byPhysics)) << i;
    EXPECT_EQ(byUnit, byPhysics) << i;
    if (i > 0) {
      EXPECT_GT(byUnit, last) << i;
    }
    last = byUnit;
  }
  world.Destroy(b);
  const std::vector<TBaseRenderUnit*> rest = {world.UnitOf(h), world.UnitOf(c)};
  EXPECT_EQ(npc->DynamicObstacles(), rest);
  EXPECT_EQ(m->DynamicCount(), 2);
  // Ships that registered each other as they were made hold them in that order.
  const std::vector<TBaseRenderUnit*> ofC = {world.UnitOf(a)};
  EXPECT_EQ(c->NPCComponent()->DynamicObstacles(), ofC);
}

TEST_F(NPCCommandsTest, TheStaticListIsRebuiltAfterTwiceTheTopSpeed) {
  const auto slow = With(ShipValues(), {{"ph_MaxVelocity", "100"}});
  BaseAIUnitClass* u = world.Ship("A", D3DXVECTOR3(0, 0, 0), slow);
  const auto big = With(ShipValues(), {{"ph_Type", "big"}});
  BaseAIUnitClass* station = world.Ship("S", D3DXVECTOR3(400, 0, 0), big);
  BaseAIUnitClass* quiet = world.Ship("Q", D3DXVECTOR3(400, 50, 0), With(big, {{"ph_UseInFindWay", "false"}}));
  TPFObjectsManager* m = u->NPCComponent()->Obstacles();
  EXPECT_FLOAT_EQ(m->RefreshDistance(), 200.0f);
  struct Case {
    float x;
    float lastRefreshX;
    int statics;
  } cases[] = {
      {0, 0, 0},      // at the first refresh point: nothing built yet
      {200, 0, 0},    // exactly 200: not more than the distance
      {201, 201, 1},  // rebuilt: the station is within reach, the quiet big ship never
      {400, 201, 1},  // 199 from the last refresh point
  };
  for (const Case& c : cases) {
    m->UpdatePosition(D3DXVECTOR3(c.x, 0, 0));
    EXPECT_FLOAT_EQ(m->LastRefreshPosition().x, c.lastRefreshX) << c.x;
    EXPECT_EQ(m->StaticCount(), c.statics) << c.x;
  }
  TBaseRenderUnit* got = nullptr;
  ASSERT_TRUE(m->GetStatic(0, got));
  EXPECT_EQ(got, world.UnitOf(station));
  EXPECT_FALSE(m->GetStatic(1, got));
  (void)quiet;
  // A freed obstacle leaves the list.
  world.Destroy(station);
  EXPECT_EQ(m->StaticCount(), 0);
}

}  // namespace
