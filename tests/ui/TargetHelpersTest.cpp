// Target helpers on the sample's own patterns: where a helper stands for
// an object's screen point, the looks it takes by distance and flashing,
// the selection commands of the helper layer, the rocket lock pointer's
// flight, and the middle click that selects a helper's object.
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Handles.h"
#include "game/GameTestSupport.h"
#include "game/ge_gameobject.h"
#include "game/ge_player.h"
#include "render/RE_BaseRenderUnit.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_Input.h"
#include "ui/IE_TargetHelpers.h"
#include "ui/IE_iTools.h"
#include "ui/IE_desktop.h"
#include "NodeTestSupport.h"

namespace {

using gametest::FirstReport;
using gametest::Reports;

using vlmath::kPi;

// ---- placement ----------------------------------------------------------

TEST(HelperPlacement, AScreenPointPlacesTheHelperOrItsBorderPointer) {
  struct Case {
    const char* what;
    double x, y;
    int32_t inset;
    float azimuth, elevation;
    int32_t left, top;
    bool offScreen;
    float angle;  // checked when off screen
  };
  const Case cases[] = {
      {"straight ahead at the centre", 511, 383, 0, 0, 0, 511, 383, false, 0},
      {"halves round to even (up)", 511.5, 382.5, 0, 0, 0, 512, 382, false, 0},
      {"halves round to even (down)", 510.5, 383.5, 0, 0, 0, 510, 384, false, 0},
      {"on the right edge, still on screen", 1022, 383, 12, 0, 0, 1022, 383, false, 0},
      {"past the right edge, p > 0 and q = 0", 1023, 383, 12, 0, 0, 311, 383, true, kPi / 2},
      {"past the left edge, p < 0 and q = 0", -400, 383, 12, kPi, 0, 711, 383, true, -kPi / 2},
      {"past the bottom, an inset beyond the clamp", 600, 5000, 400, 0, 0, 311, 383, true, kPi / 2},
      {"behind and above: straight above the centre", 511, -900, 12, kPi / 2, kPi / 2, 511, 233, true, 0},
      {"below: straight under the centre", 511, 2000, 12, kPi / 2, -kPi / 2, 511, 533, true, kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const THelperPlace p = PlaceHelper(c.x, c.y, c.inset, c.azimuth, c.elevation);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.offScreen, c.offScreen);
    if (c.offScreen) {
      EXPECT_NEAR(p.angle, c.angle, 1e-5);
    }
  }
}

// ---- the layer on the sample's patterns ---------------------------------

// What each helper's object shows this tick, by the helper's name.
std::map<std::string, TAHSight>& Sights() {
  static std::map<std::string, TAHSight> s;
  return s;
}
bool FixtureSight(TAHSelector& helper, TAHSight& out) {
  out = Sights()[helper.Name()];
  TBaseGameObject* selected = GameGlobals().player->Selected();
  out.active = selected && selected->Name() == helper.Name();
  return true;
}

class Helpers : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    InitInterfaceEngine();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dumps_.Path());  // error reports write the tree dump here
    scoped_.emplace();
    desk = scoped_->desk;
    savedReader_ = HelperSightReader();
    HelperSightReader() = &FixtureSight;
    Sights().clear();
    // The sample's heads-up status and helper nodes, without their pictures
    // (there is no display device here).
    Lua(uitest::SampleHudWithoutPictures("iHud.BuildStatus()\niHud.BuildTargetHelpers()\n") +
        "sounds = ''\n"
        "function updatePlayerShip() end function updateSelectedShip() end\n"
        "function play_ex(s) sounds = sounds .. s .. ';' end\n"
        "i_sound.event_target_lock = 'lock'\n");
    desk->statusEngine.Upload();
    uint8_t fault = 0;
    layer = dynamic_cast<TAHLayer*>(desk->ChildByName(fault, "spaceAH", false));
    desk->targetHelperLayer.Set(layer);
    layer->Init();
    ship = new TGameObject("pship", obj);
    GameGlobals().player->setPShip(ship);
  }
  void TearDown() override {
    HelperSightReader() = savedReader_;
    scoped_.reset();
    std::filesystem::current_path(oldCwd_);
    GameTree::TearDown();
  }
  TPlayer& player() { return *GameGlobals().player; }
  std::string Selected() { return player().Selected() ? player().Selected()->Name() : std::string(); }
  std::string TakeSounds() {
    const std::string s = Eval("sounds");
    Lua("sounds = ''");
    return s;
  }
  // A helper of the kind for a new game object standing at the screen point
  // and distance.
  template <class H = TAHSelector>
  H* Add(TAHLayer::Kind kind, const std::string& name, int32_t distance, double x = 511, double y = 383) {
    auto* object = new TGameObject(name, obj);
    Sights()[name].distance = distance;
    Sights()[name].x = x;
    Sights()[name].y = y;
    return dynamic_cast<H*>(layer->AddHelper(kind, HandleToText(HandleRegistry().HandleOf(object))));
  }
  void Tick(int dt = 20) { layer->TickWalk(dt); }
  TGameObject* Object(const std::string& name) { return dynamic_cast<TGameObject*>(obj->Find(name)); }

  TDeskTop* desk = nullptr;
  TAHLayer* layer = nullptr;
  TGameObject* ship = nullptr;

 private:
  vltest::TempDir dumps_;
  std::filesystem::path oldCwd_;
  std::optional<uitest::ScopedDesktop> scoped_;
  THelperSightReader savedReader_ = nullptr;
};

