// The weapon panel: rows from the ship's slots laid out bottom-aligned, the
// row looks by reload and ammunition, selection, and the fire road through
// the player's events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/local.h"
#include "game/GameTestSupport.h"
#include "game/ge_items.h"
#include "ui/IE_iTools.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_Input.h"
#include "ui/IE_desktop.h"

namespace {

using gametest::FirstReport;
using gametest::Reports;

class GunPanel : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // A plain unit stands for the gun model's cannon here.
    savedCannon_ = FindGunUnitMaker("CannonClass");
    RegisterGunUnitMaker("CannonClass", {&TBaseRenderUnit::NewUnit, nullptr});
    InitInterfaceEngine();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dumps_.Path());  // error reports write the tree dump here
    saved_ = Desktop();
    desk = new TDeskTop();
    Desktop() = desk;
    iTools()->SetTreeRoot(desk);
    Lua("gunmodel = { gun1 = { type = 'gun' } }\n"
        "i_sound = { event_weapon_select = 'gun;', event_missile_select = 'rocket;', event_packet_use = 'item;' }\n"
        "sounds = '' function play_ex(s) sounds = sounds .. s end\n"
        "for n = 0, 4 do\n"
        "  for _, row in ipairs({'Gun_', 'Rocket_'}) do\n"
        "    run('insert', row .. n, 'desktop') run('update', row .. n, 'TOP', tostring(100 + n * 40))\n"
        "    run('insert', row .. 'Bar_' .. n, row .. n) set(row .. 'Bar_' .. n .. '::IMAGELEFT', '200')\n"
        "  end\n"
        "end\n"
        "run('insert', 'dataWeaponOn', 'desktop')\n"
        "run('update', 'dataWeaponOn', 'COLOR', 'FF00FF00', 'FRAMECOLOR', 'FF00AA00', 'TEXTCOLOR', 'FFFFFFFF')\n"
        "run('insert', 'dataWeaponOff', 'desktop')\n"
        "run('update', 'dataWeaponOff', 'COLOR', 'FF333333', 'FRAMECOLOR', 'FF444444', 'TEXTCOLOR', 'FF555555')\n"
        "run('insert', 'Items_Panel_Left', 'desktop')\n"
        "for i = 1, 4 do run('insert', 'LItems_' .. i, 'Items_Panel_Left')\n"
        "  run('insert', 'LItems_' .. i .. '_count', 'Items_Panel_Left') end\n");
    ship = new TBaseGameSceneObject("ship", obj);
    shipSlots = new TSlots("slots", ship);
    auto* events = new TGameEventList("events", GameGlobals().player);
    for (const char* name : {"onStartShooting", "onEndShooting"}) {
      auto* e = new TGameEvent(name, events);
      e->SetCallback([this, name](TEngineObject*, TEngineObject*) { fired += std::string(name) + ";"; });
    }
    desk->SetMode(1);
    panel().SetShip(ship);
    panel().Bind();
  }
  void TearDown() override {
    iTools()->SetTreeRoot(nullptr);
    Desktop() = saved_;
    desk->Release();
    DestroyManager().Process();
    std::filesystem::current_path(oldCwd_);
    GameTree::TearDown();
    RegisterGunUnitMaker("CannonClass", savedCannon_);
  }
  TGunController& panel() { return desk->gunController; }
  // A slotted class-1 item: bullet type 2 a gun, 1 a rocket.
  TGameItem* Weapon(const std::string& name, int32_t bulletType = 2, TSlots* in = nullptr) {
    auto* item = new TGameItem(name, SystemNode("items"));
    item->mesh->setValue("gun1");
    item->itemClass->setValue(1);
    dynamic_cast<TGameObjectIntParam*>(item->Find("bulletType"))->setValue(bulletType);
    dynamic_cast<TGameObjectStringParam*>(item->Find("shortName"))->setValue(name);
    auto* slot = new TGameSlot("slot_" + name, in ? in : shipSlots);
    slot->itemType->setValue(1);
    slot->slotClass->setValue("gun");
    slot->item->setLinkValue(item);
    TGameItem::setLinkPointer(item, slot->item);
    return item;
  }
  // A gun, a rocket gun and a usable item in the rows: the panel keeps a
  // node of each kind of row.
  void ArmGunRocketAndPacket() {
    Weapon("laser", 2);
    Weapon("rocket", 1);
    TGameItem* packet = Weapon("packet");
    packet->itemClass->setValue(5);
    packet->functionalType->setValue(1);
    panel().Update();
  }
  TLabelNode* Node(const std::string& name) {
    uint8_t fault = 0;
    return dynamic_cast<TLabelNode*>(desk->GetChild(fault, name, false));
  }
  std::string Prop(const std::string& node, const std::string& key) {
    std::string v;
    Node(node)->GetProperty(key, v);
    return v;
  }

  TDeskTop* desk = nullptr;
  TBaseGameSceneObject* ship = nullptr;
  TSlots* shipSlots = nullptr;
  std::string fired;

 private:
  TGunUnitMaker savedCannon_;
  vltest::TempDir dumps_;
  std::filesystem::path oldCwd_;
  TDeskTop* saved_ = nullptr;
};

