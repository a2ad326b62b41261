// The game object tree: slots, search, paths, deferred destroy, copies and
// the Lua mirror.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "game/ge_params.h"
#include "game/ge_settings.h"
#include "game/ge_worldlists.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

namespace {

using gametest::FirstReport;
using gametest::GameTree;
using gametest::PooledGameTree;
using gametest::Watcher;

TEST_F(GameTree, StartUpBuildsTheRootAndItsListsInOrder) {
  std::vector<std::string> names, classes;
  for (auto* c : *root->Children()) {
    names.push_back(c->Name());
    classes.push_back(c->ClassName());
  }
  const std::vector<std::string> expectedNames = {
      "emptyObjects", "ini", "gameSystem", "bal", "parts", "obj", "fractions", "items", "deleted", "created",
      "created2", "packed", "linked", "scene", "sequences", "mesh", "spaceobj", "cameraPlayer", "ticked",
      "targetedObjects", "gameDetectors", "playerSettings", "player"};
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(classes[0], "TGameObjectMethodParam");
  EXPECT_EQ(classes[8], "tDeletedObjects");
  EXPECT_EQ(classes[9], "tTickedObjects");
  EXPECT_EQ(classes[12], "TGameLinkersManager");
  EXPECT_EQ(GameGlobals().ticked, GameList("ticked"));
  EXPECT_EQ(GameGlobals().ini, GameList("ini"));
  EXPECT_EQ(root->Name(), "_G");
}

TEST_F(GameTree, ADetachedChildLeavesAHoleThatTheNextChildTakes) {
  auto* a = new TBaseGameObject("a", obj);
  auto* b = new TBaseGameObject("b", obj);
  auto* c = new TBaseGameObject("c", obj);
  EXPECT_EQ(b->IndexInParent(), 1);
  b->Destroy();
  EXPECT_EQ((*obj->Children())[1], nullptr);
  EXPECT_EQ(c->IndexInParent(), 2);
  EXPECT_EQ(obj->ChildCount(), 2);
  auto* d = new TBaseGameObject("d", obj);
  EXPECT_EQ(d->IndexInParent(), 1);
  EXPECT_EQ((*obj->Children())[1], d);
  std::vector<std::string> walk;
  int it;
  TBaseGameObject* child;
  obj->EnumFirst(it);
  while (obj->EnumNext(it, child)) walk.push_back(child->Name());
  EXPECT_EQ(walk, (std::vector<std::string>{"a", "d", "c"}));
  (void)a;
}

// Of two namesakes Find answers the later, in a short list (looked through)
// and in a long one (past the sixteen children at which the name index
// starts), where the index must not answer either of them alone.
TEST_F(GameTree, FindAnswersTheLaterOfTwoNamesakesAndGetReportsAMissingChild) {
  for (const int others : {0, 30}) {
    SCOPED_TRACE(others);
    auto* list = new TBaseGameObjectList("list" + std::to_string(others), obj);
    for (int i = 0; i < others; ++i) new TBaseGameObject("n" + std::to_string(i), list);
    auto* earlier = new TBaseGameObject("x", list);
    auto* later = new TBaseGameObject("x", list);
    EXPECT_EQ(list->Find("x"), later);
    EXPECT_EQ(list->Find("X"), nullptr);
    EXPECT_EQ(list->Get("x"), later);
    // With the later gone, the earlier is the one.
    later->Destroy();
    EXPECT_EQ(list->Find("x"), earlier);
  }
  EXPECT_EQ(FirstReport([&] { obj->Get("nope"); }),
            "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope");
}

TEST_F(GameTree, PathsAndChainNames) {
  auto* ship = new TBaseGameObjectList("ship1", obj);
  auto* param = new TBaseGameObjectList("param", ship);
  auto* armor = new TBaseGameObject("armor", param);
  EXPECT_EQ(armor->GetChainName(), "->armor->param->ship1->obj->_G");
  EXPECT_EQ(armor->GetPath(), "obj.ship1.param.armor");
  EXPECT_EQ(obj->GetPath(), "obj");

  const struct {
    const char* path;
    TBaseGameObject* found;
  } cases[] = {
      {"obj.ship1.param.armor", armor}, {"obj.ship1", ship}, {"obj", obj}, {"obj.ship1.nope", nullptr},
      {"nope.ship1", nullptr},          {"", nullptr},       {"obj.", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindObjectByPath(c.path), c.found) << c.path;
  EXPECT_EQ(GetObjectByPath("obj.ship1.param.armor"), armor);
  EXPECT_EQ(FirstReport([] { GetObjectByPath("obj.ship1.armor"); }),
            "TBaseGameObject.Get error: в элементе ->ship1->obj->_G не найден элемент armor");
}

TEST_F(GameTree, DestroyRenamesDetachesAnnouncesAndQueuesUntilTheDeletedTick) {
  auto* ship = new TBaseGameObjectList("ship1", obj);
  auto* param = new TBaseGameObject("param", ship);
  auto* w = new Watcher;
  ship->AddMutualSubscriber(w);
  ship->Destroy();
  ship->Destroy();  // a second destroy queues nothing
  EXPECT_EQ(ship->Name(), "_->ship1->obj->_G");
  EXPECT_EQ(param->Name(), "_->param->_->ship1->obj->_G");
  EXPECT_TRUE(ship->IsDeleted());
  EXPECT_EQ(ship->Parent(), nullptr);
  EXPECT_EQ(obj->Find("ship1"), nullptr);
  auto* deleted = GameGlobals().deleted;
  ASSERT_EQ(deleted->Children()->size(), 2u);
  EXPECT_EQ((*deleted->Children())[0], ship);
  EXPECT_EQ((*deleted->Children())[1], param);
  EXPECT_EQ(w->codes, (std::vector<int32_t>{EM_SENDER_IS_DELETED}));
  Tick(16);
  EXPECT_EQ(w->codes, (std::vector<int32_t>{EM_SENDER_IS_DELETED, EM_SENDER_IS_NO_LONGER_EXISTS}));
  EXPECT_TRUE(deleted->Children()->empty());
  w->Free();
}

// Each node destroyed with its parent names the renamed parent in its own
// chain: the first levels of a deep subtree keep the whole chain, and no
// name grows past 256 bytes beside its node's own link, however deep.
TEST_F(GameTree, NamesOfADeepSubtreeDestroyedStayBounded) {
  std::vector<TBaseGameObject*> chain{new TBaseGameObjectList("l0", obj)};
  for (int i = 1; i < 3000; ++i) chain.push_back(new TBaseGameObjectList("l" + std::to_string(i), chain.back()));
  chain[0]->Destroy();
  EXPECT_EQ(chain[0]->Name(), "_->l0->obj->_G");
  EXPECT_EQ(chain[1]->Name(), "_->l1->_->l0->obj->_G");
  EXPECT_EQ(chain[2]->Name(), "_->l2->_->l1->_->l0->obj->_G");
  size_t longest = 0;
  for (size_t i = 0; i < chain.size(); ++i) {
    // The node's own link first, then as much of the chain as the bound takes.
    const std::string name = chain[i]->Name(), own = "_->l" + std::to_string(i);
    EXPECT_TRUE(name == own || name.rfind(own + "->", 0) == 0) << name;
    EXPECT_TRUE(chain[i]->IsDeleted());
    longest = std::max(longest, name.size());
  }
  EXPECT_LE(longest, 256u);
  EXPECT_GT(longest, 200u);  // the bound is reached
  EXPECT_EQ(GameGlobals().deleted->Children()->size(), chain.size());
}

TEST_F(GameTree, APooledNodeGoesBackToItsPoolInsteadOfBeingFreed) {
  struct Slot : IGamePoolSlot {
    bool ReturnToPool() override {
      ++returned;
      return true;
    }
    int returned = 0;
  } slot;
  auto* node = new TBaseGameObject(TBlank{});
  EXPECT_TRUE(node->IsDeleted());
  node->SetPoolSlot(&slot);
  node->InitFromPool("bullet", obj);
  EXPECT_FALSE(node->IsDeleted());
  auto* w = new Watcher;
  node->AddMutualSubscriber(w);
  node->Destroy();
  Tick(16);
  EXPECT_EQ(slot.returned, 1);
  EXPECT_EQ(node->PoolSlot(), nullptr);
  EXPECT_EQ(w->codes.back(), EM_SENDER_IS_NO_LONGER_EXISTS);
  node->InitFromPool("bullet2", obj);  // the same object again
  EXPECT_EQ(obj->Find("bullet2"), node);
  EXPECT_FALSE(node->IsDeleted());
  w->Free();
}

TEST_F(GameTree, ParentByExactClass) {
  auto* ini = GameGlobals().ini;
  auto* a = new TBaseGameObjectList("a", ini);
  auto* b = new TBaseGameObject("b", a);
  EXPECT_EQ(b->getParentByClass("tGameIniTable"), ini);
  EXPECT_EQ(b->getParentByClass("TBaseGameObjectList"), a);
  EXPECT_EQ(FirstReport([&] { b->getParentByClass("TGameObjects"); }),
            "TBaseGameObject.getParentByClass error: у обьекта ->b->a->ini->_G не обнаружено предков класса "
            "TGameObjects");
}

TEST_F(GameTree, BaseValueOperationsReportTheNodeAndItsClass) {
  auto* n = new TBaseGameObject("n", obj);
  const struct {
    std::function<void()> op;
    std::string text;
  } cases[] = {
      {[&] { n->Execute(nullptr); },
       "TBaseGameObject.Execute error: ->n->obj->_G ,класс TBaseGameObject - попытка запустить не перегруженный Execute"},
      {[&] { n->stringUpdate("1"); },
       "TBaseGameObject.stringUpdate error: попытка инициализации обьекта ->n->obj->_G ,класса TBaseGameObject ,без "
       "переопределения процедуры апдейта"},
      {[&] { n->stringValue(); },
       "TBaseGameObject.stringValue error: попытка запроса данных обьекта ->n->obj->_G ,класса TBaseGameObject ,без "
       "переопределения процедуры запроса"},
      {[&] { n->singleValue(); },
       "TBaseGameObject.singleValue error: обьект ->n->obj->_G класса TBaseGameObject не поддерживает этот метод!"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstReport(c.op), c.text);
}

TEST_F(GameTree, PackingRenewsIndexesSoALaterDetachClearsTheRightSlot) {
  auto* list = new TBaseGameObjectList("l", obj);
  auto* a = new TBaseGameObject("a", list);
  auto* b = new TBaseGameObject("b", list);
  auto* c = new TBaseGameObject("c", list);
  b->Destroy();
  list->PackChildren();
  ASSERT_EQ(list->Children()->size(), 2u);
  EXPECT_EQ(c->IndexInParent(), 1);
  c->Destroy();
  EXPECT_EQ((*list->Children())[0], a);
  EXPECT_EQ((*list->Children())[1], nullptr);
}

TEST_F(GameTree, CopyToMakesMissingChildrenOfTheSameClassAndCopiesValues) {
  auto* src = new TBaseGameObjectList("src", obj);
  (new TGameObjectIntParam("n", src))->setValue(5);
  (new TGameObjectStringParam("s", src))->setValue("text");
  auto* sub = new TBaseGameObjectList("sub", src);
  (new TGameObjectSubParam("f", sub))->setValue(2.5f);
  auto* dst = new TBaseGameObjectList("dst", obj);
  auto* existing = new TGameObjectIntParam("n", dst);
  src->CopyTo(dst);
  EXPECT_EQ(dst->Find("n"), existing);
  EXPECT_EQ(existing->Value(), 5);
  EXPECT_EQ(static_cast<TGameObjectStringParam*>(dst->Find("s"))->Value(), "text");
  auto* dsub = dst->Find("sub");
  ASSERT_NE(dsub, nullptr);
  EXPECT_STREQ(dsub->ClassName(), "TBaseGameObjectList");
  EXPECT_EQ(static_cast<TGameObjectSubParam*>(dsub->Find("f"))->Value(), 2.5f);
}

TEST_F(GameTree, MirrorOfAListWithOneIntegerWritesATableAndAQuotedValue) {
  auto* t = new TBaseGameObjectList("t", obj);
  (new TGameObjectIntParam("n", t))->setValue(5);
  t->UpdateToScript("t");
  EXPECT_EQ(Eval("t.engineType"), "TBaseGameObjectList");
  EXPECT_EQ(Eval("type(t[\"n\"])"), "string");
  EXPECT_EQ(Eval("t[\"n\"]"), "5");
}

// Names and texts from players or data reach Lua only as quoted strings.
TEST_F(GameTree, MirrorRoundTripKeepsEveryNameAndTextAndRunsNoneAsCode) {
  const std::vector<std::string> names = {
      "plain", "with space", "quote\"inside", "bracket]]end", "x\"]=1 injected=1 --", "new\nline", "back\\slash",
      "[[open", "1digit"};
  auto* t = new TBaseGameObjectList("t", obj);
  int i = 0;
  for (const auto& n : names) {
    auto* l = new TBaseGameObjectList(n, t);
    (new TGameObjectIntParam("v", l))->setValue(++i);
    (new TGameObjectStringParam("s", l))->setValue(n + "]] injected2=1 --[[");
  }
  t->UpdateToScript("exec_table");
  EXPECT_EQ(Eval("tostring(injected)"), "nil");
  EXPECT_EQ(Eval("tostring(injected2)"), "nil");
  // Change the values on the script side, then read them back.
  Lua("for k, v in pairs(exec_table) do if type(v) == 'table' and v.v then v.v = tostring(tonumber(v.v) * 10) "
      "v.s = v.s .. '!' end end");
  t->UpdateToEngine("exec_table");
  i = 0;
  for (const auto& n : names) {
    auto* l = t->Find(n);
    ASSERT_NE(l, nullptr) << n;
    EXPECT_EQ(static_cast<TGameObjectIntParam*>(l->Find("v"))->Value(), 10 * ++i) << n;
    EXPECT_EQ(static_cast<TGameObjectStringParam*>(l->Find("s"))->Value(), n + "]] injected2=1 --[[!") << n;
  }
  EXPECT_EQ(Eval("tostring(injected)"), "nil");
}

TEST_F(GameTree, SaveAndLoadHandThePathAndFileToTheScriptFunctions) {
  Lua("saved = {} function saveData(path, file) saved.path = path saved.file = file "
      "saved.hp = exec_table.hp end function loadData(path, file) saved.lpath = path saved.lfile = file end");
  auto* ship = new TBaseGameObjectList("ship\"1", obj);
  (new TGameObjectIntParam("hp", ship))->setValue(7);
  ship->SaveToFile("dir/it's \"x\".lua");
  EXPECT_EQ(Eval("saved.path"), "obj.ship\"1");
  EXPECT_EQ(Eval("saved.file"), "dir/it's \"x\".lua");
  EXPECT_EQ(Eval("saved.hp"), "7");
  ship->LoadFromFile("f.lua");
  EXPECT_EQ(Eval("saved.lpath"), "obj.ship\"1");
  EXPECT_EQ(Eval("saved.lfile"), "f.lua");
}

// A link names its object in a table: a load that would make a link whose
// table the tree lacks (an item link, which waits a tick for its item, in a
// game without the "items" list; a plain fraction link in one without
// "fractions") is refused by the file's name and the link's path, wherever
// the file puts it, and the node read into stays as it was.
TEST_F(GameTree, AFileThatWouldMakeALinkWithoutItsTableIsRefused) {
  Lua("dofile(" + LuaQuote(vltest::SourceDir() + "/sample/game/data/Scripts/files.lua") + ")");
  vltest::TempDir dir;
  auto* box = new TBaseGameObjectList("box", obj);
  const struct {
    const char* where;
    const char* text;
    const char* path;
  } cases[] = {
      {"at the top", "return {pack = {engineType = 'TGameItemLink'}}", "obj.box.pack"},
      {"inside a saved subtree",
       "return {bag = {engineType = 'TBaseGameObjectList', inner = {engineType = 'TBaseGameObjectList', "
       "pack = {engineType = 'TGameItemLink'}}}}",
       "obj.box.bag.inner.pack"},
      {"a plain link at the top", "return {side = {engineType = 'TFractionLink'}}", "obj.box.side"},
      {"a plain link inside a saved subtree",
       "return {bag = {engineType = 'TBaseGameObjectList', side = {engineType = 'TFractionLink'}}}",
       "obj.box.bag.side"},
  };
  // With its table there, each link is made.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    dir.Write("data.lua", c.text);
    std::string why;
    EXPECT_TRUE(box->ReadDataFile(dir.File("data.lua"), why)) << why;
    EXPECT_NE(FindObjectByPath(c.path), nullptr);
    box->DestroyChildren();
  }
  for (const char* table : {"items", "fractions"}) SystemNode(table)->Destroy();
  GameGlobals().deleted->Tick(0);
  ASSERT_EQ(SystemNode("items"), nullptr);
  ASSERT_EQ(SystemNode("fractions"), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    dir.Write("data.lua", c.text);
    std::string why;
    EXPECT_FALSE(box->ReadDataFile(dir.File("data.lua"), why));
    EXPECT_EQ(why, dir.File("data.lua") + ": holds a link " + c.path + " that names no table");
    EXPECT_EQ(box->ChildCount(), 0);
  }
}

TEST_F(GameTree, ClassesAreFoundByNameWithoutRegardToCase) {
  const struct {
    const char* name;
    const char* cls;
  } cases[] = {{"TBaseGameObject", "TBaseGameObject"},
               {"tbasegameobjectlist", "TBaseGameObjectList"},
               {"TGAMEOBJECTPARAM", "TGameObjectParam"},
               {"TGameEvent", "TGameEvent"}};
  for (const auto& c : cases) {
    const TGameClass* cls = FindGameClass(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    auto* o = cls->create(c.name, obj);
    EXPECT_STREQ(o->ClassName(), c.cls);
    auto* blank = cls->createBlank();
    EXPECT_STREQ(blank->ClassName(), c.cls);
    EXPECT_TRUE(blank->IsDeleted());
    blank->FreeSubtree();
  }
  EXPECT_EQ(FindGameClass("TNoSuchClass"), nullptr);
}

TEST_F(GameTree, EmptyObjectsIsAMethodThatDoesNothing) {
  auto* e = root->Find("emptyObjects");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(FirstReport([&] { e->Execute(nullptr); }).empty());
}

// A load undone puts back each change of its journal in the reverse order
// of their making, however long the journal: one node is valued, moved,
// valued again and destroyed; another is made in the load and goes
// through the same; thousands of nodes made and valued around them; what
// an inner load told the scripts goes with its undo, what the outer one
// told is told once it ends, in order.
TEST_F(GameTree, AnUndoneLoadPutsBackEveryChangeOfANodeInTurnHoweverLongItsJournal) {
  auto* home = new TBaseGameObjectList("home", obj);
  auto* away = new TBaseGameObjectList("away", obj);
  new TBaseGameObject("before", home);
  auto* hp = new TGameObjectIntParam("hp", home);
  new TBaseGameObject("after", home);
  hp->setValue(5);
  std::vector<int> told;
  TGameObjectIntParam* made = nullptr;
  {
    TTreeLoad outer;
    TTreeLoad::Tell([&] { told.push_back(1); });
    {
      TTreeLoad inner;
      auto churn = [&](int from) {
        for (int i = from; i < from + 1500; ++i) {
          (new TGameObjectIntParam("n" + std::to_string(i), away))->setValue(i);
          TTreeLoad::Tell([&told, i] { told.push_back(1000 + i); });
        }
      };
      churn(0);
      hp->setValue(6);
      hp->SetParent(away);
      churn(1500);
      hp->setValue(7);
      made = new TGameObjectIntParam("made", home);
      made->setValue(1);
      churn(3000);
      made->SetParent(away);
      made->setValue(2);
      hp->Destroy();
      made->Destroy();
      churn(4500);
      inner.Undo();
    }
    TTreeLoad::Tell([&] { told.push_back(2); });
    EXPECT_TRUE(told.empty());
  }
  EXPECT_EQ(told, (std::vector<int>{1, 2}));
  EXPECT_FALSE(hp->IsDeleted());
  EXPECT_EQ(hp->Name(), "hp");
  EXPECT_EQ(hp->Value(), 5);
  EXPECT_EQ(hp->Parent(), home);
  EXPECT_EQ(hp->IndexInParent(), 1);  // back in its own slot, between its siblings
  EXPECT_EQ(home->Find("hp"), hp);
  EXPECT_EQ(away->ChildCount(), 0);
  EXPECT_EQ(home->ChildCount(), 3);
  EXPECT_TRUE(made->IsDeleted());
  EXPECT_EQ(made->Parent(), nullptr);
  const auto& deleted = *GameGlobals().deleted->Children();
  EXPECT_EQ(std::count(deleted.begin(), deleted.end(), hp), 0);
  EXPECT_EQ(std::count(deleted.begin(), deleted.end(), made), 1);
  EXPECT_EQ(gametest::TreeFault(), "");
}

// A node freed while a load is open leaves nothing of the journal behind,
// whatever it went through and whatever inner loads were undone first: the
// load undone afterwards puts back the rest of the tree and never reaches
// the freed node.
TEST_F(GameTree, ANodeFreedDuringALoadIsForgottenByItsUndo) {
  const struct {
    const char* what;
    bool madeInTheLoad;
    bool innerUndone;
  } cases[] = {
      {"a node of the tree valued and moved", false, false},
      {"a node the load made, valued and moved", true, false},
      {"a node the load made, valued by an inner load undone", true, true},
      {"a node of the tree valued by an inner load undone", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* home = new TBaseGameObjectList("home", obj);
    auto* away = new TBaseGameObjectList("away", obj);
    auto* keep = new TGameObjectIntParam("keep", home);
    keep->setValue(1);
    TGameObjectIntParam* gone = c.madeInTheLoad ? nullptr : new TGameObjectIntParam("gone", home);
    {
      TTreeLoad load;
      if (c.madeInTheLoad) gone = new TGameObjectIntParam("gone", home);
      keep->setValue(2);
      if (c.innerUndone) {
        TTreeLoad inner;
        gone->setValue(3);
        gone->SetParent(away);
        new TBaseGameObject("innerMade", away);
        inner.Undo();
      } else {
        gone->setValue(3);
        gone->SetParent(away);
      }
      new TBaseGameObject("made", away);  // takes the entries an undone inner load left free
      gone->FreeSubtree();
      load.Undo();
    }
    EXPECT_EQ(keep->Value(), 1);
    EXPECT_EQ(home->Find("gone"), nullptr);
    EXPECT_EQ(away->ChildCount(), 0);
    EXPECT_EQ(gametest::TreeFault(), "");
    home->Destroy();
    away->Destroy();
  }
}

// An inner load undone puts back the values it set, those of nodes the outer
// load made and of nodes it did not, whether or not the outer load set them
// first; the outer load undone puts back the values from before it.
TEST_F(GameTree, AnUndoneInnerLoadPutsBackTheValuesItSetWhateverTheOuterLoadSet) {
  const struct {
    const char* what;
    bool madeByTheOuterLoad;
    bool setByTheOuterLoad;
  } cases[] = {
      {"a node of the tree set by both loads", false, true},
      {"a node of the tree set by the inner load alone", false, false},
      {"a node the outer load made and set", true, true},
      {"a node the outer load made and left", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* home = new TBaseGameObjectList("home", obj);
    TGameObjectIntParam* hp = nullptr;
    if (!c.madeByTheOuterLoad) (hp = new TGameObjectIntParam("hp", home))->setValue(5);
    {
      TTreeLoad outer;
      if (c.madeByTheOuterLoad) (hp = new TGameObjectIntParam("hp", home))->setValue(5);
      if (c.setByTheOuterLoad) hp->setValue(6);
      const int32_t before = hp->Value();
      for (int round = 0; round < 2; ++round) {
        TTreeLoad inner;
        hp->setValue(7 + round);
        inner.Undo();
        EXPECT_EQ(hp->Value(), before) << "round " << round;
      }
      outer.Undo();
    }
    if (c.madeByTheOuterLoad) EXPECT_TRUE(hp->IsDeleted());
    else EXPECT_EQ(hp->Value(), 5);
    home->Destroy();
  }
}

// A long list finds its children by name through an index; its answer is
// the list's own (the later of two namesakes, nothing for a name no child
// has) whatever happens to the children: made, destroyed, renamed (by a
// script or made unique by the handle), moved to
// another list and back, handed out by a pool and back, freed, and put back
// by a load that is undone. The lists are checked after every step against
// a search child by child.
TEST_F(PooledGameTree, ALongListFindsEachChildByNameWhateverHappensToItsChildren) {
  auto* list = new TBaseGameObjectList("list", obj);
  auto* other = new TBaseGameObjectList("other", obj);
  std::mt19937 rng(11);
  auto name = [&] { return "n" + std::to_string(rng() % 40); };
  for (int i = 0; i < 40; ++i) new TBaseGameObject(name(), list);
  auto any = [&](TBaseGameObject* l) -> TBaseGameObject* {
    std::vector<TBaseGameObject*> kids;
    for (TBaseGameObject* c : *l->Children())
      if (c && c->Parent() == l) kids.push_back(c);
    return kids.empty() ? nullptr : kids[rng() % kids.size()];
  };
  auto searched = [](TBaseGameObject* l, const std::string& n) {
    TBaseGameObject* found = nullptr;
    for (TBaseGameObject* c : *l->Children())
      if (c && c->Name() == n) found = c;
    return found;
  };
  // One step on the lists (ops 0-7) or a load of a few steps, undone.
  std::function<void(bool)> step = [&](bool inLoad) {
    TBaseGameObject* from = rng() % 3 ? list : other;
    TBaseGameObject* to = from == list ? other : list;
    switch (rng() % (inLoad ? 4 : 9)) {
      case 0: new TBaseGameObject(name(), from); break;
      case 1: if (TBaseGameObject* c = any(from)) c->Destroy(); break;
      case 2: if (TBaseGameObject* c = any(from)) c->SetParent(to); break;
      case 3: Lua("engine_AddCashedVar(" + LuaQuote(from->GetPath()) + ", " + LuaQuote(name()) + ", 'TBaseGameObject')"); break;
      case 4:
        if (TBaseGameObject* c = any(from)) {
          if (rng() % 2) c->SetName(name());
          else c->MakeUniqueName();
        }
        break;
      case 5: GameGlobals().deleted->Tick(0); break;
      case 6: from->PackChildren(); break;
      case 7: if (TBaseGameObject* c = any(from)) c->FreeSubtree(); break;
      default: {
        TTreeLoad load;
        for (int i = 0; i < 5; ++i) step(true);
        load.Undo();
      }
    }
  };
  for (int i = 0; i < 3000; ++i) {
    step(false);
    for (TBaseGameObject* l : {list, other}) {
      std::vector<std::string> keys;
      for (int n = 0; n < 40; ++n) keys.push_back("n" + std::to_string(n));
      for (TBaseGameObject* c : *l->Children())
        if (c) keys.push_back(c->Name());
      for (const std::string& key : keys)
        ASSERT_EQ(l->Find(key), searched(l, key)) << key << " in " << l->Name() << " after step " << i;
    }
  }
  EXPECT_EQ(gametest::TreeFault(), "");
}

}  // namespace
