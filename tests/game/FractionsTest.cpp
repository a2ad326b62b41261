// Fractions and their attitudes, smart link lists, surface distances and the
// detection of stealthed objects by hostile detectors in range.
#include "GameTestSupport.h"
#include "game/ge_fractions.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;
using gametest::UnitAt;

TEST(Ranges, SurfaceDistanceIsTheTruncatedCentreDistanceMinusBothRadii) {
  struct Case {
    float bx, ra, rb;
    int32_t centre, hex;
  } cases[] = {
      {100.0f, 40.0f, 60.0f, 100, 0},      // touching
      {100.0f, 60.0f, 60.0f, 100, -20},    // overlapping: negative
      {250.7f, 50.0f, 50.0f, 250, 150},    // apart, truncated
      {-10.9f, 0.0f, 0.0f, 10, 10},        // points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bx);
    TBaseRenderUnit* a = UnitAt(0, c.ra);
    TBaseRenderUnit* b = UnitAt(c.bx, c.rb);
    ASSERT_FLOAT_EQ(a->GetRadiusF(), c.ra);
    EXPECT_EQ(GetCenterRange(a, b), c.centre);
    EXPECT_EQ(GetHexRange(a, b), c.hex);
    a->Free();
    b->Free();
  }
}

class Fractions : public GameTree {
 protected:
  void AddFraction(const char* name) {
    Lua(std::string("engine_AddVar('fractions', '") + name + "', 'TFraction')");
  }
  float Attitude(const char* from, const char* to) {
    return std::stof(Eval(std::string("engine_GetVar('fractions.") + from + ".attitudes." + to + "')"));
  }
  // A scene object with the children detection reads, its unit (radius 50) at the place.
  TBaseGameSceneObject* Ship(const char* name, const char* fraction, const D3DXVECTOR3& at, float detectRange = -1) {
    auto* s = new TBaseGameSceneObject(name, obj);
    (new TFractionLink("fraction", s))->stringUpdate(fraction);
    new TGameObjectInvisibilityParam("invisible", s);
    (new TGameTargetedObjectLink("isTargeted", s->events))->Activate();
    if (detectRange >= 0) {
      (new TGameObjectSubParam("detectRange", s))->setValue(detectRange);
      (new TGameDetectorLink("detectorsLink", s->events))->Activate();
    }
    TBaseRenderUnit* unit = UnitAt(0, 50);
    unit->SetWorldPosition(at);
    s->SetBRUHex(unit);
    units_.push_back(unit);
    return s;
  }
  int Detected(TBaseGameSceneObject* s) {
    return dynamic_cast<TGameObjectInvisibilityParam*>(s->Find("invisible"))->detected->Value();
  }
  void TearDown() override {
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units_) u->Free();
  }
  std::vector<TBaseRenderUnit*> units_;
};

TEST_F(Fractions, EveryOrderedPairStartsNeutralAndEachSideIsSetApart) {
  AddFraction("a");
  AddFraction("b");
  for (const char* from : {"a", "b"})
    for (const char* to : {"a", "b"}) EXPECT_EQ(Attitude(from, to), 50.0f) << from << "->" << to;
  Lua("engine_SetVar('fractions.a.attitudes.b', '20')");
  AddFraction("c");  // a later fraction leaves the values set before
  EXPECT_EQ(Attitude("a", "b"), 20.0f);
  EXPECT_EQ(Attitude("b", "a"), 50.0f);
  EXPECT_EQ(Attitude("c", "a"), 50.0f);
  EXPECT_EQ(Attitude("a", "c"), 50.0f);
}

TEST_F(Fractions, SmartListsRemoveLinksSetToNilAndKeepLinksOfDeletedObjects) {
  auto* list = new TSmartList("targeted", obj);
  auto* r1 = new TBaseGameObject("r1", obj);
  auto* r2 = new TBaseGameObject("r2", obj);
  auto* stranger = new TBaseGameObject("stranger", obj);
  list->AddLinkTo(r1);
  list->AddLinkTo(r2);
  list->RemoveLinkTo(stranger);  // not in the list: nothing
  EXPECT_EQ(list->ChildCount(), 2);
  auto objects = [&] {
    std::vector<TEngineObject*> out;
    int it;
    list->EnumFirst(it);
    TEngineObject* o;
    while (list->IterNextObject(it, o)) out.push_back(o);
    return out;
  };
  EXPECT_EQ(objects(), (std::vector<TEngineObject*>{r1, r2}));
  r1->Destroy();
  EXPECT_EQ(objects(), (std::vector<TEngineObject*>{nullptr, r2}));  // the link stays with nil
  list->RemoveLinkTo(r2);
  EXPECT_EQ(objects(), (std::vector<TEngineObject*>{nullptr}));
  Tick(30);
}

TEST_F(Fractions, AStealthedTargetIsDetectedExactlyWhileAHostileDetectorIsInItsRange) {
  AddFraction("police");
  AddFraction("pirates");
  AddFraction("traders");
  Lua("engine_SetVar('fractions.police.attitudes.pirates', '20')");
  struct Case {
    const char* detectorFraction;
    float surfaceDistance;
    int detected;
    float range = 400;
  } cases[] = {
      {"police", 500, 0},   // beyond the range of 400
      {"police", 300, 1},   // within it
      {"police", 400, 1},   // at the edge
      {"traders", 300, 0},  // neutral detectors never detect
      // The distance is truncated before it is compared with the range.
      {"police", 400.9f, 1},
      {"police", 401, 0},
      {"police", 400.9f, 1, 400.5f},
      {"police", 401.2f, 0, 400.5f},
      {"police", 9999, 0},
  };
  // The same on the x axis, and off it: both ships far from the origin on
  // every axis, with their centres apart along z, and along y.
  const struct {
    const char* name;
    D3DXVECTOR3 pirateAt, apart;
  } placements[] = {
      {"on the x axis", {0, 0, 0}, {1, 0, 0}},
      {"lifted, apart along z", {-3000, 2000, 6000}, {0, 0, 1}},
      {"lifted, apart along y", {-3000, 2000, 6000}, {0, 1, 0}},
  };
  for (const auto& p : placements) {
    SCOPED_TRACE(p.name);
    TBaseGameSceneObject* pirate = Ship("pirate", "pirates", p.pirateAt);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.detectorFraction) + " " + std::to_string(c.surfaceDistance) + " " +
                   std::to_string(c.range));
      TBaseGameSceneObject* detector =
          Ship("detector", c.detectorFraction, p.pirateAt + p.apart * (c.surfaceDistance + 100), c.range);
      Tick(30);
      EXPECT_EQ(Detected(pirate), c.detected);
      EXPECT_EQ(Detected(detector), 0);  // pirates detect nothing
      detector->Destroy();
      Tick(30);
      EXPECT_EQ(Detected(pirate), 0);  // reset when no detector is left
    }
    pirate->Destroy();
    Tick(30);
  }
}

}  // namespace
