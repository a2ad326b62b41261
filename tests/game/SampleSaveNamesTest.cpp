// The names a saved game brings are read back through dotted paths: the
// sample's scripts take only plain names (a letter or "_", then letters,
// digits and "_"), so a save from another player cannot name a node of the
// tree that is not the slot or the item it claims to be. The items a save
// loads are checked by the sample against the saved ship's slots before the
// engine takes the save.
#include <string>
#include <vector>

#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "game/ge_items.h"

namespace {

using gametest::GameTree;

class SampleSaveNames : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // The sample's files and its loaded game's items, as its main script
    // loads them (the main script as a whole starts the game); its player
    // flies the ship "pship".
    Lua("scripts = " + LuaQuote(vltest::SourceDir() + "/sample/game/data/Scripts/"));
    Lua(R"lua(
      dofile(scripts .. "files.lua")
      dofile(scripts .. "loadeditems.lua")
      gunmodel = { gun = { type = "gun" }, turret = { type = "turret" } }
      function log() end
      pilot = {}
      player = { ship = "pship" })lua");
    // The ship's slot "gun", a slot "inner" inside a node "pod" of its
    // slots, slots "turret" and "aimed" whose own meshes are of the gun
    // models turret and gun, a slot "double" of the class doubleGun, and
    // the item "spare" with its child "charge".
    auto* ship = new TBaseGameSceneObject("pship", obj);
    auto* slots = new TSlots("slots", ship);
    auto slot = [](const char* name, TBaseGameObject* in, const char* kind, const char* mesh = "") {
      auto* s = new TGameSlot(name, in);
      s->slotClass->setValue(kind);
      s->mesh->setValue(mesh);
    };
    slot("gun", slots, "gun");
    slot("inner", new TBaseGameObjectList("pod", slots), "gun");
    slot("turret", slots, "turret", "turret");
    slot("aimed", slots, "gun", "turret");
    slot("double", slots, "doubleGun");
    // Items of the gun model "gun", but for those named otherwise.
    auto item = [](const char* name, const char* mesh) {
      auto* i = new TGameItem(name, SystemNode("items"));
      i->mesh->setValue(mesh);
      return i;
    };
    item("spare", "gun");
    item("other_class", "gun")->itemClass->setValue(-2147483647 - 1);
    item("other_weapon", "gun")->weaponType->setValue(3);
    item("other_model", "turret");
    item("no_mesh", "");
    item("no_model", "hull");
    new TBaseGameObjectList("plain", SystemNode("items"));
  }
};

