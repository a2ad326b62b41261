// Move points: fixed points, followed objects, and objects that go away.
#include "physics/PE_MovePoint.h"
#include "physics/PhysicsTestSupport.h"

namespace phtest {
namespace {

using MovePointTest = PhysicsUnitTest;

// Makes a parentless unit and applies its transform at once, since the tests read its position
// before any scene update would run. The caller frees it.
TBaseRenderUnit* UnitAt(float x, float y, float z) {
  TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  u->SetBaseMatrix(m);
  u->SmartTransform(nullptr);
  return u;
}

TEST_F(MovePointTest, AFollowedObjectThatIsFreedIsForgottenOnceAndItsLastPositionStays) {
  int gone = 0;
  // The second argument is called when the followed object goes away. It captures gone by
  // reference, so the counter must outlive the move point.
  auto* point = new TPhMovePoint(nullptr, [&] { ++gone; });
  TBaseRenderUnit* target = UnitAt(10, 20, 30);
  point->SetTarget(target);
  EXPECT_TRUE(point->HasTarget());
  EXPECT_TRUE(target->IsSubscriber(point));
  EXPECT_EQ(point->GetPos(), D3DXVECTOR3(10, 20, 30));
  // Freeing the target reaches the move point through the subscription: it drops the target, runs
  // the callback and keeps the last position as its own.
  target->Free();
  EXPECT_FALSE(point->HasTarget());
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(point->GetPos(), D3DXVECTOR3(10, 20, 30));
  D3DXVECTOR3 untouched(7, 7, 7);
  // With no target at all the output is left alone, unlike a target without physics, for which
  // false still comes with a position.
  EXPECT_FALSE(point->GetTargetPoint(untouched));
  EXPECT_EQ(untouched, D3DXVECTOR3(7, 7, 7));
  point->Free();
  // Freeing the move point itself is not the loss of a target, so the count stays at 1.
  EXPECT_EQ(gone, 1);
}

TEST_F(MovePointTest, AFixedPointDropsTheObjectAndDirectionsStayUnlessGiven) {
  auto* point = new TPhMovePoint(nullptr, nullptr);
  EXPECT_EQ(point->GetDirection(), D3DXVECTOR3(1, 0, 0));
  TBaseRenderUnit* target = UnitAt(1, 2, 3);
  point->SetTarget(target);
  // A fixed position ends the following and removes the subscription on both sides, so the old
  // target's later end cannot affect this point.
  point->SetPosition(D3DXVECTOR3(5, 5, 5));
  EXPECT_FALSE(point->HasTarget());
  EXPECT_FALSE(target->IsSubscriber(point));
  EXPECT_FALSE(point->IsSubscriber(target));
  EXPECT_EQ(point->GetPos(), D3DXVECTOR3(5, 5, 5));
  const D3DXVECTOR3 d(0, 0, -1);
  point->SetDirection(&d);
  // Null means no new direction, so the one set just before stays.
  point->SetDirection(nullptr);
  EXPECT_EQ(point->GetDirection(), d);

  // A target without physics: the unit axes, the identity, its position.
  point->SetTarget(target);
  D3DXVECTOR3 f, s, u, p;
  // False marks the axes as defaults, but they are written all the same. A caller that ignores the
  // result still gets a usable basis.
  EXPECT_FALSE(point->GetTargetBasis(&f, &s, &u));
  EXPECT_EQ(f, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(s, D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(u, D3DXVECTOR3(0, 0, 1));
  D3DXMATRIX m, identity;
  D3DXMatrixIdentity(&identity);
  // Unlike the basis query this returns true, and the identity leaves out the target's place at
  // (1, 2, 3).
  EXPECT_TRUE(point->GetTargetMatrix(m));
  EXPECT_EQ(m, identity);
  // The position is filled in even though the result is false, so false alone does not mean that p
  // is unset.
  EXPECT_FALSE(point->GetTargetPoint(p));
  EXPECT_EQ(p, D3DXVECTOR3(1, 2, 3));
  EXPECT_FALSE(point->GetTargetVelocity(nullptr, nullptr, nullptr));
  EXPECT_EQ(point->GetTargetBPU(), nullptr);
  point->Free();
  target->Free();  // no message reaches the freed move point
}

TEST_F(MovePointTest, ATargetWithPhysicsAnswersThroughItsPhysicsUnit) {
  JetUnit* r = nullptr;
  BaseAIUnitClass* unit = MakeUnit(ShipValues(), &r);
  unit->SetPosition(D3DXVECTOR3(100, 0, 0));
  // The velocity (0, 50, 0) comes back below split into the unit direction (0, 1, 0) and the speed
  // 50.
  unit->SetVelocityVector(D3DXVECTOR3(0, 50, 0));
  auto* point = new TPhMovePoint(nullptr, nullptr);
  point->SetTarget(r);
  D3DXVECTOR3 p, dir;
  float speed = 0;
  EXPECT_TRUE(point->GetTargetPoint(p));
  EXPECT_EQ(p, D3DXVECTOR3(100, 0, 0));
  EXPECT_TRUE(point->GetTargetVelocity(nullptr, &dir, &speed));
  EXPECT_EQ(dir, D3DXVECTOR3(0, 1, 0));
  EXPECT_FLOAT_EQ(speed, 50);
  // All outputs are null here, so the call only asks whether the basis comes from a physics unit.
  EXPECT_TRUE(point->GetTargetBasis(nullptr, nullptr, nullptr));
  EXPECT_EQ(point->GetTargetBPU(), unit);
  point->Free();
}

}  // namespace
TEST_F(MovePointTest, ADynamicTargetFollowsItsUnitKeepsTheLastPlaceAndReportsWithoutOne) {
  auto* target = new TPhDynamicTargetObj();
  D3DXVECTOR3 p(0, 0, 0);
  // Without a target both getters report an error under their own method name instead of answering
  // quietly.
  EXPECT_EQ(vltest::FirstReport([&] { target->GetPos(p); }), "TPhDynamicTargetObj.GetPos: c_ITarget = nil");
  EXPECT_EQ(vltest::FirstReport([&] { target->GetVelocity(p); }), "TPhDynamicTargetObj.GetVelocity: c_ITarget = nil");

  // A ship moving at 50 along x: its place and velocity through the scene's dynamic target.
  JetUnit* r = nullptr;
  BaseAIUnitClass* ship = MakeUnit(ShipValues(), &r);
  ship->SetVelocityVector(D3DXVECTOR3(50, 0, 0));
  // The place is set on the render unit and the velocity on its physics unit; the dynamic target
  // gives both.
  r->SetWorldPosition(D3DXVECTOR3(10, 20, 30));
  target->SetTarget(r);
  target->GetPos(p);
  EXPECT_EQ(p, D3DXVECTOR3(10, 20, 30));
  D3DXVECTOR3 v;
  target->GetVelocity(v);
  EXPECT_EQ(v, D3DXVECTOR3(50, 0, 0));

  // Another unit replaces the first; when it goes its last place stays.
  TBaseRenderUnit* other = UnitAt(-5, 0, 0);
  target->SetTarget(other);
  other->Free();
  // p still holds (10, 20, 30) from the ship, so reading -5 shows that the freed unit's last place
  // was really written.
  target->GetPos(p);
  EXPECT_EQ(p, D3DXVECTOR3(-5, 0, 0));
  target->Free();
}

}  // namespace phtest