// A game without a weapon panel builds none of its nodes: binding reports
// nothing. A game that builds the panel and lacks one of its nodes is told
// the node's name.
TEST_F(GunPanel, BindingReportsTheMissingNodesOfABuiltPanelAndNothingForAGameWithoutOne) {
  const std::string notFound = "TDesktop.GetChild fault: control not found. See file \"[DesktopTree]_All_For_Debug\"... ";
  std::vector<std::string> everything = {"dataWeaponOn", "dataWeaponOff", "Items_Panel_Left"};
  for (int n = 0; n < 5; ++n)
    for (const char* row : {"Gun_", "Rocket_"}) everything.push_back(row + std::to_string(n));
  const struct {
    const char* what;
    std::vector<std::string> removed;  // nodes of the desktop taken away
    std::vector<std::string> reported;
  } cases[] = {
      {"the whole panel built", {}, {}},
      {"a row missing", {"Rocket_3"},
       {"TSimpleNode.ChildByName fault: incorect name: Rocket_3", notFound,
        "TSimpleNode.ChildByName fault: incorect name: Rocket_Bar_3", notFound}},
      {"no panel at all", everything, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.removed) desk->DeleteChild(name);
    DestroyManager().Process();
    EXPECT_EQ(Reports([&] { panel().Bind(); }), c.reported);
  }
}

TEST_F(GunPanel, TwoGunsTakeTheBottomRowsWithTheirCountersAsWideText) {
  TGameItem* laser = Weapon("laser");
  TGameItem* cannon = Weapon("cannon");
  cannon->charge->speed->setValue(1);
  cannon->charge->max->setValue(50);
  cannon->charge->cur->setValue(7.9f);
  (void)laser;
  panel().Update();
  EXPECT_EQ(panel().GunRows(), 2);
  EXPECT_EQ(Node("Gun_0")->Top(), 220);  // the TOP found on "Gun_3"
  EXPECT_EQ(Node("Gun_1")->Top(), 260);  // and on "Gun_4"
  EXPECT_EQ(Prop("Gun_0", "VISIBLE"), "1");
  EXPECT_EQ(Prop("Gun_2", "VISIBLE"), "0");
  EXPECT_EQ(Node("Gun_0")->GetText(), "laser");  // no counter without ammunition
  EXPECT_EQ(HexStr2WideString(Node("Gun_1")->GetText()), u"[7] cannon");
}

TEST_F(GunPanel, ARowsLookFollowsReloadAmmunitionAndStatus) {
  struct Case {
    float reloaded;  // fraction of "reloading"
    float speed;     // reload speed per second (reload time = 10 / speed)
    int count;       // -1 no counter
    bool enabled;
    uint32_t fill, frame;
    const char* flash;
    int barWidth;
    const char* barAlpha;
  };
  const Case cases[] = {
      {0.95f, 1.0f, -1, true, 0x00000000, 0xFF00AA00, "0", 10, "95"},
      {0.96f, 1.0f, -1, true, 0xFF00FF00, 0xFF00AA00, "0", 8, "95"},  // 0.96 in floats: 95.99..%
      {0.5f, 20.0f, -1, true, 0x00000000, 0xFF00AA00, "0", 100, "0"},  // half a second: no bar
      {1.0f, 1.0f, 0, true, 0xFF00FF00, 0xFF00AA00, "1", 0, "0"},       // empty: flashes
      {1.0f, 1.0f, -1, false, 0xFF333333, 0xFF444444, "0", 0, "0"},
  };
  TGameItem* gun = Weapon("gun");
  gun->reloading->max->setValue(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reloaded * 100 + c.count);
    gun->reloading->cur->setValue(c.reloaded * 10);
    gun->reloading->speed->setValue(c.speed);
    gun->charge->speed->setValue(c.count == -1 ? 0.0f : 1.0f);
    gun->charge->cur->setValue(c.count == -1 ? 0.0f : float(c.count));
    gun->status->setValue(c.enabled ? 1 : 0);
    Node("Gun_Bar_0")->SetWidth(0);
    Node("Gun_Bar_0")->SetProperty("ALPHA", "0");
    panel().Update();
    TLabelNode* row = Node("Gun_0");
    if (c.count != 0) {
      EXPECT_EQ(row->FillColor(), c.fill);
      EXPECT_EQ(row->FrameColor(), c.frame);
    }
    EXPECT_EQ(Prop("Gun_0", "FLASH"), c.flash);
    EXPECT_EQ(Node("Gun_Bar_0")->Width(), c.barWidth);
    EXPECT_EQ(Node("Gun_Bar_0")->FillColor() >> 24, std::stoul(c.barAlpha) * 255 / 100);
  }
}

