// The heads-up value bars and value labels made by class name through the
// command language: bars laid out and coloured by thirds, bound to a gauge or
// to a ship's three layers, and the labels of kills, targeting links,
// distances, speeds and gauges.
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Handles.h"
#include "game/GameTestSupport.h"
#include "game/ge_fractions.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "game/ge_statistics.h"
#include "ui/IE_HelperBars.h"
#include "ui/IE_Input.h"
#include "ui/IE_iTools.h"
#include "ui/IE_desktop.h"
#include "NodeTestSupport.h"

namespace {

using gametest::FirstReport;

// Suffix 1 is for Bar_1 and 2 for Bar_2: the same three hues, with alpha 40 instead of FF on the
// second. They must match the DCOLOR texts in Bar(), which are written there a second time as
// strings.
constexpr uint32_t kFull1 = 0xFF00FF00, kHalf1 = 0xFFFFFF00, kLow1 = 0xFFFF0000;
constexpr uint32_t kFull2 = 0x4000FF00, kHalf2 = 0x40FFFF00, kLow2 = 0x40FF0000;

// Builds the nodes by script on a desktop of its own above the game tree. A test changes
// properties or gauges, runs desk->TickWalk(30) and then reads the nodes, because widths, colours
// and texts are worked out in the tick and not when a property is set.
class HudBars : public gametest::GameTree {
 protected:
  // The directory changes before the desktop is made, so a fault raised while it is built already
  // dumps into the temporary directory. desk is borrowed from scoped_ and must not be released by
  // a test.
  void SetUp() override {
    GameTree::SetUp();
    InitInterfaceEngine();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dumps_.Path());  // interface faults write the tree dump here
    scoped_.emplace();
    desk = scoped_->desk;
  }
  // Undoes SetUp backwards: the desktop goes while the game objects its nodes are bound to still
  // stand. The render units come last, since scene objects hold them through SetBRUHex until the
  // tree is gone.
  void TearDown() override {
    scoped_.reset();
    std::filesystem::current_path(oldCwd_);
    GameTree::TearDown();
    for (TBaseRenderUnit* u : units) u->Free();
  }
  // A bar of the class, 200 x 10, with its two bars and the colours above.
  template <class T>
  T* Bar(const std::string& name, const std::string& cls, const std::string& parent = "desktop") {
    // The two parts are inserted under names made from the bar's own, so the script can address
    // them, and are then renamed to Bar_1 and Bar_2. The odd IMAGELEFT of 3 and IMAGEHEIGHT of 4
    // are markers that show whether the layout leaves those properties alone.
    Lua("run('insert', '" + name + "', '" + parent + "', '', '" + cls + "')\n"
        "run('update', '" + name + "', 'WIDTH', '200', 'HEIGHT', '10', "
        "'DCOLOR1_100', 'FF00FF00', 'DCOLOR1_50', 'FFFFFF00', 'DCOLOR1_25', 'FFFF0000', "
        "'DCOLOR2_100', '4000FF00', 'DCOLOR2_50', '40FFFF00', 'DCOLOR2_25', '40FF0000')\n"
        "run('insert', '" + name + "1', '" + name + "', '', 'TImageNode')\n"
        "run('update', '" + name + "1', 'NAME', 'Bar_1', 'IMAGELEFT', '3')\n"
        "run('insert', '" + name + "2', '" + name + "', '', 'TImageNode')\n"
        "run('update', '" + name + "2', 'NAME', 'Bar_2', 'IMAGEHEIGHT', '4')\n");
    // Null when the class name made a node of another type than T, so a test can check that the
    // name and the C++ class belong together.
    return Find<T>(name);
  }
  template <class T>
  T* Find(const std::string& name) {
    uint8_t fault = 0;
    // The fault code is dropped; a node of the wrong type comes back as null, just as a failed
    // lookup would.
    return dynamic_cast<T*>(desk->ChildByName(fault, name, false));
  }
  // Goes by insertion order: 0 is Bar_1 and 1 is Bar_2, as Bar() adds them.
  static TImageNode* Part(TSimpleNode* bar, int i) { return dynamic_cast<TImageNode*>(bar->GetChild(i)); }
  // A ship with the three layers at their maxima.
  TBaseGameSceneObject* Ship(const char* name, float shield, float armor, float durability) {
    // The gauges hang in a child list called "param", the same path that Gauge() follows. The ship
    // belongs to obj, so a test that needs the name again has to destroy it and tick the deleted
    // list.
    auto* ship = new TBaseGameSceneObject(name, obj);
    auto* params = new TBaseGameObjectList("param", ship);
    for (auto [gauge, max] : {std::pair{"shield", shield}, {"armor", armor}, {"durability", durability}}) {
      auto* g = new TGameObjectParam(gauge, params);
      g->max->setValue(max);
      g->cur->setValue(max);
    }
    return ship;
  }
  // Needs an object with a "param" list, such as one from Ship(); the list is used without a null
  // check.
  static TGameObjectParam* Gauge(TBaseGameObject* ship, const char* name) {
    return dynamic_cast<TGameObjectParam*>(ship->Find("param")->Find(name));
  }
  // Scripts pass objects as text, so the registry's handle is written out in decimal for
  // OBJPOINTER.
  static std::string Handle(TEngineObject* o) { return std::to_string(HandleRegistry().HandleOf(o)); }