TEST_F(Helpers, AddingAHelperCopiesItsPatternIntoItsLayerNamedAfterTheObject) {
  struct Case {
    TAHLayer::Kind kind;
    const char* object;
    const char* cls;
    const char* layer;
    const char* name;
  };
  const Case cases[] = {
      {TAHLayer::kWaypoint, "wp", "TAHWaypoint", "WaypointAHLayer", "wp"},
      {TAHLayer::kShipWaypoint, "dock", "TAHWaypoint", "WaypointAHLayer", "dock_cp"},
      {TAHLayer::kNeutral, "trader", "TShipHelper", "FriendAHLayer", "trader"},
      {TAHLayer::kFriend, "wing", "TShipHelper", "FriendAHLayer", "wing"},
      {TAHLayer::kEnemy, "raider", "TEnemyShipHelper", "EnemyAHLayer", "raider"},
      {TAHLayer::kFriendMine, "mine", "TMineHelper", "FriendAHLayer", "mine"},
      {TAHLayer::kEnemyRocket, "rocket", "TRocketHelper", "EnemyAHLayer", "rocket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAHSelector* h = Add(c.kind, c.object, 500);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->ClassName(), c.cls);
    EXPECT_EQ(h->Name(), c.name);
    EXPECT_EQ(h->Parent()->Name(), c.layer);
    EXPECT_EQ(h->Object(), Object(c.object));
    EXPECT_NE(h->helperFrame, nullptr);
    EXPECT_NE(h->activePointer, nullptr);
  }
}

TEST_F(Helpers, AHandleThatNamesNoGameObjectAddsNoHelper) {
  EXPECT_THROW(layer->AddHelper(TAHLayer::kEnemy, "999999"), EEngineError);
  EXPECT_THROW(layer->AddHelper(TAHLayer::kEnemy, "pirate"), EEngineError);
  // A render unit's handle (an object's "hex") names no game object either.
  TBaseRenderUnit* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  EXPECT_THROW(layer->AddHelper(TAHLayer::kEnemy, HandleToText(HandleRegistry().HandleOf(unit))), EEngineError);
  unit->Free();
  EXPECT_EQ(layer->Layer(2)->ChildCount(), 0);
}

TEST_F(Helpers, RocketHelpersHideNearerThanFiveOrBeyondTheirMaximumDistance) {
  struct Case {
    int32_t distance;
    double x;
    TAHSelector::State state;
  };
  // The sample's rocket pattern shows up to 3000.
  const Case cases[] = {
      {3, 511, TAHSelector::kHidden},   {4, 511, TAHSelector::kHidden},   {5, 511, TAHSelector::kFrame},
      {3000, 511, TAHSelector::kFrame}, {3001, 511, TAHSelector::kHidden}, {500, 5000, TAHSelector::kPointer},
  };
  auto* h = Add(TAHLayer::kEnemyRocket, "rocket", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Sights()["rocket"].distance = c.distance;
    Sights()["rocket"].x = c.x;
    Tick();
    EXPECT_EQ(h->GetState(), c.state);
    EXPECT_EQ(h->helperFrame->Visible(), c.state == TAHSelector::kFrame);
    EXPECT_EQ(h->helperPointer->Visible(), c.state == TAHSelector::kPointer);
  }
}

TEST_F(Helpers, TheSelectedShipsFrameGrowsFromItsCentreAndShowsItsBarsWhenNearlyOpaque) {
  auto* h = Add(TAHLayer::kEnemy, "raider", 500, 300, 200);
  Tick();
  EXPECT_EQ(h->GetState(), TAHSelector::kFrame);
  // The sample's ship frame: MINRADIUS 40 and a margin of 5 round the picture.
  EXPECT_EQ(h->helperFrame->Width(), 50);
  EXPECT_EQ(h->helperFrame->Left(), -25);
  player().setSelected(Object("raider"));
  uint8_t fault = 0;
  TSimpleNode* bar = h->ChildByName(fault, "Durability", false);
  std::vector<int32_t> widths;
  // The sample's active frame fades in over 300 ms to the full 80; the
  // helper sizes it by the opacity the frame had before its own tick, so
  // the bars show on the fifth tick, the first that sees it opaque.
  for (int i = 0; i < 5; ++i) {
    Tick(75);
    EXPECT_EQ(h->GetState(), TAHSelector::kActiveFrame);
    widths.push_back(h->activeFrame->ImageWidth());
    EXPECT_EQ(h->activeFrame->ImageLeft(), 40 - widths.back() / 2);
    EXPECT_EQ(bar->AsSens()->Visible(), i == 4);
  }
  for (size_t i = 1; i < widths.size(); ++i) EXPECT_GE(widths[i], widths[i - 1]);
  EXPECT_LT(widths.front(), 80);
  EXPECT_EQ(widths.back(), 80);
}

// The selected enemy's frame shows a mark for each of its attackers up to
// ten, its speed and whether it is the player's rocket target; its plain
// frame shows whether it attacks the player or the player's selection.
TEST_F(Helpers, AnEnemysFrameShowsItsAttackersSpeedRocketLockAndWhomItAttacks) {
  // Away from the centre, so that no rocket lock starts.
  auto* h = Add<TEnemyShipHelper>(TAHLayer::kEnemy, "raider", 500, 100, 100);
  uint8_t fault = 0;
  auto node = [&](const std::string& name) { return dynamic_cast<TMegaButton*>(h->ChildByName(fault, name, false)); };
  TAHSight& sight = Sights()["raider"];
  player().setSelected(Object("raider"));
  const struct {
    int32_t attackers;
    float speed;
    bool rocketTarget;
    const char* speedText;
  } selected[] = {{0, 0, false, "0"}, {1, 12.9f, true, "12"}, {3, 250, false, "250"}, {10, 99.5f, true, "99"}};
  for (const auto& c : selected) {
    SCOPED_TRACE(c.attackers);
    sight.attackers = c.attackers;
    sight.hasSpeed = true;
    sight.speed = c.speed;
    sight.rocketTarget = c.rocketTarget;
    Tick();
    ASSERT_EQ(h->GetState(), TAHSelector::kActiveFrame);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(node("_tg_" + std::to_string(i))->Visible(), i <= c.attackers) << i;
    EXPECT_EQ(node("e_Speed")->GetText(), c.speedText);
    EXPECT_EQ(node("_RocketLock")->Visible(), c.rocketTarget);
  }
  player().setSelected(nullptr);
  const struct {
    bool player, selection;
  } attacking[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : attacking) {
    SCOPED_TRACE(std::to_string(c.player) + std::to_string(c.selection));
    sight.attacksPlayer = c.player;
    sight.attacksSelected = c.selection;
    Tick();
    ASSERT_EQ(h->GetState(), TAHSelector::kFrame);
    EXPECT_EQ(node("AttackPlayerShip")->Visible(), c.player);
    EXPECT_EQ(node("AttackFriendShip")->Visible(), c.selection);
  }
}

TEST_F(Helpers, FlashTimerFlashesTheHelperForItsTimeThenClearsTheMark) {
  auto* h = Add(TAHLayer::kFriend, "wing", 500);
  h->SetProperty("FLASHTIMER", "500");
  EXPECT_TRUE(h->Marked());
  EXPECT_TRUE(h->helperFrame->Flashing());
  Tick(300);
  EXPECT_TRUE(h->Marked());
  Tick(199);
  EXPECT_TRUE(h->Marked());
  Tick(1);
  EXPECT_FALSE(h->Marked());
  EXPECT_FALSE(h->helperFrame->Flashing());
  EXPECT_FALSE(h->activePointer->Flashing());
}

TEST_F(Helpers, HelperOffRemovesTheHelperOnlyForOne) {
  auto* h = Add(TAHLayer::kFriend, "wing", 500);
  h->SetProperty("HELPEROFF", "0");
  EXPECT_FALSE(h->IsReleased());
  h->SetProperty("HELPEROFF", "1");
  EXPECT_TRUE(h->IsReleased());
}

TEST_F(Helpers, AMalformedHelperPropertyIsReportedWithItsClass) {
  auto* h = Add(TAHLayer::kEnemy, "raider", 500);
  EXPECT_EQ(FirstReport([&] { h->SetProperty("FLASHTIMER", "soon"); }),
            "TAHSelector.SetProperty fault: property - FLASHTIMER, value - soon");
  EXPECT_EQ(FirstReport([&] { h->SetProperty("MAXDIST", "far"); }),
            "EnemyShipHelper.SetProperty fault: property - MAXDIST, value - far");
}

TEST_F(Helpers, AWaypointFadesInBetweenItsMinimumAndFadeDistances) {
  struct Case {
    int32_t distance;
    bool hidden;
    int frameAlpha;  // the plain frame's alpha byte; -1: left as it was
  };
  // The sample's waypoint: MINDIST 100, FADEDIST 1100.
  const Case cases[] = {
      {600, false, 0x80},  // 50 percent of 255, halves to even
      {1100, false, 0xFF},
      {100, true, -1},
      {2000, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const std::string name = "wp" + std::to_string(c.distance);
    auto* h = Add(TAHLayer::kWaypoint, name, c.distance);
    h->helperFrame->SetImageColour(0x12FFFFFF);
    Tick();
    EXPECT_EQ(h->GetState() == TAHSelector::kHidden, c.hidden);
    EXPECT_EQ(int(h->helperFrame->ImageColour() >> 24), c.frameAlpha < 0 ? 0x12 : c.frameAlpha);
    if (c.frameAlpha >= 0) {
      EXPECT_EQ(int(h->activeFrame->ImageColour() >> 24), c.frameAlpha);
    }
  }
}

TEST_F(Helpers, NextEnemyCyclesThroughTheEnemiesByDistance) {
  Add(TAHLayer::kEnemy, "e300", 300);
  Add(TAHLayer::kEnemy, "e100", 100);
  Add(TAHLayer::kEnemy, "e200", 200);
  Tick();
  std::vector<std::string> picked;
  for (int i = 0; i < 4; ++i) {
    layer->SelectNextEnemy(true);
    picked.push_back(Selected());
  }
  EXPECT_EQ(picked, (std::vector<std::string>{"e100", "e200", "e300", "e100"}));
  EXPECT_EQ(TakeSounds(), "lock;lock;lock;lock;");
}

// Three enemies alive: each next-enemy step selects the enemy after the one
// selected now, whichever command selected it, and in the order of their
// distances at that step, so the pirate, its tender and the raider each come
// within three steps however they fly.
TEST_F(Helpers, NextEnemyGoesOnAfterTheSelectedEnemyAsTheShipsMove) {
  Add(TAHLayer::kEnemy, "pirate", 500, 900, 300);
  Add(TAHLayer::kEnemy, "tender", 1500, 515, 380);
  Add(TAHLayer::kEnemy, "raider", 2500, 100, 600);
  Tick();
  struct Step {
    char key;  // T next, U central
    const char* selected;
    int pirateDistance;  // the pirate's distance after the step
  };
  const Step steps[] = {
      {'T', "pirate", 500},  {'U', "tender", 500},
      {'T', "raider", 500},  {'T', "pirate", 2000},  // the pirate flies out beyond its tender
      {'T', "raider", 2000}, {'T', "tender", 3000},  // and beyond the raider
      {'T', "raider", 3000}, {'T', "pirate", 3000}, {'T', "tender", 3000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.key) + " " + s.selected);
    if (s.key == 'T')
      layer->SelectNextEnemy(true);
    else
      layer->SelectCentralEnemy();
    EXPECT_EQ(Selected(), s.selected);
    Sights()["pirate"].distance = s.pirateDistance;
    Tick();
  }
}

TEST_F(Helpers, EachCycleStartsAtItsFirstHelperAfterTheOther) {
  Add(TAHLayer::kEnemy, "e1", 100);
  Add(TAHLayer::kEnemy, "e2", 200);
  Add(TAHLayer::kFriend, "f1", 100);
  Add(TAHLayer::kFriend, "f2", 200);
  Tick();
  struct Step {
    bool enemy;
    const char* selected;
  };
  const Step steps[] = {{true, "e1"}, {true, "e2"}, {false, "f1"}, {false, "f2"}, {true, "e1"}, {false, "f1"}};
  for (const Step& s : steps) {
    if (s.enemy)
      layer->SelectNextEnemy(true);
    else
      layer->SelectNextFriend();
    EXPECT_EQ(Selected(), s.selected);
  }
}

TEST_F(Helpers, AnInvisibleEnemyIsPassedOverUnlessThePlayerShipIsADetector) {
  Add(TAHLayer::kEnemy, "ghost", 100);
  Add(TAHLayer::kEnemy, "raider", 200, 700, 300);
  Object("ghost")->invisible->setValue(1);
  Tick();
  // The nearest and the central commands go past it.
  layer->SelectNearestEnemy();
  EXPECT_EQ(Selected(), "");
  layer->SelectCentralEnemy();
  EXPECT_EQ(Selected(), "raider");
  // Next-enemy stays at its index while it hides.
  player().setSelected(nullptr);
  for (int i = 0; i < 3; ++i) {
    layer->SelectNextEnemy(true);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(layer->EnemyIndex(), 0);
  }
  // A detector sees it.
  ship->isDetector->setValue(1);
  layer->SelectNextEnemy(true);
  EXPECT_EQ(Selected(), "ghost");
  layer->SelectCentralEnemy();
  EXPECT_EQ(Selected(), "ghost");
}

TEST_F(Helpers, NearEnemyWithNoEnemyOnScreenFallsBackToTheNextEnemy) {
  Add(TAHLayer::kEnemy, "far", 900, 5000, 383);
  Add(TAHLayer::kEnemy, "near", 400, -5000, 383);
  Tick();
  layer->SelectEnemyNearCursor();
  EXPECT_EQ(Selected(), "near");
  // With one on screen, the one nearest to the cursor.
  Add(TAHLayer::kEnemy, "shown", 1200, 520, 390);
  Tick();
  layer->SelectEnemyNearCursor();
  EXPECT_EQ(Selected(), "shown");
}

TEST_F(Helpers, SetIdSelectsAHelpersObjectClearsOnEmptyAndEndsTheGameOnAnUnknownName) {
  Add(TAHLayer::kFriend, "wing", 500);
  Tick();
  layer->Select("wing");
  EXPECT_EQ(Selected(), "wing");
  EXPECT_EQ(TakeSounds(), "");
  layer->Select("");
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(FirstReport([&] { layer->Select("nobody"); }), "TAHLayer.Select fault: control not found - \"nobody\"");
}

TEST_F(Helpers, SelectingTheSelectedObjectAgainPlaysNoLockSound) {
  Add(TAHLayer::kEnemy, "raider", 500);
  Tick();
  layer->SelectNearestEnemy();
  layer->SelectNearestEnemy();
  layer->SelectCentralEnemy();
  EXPECT_EQ(Selected(), "raider");
  EXPECT_EQ(TakeSounds(), "lock;");
}

TEST_F(Helpers, OmegaSelectsTheFirstFriendWhoseNameHoldsTheMark) {
  Add(TAHLayer::kFriend, "escort", 100);
  Add(TAHLayer::kFriend, "wing_1pg", 300);
  Add(TAHLayer::kFriend, "leader_1PG", 200);
  Tick();
  layer->SelectOmega();
  EXPECT_EQ(Selected(), "leader_1PG");
}

TEST_F(Helpers, AMiddleClickOnAFrameSelectsTheObjectWhateverItsNameHolds) {
  // A name with quotes and a closing bracket: quoted as text it can neither
  // break the script nor run code of its own.
  const std::string name = "bad\") sounds = 'run' --\"name";
  auto* h = Add(TAHLayer::kFriend, name, 500);
  Lua("clicked = nil function setVar(path, value) clicked = path .. '=' .. value end");
  h->helperFrame->RunMethod("ONMMOUSEDOWN");
  EXPECT_EQ(Eval("clicked"), "player.selected=" + name);
  EXPECT_EQ(TakeSounds(), "");
}

TEST_F(Helpers, AnEnemyFrameNearTheCentreAimsTheLockPointerAndLeavingDropsTheLock) {
  auto* pointer = RocketLockPointer();
  ASSERT_NE(pointer, nullptr);
  auto* h = Add<TEnemyShipHelper>(TAHLayer::kEnemy, "raider", 500, 700, 383);
  player().setSelected(Object("raider"));
  player().setPShipTarget(nullptr);
  Tick();
  EXPECT_TRUE(h->Locked());
  EXPECT_EQ(pointer->GetTarget(), h);
  EXPECT_TRUE(pointer->Visible());
  // The sample's pointer starts 300 short of the helper on the line from the centre.
  EXPECT_EQ(pointer->Left(), 400);
  EXPECT_EQ(pointer->Top(), 383);
  // Flown in, it makes the raider the rocket target.
  for (int i = 0; i < 50 && pointer->Visible(); ++i) pointer->Tick(50);
  EXPECT_FALSE(pointer->Visible());
  EXPECT_EQ(player().getPShipTarget(), Object("raider"));
  // Off to the side, out of the lock zone.
  Sights()["raider"].x = 1000;
  Tick();
  EXPECT_FALSE(h->Locked());
  EXPECT_EQ(pointer->GetTarget(), nullptr);
  EXPECT_EQ(player().getPShipTarget(), nullptr);
}

TEST_F(Helpers, ThePointerFliesAtItsSpeedAndBacksOffAfterAMouseMove) {
  auto* pointer = RocketLockPointer();
  auto* h = Add(TAHLayer::kEnemy, "raider", 500, 900, 383);
  Tick();
  player().setPShipTarget(nullptr);
  pointer->SetProperty("SPEED", "100");
  pointer->SetTarget(h);
  pointer->Tick(0);
  const float x0 = pointer->X();
  struct Step {
    bool mouseMoved;
    float moved;
  };
  const Step steps[] = {{false, 5}, {false, 5}, {true, -1}, {false, 5}};
  for (const Step& s : steps) {
    const float before = pointer->X();
    if (s.mouseMoved) desk->SetMode(1), desk->MouseMove(3, 0);
    pointer->Tick(50);
    EXPECT_NEAR(pointer->X() - before, s.moved, 1e-3);
  }
  EXPECT_NEAR(pointer->X() - x0, 14, 1e-3);
  EXPECT_EQ(pointer->Left(), int32_t(pointer->X()));
}

TEST_F(Helpers, AMouseMoveDuringALockMakesTheFirstFreeTickBackOff) {
  auto* pointer = RocketLockPointer();
  auto* h = Add(TAHLayer::kEnemy, "raider", 500, 900, 383);
  Tick();
  pointer->SetProperty("SPEED", "100");
  pointer->SetTarget(h);
  // Locked: the pointer sits on its helper whatever the mouse does.
  player().setPShipTarget(Object("raider"));
  desk->SetMode(1), desk->MouseMove(3, 0);
  pointer->Tick(50);
  EXPECT_EQ(pointer->X(), 900);
  // The helper moves on and the lock is gone: the first free tick backs off by
  // a fifth of the speed, the next one approaches again.
  Sights()["raider"].x = 950;
  Tick();
  ASSERT_EQ(h->Left(), 950);
  player().setPShipTarget(nullptr);
  pointer->Tick(50);
  EXPECT_NEAR(pointer->X(), 899, 1e-3);
  pointer->Tick(50);
  EXPECT_NEAR(pointer->X(), 904, 1e-3);
}

TEST_F(Helpers, AMalformedPointerSpeedIsReportedWithTheControlsName) {
  auto* pointer = RocketLockPointer();
  EXPECT_EQ(FirstReport([&] { pointer->SetProperty("SPEED", "fast"); }),
            "TMovingNode.SetProperty fault: control - RocketLockAnimPointer, property - SPEED, value - fast");
}

}  // namespace

