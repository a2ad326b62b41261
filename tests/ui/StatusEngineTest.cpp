// The ship status display on the sample's heads-up nodes: the damage flash,
// the layer lamps at their crossings, the critical-damage sound, the speed
// and heat scales, the temperature bar, the alarms' script calls, the regime
// lamps and the target panel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "ui/IE_HudWidgets.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_StatusEngine.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace {

// The indicator array: what each lamp was told last and how often it was
// turned on.
class TLamps : public TMegaButton, public IHudIndicators {
 public:
  void TurnOn(int i) override {
    on[i] = true;
    ++ons[i];
  }
  void TurnOff(int i) override { on[i] = false; }
  std::map<int, bool> on;
  std::map<int, int> ons;
};

// The target panel's view: the models it was asked to show, in order.
class TTargetView : public TMegaButton, public IHudTargetView {
 public:
  void ShowModel(const std::string& model) override { shown.push_back(model); }
  std::vector<std::string> shown;
};

// A ship at full layers, standing still, cool, with base regimes.
TShipStatus Healthy() {
  TShipStatus s;
  s.shield = {100, 100, 0};
  s.armor = {50, 50, 0};
  s.durability = {200, 200, 0};
  s.temperature = {0, 100, -100};
  s.engineMax = 100;
  s.hasPhysics = true;
  s.maxVelocity = 120;
  s.setSpeed = 100;
  s.regimeAuto = s.regime2 = s.regime = "TPlayerShipBaseRegime";
  return s;
}

class Status : public uitest::FreshDesktop {
 public:
  void SetUp() override {
    FreshDesktop::SetUp();
    lamps = new TLamps();
    lamps->SetName("IndicatorArray");
    lamps->SetParent(desk);
    desk->AddChild(lamps);
    // The sample's own status nodes, without their pictures (there is no
    // display device here).
    Lua(uitest::SampleHudWithoutPictures("iHud.BuildStatus()\n") +
        "log = '' crit = 0\n"
        "i_sound = setmetatable({}, {__index = function(t, k)\n"
        "  if k == 'event_critical_damage' then crit = crit + 1 end return k end})\n"
        "function play_ex(s) log = log .. 'play:' .. s .. ';' end\n"
        "function showDistanceToRocket(d) log = log .. 'rocket:' .. d .. ';' end\n"
        "function SetPPParam(e, n, v) blur = v end\n"
        "for _, f in ipairs({'StealthModeOn', 'StealthModeOff', 'CorterModeOn', 'CorterModeOff'}) do\n"
        "  iGame[f] = function() log = log .. f .. ';' end end\n");
    engine().Upload();
  }
  TStatusEngine& engine() { return desk->statusEngine; }
  TLabelNode* Node(const std::string& name) { return Find<TLabelNode>(name); }
  TImageNode* Image(const std::string& name) { return Find<TImageNode>(name); }
  int Alpha(const std::string& name) {
    return static_cast<int>(Image(name)->ImageColour() >> 24);
  }

  TLamps* lamps = nullptr;

};

TEST_F(Status, UploadBindsTheSamplesNodesAndStartsClean) {
  for (int n = 0; n < TStatusEngine::kNodes; ++n)
    EXPECT_NE(engine().Bound(TStatusEngine::Node(n)), nullptr) << TStatusEngine::kNodeNames[n];
  EXPECT_FLOAT_EQ(engine().BarValue(TStatusEngine::sp_bar), 1);
  EXPECT_EQ(Alpha("p_back_icon"), 178);  // 70 percent
}