  TDeskTop* desk = nullptr;
  std::vector<TBaseRenderUnit*> units;  // freed after the tree

 private:
  vltest::TempDir dumps_;
  std::filesystem::path oldCwd_;
  std::optional<uitest::ScopedDesktop> scoped_;
};

TEST_F(HudBars, TheBarsSplitTheWidthByTheValueAndTakeTheColoursOfItsThird) {
  struct Case {
    const char* value;
    const char* direction;
    int32_t first;  // Bar_1's width; Bar_2 takes the rest from there
    uint32_t colour1, colour2;
  };
  const Case cases[] = {
      {"0.6", "LEFTRIGHT", 120, kFull1, kFull2},
      {"0.51", "downUp", 102, kFull1, kFull2},
      {"0.5", "LEFTRIGHT", 100, kHalf1, kHalf2},  // above a half only takes the first colours
      {"0.3", "RightLeft", 60, kHalf1, kHalf2},   // every direction fills from the left
      {"0.25", "UPDOWN", 50, kLow1, kLow2},
      {"0", "LEFTRIGHT", 0, kLow1, kLow2},
      {"1", "LEFTRIGHT", 200, kFull1, kFull2},
      // Halves round to even: 12.5 and 187.5, 137.5 and 62.5 pixels.
      {"0.0625", "LEFTRIGHT", 12, kLow1, kLow2},
      {"0.6875", "LEFTRIGHT", 138, kFull1, kFull2},
  };
  auto* bar = Bar<TActiveHelperBar>("bar", "TActiveHelperBar");
  ASSERT_NE(bar, nullptr);
  for (const Case& c : cases) {
    // Value and direction go in as script text, which also covers the parsing: "downUp" and
    // "RightLeft" show that the case of the direction does not matter.
    Lua(std::string("run('update', 'bar', 'BARVALUE', '") + c.value + "', 'BARTYPE', '" + c.direction + "')");
    desk->TickWalk(30);
    TImageNode *one = Part(bar, 0), *two = Part(bar, 1);
    EXPECT_EQ(one->Left(), 0) << c.value;
    EXPECT_EQ(one->Width(), c.first) << c.value;
    EXPECT_EQ(one->ImageWidth(), c.first) << c.value;
    // Bar_2 starts where Bar_1 ends and gets the remainder, so rounding leaves neither gap nor
    // overlap. For 0.6875 the first is 137.5 rounded to 138, and the second is 200 - 138 = 62.
    EXPECT_EQ(two->Left(), c.first) << c.value;
    EXPECT_EQ(two->Width(), 200 - c.first) << c.value;
    EXPECT_EQ(two->ImageWidth(), 200 - c.first) << c.value;
    // Both as high as the bar; the first bar's picture too, the second's
    // keeps its own height; the picture's left edge stays where it was.
    EXPECT_EQ(one->Height(), 10);
    EXPECT_EQ(two->Height(), 10);
    EXPECT_EQ(one->ImageHeight(), 10);
    EXPECT_EQ(two->ImageHeight(), 4);
    EXPECT_EQ(one->ImageLeft(), 3);
    // The picture's tint and the fill behind it must agree, so a part has the right colour with or
    // without a picture.
    EXPECT_EQ(one->ImageColour(), c.colour1) << c.value;
    EXPECT_EQ(one->FillColor(), c.colour1) << c.value;
    EXPECT_EQ(two->ImageColour(), c.colour2) << c.value;
    EXPECT_EQ(two->FillColor(), c.colour2) << c.value;
  }
}