namespace {

// A script deletes a layer the helper layer keeps, or the helper layer
// itself: the walks over its helpers find none there, and the desktop no
// longer answers a deleted helper layer.
struct DeletedLayer {
  const char* deleted;
  int layer;  // the layer that goes with it (-1: every layer)
};

class HelperLayerDeleted : public Helpers, public ::testing::WithParamInterface<DeletedLayer> {};

TEST_P(HelperLayerDeleted, ALayerOfTheHelpersThatAScriptDeletesHoldsNoHelperAnyMore) {
  const DeletedLayer& c = GetParam();
  Add(TAHLayer::kEnemy, "enemy", 100);
  Add(TAHLayer::kFriend, "friend", 100);
  Tick();
  EXPECT_EQ(Reports([&] {
              Lua(std::string("run('delete', '") + c.deleted + "')");
              DestroyManager().Process();  // the deleted nodes are freed
              if (c.layer != -1) {
                Tick();
                layer->SelectNextEnemy(true);
              }
            }),
            std::vector<std::string>{});
  if (c.layer == -1) {
    EXPECT_EQ(TargetHelperLayer(), nullptr);
    return;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layer->Layer(i) == nullptr, i == c.layer) << i;
  EXPECT_EQ(Selected(), c.layer == 2 ? "" : "enemy");
}

INSTANTIATE_TEST_SUITE_P(EachKeptLayer, HelperLayerDeleted,
                         ::testing::Values(DeletedLayer{"EnemyAHLayer", 2}, DeletedLayer{"FriendAHLayer", 1},
                                           DeletedLayer{"WaypointAHLayer", 0}, DeletedLayer{"spaceAH", -1}),
                         [](const ::testing::TestParamInfo<DeletedLayer>& info) { return std::string(info.param.deleted); });

}  // namespace