TEST_F(GunPanel, SelectionNextGunAndPresets) {
  TGameItem* a = Weapon("a");
  Weapon("b");
  panel().Update();
  Lua("sounds = ''");
  panel().SelectGun(1);
  EXPECT_TRUE(panel().GunSelected(1));
  EXPECT_FALSE(panel().GunSelected(0));
  EXPECT_EQ(Eval("sounds"), "gun;");
  panel().NextGun();  // past the last row: back to 0
  EXPECT_EQ(panel().SelectedGun(), 0);
  EXPECT_TRUE(panel().GunSelected(0));
  EXPECT_EQ(FirstReport([&] { panel().SelectGun(7); }), "TGunController.SelectGun fault: wrong Gun Index - 7");
  a->weaponType->setValue(3);
  panel().Update();
  panel().SelectGunsOfItem(3);
  EXPECT_TRUE(panel().GunSelected(0));
  EXPECT_FALSE(panel().GunSelected(1));

  // One gun: no sound, still selected.
  TGameItem::setLinkPointer(a, nullptr);
  panel().Update();
  ASSERT_EQ(panel().GunRows(), 1);
  panel().SelectGun(0);
  Lua("sounds = ''");
  panel().NextGun();
  EXPECT_EQ(panel().SelectedGun(), 0);
  EXPECT_TRUE(panel().GunSelected(0));
  EXPECT_EQ(Eval("sounds"), "");
}

TEST_F(GunPanel, FireOnlyInPlayStopAlwaysAndALaunchResumesFire) {
  Weapon("gun");
  Weapon("rocket", 1);
  panel().Update();
  panel().SelectRocket(0);
  struct Case {
    uint8_t mode;
    bool paused;
    const char* fired;
  };
  const Case cases[] = {{3, false, "onEndShooting;"}, {1, true, "onEndShooting;"},
                        {1, false, "onStartShooting;onEndShooting;"}, {9, false, "onStartShooting;onEndShooting;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 10 + c.paused);
    desk->SetMode(c.mode);
    desk->SetPause(c.paused);
    fired.clear();
    panel().StartShooting();
    panel().StopShooting();
    EXPECT_EQ(fired, c.fired);
  }
  desk->SetMode(1);
  desk->SetPause(false);
  panel().StartShooting();
  fired.clear();
  panel().LaunchRocket();
  EXPECT_EQ(fired, "onEndShooting;onStartShooting;onStartShooting;");  // guns stop, the rocket, guns again
  panel().StopShooting();
  fired.clear();
  panel().LaunchRocket();
  EXPECT_EQ(fired, "onEndShooting;onStartShooting;onEndShooting;");
}

TEST_F(GunPanel, ASixthGunAndAnUnknownBulletTypeAreReported) {
  for (int i = 0; i < 6; ++i) Weapon("g" + std::to_string(i));
  EXPECT_EQ(Reports([&] { panel().Update(); }),
            std::vector<std::string>{"TGunController.Update fault: Gun slots overflow!"});
  EXPECT_EQ(panel().GunRows(), 5);
  Weapon("odd", 7);
  EXPECT_EQ(Reports([&] { panel().Update(); }).back(), "TGunController.Update fault - uncknow bulletType...");
}

// The usable item's row: "USESLOT" starts its use with the packet sound and
// ends it again; the row shows the use. There is no second item slot, and a
// second usable item gets no row.
TEST_F(GunPanel, TheItemRowTogglesTheItemsUseWithItsSoundAndHasNoRoomForASecond) {
  // A usable item of the kind: the item row of its number.
  auto usable = [&](const std::string& name, int32_t kind) {
    TGameItem* item = Weapon(name);
    item->itemClass->setValue(5);
    item->functionalType->setValue(kind);
    item->charge->max->setValue(1);
    item->charge->cur->setValue(1);
    return item;
  };
  TGameItem* packet = usable("packet", 3);
  const std::string overflow = "TGunController.Update fault: Item slots overflow!";
  const struct {
    const char* what;
    std::function<void()> act;
    int32_t used;
    const char* sounds;  // all played so far
    std::vector<std::string> reports;
  } steps[] = {
      {"USESLOT", [&] { Lua("engine_Serv('USESLOT')"); }, 1, "item;", {}},
      {"USESLOT again", [&] { Lua("engine_Serv('USESLOT')"); }, 0, "item;", {}},
      {"USESLOT once more", [&] { Lua("engine_Serv('USESLOT')"); }, 1, "item;item;", {}},
      {"the second slot", [&] { panel().UseItem(1); }, 1, "item;item;",
       {"TGunController.UseItem fault: second slot not supported"}},
      {"a second usable item", [&] { usable("spare", 4); }, 1, "item;item;", {overflow}},
  };
  panel().Update();
  Lua("sounds = ''");
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(Reports([&] {
                s.act();
                panel().Update();
              }),
              s.reports);
    EXPECT_EQ(panel().ShownItem(), 2);  // the packet's row stays
    EXPECT_EQ(packet->used->Value(), s.used);
    EXPECT_EQ(Eval("sounds"), s.sounds);
    EXPECT_EQ(Prop("LItems_3", "TICKED"), std::to_string(s.used));
  }
}