// Unclamped, 1.5 would give Bar_1 300 pixels and -0.5 would give -100; the widths have to stay
// within 0 to 200. NaN fails any ordered comparison, so a plain range check can let it through;
// here it has to end as an empty bar.
TEST_F(HudBars, AValueOutsideTheBarFillsOneOfItsParts) {
  struct Case {
    float value;
    int32_t first;
  };
  const Case cases[] = {{1.5f, 200}, {-0.5f, 0}, {NAN, 0}, {INFINITY, 200}};
  auto* bar = Bar<TActiveHelperBar>("bar", "TActiveHelperBar");
  for (const Case& c : cases) {
    bar->SetBarValue(c.value);
    desk->TickWalk(30);
    EXPECT_EQ(Part(bar, 0)->Width(), c.first) << c.value;
    EXPECT_EQ(Part(bar, 1)->Width(), 200 - c.first) << c.value;
  }
}

// A report names the class that handles the property, not the one inserted: a bad BARTYPE on a
// TAHObjParamBar is reported as TActiveHelperBar. The key is reported in capitals, even when the
// script wrote "barvalue".
TEST_F(HudBars, BadBarPropertiesAreReportedAndTheGameGoesOn) {
  struct Case {
    const char* cls;
    const char* before;  // a property set first ("" none)
    const char* key;
    const char* value;
    const char* report;
  };
  const Case cases[] = {
      {"TActiveHelperBar", "", "BARTYPE", "diagonal",
       "TActiveHelperBar.SetProperty fault: property - BARTYPE, value - diagonal"},
      {"TActiveHelperBar", "", "barvalue", "full",
       "TActiveHelperBar.SetProperty fault: property - BARVALUE, value - full"},
      {"TAHObjParamBar", "", "BARTYPE", "sideways",
       "TActiveHelperBar.SetProperty fault: property - BARTYPE, value - sideways"},
      // The handle is looked at once the gauge name is there too.
      {"TAHObjParamBar", "", "OBJPOINTER", "12x", ""},
      {"TAHObjParamBar", "PARAMID", "OBJPOINTER", "12x",
       "TAHObjParamBar.SetProperty fault: property - OBJPOINTER, value - 12x"},
      {"TAHObjParamBar", "OBJPOINTER", "PARAMID", "shield",
       "TAHObjParamBar.SetProperty fault: property - PARAMID, value - shield"},
      {"TAHRange", "", "OBJPOINTER", "1.5", "TAHRange.SetProperty fault: property - OBJPOINTER, value - 1.5"},
  };
  for (const Case& c : cases) {
    Lua(std::string("run('insert', 'w', 'desktop', '', '") + c.cls + "')");
    // A gauge name, or a handle of no object.
    if (*c.before) Lua(std::string("run('update', 'w', '") + c.before + "', '" +
                       (std::string(c.before) == "PARAMID" ? "shield" : "999999") + "')");
    EXPECT_EQ(FirstReport([&] { Lua(std::string("run('update', 'w', '") + c.key + "', '" + c.value + "')"); }),
              c.report)
        << c.cls << " " << c.key;
    // An empty text means that nothing was reported, and lastFlags would then still be those of an
    // earlier case.
    if (*c.report) {
      EXPECT_EQ(ReportedErrors().lastFlags, "m");
    }
    // The name "w" is used again by the next case, and a fresh node also starts without the
    // property set before.
    Lua("run('delete', 'w')");
    DestroyManager().Process();
  }
}

