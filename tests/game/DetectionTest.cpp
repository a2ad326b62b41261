// The detection tick over game objects (ships): what it read of the
// registrations it keeps from tick to tick, and it still sees every change
// of them at the next tick: a fraction that changes, a unit that is swapped,
// a registration that names another ship, a detector or target that comes or
// goes.
#include <functional>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

using gametest::GameTree;

// Off every axis: the line from the target along which detectors stand.
const D3DXVECTOR3 kTargetAt(120, -340, 75);
const D3DXVECTOR3 kAlong(0.6f, 0.64f, 0.48f);

class Detection : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    auto* fractions = SystemNode("fractions");
    auto* police = new TFraction("police", fractions);
    new TFraction("pirates", fractions);
    new TFraction("traders", fractions);
    police->attitudes->Find("pirates")->stringUpdate("20");  // the police detect pirates
  }
  void TearDown() override {
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units_) u->Free();
  }
  // A unit of radius 50 whose surface lies `surface` from the target's, along kAlong.
  TBaseRenderUnit* UnitAt(float surface) {
    TBaseRenderUnit* u = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    u->boxMin = D3DXVECTOR3(-50, 0, 0);
    u->boxMax = D3DXVECTOR3(50, 0, 0);
    u->GetMainBSphere();
    u->SetWorldPosition(kTargetAt + kAlong * (surface + 100));
    units_.push_back(u);
    return u;
  }
  // A ship of the fraction; a detector of range 400 when detector.
  TGameObject* Ship(const std::string& name, const char* fraction, TBaseRenderUnit* unit, bool detector) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    s->fraction->stringUpdate(fraction);
    s->isTargeted->Activate();
    if (detector) {
      s->detectRange->setValue(400);
      s->detectorsLink->Activate();
    }
    s->SetBRUHex(unit);
    return s;
  }
  static int Detected(TGameObject* s) { return s->invisible->detected->Value(); }
  std::vector<TBaseRenderUnit*> units_;
};

TEST_F(Detection, KeptRegistrationsSeeEveryFractionUnitAndRegistrationChangeAtTheNextTick) {
  TGameObject* pirate = Ship("pirate", "pirates", UnitAt(-100), false);
  TGameObject* detector = Ship("detector", "police", UnitAt(300), true);
  // A police ship with a range but no registration of its own, beyond the pirate's reach.
  TGameObject* far = Ship("far", "police", UnitAt(2000), false);
  far->detectRange->setValue(400);
  TGameObject* second = nullptr;
  TGameObject* trader = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
    int pirateDetected;
  } steps[] = {
      {"a hostile detector within its range", [] {}, 1},
      {"the detector turns trader", [&] { detector->fraction->stringUpdate("traders"); }, 0},
      {"and police again", [&] { detector->fraction->stringUpdate("police"); }, 1},
      {"the target turns police", [&] { pirate->fraction->stringUpdate("police"); }, 0},
      {"and pirate again", [&] { pirate->fraction->stringUpdate("pirates"); }, 1},
      {"the detector's range shrinks", [&] { detector->detectRange->setValue(250); }, 0},
      {"and grows again", [&] { detector->detectRange->setValue(400); }, 1},
      {"the detector's unit moves away", [&] { detector->GetBRUHex()->SetWorldPosition(D3DXVECTOR3(9e4f, 0, 0)); }, 0},
      {"the detector takes a unit within range", [&] { detector->SetBRUHex(UnitAt(200)); }, 1},
      {"and one beyond it", [&] { detector->SetBRUHex(UnitAt(700)); }, 0},
      {"and one within it again", [&] { detector->SetBRUHex(UnitAt(350)); }, 1},
      {"the target takes a unit beyond the range", [&] { pirate->SetBRUHex(UnitAt(-900)); }, 0},
      {"and one within it again", [&] { pirate->SetBRUHex(UnitAt(-100)); }, 1},
      {"the detector's registration names the far ship", [&] { detector->detectorsLink->eventObj->setValue(far); }, 0},
      {"and the detector again", [&] { detector->detectorsLink->eventObj->setValue(detector); }, 1},
      {"the detector's registration ends", [&] { detector->detectorsLink->Deactivate(); }, 0},
      {"and starts again", [&] { detector->detectorsLink->Activate(); }, 1},
      {"the detector goes", [&] { detector->Destroy(); }, 0},
      {"a trader comes within range", [&] { trader = Ship("trader", "traders", UnitAt(100), true); }, 0},
      {"a second police ship comes within range", [&] { second = Ship("second", "police", UnitAt(380), true); }, 1},
      {"the trader goes", [&] { trader->Destroy(); }, 1},
      {"the second detector's fraction is deleted", [&] { SystemNode("fractions")->Find("police")->Destroy(); }, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    Tick(30);
    EXPECT_EQ(Detected(pirate), s.pirateDetected);
    if (second) {
      EXPECT_EQ(Detected(second), 0);  // pirates detect nothing
    }
  }
}

TEST_F(Detection, ATargetThatComesIsDetectedAndOneThatGoesIsNoLongerRead) {
  Ship("detector", "police", UnitAt(0), true);
  TGameObject* first = Ship("first", "pirates", UnitAt(-100), false);
  Tick(30);
  EXPECT_EQ(Detected(first), 1);
  // A target that comes after the registrations were read.
  TGameObject* late = Ship("late", "pirates", UnitAt(250), false);
  Tick(30);
  EXPECT_EQ(Detected(late), 1);
  // A target whose registration ends keeps what the last tick gave it.
  late->isTargeted->Deactivate();
  late->SetBRUHex(UnitAt(5000));
  Tick(30);
  EXPECT_EQ(Detected(late), 1);
  EXPECT_EQ(Detected(first), 1);
  // Gone: the tick reads the others on.
  first->Destroy();
  late->isTargeted->Activate();
  Tick(30);
  EXPECT_EQ(Detected(late), 0);
}

}  // namespace