TEST_F(SampleSaveNames, OnlyPlainNamesAreTaken) {
  const struct {
    const char* name;  // a Lua expression
    bool plain;
  } cases[] = {
      {"'gun'", true},        {"'_x'", true},         {"'save_0'", true},     {"'A1b'", true},
      {"''", false},          {"'1gun'", false},      {"'gun.item'", false},  {"'a b'", false},
      {"'x-y'", false},       {"'gun\\n'", false},    {"'a]'", false},        {"'\\208\\176'", false},
      {"'gun\\'..x..\\''", false}, {"5", false},      {"nil", false},         {"{}", false},
      {"true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Eval(std::string("tostring(plainName(") + c.name + "))"), c.plain ? "true" : "false");
  }
}

TEST_F(SampleSaveNames, ASaveWithBadSlotOrItemNamesMountsNothing) {
  const struct {
    const char* why;
    const char* saved;
    const char* mounted;
  } cases[] = {
      {"a plain slot and item", "{slots = {gun = {item = 'spare'}}}", "obj.pship.slots.gun.item=spare"},
      {"an item name reaching into the item", "{slots = {gun = {item = 'spare.charge'}}}", ""},
      {"a slot name reaching into another node", "{slots = {['pod.inner'] = {item = 'spare'}}}", ""},
      {"both at once", "{slots = {['pod.inner'] = {item = 'spare.charge'}, gun = {item = 'spare.charge'}}}", ""},
      // An item the slot does not take (a save may change the item's class
      // or weapon type) stays out of it.
      {"an item of another class", "{slots = {gun = {item = 'other_class'}}}", ""},
      {"an item of another weapon type", "{slots = {gun = {item = 'other_weapon'}}}", ""},
      // Nor one of another gun model, or one the engine builds no gun of.
      {"an item of another gun model", "{slots = {gun = {item = 'other_model'}}}", ""},
      {"an item without a mesh", "{slots = {gun = {item = 'no_mesh'}}}", ""},
      {"an item whose mesh has no gun model", "{slots = {gun = {item = 'no_model'}}}", ""},
      {"a node of the items that is no item", "{slots = {gun = {item = 'plain'}}}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // What the mount would set, written down instead.
    Lua(std::string("mounts = {} local set = engine_SetVar "
                    "engine_SetVar = function(path, value) table.insert(mounts, path .. '=' .. value) end "
                    "mountSavedItems('obj.pship', ") + c.saved + ") engine_SetVar = set");
    EXPECT_EQ(Eval("table.concat(mounts, ';')"), c.mounted);
  }
}

// The items of a loaded game, read by the sample's loader into the engine's
// list "tmpItems" with the saved ship's slots at hand (as its step read the
// ship's file), are each a whole item, and each item a slot of the saved
// ship names is one the slot takes as the engine mounts it: the slot's own
// mesh, when it has one, decides the gun model; a doubleGun slot takes any.
// The item looked at is the loaded one, not the game's item of its name. A
// save that breaks this is refused by the items' file and reads nothing.
TEST_F(SampleSaveNames, TheLoadedItemsAreCheckedAgainstTheSlotsOfTheSavedShip) {
  vltest::TempDir dir;
  const std::string file = dir.File("items.lua");
  auto* tmp = new TBaseGameObjectList("tmpItems", root);
  struct Item {
    const char* name;
    const char* mesh;  // null: a list that is no item
  };
  // The items' file as the game saves these items.
  auto save = [&](const std::vector<Item>& items) {
    auto* stock = new TBaseGameObjectList("stock", root);
    for (const Item& i : items) {
      if (i.mesh) (new TGameItem(i.name, stock))->mesh->setValue(i.mesh);
      else new TBaseGameObjectList(i.name, stock);
    }
    std::string why;
    EXPECT_TRUE(stock->WriteDataFile(file, why)) << why;
    stock->Destroy();
    GameGlobals().deleted->Tick(0);
  };
  const struct {
    const char* why;
    const char* slots;  // the saved ship's slots
    std::vector<Item> items;
    std::string refused;  // what the items' file holds, "" for a load that is taken
  } cases[] = {
      {"an item of the slot's model", "{gun = {item = 'spare'}}", {{"spare", "gun"}}, ""},
      {"an item of another model than the game's item of its name", "{gun = {item = 'spare'}}", {{"spare", "turret"}},
       "spare, which the slot gun of the player's ship does not take"},
      {"an item of another model in a slot whose own mesh is of the item's", "{turret = {item = 'spare'}}",
       {{"spare", "gun"}}, ""},
      {"an item of the slot's class in a slot whose own mesh is of another model", "{aimed = {item = 'spare'}}",
       {{"spare", "gun"}}, "spare, which the slot aimed of the player's ship does not take"},
      {"a gun in a doubleGun slot", "{double = {item = 'spare'}}", {{"spare", "gun"}}, ""},
      {"an item of no gun model in a doubleGun slot", "{double = {item = 'spare'}}", {{"spare", "hull"}},
       "spare, which the slot double of the player's ship does not take"},
      {"an entry without the parts of an item", "{}", {{"spare", "gun"}, {"odd", nullptr}},
       "odd, which is no whole item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    save(c.items);
    Lua(std::string("pilot.shipData = {slots = ") + c.slots + "}");
    std::string why;
    const bool taken = tmp->ReadDataFile(file, why);
    if (c.refused.empty()) {
      EXPECT_TRUE(taken) << why;
      EXPECT_NE(tmp->Find("spare"), nullptr);
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(why, file + ": holds " + c.refused);
    }
    tmp->DestroyChildren();
    GameGlobals().deleted->Tick(0);
    EXPECT_EQ(tmp->ChildCount(), 0);
  }
}

}  // namespace
