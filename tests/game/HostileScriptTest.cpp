// Scripts that try to break the object tree: each request is reported, the
// tree stays whole and the game lists keep ticking.
#include "GameTestSupport.h"
#include "core/Core.h"

namespace {

using gametest::PooledGameTree;
using gametest::Reports;
using gametest::TreeFault;

// Runs Lua statements against a live object tree and checks what they report and what state they
// leave. The table test puts refused requests through one shared tree. The others follow a refusal
// raised inside a core tick, a pooled node handed out a second time, and the parts of a deleted
// owner. First ties each statement to its report, while TreeFault, where used, checks the
// structure on its own, so a correct message cannot hide a damaged tree.
class HostileScript : public PooledGameTree {
 protected:
  // The first text the statement reported, "" when none.
  std::string First(const std::string& statement) {
    auto r = Reports([&] { Lua(statement); });
    // Calling front() on an empty container is undefined, so the empty case is taken first.
    // Reports after the first are dropped, so a statement with two calls is judged by its earliest
    // report.
    return r.empty() ? std::string() : r.front();
  }
};

// Reports write a node's path from the node up to the root, the reverse of script order:
// 'obj.E.eventObj' comes back as ->eventObj->E->obj->_G.
TEST_F(HostileScript, EachRequestIsReportedAndLeavesTheTreeWhole) {
  struct Case {
    const char* setup;
    const char* hostile;
    const char* report;
  };
  const Case cases[] = {
      // The lists the core ticks, and every other node start-up made.
      {"", "engine_DelVar('ticked')", "engine_DelVar error: ->ticked->_G is a system node"},
      {"", "engine_DelVar('created')", "engine_DelVar error: ->created->_G is a system node"},
      {"", "engine_DelVar('linked')", "engine_DelVar error: ->linked->_G is a system node"},
      {"", "engine_DelVar('packed')", "engine_DelVar error: ->packed->_G is a system node"},
      {"", "engine_DelVar('deleted')", "engine_DelVar error: ->deleted->_G is a system node"},
      {"", "engine_DelVar('ini')", "engine_DelVar error: ->ini->_G is a system node"},
      {"", "engine_DelVar('playerSettings')", "engine_DelVar error: ->playerSettings->_G is a system node"},
      {"", "engine_DelVar('emptyObjects')", "engine_DelVar error: ->emptyObjects->_G is a system node"},
      {"", "engine_SetParent('ticked', 'obj')", "engine_SetParent error: ->ticked->_G is a system node"},
      // The engine's entry lists take no children from scripts.
      {"", "engine_AddVar('ticked', 'x')", "engine_AddVar error: ->ticked->_G holds only the engine's entries"},
      {"engine_AddVar('obj', 'a')", "engine_SetParent('obj.a', 'deleted')",
       "engine_SetParent error: ->deleted->_G holds only the engine's entries"},
      {"", "engine_AddCashedVar('created', 'x', 'TGameEvent')",
       "engine_AddCashedVar error: ->created->_G holds only the engine's entries"},
      // A second node under the name of a system node.
      {"", "engine_AddVar('', 'ini')", "engine_AddVar error: _G already holds the system node ini"},
      {"", "engine_AddVar('', 'playerSettings', 'TBaseGameObjectList')",
       "engine_AddVar error: _G already holds the system node playerSettings"},
      // Parts a parent holds by reference.
      {"engine_AddVar('obj', 'E', 'TGameEvent')", "engine_DelVar('obj.E.eventObj') engine_Execute('obj.E', '0')",
       "engine_DelVar error: ->eventObj->E->obj->_G is a part of its parent"},
      {"engine_AddVar('obj', 'E', 'TGameEvent')", "engine_SetParent('obj.E.active', 'obj')",
       "engine_SetParent error: ->active->E->obj->_G is a part of its parent"},
      {"engine_AddVar('obj', 'g', 'TGameObjectParam')", "engine_DelVar('obj.g.cur')",
       "engine_DelVar error: ->cur->g->obj->_G is a part of its parent"},
      {"engine_AddVar('obj', 'g', 'TGameObjectParam')", "engine_DelVar('obj.g.onTick')",
       "engine_DelVar error: ->onTick->g->obj->_G is a part of its parent"},
      {"engine_AddVar('obj', 'v', 'TGameObjectVectorParam')", "engine_DelVar('obj.v.y')",
       "engine_DelVar error: ->y->v->obj->_G is a part of its parent"},
      {"engine_AddVar('obj', 's', 'TGameObjectInvisibilityParam')", "engine_DelVar('obj.s.detected')",
       "engine_DelVar error: ->detected->s->obj->_G is a part of its parent"},
      // A template that holds the new node's place would copy into itself.
      {"engine_AddVar('obj', 'A', 'TBaseGameObjectList')", "engine_AddVar('obj.A', 'B', 'TBaseGameObjectList', 'obj.A')",
       "engine_AddVar error: template ->A->obj->_G holds the new node's parent ->A->obj->_G"},
      {"engine_AddVar('obj', 'A', 'TBaseGameObjectList') engine_AddVar('obj.A', 'B', 'TBaseGameObjectList')",
       "engine_AddCashedVar('obj.A.B', 'C', 'TBaseGameObjectList', 'obj')",
       "engine_AddCashedVar error: template ->obj->_G holds the new node's parent ->B->A->obj->_G"},
      // Moves that would make a loop.
      {"engine_AddVar('obj', 'A', 'TBaseGameObjectList')", "engine_SetParent('obj.A', 'obj.A')",
       "TBaseGameObject.SetParent error: ->A->obj->_G lies inside ->A->obj->_G"},
      {"engine_AddVar('obj', 'A', 'TBaseGameObjectList') engine_AddVar('obj.A', 'B', 'TBaseGameObjectList')",
       "engine_SetParent('obj.A', 'obj.A.B')", "TBaseGameObject.SetParent error: ->B->A->obj->_G lies inside ->A->obj->_G"},
      // A node without a child list takes no child, and nothing is made.
      {"engine_AddVar('obj', 'leaf')", "engine_AddVar('obj.leaf', 'x')",
       "engine_AddVar error: ->leaf->obj->_G ,класс TBaseGameObject не может содержать x"},
  };
  // All cases share one tree and reuse names such as A, E and g, so each must clear its nodes
  // before the next setup runs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostile);
    Lua(c.setup);
    // Counted after the setup, so its nodes are included: with only E added under obj, the count
    // is 1 before the request and must be 1 after it.
    const size_t before = obj->ChildCount();
    EXPECT_EQ(First(c.hostile), c.report);
    EXPECT_EQ(TreeFault(), "");
    EXPECT_EQ(obj->ChildCount(), before) << "a refused request changes nothing";
    // Damage may show only when the lists are walked, so the tree is ticked after the request. The
    // second tick runs on whatever the first one left behind.
    Tick(100);
    Tick(100);
    EXPECT_EQ(TreeFault(), "");
    // The next case starts from a bare "obj".
    obj->DestroyChildren();
    Tick(0);
  }
  // Some cases tried to delete ini or add a second one; the path must still lead to the very node
  // the globals point to.
  EXPECT_EQ(GetObjectByPath("ini"), GameGlobals().ini);
}