TEST_F(HudBars, AGaugeBarShowsCurOverMaxOnceBothTheGaugeAndTheObjectAreSet) {
  TBaseGameSceneObject* ship = Ship("ship", 1000, 100, 100);
  // 250 of 1000 gives the 0.25 expected once the bar is bound. The 0.8 set below is a marker that
  // could not come from this gauge.
  Gauge(ship, "shield")->cur->setValue(250);
  auto* bar = Bar<TAHObjParamBar>("gaugeBar", "TAHObjParamBar");
  bar->SetBarValue(0.8f);
  // The object alone binds nothing: the bar keeps the value it was given.
  Lua("run('update', 'gaugeBar', 'OBJPOINTER', '" + Handle(ship) + "')");
  desk->TickWalk(30);
  EXPECT_FLOAT_EQ(bar->BarValue(), 0.8f);
  Lua("run('update', 'gaugeBar', 'PARAMID', 'shield')");
  desk->TickWalk(30);
  EXPECT_FLOAT_EQ(bar->BarValue(), 0.25f);
  EXPECT_EQ(Part(bar, 0)->Width(), 50);  // a quarter of 200
  // What the bar keeps is the gauge found under the ship, not the ship whose handle was given. The
  // cast brings both sides to the same interface pointer type for the comparison.
  EXPECT_EQ(bar->Object(), static_cast<IEngineObject*>(Gauge(ship, "shield")));
  // The object text was used up: a new gauge name alone changes nothing.
  Lua("run('update', 'gaugeBar', 'PARAMID', 'armor')");
  EXPECT_EQ(bar->Object(), static_cast<IEngineObject*>(Gauge(ship, "shield")));
  // A gauge without a maximum shows an empty bar.
  Gauge(ship, "shield")->max->setValue(0);
  desk->TickWalk(30);
  EXPECT_FLOAT_EQ(bar->BarValue(), 0.0f);
  EXPECT_EQ(Part(bar, 0)->Width(), 0);
}

// The bar's value is the sum of the three layers over the sum of their maxima: a shield of 20
// gives (20 + 200) / 300, about 0.73. Whether the flash is critical depends on the shield's share
// instead, so a bar that is still mostly full can be critical.
TEST_F(HudBars, AShipsBarFlashesItsThirdSiblingWhenTheShipLosesLayers) {
  struct Case {
    const char* what;
    float shield;  // the shield's cur against a hull of max 100
    bool flashing;
    const char* frequency;
    bool critical;
  };
  const Case cases[] = {
      {"shield at a fifth of the hull: a steady flash at 300", 20, true, "300", true},
      {"shield at 0.3 of the hull: still critical", 30, true, "300", true},
      {"shield at half the hull: a timed flash at 100", 50, true, "100", false},
  };
  for (const Case& c : cases) {
    TBaseGameSceneObject* ship = Ship("ship", 100, 100, 100);
    Lua("run('insert', 'panel', 'desktop')");
    auto* bar = Bar<TAHObjComplexParamBar>("shipBar", "TAHObjComplexParamBar", "panel");
    // The order of insertion matters: the bar, the label, then the flash node as third child of
    // the panel, which is where the bar looks for it. The frequency 7 is a marker, so a reading of
    // 300 or 100 must have been written by the bar.
    Lua("run('insert', 'label', 'panel', '', 'TLabelNode')\n"
        "run('insert', 'flash', 'panel', '', 'TImageNode')\n"
        "run('update', 'flash', 'FLASHTIME', '1000', 'FLASHFREQUENCY', '7')\n"
        "run('update', 'shipBar', 'OBJPOINTER', '" + Handle(ship) + "')");
    // Made as a TImageNode, which is also a TFlashNode; the flash state is read through that base.
    auto* flash = Find<TFlashNode>("flash");
    // The first tick after binding takes the layers as they are. Meeting a ship for the first time
    // is no loss and must not flash.
    desk->TickWalk(30);
    EXPECT_FLOAT_EQ(bar->BarValue(), 1.0f) << c.what;
    EXPECT_FALSE(flash->Flashing()) << c.what;
    // Unchanged layers flash nothing.
    desk->TickWalk(30);
    EXPECT_FALSE(flash->Flashing()) << c.what;
    Gauge(ship, "shield")->cur->setValue(c.shield);
    desk->TickWalk(30);
    EXPECT_EQ(bar->Critical(), c.critical) << c.what;
    EXPECT_EQ(flash->Flashing(), c.flashing) << c.what;
    std::string frequency;
    flash->GetProperty("FLASHFREQUENCY", frequency);
    EXPECT_EQ(frequency, c.frequency) << c.what;
    EXPECT_FLOAT_EQ(bar->BarValue(), (c.shield + 200) / 300) << c.what;
    // The next case uses the same names for panel and ship, so both are freed here. The bar goes
    // before the ship it is bound to.
    Lua("run('delete', 'panel')");
    DestroyManager().Process();
    ship->Destroy();
    GameGlobals().deleted->Tick(0);
  }
}

// With the three maxima at 0 the sum is divided by 0, which would be NaN. The value itself is
// checked too, because a NaN bar also has a width of 0 and the width alone would not show it.
TEST_F(HudBars, AShipWithoutLayersShowsAnEmptyBar) {
  TBaseGameSceneObject* ship = Ship("ship", 0, 0, 0);
  auto* bar = Bar<TAHObjComplexParamBar>("shipBar", "TAHObjComplexParamBar");
  Lua("run('update', 'shipBar', 'OBJPOINTER', '" + Handle(ship) + "')");
  desk->TickWalk(30);
  EXPECT_FLOAT_EQ(bar->BarValue(), 0.0f);
  EXPECT_EQ(Part(bar, 0)->Width(), 0);
}

