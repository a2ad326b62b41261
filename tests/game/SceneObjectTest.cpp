// Scene-bound game objects: children, the creation event once per use, the
// render unit link, pooled reuse keeping the children, script actions.
#include "GameTestSupport.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

using gametest::FirstReport;
using gametest::PooledGameTree;

// Fixture for scene objects made by script under obj. Each test adds an object through Lua, looks
// up its C++ node by name and checks both sides: the node's fields directly, the creation event
// through a counter kept in a Lua global. Ticks drive the deferred work, so what is checked before
// a tick and after it differs.
class SceneObject : public PooledGameTree {
 protected:
  void SetUp() override {
    PooledGameTree::SetUp();
    Lua("function setHook() end function emptyHook() end");
  }
  TBaseGameSceneObject* Node(const char* name) { return dynamic_cast<TBaseGameSceneObject*>(obj->Find(name)); }
  // Counts the object's creation callbacks in the script variable of the name.
  void CountCreations(const char* object) {
    // For "rock" the handler text is "rock_created = (rock_created or 0) + 1": the global stays
    // nil until the event first fires, and each object name has its own count.
    Lua(std::string("engine_SetVar('obj.") + object + ".events.onCreated', '" + object + "_created = (" + object +
        "_created or 0) + 1')");
  }
};

TEST_F(SceneObject, ChildrenInOrderAndTheCreationEventFiresOnceAtTheNextCreatedTick) {
  Lua("engine_AddVar('obj', 'rock', 'TBaseGameSceneObject')");
  TBaseGameSceneObject* rock = Node("rock");
  ASSERT_NE(rock, nullptr);
  std::vector<std::string> names;
  for (TBaseGameObject* c : *rock->Children()) names.push_back(c->Name());
  // The vectors are compared whole, so a child added, dropped or moved fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"svitch", "hex", "selectable", "SOClass", "radius", "events", "effects",
                                             "spawner", "ph", "location"}));
  names.clear();
  for (TBaseGameObject* c : *rock->events->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"onCreated", "onDestroyed", "onCollision"}));
  EXPECT_EQ(rock->onCreated->GetEventObject(), rock);
  CountCreations("rock");
  EXPECT_EQ(Eval("tostring(rock_created)"), "nil");
  // The second tick would bring the count to 2 if the event fired again.
  Tick(30);
  Tick(30);
  EXPECT_EQ(Eval("rock_created"), "1");
  // Parts cannot be deleted by scripts.
  EXPECT_NE(FirstReport([&] { Lua("engine_DelVar('obj.rock.hex')"); }), "");
}

TEST_F(SceneObject, TheRenderUnitLinkTakesTheRadiusAndDestroyReleasesTheUnit) {
  Lua("engine_AddVar('obj', 'rock', 'TBaseGameSceneObject')");
  TBaseGameSceneObject* rock = Node("rock");
  EXPECT_EQ(rock->GetBRUHex(), nullptr);
  TBaseRenderUnit* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  unit->boxMin = D3DXVECTOR3(-30, -30, -30);
  unit->boxMax = D3DXVECTOR3(30, 30, 30);
  // The box is set and the sphere asked for before the link, since the object's radius is compared
  // with the unit's own below.
  unit->GetMainBSphere();
  rock->SetBRUHex(unit);
  EXPECT_EQ(rock->GetBRUHex(), unit);
  EXPECT_FLOAT_EQ(rock->radius->Value(), static_cast<float>(unit->GetRadius()));
  EXPECT_TRUE(rock->IsSubscriber(unit));
  Lua("engine_DelVar('obj.rock')");
  EXPECT_TRUE(unit->_Is(BRU_MARKEDFORRELEASE));  // in the same tick
  EXPECT_EQ(rock->GetBRUHex(), nullptr);
  Tick(30);
  // The release only marked the unit, so the test still frees it itself, after the last tick.
  unit->Free();
}

TEST_F(SceneObject, APooledObjectUsedTwiceKeepsItsChildrenAndIsCreatedOncePerUse) {
  Lua("engine_AddCashedVar('obj', 'box', 'TBaseGameSceneObject')");
  TBaseGameSceneObject* box = Node("box");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->PoolSlot(), nullptr);
  TBaseGameObject* hexBefore = box->hex;
  CountCreations("box");
  Tick(30);
  EXPECT_EQ(Eval("box_created"), "1");
  // Leaves changed values and added children behind, so that anything surviving into the next use
  // shows up.
  Lua("engine_SetVar('obj.box.SOClass', '2') engine_SetVar('obj.box.location', 'base') "
      "engine_AddVar('obj.box.svitch', 's1') engine_AddVar('obj.box.effects', 'e1')");
  // The values are back at 0 and the empty text at once, before the tick that returns the object
  // to its pool.
  Lua("engine_DelVar('obj.box')");
  EXPECT_EQ(box->SOClass->Value(), 0);
  EXPECT_EQ(box->location->Value(), "");
  Tick(30);  // back to its pool

  // The new name shows that the equal pointer below comes from the pool, not from finding the old
  // entry.
  Lua("engine_AddCashedVar('obj', 'box2', 'TBaseGameSceneObject')");
  TBaseGameSceneObject* again = Node("box2");
  ASSERT_EQ(again, box);  // the same object from the pool
  EXPECT_EQ(again->hex, hexBefore);  // its children kept
  EXPECT_EQ(again->svitch->Find("s1"), nullptr);
  EXPECT_EQ(again->effects->Find("e1"), nullptr);
  EXPECT_EQ(again->onCreated->GetEventObject(), again);
  CountCreations("box2");
  Tick(30);
  Tick(30);
  EXPECT_EQ(Eval("box2_created"), "1");
}

TEST_F(SceneObject, RayGroupActionsNeedNoUnitAndOtherActionsAreReported) {
  Lua("engine_AddVar('obj', 'rock', 'TBaseGameSceneObject')");
  // No unit was linked to rock, yet the action passes without a report.
  EXPECT_EQ(FirstReport([&] { Lua("engine_Execute('obj.rock', 'onRayGroup', 'beams')"); }), "");
  EXPECT_EQ(FirstReport([&] { Lua("engine_Execute('obj.rock', 'fly', 'x')"); }),
            "TBaseGameSceneObject.Execute error:(->rock->obj->_G) action- \"fly\" не используется");
}

}  // namespace
