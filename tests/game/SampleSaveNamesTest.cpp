// The names a saved game brings are read back through dotted paths: the
// sample's scripts take only plain names (a letter or "_", then letters,
// digits and "_"), so a save from another player cannot name a node of the
// tree that is not the slot or the item it claims to be.
#include "support/TestPaths.h"
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "game/ge_items.h"

namespace {

using gametest::GameTree;

class SampleSaveNames : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    Lua("sourceDir = " + LuaQuote(vltest::SourceDir()));
    Lua("dofile(sourceDir .. '/sample/game/data/Scripts/files.lua')");
    // The sample's own mount of a loaded game's items (with the test of an
    // item a slot takes), taken from its main script (which as a whole
    // starts the game).
    Lua(R"lua(
      local f = io.open(sourceDir .. "/sample/game/data/Scripts/main.lua")
      local text = f:read("*a")
      f:close()
      assert(loadstring(string.match(text, "\n(local function gunModelType.-\nfunction mountSavedItems.-\nend\n)")))()
      gunmodel = { gun = { type = "gun" }, turret = { type = "turret" } }
      function log() end
      mounts = {}
      function engine_SetVar(path, value) table.insert(mounts, path .. "=" .. value) end)lua");
    // The ship's slot "gun", a slot "inner" inside a node "pod" of its
    // slots, and the item "spare" with its child "charge".
    auto* ship = new TBaseGameSceneObject("pship", obj);
    auto* slots = new TSlots("slots", ship);
    (new TGameSlot("gun", slots))->slotClass->setValue("gun");
    (new TGameSlot("inner", new TBaseGameObjectList("pod", slots)))->slotClass->setValue("gun");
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
    Lua(std::string("mounts = {} mountSavedItems('obj.pship', ") + c.saved + ")");
    EXPECT_EQ(Eval("table.concat(mounts, ';')"), c.mounted);
  }
}

}  // namespace