// The counter takes no OBJPOINTER: it reads the player's statistics at each tick and pads the
// number with zeros to three digits.
TEST_F(HudBars, TheKillCounterShowsThreeDigits) {
  struct Case {
    int32_t kills;
    const char* text;
  };
  const Case cases[] = {{0, "000"}, {7, "007"}, {12, "012"}, {345, "345"}};
  Lua("run('insert', 'kills', 'desktop', '', 'TFragCounterNode')");
  auto* counter = Find<TFragCounterNode>("kills");
  ASSERT_NE(counter, nullptr);
  EXPECT_TRUE(counter->Ticked());
  EXPECT_FALSE(counter->Enabled());
  auto* stats = dynamic_cast<TGameStatistics*>(GameGlobals().player->Find("statistics"));
  for (const Case& c : cases) {
    stats->destroyedEnemyCounter->setValue(c.kills);
    desk->TickWalk(30);
    EXPECT_EQ(counter->GetText(), c.text);
  }
}

// Percent is cur over max, so 30 of 120 reads "25%", and a maximum of 0 reads "0%" instead of
// dividing. Digit mode rounds cur and leaves max out. The label stays bound through the table, so
// a change of mode takes effect at the next tick.
TEST_F(HudBars, TheGaugeLabelShowsDigitsOrPercent) {
  struct Case {
    const char* mode;
    float cur, max;
    const char* text;
  };
  const Case cases[] = {
      {"percent", 30, 120, "25%"}, {"PERCENT", 120, 120, "100%"}, {"Percent", 30, 0, "0%"},
      {"digit", 12.5f, 100, "12"},  // half to even
      {"DIGIT", 13.5f, 100, "14"},  {"digit", 0, 100, "0"},
  };
  TBaseGameSceneObject* ship = Ship("ship", 100, 100, 100);
  Lua("run('insert', 'temp', 'desktop', '', 'TGamePropertyNode')");
  auto* label = Find<TGamePropertyNode>("temp");
  desk->TickWalk(30);
  EXPECT_EQ(label->GetText(), "ParamObj=nil");
  Lua("run('update', 'temp', 'PARAMID', 'armor', 'OBJPOINTER', '" + Handle(ship) + "')");
  TGameObjectParam* armor = Gauge(ship, "armor");
  for (const Case& c : cases) {
    Lua(std::string("run('update', 'temp', 'VISUALMODE', '") + c.mode + "')");
    armor->max->setValue(c.max);
    armor->cur->setValue(c.cur);
    desk->TickWalk(30);
    EXPECT_EQ(label->GetText(), c.text) << c.mode << " " << c.cur << " " << c.max;
  }
  EXPECT_EQ(FirstReport([&] { Lua("run('update', 'temp', 'VISUALMODE', 'graph')"); }),
            "TGamePropertyNode.SetProperty fault: control - temp, property - VISUALMODE, value - graph");
}

TEST_F(HudBars, TheTargetingCounterCountsTheLiveLinks) {
  // A plain list is enough here, because the counter needs just a child called "targeted" under
  // the object it is given. With no links in it the text is empty, not "0".
  auto* ship = new TBaseGameObjectList("ship", obj);
  auto* targeted = new TSmartList("targeted", ship);
  Lua("run('insert', 'aimed', 'desktop', '', 'TTargetedCounterNode')\n"
      "run('update', 'aimed', 'OBJPOINTER', '" + Handle(ship) + "')");
  auto* counter = Find<TTargetedCounterNode>("aimed");
  desk->TickWalk(30);
  EXPECT_EQ(counter->GetText(), "");
  auto* a = new TBaseGameObjectList("a", obj);
  auto* b = new TBaseGameObjectList("b", obj);
  targeted->AddLinkTo(a);
  targeted->AddLinkTo(b);
  desk->TickWalk(30);
  EXPECT_EQ(counter->GetText(), "2");
  // A link left by an object that went counts no more.
  b->Destroy();
  // Destroy alone leaves the object waiting in the deleted list; this tick frees it, and the link
  // in "targeted" then no longer counts.
  GameGlobals().deleted->Tick(0);
  desk->TickWalk(30);
  EXPECT_EQ(counter->GetText(), "1");
}