TEST_F(HostileScript, DeletingATickedListFromTheScriptTickIsRefusedAndTheCoreTicksOn) {
  auto* core = new TCore();
  core->BindGameLists();
  // The core's tick calls this Lua function, so the delete request arrives while the tick is in
  // progress.
  Lua("function obj_Tick(ms) engine_DelVar('ticked') end");
  EXPECT_EQ(Reports([&] { core->Tick(100); }).front(), "engine_DelVar error: ->ticked->_G is a system node");
  // Redefining obj_Tick drops the delete request and starts a counter, so ran equal to 1 means the
  // next tick called the script exactly once.
  Lua("ran = 0 function obj_Tick(ms) ran = ran + 1 end");
  auto* g = new TGameObjectParam("g", obj);
  g->speed->setValue(10);
  g->onTick->Activate();
  core->Tick(100);
  EXPECT_EQ(Eval("ran"), "1");
  // Speed is per second and the tick is in milliseconds: 10 * 100 / 1000 = 1.0.
  EXPECT_NEAR(g->cur->Value(), 1.0f, 1e-4) << "the ticked list still runs";
  EXPECT_EQ(TreeFault(), "");
  core->Free();
}

TEST_F(HostileScript, APooledNodeHandedOutAgainHasItsPartsAndANewHandle) {
  // The 7 is there to be noticed: if reuse kept old state, cur would not read 0 later.
  Lua("engine_AddCashedVar('obj', 'g', 'TGameObjectParam') engine_SetVar('obj.g', '7')");
  auto* g = static_cast<TGameObjectParam*>(obj->Find("g"));
  // Both handles must be read while the paths still resolve, before the delete.
  const std::string oldHandle = Eval("engine_GetHex('obj.g')");
  const std::string oldCurHandle = Eval("engine_GetHex('obj.g.cur')");
  Lua("engine_DelVar('obj.g')");
  // The deleted node needs a tick to get back to the pool; only then can the next request receive
  // it.
  Tick(16);
  Lua("engine_AddCashedVar('obj', 'h', 'TGameObjectParam')");
  // Compares addresses, and asserts because every later check reads through g.
  ASSERT_EQ(obj->Find("h"), g) << "the pool hands the same object out again";
  EXPECT_EQ(TreeFault(), "");
  EXPECT_EQ(g->cur->Name(), "cur");
  EXPECT_FALSE(g->cur->IsDeleted());
  EXPECT_EQ(g->cur->Value(), 0.0f) << "a part starts again from its first value";
  // Writing through the new path and reading through the old pointer shows that cur is still wired
  // to its owner.
  Lua("engine_SetVar('obj.h', '5')");
  EXPECT_EQ(g->cur->Value(), 5.0f);
  // The old handles reach nothing; the object has a new one.
  EXPECT_EQ(First("engine_GetPath('" + oldHandle + "')"), "engine_GetPath error: the handle \"" + oldHandle + "\" names no object");
  // A part has a handle of its own, which must expire together with its owner's.
  EXPECT_EQ(First("engine_GetPath('" + oldCurHandle + "')"),
            "engine_GetPath error: the handle \"" + oldCurHandle + "\" names no object");
  // The address is the same but the handle differs, so a handle kept from the earlier use cannot
  // reach the new node.
  EXPECT_NE(Eval("engine_GetHex('obj.h')"), oldHandle);
  EXPECT_EQ(Eval("engine_GetPath(engine_GetHex('obj.h'))"), "obj.h");
}

TEST_F(HostileScript, AFreedOwnerTakesItsPartsWithIt) {
  Lua("engine_AddVar('obj', 'E', 'TGameEvent') engine_AddVar('obj.E', 'extra')");
  // Taken before the delete, as the part is later looked up by handle alone.
  const std::string partHandle = Eval("engine_GetHex('obj.E.event')");
  Lua("engine_DelVar('obj.E')");
  // The parts stay with the event until it is freed; the other child is queued.
  ASSERT_EQ(GameGlobals().deleted->ChildCount(), 2);
  // The tick empties the deleted list, freeing the event and its parts with it.
  Tick(16);
  EXPECT_EQ(GameGlobals().deleted->ChildCount(), 0);
  EXPECT_EQ(First("engine_GetId('" + partHandle + "')"), "engine_GetId error: AV");
}

}  // namespace
