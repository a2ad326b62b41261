// The physics unit of a scene object: construction on its render unit,
// modes and speeds, jets, the world matrix it writes.
#include <cmath>
#include <limits>

#include "physics/PE_Matrix.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PhysicsTestSupport.h"

namespace phtest {
namespace {

// One NaN coordinate is enough to spoil a position, so the cases below put it into a single
// component.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Element i is row i / 4, column i % 4: 14 is m[3][2], the z of the translation. The tolerance is
// for matrices rebuilt in floating point; a failure prints i.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i / 4][i % 4], b.m[i / 4][i % 4], 1e-4f) << i;
}

TEST_F(PhysicsUnitTest, ConstructionAttachesToTheRenderUnitAndMarksTheRecord) {
  JetUnit* r = nullptr;
  BaseAIUnitClass* unit = MakeUnit(ShipValues(), &r);
  IBRUPhysicUnit* held = nullptr;
  ASSERT_TRUE(r->GetBPU(held));
  // The cast matters: an interface base may lie at another address than the object, so both sides
  // are compared as the interface.
  EXPECT_EQ(held, static_cast<IBRUPhysicUnit*>(unit));
  const TShipPhysicParams p = unit->GetPhysicParams();
  EXPECT_FLOAT_EQ(p.firstValue, 3.0f);
  EXPECT_FLOAT_EQ(p.rotateMass, 0.25f);
  // The cases of the next test count on this top speed of 200.
  EXPECT_FLOAT_EQ(p.ph_MaxVelocity, 200);
  EXPECT_EQ(unit->GetSizeClass(), kPhClassSmall);
  // The render unit's collision radius takes the record's factor (75 / 20 + 1.2).
  EXPECT_FLOAT_EQ(unit->GetCollDistFactor(), 4.95f);
  EXPECT_FLOAT_EQ(r->GetMainBSphere()->physicRadius, r->GetMainBSphere()->worldRadius * 4.95f);
  // A new unit starts in NPC mode, until SetPlayerPhType is called.
  EXPECT_TRUE(unit->NPCComponent()->IsActive());
  EXPECT_FALSE(unit->IsPlayerMode());
  const D3DXVECTOR3 origin = unit->GetPosition();
  EXPECT_EQ(origin, D3DXVECTOR3(0, 0, 0));
  void* info = nullptr;
  void* owner = nullptr;
  ASSERT_EQ(unit->QueryInterface(IID_IPhObjInfo, &info), S_OK);
  ASSERT_EQ(unit->QueryInterface(IID_IOwnerPhObj, &owner), S_OK);
  // Both interfaces are answered with the same pointer.
  EXPECT_EQ(info, owner);
}

TEST_F(PhysicsUnitTest, ModesSpeedsJetsAndMatrices) {
  struct Case {
    const char* name;
    void (*run)(BaseAIUnitClass* u, JetUnit* r);
  } cases[] = {
      {"SetSpeedPercent takes the magnitude and caps at 100",
       [](BaseAIUnitClass* u, JetUnit*) {
         u->SetPlayerPhType();
         // The magnitude counts, so -50 gives half of 200; 250 is cut to 100 percent and gives the
         // full 200.
         u->SetSpeedPercent(-50);
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 100);
         u->SetSpeedPercent(250);
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 200);
       }},
      {"A second SetPlayerPhType keeps the target speed; SetNPCPhType saves it once",
       [](BaseAIUnitClass* u, JetUnit*) {
         u->SetPlayerPhType();
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 0);  // nothing saved yet
         EXPECT_FALSE(u->NPCComponent()->IsActive());
         u->SetTargetSpeed(50);
         u->SetPlayerPhType();
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 50);
         u->SetNPCPhType();
         EXPECT_TRUE(u->NPCComponent()->IsActive());
         // A change made in NPC mode, which the repeated SetNPCPhType must not save over the
         // player's 50.
         u->Params().curMaxVelocity = 10;
         u->SetNPCPhType();  // already NPC: the saved 50 stays
         u->SetPlayerPhType();
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 50);
       }},
      {"At rest the jets burn at 0, or at 1 when forced",
       [](BaseAIUnitClass* u, JetUnit* r) {
         u->Tick(30);
         // The last number is the burn level. Forcing the jets raises that one alone; the second
         // stays at 0.1 until the unit moves.
         EXPECT_EQ(r->thrust, (std::vector<float>{0.1f, 0.1f, 0.0f}));
         u->SetJetsForced(true);
         u->Tick(30);
         EXPECT_EQ(r->thrust, (std::vector<float>{0.1f, 0.1f, 1.0f}));
       }},
      {"Moving jets burn at speed over top speed, at 1 for a top speed of 0",
       [](BaseAIUnitClass* u, JetUnit* r) {
         u->SetPlayerPhType();
         u->SetTargetSpeed(200);
         u->SetVelocityVector(D3DXVECTOR3(0, 100, 0));
         u->Tick(30);  // the flight model ramps 100 -> 101.5 (200 / 4 s x 0.03 s)
         EXPECT_EQ(r->thrust, (std::vector<float>{0.1f, 1.0f, 101.5f / 200}));
         // Speed over top speed would now divide by zero; the jets burn at 1 instead.
         u->SetTargetSpeed(0);
         u->Tick(30);
         EXPECT_EQ(r->thrust, (std::vector<float>{0.1f, 1.0f, 1.0f}));
       }},
      {"A NaN position is repaired from the previous one; with both NaN the matrix stays",
       [](BaseAIUnitClass* u, JetUnit* r) {
         u->SetPosition(D3DXVECTOR3(1, 2, 3));
         // Only x is NaN, yet the whole position is replaced: y and z come back as 2 and 3, not 0.
         // SetPosition had set the previous position too, which is where the repair gets them.
         u->SetPositionD({kNaN, 0, 0});
         UpdateBRUFromBPU(r);
         D3DXMATRIX m;
         r->GetTransformMatrix(m);
         EXPECT_EQ(D3DXVECTOR3(m._41, m._42, m._43), D3DXVECTOR3(1, 2, 3));
         EXPECT_EQ(u->GetPosition(), D3DXVECTOR3(1, 2, 3));
         u->SetPositionD({0, kNaN, 0});
         // With the previous position spoilt as well there is nothing to repair from, so the
         // matrix keeps the translation written last.
         u->SetPrevPositionD({0, 0, kNaN});
         u->Tick(30);
         UpdateBRUFromBPU(r);
         r->GetTransformMatrix(m);
         EXPECT_EQ(D3DXVECTOR3(m._41, m._42, m._43), D3DXVECTOR3(1, 2, 3));
       }},
      {"SetMatrix with a scaled matrix keeps the scale while the orientation stays normalised",
       [](BaseAIUnitClass* u, JetUnit* r) {
         D3DXMATRIX s, rot, t;
         D3DXMatrixScaling(&s, 2, 3, 4);
         D3DXMatrixRotationZ(&rot, 0.5f);
         D3DXMatrixTranslation(&t, 7, 8, 9);
         // Vectors are rows, so the scale applies first and the translation last, which leaves 7,
         // 8, 9 unchanged in the fourth row.
         const D3DXMATRIX m = s * rot * t;
         u->SetMatrix(m);
         D3DXMATRIX base, transform;
         r->GetBaseMatrix(base);
         r->GetTransformMatrix(transform);
         // SetMatrix passes the matrix on as it is, so equality is exact here; after the rebuild
         // below only nearness can be asked for.
         EXPECT_EQ(base, m);
         EXPECT_EQ(transform, m);
         D3DXVECTOR3 scale;
         // The scale of 2, 3, 4 is kept apart from the orientation, whose axes have length 1.
         MatrixGetScale(u->GetOrientationMatrix()->Matrix(), scale);
         EXPECT_NEAR(scale.x, 1, 1e-5f);
         EXPECT_NEAR(scale.y, 1, 1e-5f);
         EXPECT_NEAR(scale.z, 1, 1e-5f);
         // The current and the previous position are both set, so the unit doesn't seem to have
         // travelled to its new place.
         const TVec3d p = u->GetPositionD(), prev = u->GetPrevPositionD();
         EXPECT_EQ(p.x, 7);
         EXPECT_EQ(prev.z, 9);
         // Rebuilt from orientation, scale and position: the same matrix.
         UpdateBRUFromBPU(r);
         r->GetTransformMatrix(transform);
         ExpectMatrixNear(transform, m);
       }},
      {"A big unit is not stepped, but its matrix is still written",
       [](BaseAIUnitClass* u, JetUnit* r) {
         u->Params().sizeClass = kPhClassBig;
         u->SetPosition(D3DXVECTOR3(5, 0, 0));
         u->Tick(30);
         // No call reached the jets, which shows that the tick left the unit out.
         EXPECT_EQ(r->calls, 0);
         UpdateBRUFromBPU(r);
         D3DXMATRIX m;
         r->GetTransformMatrix(m);
         EXPECT_EQ(m._41, 5);
       }},
      {"Engine power and versatility map their percents onto the ranges",
       [](BaseAIUnitClass* u, JetUnit*) {
         auto* ranges = new TGameMinMaxPhysicParams("minmax_ph_param", nullptr);
         // The low end stands for 0 percent and the high end for 100, and low may be the larger
         // number: accelerateTime runs from 8 down to 2, so more power means a shorter time.
         auto set = [ranges](const char* name, float lo, float hi) {
           auto* r = dynamic_cast<TGameMinMaxParam*>(ranges->Get(name));
           r->min->setValue(lo);
           r->max->setValue(hi);
         };
         set("maxVelocity", 100, 300);
         set("accelerateTime", 8, 2);
         set("rollAngle", 0, 57.3f);
         set("rotateVelocity", 57.3f, 114.6f);
         set("rotateMass", 0.5f, 1.5f);
         set("rollFading", 1, 3);
         set("rollForceMultiply", 2, 4);
         // 25 percent of 100 to 300 gives 150. The current limit of 200 is above that and is
         // lowered with it.
         u->ApplyEnginePower(ranges, 25, 150);  // 150 counts as 100
         EXPECT_FLOAT_EQ(u->Params().ph_MaxVelocity, 150);
         EXPECT_FLOAT_EQ(u->Params().ph_AccelerateTime, 2);
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 150);  // lowered from 200
         u->ApplyVersatility(ranges, -10);  // counts as 0
         EXPECT_FLOAT_EQ(u->Params().ph_MaxRollAngle, 0);
         // Angles are given in degrees and divided by 57.3, so the low end of 57.3 becomes exactly
         // 1; 180 / pi would give about 1.00007 and fail this comparison.
         EXPECT_FLOAT_EQ(u->Params().ph_MaxRotateVelocity, 1);
         EXPECT_FLOAT_EQ(u->Params().rotateMass, 0.5f);
         // Halfway through each range: 1 to 3 gives 2, and 2 to 4 gives 3.
         u->ApplyVersatility(ranges, 50);
         EXPECT_FLOAT_EQ(u->Params().ph_RollFading, 2);
         EXPECT_FLOAT_EQ(u->Params().ph_RollForceMultiply, 3);
         // Made without a parent, so the test frees the ranges and their children itself.
         ranges->FreeSubtree();
       }},
      {"Afterburner and turns of the other mode do nothing",
       [](BaseAIUnitClass* u, JetUnit*) {
         // Called while the unit is still in NPC mode; the call only has to return.
         u->TurnLeft();
         u->SetPlayerPhType();
         u->ForsageOn(500);
         EXPECT_FLOAT_EQ(u->Params().curMaxVelocity, 0);
         EXPECT_FALSE(u->IsForsage());
         // Null is passed for all three arguments, and the call must cope with that.
         u->GetVelocity(nullptr, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JetUnit* r = nullptr;
    // Each case gets a fresh unit, since the cases change its mode, speeds and size class.
    BaseAIUnitClass* u = MakeUnit(ShipValues(), &r);
    c.run(u, r);
  }
}

}  // namespace
}  // namespace phtest
