// Items and slots: children and defaults, slotting taking energy and mass,
// start and end of use through nested slots, the slot's acceptance checks.
#include <algorithm>
#include <functional>
#include <string>

#include "GameTestSupport.h"
#include "game/ge_items.h"
#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "scene/RE_GameOps.h"
#include "scene/SceneTestFixture.h"
#include "support/TestSupport.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;

// The fixture builds one ship under the game tree's "obj" with a "param" list holding power and
// capacity and a slot list beside it. Tests make items under "items" and slots under the ship or
// under another item, then join them through Put or through the slot's own link. Plain render
// units replace the gun makers between SetUp and TearDown, so an item can be built without gun
// models.
class Items : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // An item's mesh is a key of this table and the entry's type is what a slot's class is
    // compared with: mesh "gun1" gives gun model type "gun", "tur1" gives "turret".
    Lua("gunmodel = { gun1 = { type = 'gun' }, tur1 = { type = 'turret' } }");
    ship = new TBaseGameSceneObject("ship", obj);
    auto* params = new TBaseGameObjectList("param", ship);
    power = new TGameObjectParam("power", params);
    power->max->setValue(1000);
    power->cur->setValue(1000);
    capacity = new TGameObjectParam("capacity", params);
    // Power starts full, while capacity gets a maximum alone and its current value counts the mass
    // taken: an item of mass 40 brings it to 40.
    capacity->max->setValue(1000);
    shipSlots = new TSlots("slots", ship);
    // Plain units stand for the gun models' units here.
    for (const char* cls : {"CannonClass", "TurretClass"}) {
      // The old maker has to be read before the next line replaces it. The loop's order fixes the
      // indexes that TearDown uses: 0 for the cannon, 1 for the turret.
      saved.push_back(FindGunUnitMaker(cls));
      RegisterGunUnitMaker(cls, {&TBaseRenderUnit::NewUnit, nullptr});
    }
  }
  void TearDown() override {
    // The tree goes down while the plain makers are still registered; the saved ones return
    // afterwards, because the registration outlives the fixture and later tests would find the
    // plain units.
    GameTree::TearDown();
    RegisterGunUnitMaker("CannonClass", saved[0]);
    RegisterGunUnitMaker("TurretClass", saved[1]);
  }
  // The defaults fit those of Slot, and the charge is full at 10 of 10 because start use passes
  // over an item whose charge is 0.
  TGameItem* Item(const char* name, int32_t cls = 1, const char* mesh = "gun1") {
    auto* item = new TGameItem(name, SystemNode("items"));
    item->mesh->setValue(mesh);
    item->itemClass->setValue(cls);
    item->charge->max->setValue(10);
    item->charge->cur->setValue(10);
    return item;
  }
  TGameSlot* Slot(TSlots* in, const char* name, int32_t itemType = 1, const char* cls = "gun") {
    auto* s = new TGameSlot(name, in);
    s->itemType->setValue(itemType);
    s->slotClass->setValue(cls);
    return s;
  }
  // Setting the link's value raises no events and leaves the item's status at 0. The second call
  // is what makes the item enter the slot, so both are needed, in this order.
  static void Put(TGameItem* item, TGameSlot* slot) {
    slot->item->setLinkValue(item);
    TGameItem::setLinkPointer(item, slot->item);
  }
  // An effect of the item that counts its enables.
  TGameObjectEffect* CountingEffect(TGameItem* item) {
    auto* fx = new TGameObjectEffect("fx", item->effects);
    // The effect pointer is captured by value, since the local variable is gone when the event
    // runs.
    fx->onEnable->SetCallback([this, fx](TEngineObject*, TEngineObject*) {
      ++enables;
      fx->enabled = 1;
    });
    return fx;
  }
  TBaseGameSceneObject* ship = nullptr;
  TGameObjectParam *power = nullptr, *capacity = nullptr;
  TSlots* shipSlots = nullptr;
  // One total for the effects of all items in a test, so two items enabled once each read as 2.
  int enables = 0;
  std::vector<TGunUnitMaker> saved;
};