TEST_F(GunPanel, AnItemInsideAnotherItemsSlotsGetsItsRow) {
  TGameItem* turret = Weapon("turret");
  turret->itemClass->setValue(2);
  Weapon("inner", 2, turret->slots);
  panel().Update();
  EXPECT_EQ(panel().GunRows(), 1);
  EXPECT_EQ(Node("Gun_0")->GetText(), "inner");
}

}  // namespace

namespace {

TEST_F(GunPanel, TheSpaceHotKeyFiresInTheGameModeOnly) {
  Lua("run('insert', 'KeyFire', 'desktop')\n"
      "run('update', 'KeyFire', 'HOTKEY', 'SPACE', 'ONKEYDOWN', 'engine_Serv(\"GUNS\", \"SHOOTON\")',\n"
      "    'ONKEYUP', 'engine_Serv(\"GUNS\", \"SHOOTOFF\")')\n"
      "iGame = { ParseCheatCode = function() end }\n");
  for (uint8_t mode : {uint8_t(3), uint8_t(1)}) {
    SCOPED_TRACE(int(mode));
    desk->SetMode(mode);
    fired.clear();
    desk->KeyEvent(57, true);
    EXPECT_EQ(panel().Shooting(), mode == 1);
    desk->KeyEvent(57, false);
    EXPECT_EQ(fired, mode == 1 ? "onStartShooting;onEndShooting;" : "onEndShooting;");
  }
}

// The rows belong to the ship's slots: once the ship is freed nothing is
// shown and no selection reaches its slots; a new ship starts with its own
// rows and none selected.
TEST_F(GunPanel, AFreedShipTakesItsRowsAndSelectionsWithIt) {
  Weapon("laser");
  panel().Update();
  panel().SelectGun(0);
  ASSERT_EQ(panel().GunRows(), 1);
  ASSERT_TRUE(panel().GunSelected(0));
  ship->Destroy();
  Tick(0);
  EXPECT_EQ(panel().Ship(), nullptr);
  panel().SelectGun(0);
  panel().Update();
  EXPECT_EQ(panel().GunRows(), 0);
  EXPECT_EQ(panel().SelectedGun(), -1);
  EXPECT_FALSE(panel().GunSelected(0));
  EXPECT_EQ(Prop("Gun_0", "VISIBLE"), "0");

  ship = new TBaseGameSceneObject("ship2", obj);
  shipSlots = new TSlots("slots", ship);
  Weapon("cannon");
  panel().SetShip(ship);
  panel().Update();
  EXPECT_EQ(panel().GunRows(), 1);
  EXPECT_FALSE(panel().GunSelected(0));
  EXPECT_EQ(Prop("Gun_0", "VISIBLE"), "1");
}

}  // namespace