// A game without a status display builds none of its nodes: the binding
// reports nothing. A game that builds the display and lacks one of its
// nodes is told the node's name.
TEST_F(Status, UploadReportsTheMissingNodesOfABuiltDisplayAndNothingForAGameWithoutOne) {
  const std::string notFound = "TDesktop.GetChild fault: control not found. See file \"[DesktopTree]_All_For_Debug\"... ";
  std::vector<std::string> everything;
  for (int n = 0; n < TStatusEngine::kNodes; ++n) everything.push_back(TStatusEngine::kNodeNames[n]);
  const struct {
    const char* what;
    std::vector<std::string> removed;  // nodes taken away, each from its parent
    std::vector<std::string> reported;
  } cases[] = {
      {"the whole display built", {}, {}},
      {"a node missing", {"MachSpeedIcon"},
       {"TSimpleNode.ChildByName fault: incorect name: MachSpeedIcon", notFound}},
      {"no display at all", everything, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.removed)
      if (TSimpleNode* node = Find<TSimpleNode>(name)) node->Parent()->DeleteChild(name);
    DestroyManager().Process();
    EXPECT_EQ(vltest::Reports([&] { engine().Upload(); }), c.reported);
  }
}

TEST_F(Status, TheLayerLampsLightAtTheirCrossings) {
  using E = TStatusEngine;
  struct Frame {
    float shieldCur, shieldMax, armorCur, armorMax;
    // Lamps 1 to 6 after the frame, and how often lamps 1 and 4 went on.
    bool l1, l2, l3, l4, l5, l6;
    int ons1, ons4;
    float shieldBar;
  };
  struct Case {
    const char* what;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {"no shield",
       {{0, 0, 50, 50, false, false, true, false, false, false, 0, 0, 0},
        {0, 0, 50, 50, false, false, true, false, false, false, 0, 0, 0}}},
      {"the shield falls below a tenth and comes back",
       {{20, 100, 50, 50, false, false, false, false, false, false, 0, 0, 0.2f},
        {5, 100, 50, 50, true, true, false, false, false, false, 1, 0, 0.05f},
        {4, 100, 50, 50, true, true, false, false, false, false, 1, 0, 0.04f},
        {50, 100, 50, 50, true, false, false, false, false, false, 1, 0, 0.5f}}},
      {"the armour is shot away and repaired",
       {{100, 100, 10, 50, false, false, false, false, false, false, 0, 0, 1},
        {100, 100, 0, 50, false, false, false, true, true, false, 0, 1, 1},
        {100, 100, 0, 50, false, false, false, true, true, false, 0, 1, 1},
        {100, 100, 25, 50, false, false, false, true, false, false, 0, 1, 1}}},
      {"no armour", {{100, 100, 0, 0, false, false, false, false, false, true, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine().Upload();
    lamps->on.clear();
    lamps->ons.clear();
    int step = 0;
    for (const Frame& f : c.frames) {
      SCOPED_TRACE(step++);
      TShipStatus s = Healthy();
      s.shield = {f.shieldCur, f.shieldMax, 0};
      s.armor = {f.armorCur, f.armorMax, 0};
      engine().Step(20, s);
      EXPECT_EQ(lamps->on[E::itShieldOff], f.l1);
      EXPECT_EQ(lamps->on[E::itShieldOffPermanent], f.l2);
      EXPECT_EQ(lamps->on[E::itShieldDismount], f.l3);
      EXPECT_EQ(lamps->on[E::itArmorOff], f.l4);
      EXPECT_EQ(lamps->on[E::itArmorOffPermanent], f.l5);
      EXPECT_EQ(lamps->on[E::itArmorDismount], f.l6);
      EXPECT_EQ(lamps->ons[E::itShieldOff], f.ons1);
      EXPECT_EQ(lamps->ons[E::itArmorOff], f.ons4);
      EXPECT_FLOAT_EQ(engine().BarValue(E::sp_bar), f.shieldBar);
    }
  }
}

TEST_F(Status, TheCriticalSoundStartsOnceBelowThirtyAndStopsAtThirty) {
  struct Frame {
    float durability;
    bool on;
    int asked;  // times the sound's name was read
  } frames[] = {{100, false, 0}, {29.9f, true, 1}, {10, true, 1}, {30, false, 2}, {30, false, 2}, {0, true, 3}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.durability);
    TShipStatus s = Healthy();  // a full shield: no critical-damage alarm
    s.durability.cur = f.durability;
    engine().Step(20, s);
    EXPECT_EQ(engine().CriticalSound(), f.on);
    EXPECT_EQ(EvalLuaString("crit"), std::to_string(f.asked));
  }
}

TEST_F(Status, ADropFlashesTheLayersIconForFiftyMilliseconds) {
  engine().Step(20, Healthy());
  EXPECT_EQ(Alpha("sp_icon"), 204);  // 80 percent: a full shield
  TShipStatus hit = Healthy();
  hit.shield.cur = 60;
  engine().Step(20, hit);
  EXPECT_EQ(Alpha("sp_icon"), 255);
  EXPECT_EQ(Alpha("p_back_icon"), 255);
  EXPECT_EQ(Alpha("ap_icon"), 255);  // the armour did not drop: full, 100 percent
  engine().Step(30, hit);
  EXPECT_EQ(Alpha("sp_icon"), 255);  // 20 ms of the flash left
  engine().Step(20, hit);
  EXPECT_EQ(Alpha("p_back_icon"), 178);
  EXPECT_EQ(Alpha("sp_icon"), 128);  // 0.6 x 0.75 + 0.05: 50 percent
  EXPECT_EQ(Node("sp_label")->GetText(), "60");
}

TEST_F(Status, TheScalesPlaceTheirLabelsAndTheTemperatureBarItsClips) {
  TShipStatus s = Healthy();
  s.speed = 60;
  s.setSpeed = 50;
  s.engineMax = 75;
  engine().Step(20, s);
  TImageNode* bar = Image("bar_Speed");
  // The labels stand along the bar's picture: a fraction q of the top speed
  // trunc((1 - q) x its height) below its top.
  const int32_t h = bar->ImageHeight();
  // "MaxSpeed" at the top: LEFT trunc(0.25 x 50) + 60.
  EXPECT_EQ(Node("MaxSpeed")->Left(), 72);
  EXPECT_EQ(Node("MaxSpeed")->Top(), bar->Top());
  EXPECT_EQ(Node("MaxSpeed")->GetText(), "120");
  EXPECT_EQ(Node("MinSpeed")->GetText(), "2");
  EXPECT_EQ(Node("MinSpeed")->Top(), bar->Top() + int32_t(0.98f * float(h)));
  // Half the top speed: the number half-way up, at the scale's edge.
  EXPECT_EQ(Node("P_SpeedValue")->GetText(), "60");
  EXPECT_EQ(Node("P_SpeedValue")->Top(), bar->Top() + h / 2);
  EXPECT_EQ(Node("P_SpeedValue")->Left(), 60);
  EXPECT_EQ(Node("cur_MaxSpeed")->GetText(), "90");
  EXPECT_FLOAT_EQ(Image("bar_Speed")->ClipTop(), 0.5f);
  EXPECT_FLOAT_EQ(Image("point_Speed")->ClipTop(), 0.5f);
  EXPECT_FLOAT_EQ(Image("point_Speed")->ClipBottom(), float(h / 2 + 4) / float(h));  // four pixels of pointer
  EXPECT_EQ(EvalLuaString("blur"), "2.5");
  // Temperature 0: grey, both clips in the middle, the whole heat left.
  EXPECT_EQ(Image("bar_Temperature")->ImageColour(), 0xFF808080u);
  EXPECT_FLOAT_EQ(Image("bar_Temperature")->ClipLeft(), 0.5f);
  EXPECT_FLOAT_EQ(Image("bar_Temperature")->ClipRight(), 0.5f);
  EXPECT_EQ(Node("P_PowerValue")->GetText(), "100");
  EXPECT_EQ(Node("MaxEnergy")->GetText(), "100");
  struct Case {
    float temperature;
    uint32_t colour;
    float left, right;
    const char* power;
  } cases[] = {{50, 0xFFBF8080u, 0.75f, 0.5f, "50"}, {-50, 0xFF8080BFu, 0.5f, 0.25f, "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temperature);
    s.temperature.cur = c.temperature;
    engine().Step(20, s);
    EXPECT_EQ(Image("bar_Temperature")->ImageColour(), c.colour);
    EXPECT_FLOAT_EQ(Image("bar_Temperature")->ClipLeft(), c.left);
    EXPECT_FLOAT_EQ(Image("bar_Temperature")->ClipRight(), c.right);
    EXPECT_EQ(Node("P_PowerValue")->GetText(), c.power);
  }
}

TEST_F(Status, TheAlarmsCallTheScriptsOnEveryFrameTheyHold) {
  engine().Step(20, Healthy());
  TakeLog();  // the automatic regime's first look
  TShipStatus s = Healthy();
  s.rocketTargeted = true;
  s.rocketRanges = {1500, 800};
  s.mines = true;
  s.collision = true;
  engine().Step(20, s);
  EXPECT_EQ(TakeLog(),
            "play:event_collision;play:event_incoming_missile;rocket:0.80;play:event_mine_field;");
  s.collision = false;
  engine().Step(20, s);
  EXPECT_EQ(TakeLog(), "play:event_incoming_missile;rocket:0.80;play:event_mine_field;");
  EXPECT_TRUE(lamps->on[TStatusEngine::itMissileApproach]);
  // Half the shield left is not critical, even with the hull nearly gone.
  s = Healthy();
  s.shield.cur = 50;
  s.durability.cur = 1;
  engine().Step(20, s);
  EXPECT_FALSE(lamps->on[TStatusEngine::itCriticalDamage]);
  s.shield.cur = 49;
  engine().Step(20, s);
  EXPECT_TRUE(lamps->on[TStatusEngine::itCriticalDamage]);
  EXPECT_EQ(TakeLog(), "play:event_critical_damage;");
}

TEST_F(Status, TheAutomaticRegimeActsOnItsChangesAndAnUnknownRegimeEndsTheGame) {
  TShipStatus s = Healthy();
  engine().Step(20, s);
  EXPECT_EQ(TakeLog(), "CorterModeOff;StealthModeOff;");
  engine().Step(20, s);
  EXPECT_EQ(TakeLog(), "");
  s.regimeAuto = "TPlayerShipStealthRegime";
  engine().Step(20, s);
  EXPECT_EQ(TakeLog(), "CorterModeOff;StealthModeOn;");
  EXPECT_TRUE(lamps->on[TStatusEngine::itStealthMode]);
  s.regime = "TPlayerShipAttackRegime";
  s.regime2 = "TPlayerShipFreezeRegime";
  engine().Step(20, s);
  EXPECT_TRUE(lamps->on[TStatusEngine::itAttackMode]);
  EXPECT_TRUE(lamps->on[TStatusEngine::itFreezeMode]);
  s.regime = "TPlayerShipForsageRegime";
  EXPECT_EQ(vltest::FirstReport([&] { engine().Step(20, s); }),
            "TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime.getRegimeClass");
}

TEST_F(Status, TheTargetPanelShowsASelectedShipAndItsKill) {
  TShipStatus s = Healthy();
  s.target = true;
  s.targetId = 7;
  s.targetName = "pirate";
  s.targetHasPhysics = true;
  s.targetSpeed = 40.5f;
  s.targetRange = -3;
  s.targetShield = 0.5f;
  s.leadKnown = true;
  s.leadX = 300;
  s.leadY = 200;
  s.attitude = 10;
  engine().Step(20, s);
  EXPECT_TRUE(Node("EnemyShipInfo")->Visible());
  EXPECT_FALSE(Node("TargetAnimationPanel")->Visible());
  EXPECT_EQ(Node("ShipName")->GetText(), "pirate");
  EXPECT_EQ(Node("SpeedValue")->GetText(), "40");
  EXPECT_EQ(Node("RangeValue")->GetText(), "0");
  EXPECT_FLOAT_EQ(engine().BarValue(TStatusEngine::TargetShieldBar), 0.5f);
  // The lead marker, centred on the lead point, for hostile ships near by.
  EXPECT_TRUE(Node("Deflection")->Visible());
  EXPECT_EQ(Node("Deflection")->Left(), 292);
  EXPECT_EQ(Node("Deflection")->Top(), 192);
  struct Case {
    const char* what;
    int32_t range, attitude, x;
    float speed;
  } hidden[] = {{"far", 5000, 10, 300, 40}, {"a friend", 100, 50, 300, 40},
                {"off the screen", 100, 10, 1023, 40}, {"standing", 100, 10, 300, 0.4f}};
  for (const Case& c : hidden) {
    SCOPED_TRACE(c.what);
    TShipStatus t = s;
    t.targetRange = c.range;
    t.attitude = c.attitude;
    t.leadX = c.x;
    t.targetSpeed = c.speed;
    engine().Step(20, t);
    EXPECT_FALSE(Node("Deflection")->Visible());
  }
  engine().ShowKillMessage();
  engine().Step(20, s);
  // The destroyed ship still selected: the kill alone, not its data.
  EXPECT_TRUE(Node("KillMessage")->Visible());
  EXPECT_FALSE(Node("EnemyShipInfo")->Visible());
  EXPECT_FALSE(Node("TargetAnimationPanel")->Visible());
  s.targetId = 8;  // another ship: the message goes
  engine().Step(20, s);
  EXPECT_FALSE(Node("KillMessage")->Visible());
  // A station is no ship: the panel's animation instead.
  s.target = false;
  engine().Step(20, s);
  EXPECT_FALSE(Node("EnemyShipInfo")->Visible());
  EXPECT_TRUE(Node("TargetAnimationPanel")->Visible());
  EXPECT_TRUE(Node("TargetAnimationPanel")->Ticked());
  EXPECT_FALSE(Node("Deflection")->Visible());
  // The selected ship destroyed and gone: the panel tells the kill alone,
  // not that there is no target, until another ship is selected.
  s.target = true;
  engine().Step(20, s);
  engine().ShowKillMessage();
  s.target = false;
  engine().Step(20, s);
  EXPECT_TRUE(Node("KillMessage")->Visible());
  EXPECT_FALSE(Node("EnemyShipInfo")->Visible());
  EXPECT_FALSE(Node("TargetAnimationPanel")->Visible());
  s.target = true;
  s.targetId = 9;
  engine().Step(20, s);
  s.target = false;
  engine().Step(20, s);
  EXPECT_FALSE(Node("KillMessage")->Visible());
  EXPECT_TRUE(Node("TargetAnimationPanel")->Visible());
}

// A selected ship without a physics unit (a script made and selected it in
// the same tick; it gets its unit at the next created step) shows the speed
// 0, and the panel goes on to its range: the fault is told once for each
// such target (in each game: an upload of the display starts anew), and the
// game goes on.
TEST_F(Status, ASelectedShipWithoutAPhysicsUnitIsToldOnceAndThePanelGoesOnWithTheSpeedZero) {
  const std::string told = "Какая-то лажа при вызове TStatusEngine.UpdateEnemyShipInfo";
  const struct {
    const char* what;
    uint32_t id;
    bool physics;
    int32_t range;
    const char* speed;
    std::vector<std::string> reported;
    bool uploaded = false;  // the display uploaded anew first (a new game)
  } frames[] = {
      {"a ship made this tick", 7, false, 120, "0", {told}},
      {"the next frame, still without", 7, false, 130, "0", {}},
      {"its unit come", 7, true, 140, "40", {}},
      {"another such ship", 8, false, 150, "0", {told}},
      {"and the next frame", 8, false, 160, "0", {}},
      {"the same ship after the display is uploaded anew", 8, false, 170, "0", {told}, true},
  };
  TShipStatus s = Healthy();
  s.target = true;
  s.targetName = "pirate";
  s.targetSpeed = 40.4f;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    s.targetId = f.id;
    s.targetHasPhysics = f.physics;
    s.targetRange = f.range;
    if (f.uploaded) engine().Upload();
    EXPECT_EQ(vltest::Reports([&] { engine().Step(20, s); }), f.reported);
    EXPECT_EQ(Node("SpeedValue")->GetText(), f.speed);
    // The steps after the speed ran: the game went on.
    EXPECT_EQ(Node("RangeValue")->GetText(), std::to_string(f.range));
    EXPECT_TRUE(Node("EnemyShipInfo")->Visible());
  }
}

// On the sample's target panel each number stands at least a space after its
// word, as the text layer measures them at the labels' size, and the word and
// a number of four digits fit in their boxes.
TEST_F(Status, TheTargetPanelsNumbersStandASpaceAfterTheirWords) {
  const int32_t space = iTools()->GetTextWidth(" ", 12);
  ASSERT_GT(space, 0);
  for (auto [word, number] : {std::pair{"TargetSpeedWord", "SpeedValue"}, {"TargetRangeWord", "RangeValue"}}) {
    SCOPED_TRACE(word);
    TLabelNode* w = Node(word);
    TLabelNode* v = Node(number);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(v, nullptr);
    const int32_t wordWidth = iTools()->GetTextWidth(w->GetText(), 12);
    EXPECT_GT(wordWidth, space);
    EXPECT_LE(wordWidth, w->Width());
    EXPECT_GE(v->Left(), w->Left() + wordWidth + space);
    EXPECT_LE(iTools()->GetTextWidth("9999", 12), v->Width());
    EXPECT_LE(v->Left() + v->Width(), Node("EnemyShipInfo")->Width());
  }
}

// The target panel shows the model of each new target once: also when it is
// the model shown last (another ship of that model), never again while the
// target stays selected.
TEST_F(Status, TheTargetPanelShowsTheModelOfEachNewTargetOnce) {
  TSimpleNode* panel = Find<TSimpleNode>("TargetPanel");
  ASSERT_NE(panel, nullptr);
  panel->DeleteChild("TargetViewport");
  DestroyManager().Process();
  auto* view = new TTargetView();
  view->SetName("TargetViewport");
  view->SetParent(panel);
  panel->AddChild(view);
  engine().Upload();
  ASSERT_EQ(engine().Bound(TStatusEngine::TargetViewport), view);
  TShipStatus s = Healthy();
  s.target = true;
  s.targetHasPhysics = true;
  const struct {
    int32_t id;
    const char* model;
  } frames[] = {{7, "pirate"}, {7, "pirate"}, {7, "pirate"}, {8, "pirate"}, {8, "pirate"}, {9, "corvette"}};
  for (const auto& f : frames) {
    s.targetId = f.id;
    s.targetModel = f.model;
    engine().Step(20, s);
  }
  EXPECT_EQ(view->shown, (std::vector<std::string>{"pirate", "pirate", "corvette"}));
}

TEST_F(Status, ZeroMaximaShowEmptyLayersWithoutFaults) {
  TShipStatus s;  // every maximum 0, no regimes
  s.hasPhysics = true;
  EXPECT_TRUE(vltest::Reports([&] {
                engine().Step(20, s);
                engine().Step(20, s);
              }).empty());
  for (auto bar : {TStatusEngine::sp_bar, TStatusEngine::ap_bar, TStatusEngine::dp_bar})
    EXPECT_FLOAT_EQ(engine().BarValue(bar), 0);
  EXPECT_EQ(Node("itCriticalDamageValue")->GetText(), "100%");
  EXPECT_EQ(Node("P_SpeedValue")->GetText(), "0");
  EXPECT_EQ(Alpha("dp_icon"), 13);  // 5 percent
  EXPECT_EQ(EvalLuaString("blur"), "0");
}

TEST_F(Status, TheShipControllersMatchingShowsAndFlashesTheIcon) {
  TShipController controller;
  controller.StartMatch(true);
  EXPECT_TRUE(Node("MachSpeedIcon")->Visible());
  controller.StopMatch();
  EXPECT_FALSE(Node("MachSpeedIcon")->Visible());
}

TEST(StatusTexts, TheNearestRocketsDistanceIsWrittenInThousandsWithTwoDecimals) {
  struct Rockets {
    std::vector<int32_t> ranges;
    const char* text;
  } rockets[] = {{{1500, 800}, "0.80"}, {{12346}, "12.35"}, {{-20}, "0.00"}, {{}, "0.00"}};
  for (const Rockets& r : rockets) EXPECT_EQ(TStatusEngine::RocketDistanceText(r.ranges), r.text);
}

}  // namespace