TEST_F(Items, AnItemHasItsDefaultsAndItsEventsInOrder) {
  TGameItem* gun = Item("gun");
  EXPECT_FLOAT_EQ(gun->minRange->Value(), 800.0f);
  EXPECT_FLOAT_EQ(gun->reloading->speed->Value(), 1.0f);
  EXPECT_EQ(gun->isNew->Value(), 1);
  std::vector<std::string> names;
  // The names are read without a null check, which holds as long as no event has been removed: a
  // detached child leaves a null hole in the list.
  for (TBaseGameObject* c : *gun->events->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"onCreated", "onDestroyed", "onCollision", "onInSlot", "onOutSlot",
                                             "onEnable", "onDisable", "onUse", "onStartUse", "onEndUse"}));
  // This event hangs on the item itself, which is why the list of names above lacks it.
  EXPECT_EQ(gun->onLoadItem->Parent(), gun);
  EXPECT_EQ(gun->GunModelType(), "gun");
}

TEST_F(Items, SlottingTakesEnergyAndMassAndUnslottingGivesNothingBack) {
  TGameItem* gun = Item("gun");
  gun->energyTake->setValue(150);
  gun->itemMass->setValue(40);
  TGameSlot* slot = Slot(shipSlots, "s1");
  Put(gun, slot);
  EXPECT_EQ(gun->status->Value(), 1);
  EXPECT_EQ(gun->parentShip->Value(), ship);
  // 1000 less the 150 the item takes.
  EXPECT_FLOAT_EQ(power->cur->Value(), 850.0f);
  EXPECT_FLOAT_EQ(capacity->cur->Value(), 40.0f);
  EXPECT_TRUE(gun->reloading->onTick->IsActive());
  // A null link takes the item out. The slot is not passed, yet its own link must be cleared as
  // well, as checked below.
  TGameItem::setLinkPointer(gun, nullptr);
  EXPECT_EQ(gun->status->Value(), 0);
  EXPECT_EQ(gun->parentShip->Value(), nullptr);
  EXPECT_EQ(slot->item->getValue(), nullptr);
  EXPECT_FALSE(gun->reloading->onTick->IsActive());
  EXPECT_FLOAT_EQ(power->cur->Value(), 850.0f);  // left to the scripts
}

TEST_F(Items, UseStartsOnceSkipsEmptyAndDisabledItemsAndEndUseReachesAll) {
  TGameItem* gun = Item("gun");
  // Mesh "tur1" makes this a turret, so its slot below needs the class "turret" instead of the
  // default.
  TGameItem* turret = Item("turret", 1, "tur1");
  TGameItem* inner = Item("inner");
  TGameSlot* s1 = Slot(shipSlots, "s1");
  TGameSlot* s2 = Slot(shipSlots, "s2", 1, "turret");
  Put(gun, s1);
  Put(turret, s2);
  // The turret already sits in the ship here, so inner goes into a slot of an item that has a ship
  // to pass on.
  Put(inner, Slot(turret->slots, "t1"));
  EXPECT_EQ(inner->parentShip->Value(), ship);  // the carrying item's ship
  // The turret gets no counting effect, so the total speaks for gun and inner alone.
  CountingEffect(gun);
  CountingEffect(inner);
  shipSlots->startUse(1, ship);
  // The repeated start must not enable items already in use; otherwise the total would be 4.
  shipSlots->startUse(1, ship);
  EXPECT_EQ(enables, 2);  // gun and inner, once each
  EXPECT_EQ(inner->used->Value(), 1);
  shipSlots->endUse(1, ship);
  EXPECT_EQ(gun->used->Value(), 0);
  EXPECT_EQ(inner->used->Value(), 0);
  // A disabled carrier hides its slots from start use; end use reaches them.
  turret->onDisable->Event();
  gun->charge->cur->setValue(0);  // empty: not used
  enables = 0;
  shipSlots->startUse(1, ship);
  EXPECT_EQ(enables, 0);
  EXPECT_EQ(gun->used->Value(), 0);
  EXPECT_EQ(inner->used->Value(), 0);
  // Start use no longer reaches inner, so the flag is set by hand. Without this it would be 0
  // already and the check after end use would prove nothing.
  inner->used->setValue(1);
  shipSlots->endUse(1, ship);
  EXPECT_EQ(inner->used->Value(), 0);
}