// TDistanceNode takes one object and measures to the player's ship by itself, while TAHRange needs
// both ends given. Unbound they differ as well: the first says "GameObj=nil" and the second stays
// empty.
TEST_F(HudBars, DistancesAndSpeedsAreMeasuredToThePlayersShip) {
  auto* pship = new TBaseGameSceneObject("pship", obj);
  auto* other = new TBaseGameSceneObject("other", obj);
  // The second argument is the radius, so the surfaces are 1000 - 10 - 20 = 970 apart. Moved to 5
  // below, the same sum is 5 - 30 = -25, which must read 0.
  TBaseRenderUnit* a = units.emplace_back(gametest::UnitAt(0, 10));
  TBaseRenderUnit* b = units.emplace_back(gametest::UnitAt(1000, 20));
  pship->SetBRUHex(a);
  other->SetBRUHex(b);
  GameGlobals().player->setPShip(pship);
  Lua("run('insert', 'dist', 'desktop', '', 'TDistanceNode')\n"
      "run('insert', 'range', 'desktop', '', 'TAHRange')\n");
  auto* dist = Find<TDistanceNode>("dist");
  auto* range = Find<TAHRange>("range");
  desk->TickWalk(30);
  EXPECT_EQ(dist->GetText(), "GameObj=nil");
  EXPECT_EQ(range->GetText(), "");
  Lua("run('update', 'dist', 'OBJPOINTER', '" + Handle(other) + "')\n"
      "run('update', 'range', 'OBJPOINTER', '" + Handle(other) + "', 'OBJPOINTER2', '" + Handle(pship) + "')");
  desk->TickWalk(30);
  // 1000 between the centres less both radii.
  EXPECT_EQ(dist->GetText(), "970");
  EXPECT_EQ(range->GetText(), "970");
  EXPECT_EQ(range->SecondObject(), pship);
  // Overlapping spheres read 0.
  b->SetWorldPosition(D3DXVECTOR3(5, 0, 0));
  desk->TickWalk(30);
  EXPECT_EQ(dist->GetText(), "0");
  EXPECT_EQ(range->GetText(), "0");
  EXPECT_EQ(FirstReport([&] { Lua("run('update', 'range', 'OBJPOINTER', '999999')"); }),
            "TAHRange.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
}

// In the game, a frame of the desktop reads the player's ship into the status
// display before the nodes' tick lays the bars out: the shield bar shows the
// shield of that frame, never the one of the frame before.
TEST_F(HudBars, TheStatusDisplaysShieldBarShowsTheShieldOfTheSameFrame) {
  TBaseGameSceneObject* pship = Ship("pship", 400, 50, 200);
  GameGlobals().player->setPShip(pship);
  auto* bar = Bar<TActiveHelperBar>("sp_bar", "TActiveHelperBar");
  // Nothing here hands the bar to the status display; the name "sp_bar" is the link, and the bar
  // already stands when Upload runs.
  desk->statusEngine.Upload();
  desk->interfaceMode = 1;
  desk->pause = false;
  struct Frame {
    // Of a maximum of 400: 300 gives 150 pixels and 50 gives 25. Neighbouring frames differ in
    // width, so a bar one frame late would fail from the second frame on, where it would still
    // show 200.
    float shield;
    int32_t width;  // Bar_1's, of 200
  } frames[] = {{400, 200}, {300, 150}, {50, 25}, {0, 0}, {350, 175}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.shield);
    Gauge(pship, "shield")->cur->setValue(f.shield);
    // The whole frame is run instead of TickWalk, since the order of the steps inside Update is
    // what is being tested.
    desk->Update(20);
    EXPECT_EQ(Part(bar, 0)->Width(), f.width);
  }
}

// The refused handle must leave the label unbound, so the tick that follows has no object to
// measure and the text stays empty.
TEST_F(HudBars, ASpeedLabelRefusesAHandleOfNoObject) {
  Lua("run('insert', 'speed', 'desktop', '', 'TAHSpeed')");
  EXPECT_EQ(FirstReport([&] { Lua("run('update', 'speed', 'OBJPOINTER', '999999')"); }),
            "TAHSpeed.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil");
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  // No object: the label stays as it was.
  desk->TickWalk(30);
  EXPECT_EQ(Find<TAHSpeed>("speed")->GetText(), "");
}

}  // namespace
