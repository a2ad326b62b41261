// Dynamic positions following a unit or its helper, and losing it.
#include <gtest/gtest.h>

#include "scene/RE_DynamicPosition.h"
#include "scene/SceneTestFixture.h"

namespace scenetest {
namespace {

// A subscriber that counts the messages it gets by code.
class Listener : public TEngineObject {
 public:
  // Counts first, then hands the message to the base class, which still has to do its own
  // handling. The code is used directly as the index, so it must lie between 0 and 7.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    ++count[code];
    TEngineObject::Message(sender, code, param);
  }
  int count[8] = {};
};

class DynamicPositionTest : public SceneTest {
 protected:
  // Runs the transform pass before returning, because the tests read world positions straight away
  // and SetTransformMatrix alone sets only the unit's own matrix.
  rutest::TestUnit* Placed(const std::string& name, float x) {
    rutest::TestUnit* u = Unit(root, name);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, 0, 0);
    u->SetTransformMatrix(m);
    Transform();
    return u;
  }
};

TEST_F(DynamicPositionTest, APositionOnAHelperReportsTheHelpersWorldPosition) {
  rutest::TestUnit* ship = Placed("ship", 10);
  ship->AddHelper("muzzle", D3DXVECTOR3(0, 0, 4));
  auto* carrier = new Listener();
  // The helper was added as "muzzle" and is asked for as "MUZZLE", so the lookup must ignore case.
  // The expected place is the unit's (10, 0, 0) plus the helper's offset (0, 0, 4).
  DynamicPositionClass* p = DynamicPositionClass::Init(carrier, "MUZZLE", ship);
  D3DXVECTOR3 v;
  EXPECT_TRUE(p->GetPosition(v));
  EXPECT_EQ(v, D3DXVECTOR3(10, 0, 4));
  carrier->Free();  // the position releases itself with its carrier
  DestroyManager().Process();
}

TEST_F(DynamicPositionTest, LosingTheUnitKeepsTheLastPlaceAndStandsStill) {
  rutest::TestUnit* ship = Placed("ship", 10);
  auto* carrier = new Listener();
  auto* watcher = new Listener();
  DynamicPositionClass* p = DynamicPositionClass::Init(carrier, "", ship);
  p->AddSubscriber(watcher);
  // The clone gets the watcher as its carrier, while the watcher also subscribes to the original.
  // It therefore hears the loss from both positions, and the clone must outlive the first carrier.
  DynamicPositionClass* clone = p->Clone(watcher);
  ship->MarkForRelease();
  EndFrame();
  EXPECT_EQ(watcher->count[EM_TARGET_LOST], 2);  // once from each position
  // Starts out non-null so that the check below proves GetUnit clears its argument when it returns
  // false. The old pointer is only copied here and must not be dereferenced after EndFrame.
  TBaseRenderUnit* unit = ship;
  EXPECT_FALSE(p->GetUnit(unit));
  EXPECT_EQ(unit, nullptr);
  D3DXVECTOR3 v;
  // False means the unit is gone, yet the output is still written with the last known place.
  // Velocity falls back to zero and direction to +z in the same way.
  EXPECT_FALSE(p->GetPosition(v));
  EXPECT_EQ(v, D3DXVECTOR3(10, 0, 0));
  D3DXMATRIX m;
  EXPECT_FALSE(clone->GetMatrix(m));
  EXPECT_FLOAT_EQ(m._41, 10);
  EXPECT_FALSE(p->GetVelocity(v));
  EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(p->GetDirection(v));
  EXPECT_EQ(v, D3DXVECTOR3(0, 0, 1));
  // Freeing the first carrier releases the first position only.
  carrier->Free();
  DestroyManager().Process();
  // At this point v still holds (0, 0, 1) from GetDirection, so reading x = 10 shows that the
  // clone wrote its own kept place.
  EXPECT_FALSE(clone->GetPosition(v));
  EXPECT_EQ(v, D3DXVECTOR3(10, 0, 0));
  watcher->Free();
  DestroyManager().Process();
}

TEST_F(DynamicPositionTest, AUnitWithoutPhysicsStandsStillFacingForward) {
  rutest::TestUnit* ship = Placed("ship", 0);
  auto* carrier = new Listener();
  DynamicPositionClass* p = DynamicPositionClass::Init(carrier, "", ship);
  // Filled with fives so that the zero velocity below can only come from the call, even though it
  // returns false.
  D3DXVECTOR3 v(5, 5, 5);
  EXPECT_FALSE(p->GetVelocity(v));
  EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(p->GetDirection(v));
  EXPECT_EQ(v, D3DXVECTOR3(0, 0, 1));
  carrier->Free();
  DestroyManager().Process();
}

TEST_F(DynamicPositionTest, ATargetMakerKeepsItsFirstTarget) {
  rutest::TestUnit* a = Placed("a", 1);
  rutest::TestUnit* b = Placed("b", 2);
  auto* carrier = new Listener();
  auto* maker = new DynamicTargetBRUClass(carrier);
  IDynamicTargetPosition* first = nullptr;
  IDynamicTargetPosition* second = nullptr;
  ASSERT_TRUE(maker->GetTargetPosition(first, carrier, "", a));
  // Asking for b still succeeds but hands back the position made for a, which is why x is 1 and
  // not 2.
  ASSERT_TRUE(maker->GetTargetPosition(second, carrier, "", b));
  EXPECT_EQ(first, second);
  D3DXVECTOR3 v;
  second->GetPosition(v);
  EXPECT_EQ(v.x, 1);
  carrier->Free();  // frees the target and releases the maker
  DestroyManager().Process();
}

TEST_F(DynamicPositionTest, AMissingHelperIsReported) {
  rutest::TestUnit* ship = Placed("ship", 0);
  auto* carrier = new Listener();
  EXPECT_EQ(vltest::FirstReport([&] { DynamicPositionClass::Init(carrier, "gun", ship); }),
            "DynamicPositionClass.Init: not [" + ship->Describe() + "].GetHelper(\"gun\",pHelper)");
  // With no unit at all, the report names the nil unit and not the helper that could not be found
  // either.
  EXPECT_EQ(vltest::FirstReport([&] { DynamicPositionClass::Init(carrier, "gun", nullptr); }),
            "DynamicPositionClass.Init: bru=nil)");
  carrier->Free();
  DestroyManager().Process();
}

}  // namespace
}  // namespace scenetest