TEST_F(Items, ASlotAcceptsItsGunModelTypeOrAnyAsDoubleGun) {
  struct Case {
    const char* slotClass;
    const char* mesh;
    bool accepted;
  } cases[] = {{"gun", "gun1", true}, {"doubleGun", "tur1", true}, {"gun", "tur1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slotClass) + " " + c.mesh);
    TGameItem* item = Item("x", 1, c.mesh);
    TGameSlot* slot = Slot(shipSlots, "s", 1, c.slotClass);
    // An empty report means the slot took the item. Putting "tur1" in a "gun" slot compares turret
    // with gun and reports both, while "doubleGun" takes the same mesh silently.
    const std::string report = FirstReport([&] { Put(item, slot); });
    EXPECT_EQ(report.empty(), c.accepted) << report;
    if (!c.accepted) { EXPECT_NE(report.find("slotItemType(gun)<> gunModelType(turret)"), std::string::npos); }
    // Destroy just queues the nodes; the tick frees them, so the next case can reuse the names "x"
    // and "s" on a clean tree.
    slot->Destroy();
    item->Destroy();
    Tick(0);
  }
}

// Each fault of an item as it goes in is reported in its own words: another
// weapon type than the slot's, no mesh, a mesh of a gun model type the
// engine builds none of, a link that is neither a slot's nor a cargo's.
TEST_F(Items, EachFaultOfAnItemGoingInIsReportedInItsOwnWords) {
  // Adds a type to the table from SetUp for which no unit can be built, so the mesh is known but
  // its type is refused.
  Lua("gunmodel.odd1 = { type = 'laser' }");
  const struct Case {
    const char* name;
    // Sets the report the item should give, then puts it in.
    std::function<void(std::string& report)> put;
  } cases[] = {
      {"another weapon type",
       [&](std::string& report) {
         TGameItem* item = Item("double");
         // The slot keeps its default weapon type 0, so 0 against 1 is the mismatch the report
         // must name.
         item->weaponType->setValue(1);
         TGameSlot* slot = Slot(shipSlots, "single");
         // The text needs the paths of nodes made inside the case, so each case fills it in at run
         // time, before the call that fails.
         report = "TGameItem.onInSlotFunc error :_slot.weaponType.value(0)in " + slot->GetPath() +
                  "  <>_item.weaponType.value(1) in " + item->GetPath();
         Put(item, slot);
       }},
      {"no mesh",
       [&](std::string& report) {
         TGameItem* item = Item("bare", 1, "");
         report = "TGameItem.werifyMesh error: у предмета " + item->GetPath() + " не прописан меш!";
         Put(item, Slot(shipSlots, "s"));
       }},
      {"a gun model type the engine builds none of",
       [&](std::string& report) {
         report = "TGameItem.onCreatedFunc error : тип меша предмета laser не поддерживается!";
         Put(Item("odd", 1, "odd1"), Slot(shipSlots, "s"));
       }},
      {"a link of neither a slot nor a cargo",
       [&](std::string& report) {
         // The link's parent is a plain list, and its class name is what ends the report.
         auto* link = new TGameItemLink("item", new TBaseGameObjectList("box", ship));
         report = "TGameItem.setLinkPointer error: " + link->GetPath() + " неизвестный тип предка TBaseGameObjectList";
         TGameItem::setLinkPointer(Item("boxed"), link);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    // The call fills expected through its reference parameter, so the comparison has to wait for a
    // later statement.
    const std::string report = FirstReport([&] { c.put(expected); });
    EXPECT_EQ(report, expected);
  }
}

// The ship's model has the mount objects "gun_slot" and "gun_slot2".
class MountedItems : public Items {
 protected:
  void SetUp() override {
    // The base comes first because the ship it makes receives the render unit at the end.
    Items::SetUp();
    RegisterGameOpsMakers();
    cmtest::ModelBytes model;
    model.Scene("ship");
    model.GeomObject("gun_slot", {}, {});
    model.GeomObject("gun_slot2", {}, {});
    scenetest::LoadModel(dir, "ship.cm", model.Bytes(), tree);
    // The unit has no parent that would free it, so TearDown does.
    shipUnit = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
    GameOpsOf(shipUnit)->SetCMTree(&tree);
    ship->SetBRUHex(shipUnit);
  }
  void TearDown() override {
    // The ship lets go of the unit before it is freed, so the tree's teardown that follows does
    // not meet a dangling pointer.
    ship->SetBRUHex(nullptr);
    shipUnit->Free();
    Items::TearDown();
  }
  vltest::TempDir dir;
  // The ship's unit holds a pointer to this tree. As a member it lives until after TearDown, where
  // the unit is freed.
  CMTreeClass tree;
  TBaseRenderUnit* shipUnit = nullptr;
};

TEST_F(MountedItems, PuttingAnItemInMountsItOnTheSlotsHelperAndADoubleGunOnBoth) {
  TGameItem* gun = Item("gun");
  gun->weaponType->setValue(1);
  TGameSlot* slot = Slot(shipSlots, "s1", 1, "doubleGun");
  // Both weapon types are 1 because a difference between slot and item is reported as a fault.
  slot->weaponType->setValue(1);
  slot->helper->setValue("gun_slot");
  (new TGameObjectStringParam("helper2", slot))->setValue("gun_slot2");
  slot->item->setValue(gun);  // "onUpdate" mounts the slot and puts the gun in
  auto* mount = dynamic_cast<TBaseRenderUnit*>(slot->helperHex->Value());
  ASSERT_NE(mount, nullptr);
  // The slot's mount hangs under the ship's unit and the gun's unit under the mount, so the chain
  // runs ship, mount, gun.
  EXPECT_EQ(mount->Parent(), shipUnit);
  EXPECT_EQ(mount->strID, "gun_slot");
  ASSERT_NE(slot->SecondMount(), nullptr);
  EXPECT_EQ(slot->SecondMount()->strID, "gun_slot2");
  ASSERT_NE(gun->GetBRUHex(), nullptr);
  EXPECT_EQ(gun->GetBRUHex()->GetName(), "gun1.TBaseRenderUnit_" + gun->GetBRUHex()->GetHexID());
  EXPECT_EQ(gun->GetBRUHex()->Parent(), mount);
  ASSERT_NE(gun->SecondBarrel(), nullptr);
  EXPECT_EQ(gun->SecondBarrel()->Parent(), slot->SecondMount());
  EXPECT_EQ(gun->status->Value(), 1);
  EXPECT_EQ(slot->item->getValue(), gun);
  // Another item in its place: the first one leaves and is unmounted.
  TGameItem* other = Item("other");
  other->weaponType->setValue(1);
  // Assigning over an occupied link does the whole exchange. The first gun keeps its units but
  // they lose their parents, while the mount stays and carries the new item.
  slot->item->setValue(other);
  EXPECT_EQ(gun->status->Value(), 0);
  EXPECT_EQ(gun->GetBRUHex()->Parent(), nullptr);
  EXPECT_EQ(gun->SecondBarrel()->Parent(), nullptr);
  EXPECT_EQ(other->GetBRUHex()->Parent(), mount);
  EXPECT_EQ(slot->item->getValue(), other);
}

TEST_F(MountedItems, AnItemLoadedWithTheSlotIsMountedWhenTheLinkIsCreated) {
  TGameItem* gun = Item("gun");
  TGameSlot* slot = Slot(shipSlots, "s1");
  slot->helper->setValue("gun_slot");
  slot->item->setLinkValue(gun);  // loaded: no events
  EXPECT_EQ(gun->status->Value(), 0);
  // A tick of zero length is enough to run the creation events, and the item enters here instead
  // of at the assignment.
  Tick(0);  // the link's "onCreated"
  EXPECT_EQ(gun->status->Value(), 1);
  ASSERT_NE(gun->GetBRUHex(), nullptr);
  EXPECT_EQ(gun->GetBRUHex()->Parent(), slot->helperHex->Value());
}

TEST_F(MountedItems, AMissingHelperIsReportedAndLeavesTheItemOut) {
  TGameItem* gun = Item("gun");
  TGameSlot* slot = Slot(shipSlots, "s1");
  // The model has no object of this name, so the slot finds nothing to mount on.
  slot->helper->setValue("tail_slot");
  // All reports are collected and searched, so the test holds even if others come before or after
  // the one about the helper.
  const std::vector<std::string> reports = vltest::Reports([&] { slot->item->setValue(gun); });
  const std::string text = "TGameSlotOnCreated.defEventFunc error: невозможно зарегистрировать слот " + slot->GetPath() +
                                "(хелпер \"tail_slot\") на обьекте " + ship->GetPath() +
                                " ,возможно на меше нет соответствующего хелпера";
  EXPECT_NE(std::find(reports.begin(), reports.end(), text), reports.end());
  EXPECT_EQ(slot->helperHex->Value(), nullptr);
}

}  // namespace