namespace {

// Calls a game's scripts may make, each with what the engine does: some end
// the game with their report, the others do what they do and play on.
struct ScriptCall {
  const char* name;
  const char* call;
  bool ends;
  const char* report;  // the first text reported ("" for none)
};

class ScriptCallEnding : public Helpers, public ::testing::WithParamInterface<ScriptCall> {};

TEST_P(ScriptCallEnding, ACallEndsTheGameExactlyWhenItsRuleSaysSo) {
  const ScriptCall& c = GetParam();
  Add(TAHLayer::kEnemy, "anchor", 100);
  new TGameObject("other", obj);
  // A game that answers the loyalty, the side and the reputation but has no
  // ship parameters for the attack priority.
  Lua("function getAlParam(id, key) return key == 'loyalty' and '0' or '' end\n"
      "function getShipFraction(id) return 'pirates' end\n"
      "function getShipFractRep(id, fraction) return '0' end\n"
      "getRoundShipParamVar = nil\n");
  // The helpers see the game's world from here on.
  HelperSightReader() = &ReadHelperSightFromGame;
  bool ended = true;
  const std::vector<std::string> reports = Reports([&] {
    Lua(c.call);
    Tick();
    ended = false;
  });
  EXPECT_EQ(ended, c.ends);
  EXPECT_EQ(reports.empty() ? std::string() : reports.front().substr(0, std::string(c.report).size()), c.report);
  if (!c.ends) EXPECT_EQ(reports, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, ScriptCallEnding,
    ::testing::Values(
        // A fourth argument is a template path, nil and "" too: no node has it.
        ScriptCall{"AddVarWithANilTemplate", "engine_AddVar('items', 'x', 'TGameItem', nil)", true,
                   "TBaseGameObject.Get error: в элементе ->_G не найден элемент "},
        ScriptCall{"AddVarWithAnEmptyTemplate", "engine_AddVar('items', 'x', 'TGameItem', '')", true,
                   "TBaseGameObject.Get error: в элементе ->_G не найден элемент "},
        ScriptCall{"AddVarWithoutATemplate", "engine_AddVar('items', 'x', 'TGameItem')", false, ""},
        // Only a helper's name selects; an empty name clears the selection.
        ScriptCall{"SetIdOfNoHelper", "engine_Serv('TARGET', 'SETID', 'other')", true,
                   "TAHLayer.Select fault: control not found - \"other\""},
        ScriptCall{"SetIdOfNothing", "engine_Serv('TARGET', 'SETID', '')", false, ""},
        // Each ship parameter the priority reads is a number of the game's scripts.
        ScriptCall{"AttackActualityWithoutShipParameters",
                   "engine_AttackActuality(engine_GetHex('obj.anchor'), engine_GetHex('obj.other'), '100')", true,
                   "ads2i: _str=\"\""},
        // The cursor's object is read as a number: a text that is none clears it.
        ScriptCall{"SetCursorObjOfAPath", "engine_SetCursorObj('..\\\\..\\\\x')", false, ""},
        ScriptCall{"SetCursorObjOfNil", "engine_SetCursorObj(nil)", false, ""},
        // The helpers tick against the player's ship.
        ScriptCall{"DelVarOfThePlayersShip", "engine_DelVar('obj.pship')", true,
                   "TAHSelector.Tick fault: Player.Ship=nil"}),
    [](const ::testing::TestParamInfo<ScriptCall>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A script deletes one of the looks an enemy's helper keeps: the helper finds
// its looks again by name, passes the deleted one by and plays on.
class HelperLookDeleted : public Helpers, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelperLookDeleted, ALookOfAHelperThatAScriptDeletesIsPassedBy) {
  auto* helper = Add<TEnemyShipHelper>(TAHLayer::kEnemy, "enemy", 100);
  ASSERT_NE(helper, nullptr);
  Lua("setVar = function() end");
  player().setSelected(Object("enemy"));
  for (int i = 0; i < 20; ++i) Tick();  // active, its bars and marks shown
  uint8_t fault = 0;
  TSimpleNode* look = helper->ChildByName(fault, GetParam(), false);
  ASSERT_NE(look, nullptr);
  ASSERT_NE(look, helper);
  EXPECT_EQ(Reports([&] {
              look->Release();
              DestroyManager().Process();  // the deleted look is freed
              for (int i = 0; i < 5; ++i) Tick();
              player().setSelected(nullptr);
              for (int i = 0; i < 5; ++i) Tick();
              player().setSelected(Object("enemy"));
              for (int i = 0; i < 20; ++i) Tick();
            }),
            std::vector<std::string>{});
  EXPECT_EQ(helper->ChildByName(fault, GetParam(), false), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EachLook, HelperLookDeleted,
                         ::testing::Values("HelperFrame", "ActiveFrame", "HelperPointer", "ActivePointer", "Durability",
                                           "Shield", "_RocketLock", "e_Speed", "AttackPlayerShip", "_tg_1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '_');
                           return name;
                         });

}  // namespace
