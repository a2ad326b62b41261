// The parameter record from a mesh type's physics values: conversions,
// defaults and size classes.
#include <cmath>

#include "core/Errors.h"
#include "physics/PhysicsTestSupport.h"

namespace phtest {
namespace {

// The record of a mesh type with the values on a unit of radius r.
TShipPhysicParams RecordOf(float r, const std::vector<std::pair<std::string, std::string>>& values) {
  TBaseRenderUnit* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  // A flat box reaching r to both sides along X gives the unit its radius without a mesh.
  unit->boxMin = D3DXVECTOR3(-r, 0, 0);
  unit->boxMax = D3DXVECTOR3(r, 0, 0);
  TBaseGameObjectList* type = MakeMeshType("t", values);
  // Both ways out of the function, the normal return and the exception, must free the type and the
  // unit.
  auto freeAll = [&] {
    type->FreeSubtree();
    unit->Free();
  };
  TShipPhysicParams p;
  try {
    auto* config = new PhConfigObjClass(type, unit);
    // The record is copied into p, so it stays valid after the config, type and unit are gone. The
    // size passed must be exactly that of the record.
    config->GetData(&p, sizeof p);
    config->Free();
  } catch (...) {
    freeAll();
    // Passed on after the clean-up, since the test of refused ph_UseInFindWay texts expects the
    // exception to reach it.
    throw;
  }
  freeAll();
  return p;
}

// A given text wins over the radius: radius 5 with "big" is kPhClassBig, though 5 alone means a
// missile. An unknown word such as "cargo" yields kPhClassNone. Each record also sets
// ph_UseInFindWay, because an empty text there is refused with an exception.
TEST(PhysicParams, TheSizeClassComesFromTheTypeTextInAnyCaseOrElseFromTheRadius) {
  vltest::HaltAtOnceForReports();
  struct Case {
    float radius;
    const char* type;
    int32_t sizeClass;
  } cases[] = {
      {5, "", kPhClassMissile},       {10, "", kPhClassSmall},         {100, "", kPhClassBarga},
      {700, "", kPhClassBig},         {5000, "", kPhClassBig},         {0, "", kPhClassNone},
      {50, "CONTAINER", kPhClassContainer}, {50, "cargo", kPhClassNone}, {50, "Field_NSC", kPhClassFieldNoCollision},
      {5, "big", kPhClassBig},        {500, "missile", kPhClassMissile}, {50, "player", kPhClassPlayer},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordOf(c.radius, {{"ph_Type", c.type}, {"ph_UseInFindWay", "1"}}).sizeClass, c.sizeClass)
        << c.radius << " " << c.type;
}

// Angles are given in degrees and divided by 57.3, not by the exact 180 / pi, so the expected
// values use the same divisor. The start angle is kept as its cosine. ShipValues names neither
// ph_collDist nor ph_PathFinderDist, so those two checks see the defaults.
TEST(PhysicParams, ValuesAreConvertedAndTheDistancesDefault) {
  vltest::HaltAtOnceForReports();
  TShipPhysicParams p = RecordOf(50, ShipValues());
  EXPECT_FLOAT_EQ(p.ph_MaxVelocity, 200);
  EXPECT_FLOAT_EQ(p.curMaxVelocity, 200);  // the top speed starts at the maximum
  EXPECT_FLOAT_EQ(p.ph_AccelerateTime, 4);
  EXPECT_FLOAT_EQ(p.ph_StaticRotate90Time, 2);
  EXPECT_NEAR(p.startMoveCos, std::cos(30 / 57.3f), 1e-6f);
  EXPECT_FLOAT_EQ(p.ph_MaxPitchAngle, 60 / 57.3f);
  EXPECT_FLOAT_EQ(p.ph_MaxRotateVelocity, 90 / 57.3f);
  EXPECT_FLOAT_EQ(p.ph_MaxRollAngle, 45 / 57.3f);
  EXPECT_FLOAT_EQ(p.ph_RotateForceMultiply, 4);
  EXPECT_FLOAT_EQ(p.ph_RotateFading, 2);
  EXPECT_FLOAT_EQ(p.ph_RollForceMultiply, 8);
  EXPECT_FLOAT_EQ(p.ph_RollFading, 4);
  EXPECT_EQ(p.ph_UseInFindWay, 1);
  EXPECT_EQ(p.sizeClass, kPhClassSmall);
  EXPECT_FLOAT_EQ(p.ph_collDist, 75.0f / 50 + 1.2f);  // 2.7: a collision radius of 135
  EXPECT_FLOAT_EQ(p.ph_PathFinderDist, 10);
  EXPECT_FLOAT_EQ(p.firstValue, 0);
  EXPECT_FLOAT_EQ(p.rotateMass, 0);

  // 90 / 57.3 falls just short of a right angle.
  const float c = RecordOf(50, {{"ph_StartMoveAngle", "90"}, {"ph_UseInFindWay", "0"}}).startMoveCos;
  // 90 / 57.3 is about 1.57068, some 0.000116 below pi / 2, and the cosine is about that much. An
  // exact conversion would give nearly 0 and miss the lower bound.
  EXPECT_GT(c, 0.00005f);
  EXPECT_LT(c, 0.0002f);

  // Neither distance is in the game's list of names, so MakeMeshType adds them as extra values;
  // once given, they replace the defaults unchanged.
  TShipPhysicParams given =
      RecordOf(50, {{"ph_collDist", "3.5"}, {"ph_PathFinderDist", "4"}, {"ph_UseInFindWay", "false"}});
  EXPECT_FLOAT_EQ(given.ph_collDist, 3.5f);
  EXPECT_FLOAT_EQ(given.ph_PathFinderDist, 4);
  // No radius: the bare 1.2, never an infinite collision radius.
  EXPECT_FLOAT_EQ(RecordOf(0, {{"ph_UseInFindWay", "1"}}).ph_collDist, 1.2f);
}

// Any number other than zero counts as true. "-0.5" guards against cutting the number to an
// integer first, which would make it 0. Refused texts throw EEngineError, and -1 is only this
// table's mark for them.
TEST(PhysicParams, UseInFindWayTakesBooleanWordsAndNumbersAndRefusesOtherText) {
  vltest::HaltAtOnceForReports();
  struct Case {
    const char* text;
    int value;  // -1: refused
  } cases[] = {{"true", 1}, {"TRUE", 1}, {"False", 0}, {"0", 0}, {"2", 1}, {"-0.5", 1}, {"maybe", -1}, {"", -1}};
  for (const Case& c : cases) {
    if (c.value < 0)
      EXPECT_THROW(RecordOf(20, {{"ph_UseInFindWay", c.text}}), EEngineError) << c.text;
    else
      EXPECT_EQ(RecordOf(20, {{"ph_UseInFindWay", c.text}}).ph_UseInFindWay, c.value) << c.text;
  }
}

// The buffer of four floats is smaller than the record, so the size has to be checked before
// anything is copied; the first float still being 0 shows that nothing was written. The config is
// made without a render unit here.
TEST(PhysicParams, CopyingWithAnotherSizeEndsTheGame) {
  vltest::HaltAtOnceForReports();
  TBaseGameObjectList* type = MakeMeshType("t", ShipValues());
  auto* config = new PhConfigObjClass(type, nullptr);
  float small[4] = {};
  EXPECT_EQ(vltest::FirstReport([&] { config->GetData(small, sizeof small); }),
            "PhConfigObjClass.GetData: _size <> sizeof(TShipPhysicParams)");
  EXPECT_EQ(small[0], 0.0f);
  config->Free();
  type->FreeSubtree();
}

}  // namespace
}  // namespace phtest