namespace {

// Each node the panel keeps, deleted by a script (alone or with the layer
// holding it): the panel's next updates and commands pass it by, the rows
// whose nodes stand still show, and nothing is reported.
struct DeletedNode {
  const char* deleted;
  const char* still;  // a node of a row that still stands
  const char* setup;  // the game's own layer around the panel's nodes
};

class GunPanelNodeDeleted : public GunPanel, public ::testing::WithParamInterface<DeletedNode> {};

TEST_P(GunPanelNodeDeleted, ANodeOfThePanelThatAScriptDeletesIsPassedByAndTheRestStillShows) {
  const DeletedNode& c = GetParam();
  Lua(c.setup);
  panel().Bind();
  ArmGunRocketAndPacket();
  EXPECT_EQ(Reports([&] {
              Lua(std::string("run('delete', '") + c.deleted + "')");
              DestroyManager().Process();  // the deleted nodes are freed
              panel().Update();
              panel().SelectGun(0);
              panel().NextRocket();
              panel().UseItem(0);
              panel().Reset();
              panel().Update();
            }),
            std::vector<std::string>{});
  EXPECT_EQ(panel().GunRows(), 1);
  EXPECT_EQ(panel().RocketRows(), 1);
  EXPECT_EQ(Prop(c.still, "VISIBLE"), "1");
}

// The sample keeps its panel in a layer of its own: "WeaponPanel" holds "Hud",
// which holds the gun rows.
constexpr const char* kLayered =
    "run('delete', 'Gun_0') run('delete', 'Gun_Bar_0')\n"
    "run('insert', 'WeaponPanel', 'desktop') run('insert', 'Hud', 'WeaponPanel')\n"
    "run('insert', 'Gun_0', 'Hud') run('insert', 'Gun_Bar_0', 'Gun_0')\n";

INSTANTIATE_TEST_SUITE_P(
    EachKeptNode, GunPanelNodeDeleted,
    ::testing::Values(DeletedNode{"Gun_0", "Rocket_0", ""}, DeletedNode{"Gun_Bar_0", "Gun_0", ""},
                      DeletedNode{"Rocket_0", "Gun_0", ""}, DeletedNode{"Rocket_Bar_0", "Rocket_0", ""},
                      DeletedNode{"LItems_1", "Gun_0", ""}, DeletedNode{"LItems_1_count", "LItems_1", ""},
                      DeletedNode{"Items_Panel_Left", "Gun_0", ""}, DeletedNode{"dataWeaponOn", "Gun_0", ""},
                      DeletedNode{"dataWeaponOff", "Gun_0", ""}, DeletedNode{"WeaponPanel", "Rocket_0", kLayered},
                      DeletedNode{"Hud", "Rocket_0", kLayered}),
    [](const ::testing::TestParamInfo<DeletedNode>& info) {
      std::string name = info.param.deleted;
      std::erase(name, '_');
      return name;
    });

// A game that tears its panel down and builds it again: the panel takes the
// new node at its next update.
TEST_F(GunPanel, APanelNodeBuiltAgainAfterADeleteTakesTheRowAtTheNextUpdate) {
  Weapon("laser");
  panel().Update();
  Lua("run('delete', 'Gun_0')");
  DestroyManager().Process();
  panel().Update();
  Lua("run('insert', 'Gun_0', 'desktop') run('update', 'Gun_0', 'TOP', '100')");
  panel().Update();
  EXPECT_EQ(Node("Gun_0")->GetText(), "laser");
  EXPECT_EQ(Prop("Gun_0", "VISIBLE"), "1");
  EXPECT_EQ(Prop("Gun_0", "TOP"), "260");  // the bottom row's place
}

}  // namespace

namespace {

// A script deletes the slot of a row and the game frees it before the panel's
// next update: the commands that reach the rows pass the freed slot by.
TEST_F(GunPanel, ASlotAScriptDeletedBeforeTheNextUpdateIsPassedByTheCommands) {
  ArmGunRocketAndPacket();
  for (const char* name : {"slot_laser", "slot_rocket", "slot_packet"}) Lua(std::string("engine_DelVar('obj.ship.slots.") + name + "')");
  Tick(0);  // the deleted slots are freed
  EXPECT_EQ(Reports([&] {
              panel().SwitchGun(0);
              panel().SelectGun(0);
              panel().SwitchRocket(0);
              panel().UseItem(0);
              panel().Update();
            }),
            std::vector<std::string>{});
  EXPECT_EQ(panel().GunRows(), 0);
}

}  // namespace
