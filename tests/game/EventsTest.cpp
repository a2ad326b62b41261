// Game events: firing order, activation in the game lists, the one-shot
// classes, copies, faults and the collision event.
#include "GameTestSupport.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "game/ge_sceneobject.h"
#include "scene/RE_BSCollise.h"
#include "support/TestSupport.h"

namespace {

void FreeUnit(TBaseRenderUnit* u) { u->Free(); }

// Registered in "ticked" from start-up: the detection tick of "gameDetectors".
constexpr int32_t kStandingTicks = 1;

using gametest::FirstReport;
using gametest::GameTree;
using gametest::Reports;

class Events : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    ship = new TBaseGameObjectList("ship1", obj);
    events = new TGameEventList("events", ship);
    Lua("log = {} function setHook(chain, text) table.insert(log, 'hook:' .. chain .. ':' .. text) end "
        "function emptyHook() table.insert(log, 'empty') end");
  }
  std::string Log() { return Eval("table.concat(log, '|')"); }
  TBaseGameObjectList* ship = nullptr;
  TGameEventList* events = nullptr;
};

TEST_F(Events, FiresTheFlagThenTheCallbackThenTheLuaTextBetweenTheHooks) {
  auto* e = new TGameEvent("onHit", events);
  EXPECT_EQ(e->eventObj->Value(), ship);
  std::vector<std::string> order;
  e->SetCallback([&](TEngineObject* o, TEngineObject* d) {
    EXPECT_TRUE(e->fired);
    EXPECT_EQ(o, ship);
    EXPECT_EQ(d, obj);
    order.push_back("callback:" + Log());
  });
  e->stringUpdate("table.insert(log, 'text:' .. tmp[1] .. ',' .. tmp[2])");
  e->SetEventData(obj);
  e->Event();
  const std::string h1 = HandleToText(HandleRegistry().HandleOf(ship));
  const std::string h2 = HandleToText(HandleRegistry().HandleOf(obj));
  EXPECT_EQ(order, (std::vector<std::string>{"callback:"}));
  EXPECT_EQ(Log(), "hook:->onHit->events->ship1->obj->_G:table.insert(log, 'text:' .. tmp[1] .. ',' .. tmp[2])|text:" +
                       h1 + "," + h2 + "|empty");
  EXPECT_EQ(Eval("type(tmp[1])"), "string");
}

TEST_F(Events, AnEmptyLuaTextRunsOnlyTheCallback) {
  auto* e = new TGameEvent("e", events);
  int calls = 0;
  e->SetCallback([&](TEngineObject*, TEngineObject*) { ++calls; });
  Lua("tmp = 'untouched'");
  e->Event();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Eval("tmp"), "untouched");
  EXPECT_EQ(Log(), "");
}

TEST_F(Events, ADeletedEventDoesNothingAndAMissingCallbackIsReported) {
  auto* e = new TGameEvent("e", events);
  EXPECT_EQ(FirstReport([&] { e->Event(); }), " TGameEvent.Event error:->e->events->ship1->obj->_G fvalue not assigned");
  int calls = 0;
  e->SetCallback([&](TEngineObject*, TEngineObject*) { ++calls; });
  e->fired = false;
  e->Destroy();
  e->Event();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(e->fired);
}

TEST_F(Events, AFaultingCallbackDumpsTheOwnerAndEndsTheGame) {
  vltest::TempDir dir;
  const std::string savedFolder = LogFolder;
  LogFolder = dir.Path();
  Lua("function saveData(path, file) dumped = path .. '>' .. file end");
  auto* e = new TGameEvent("onHit", events);
  e->SetCallback([](TEngineObject*, TEngineObject*) { throw std::runtime_error("boom"); });
  e->stringUpdate("table.insert(log, 'text')");
  auto reports = Reports([&] { e->Event(); });
  EXPECT_EQ(reports, (std::vector<std::string>{"Exception in the event object ->onHit->events->ship1->obj->_G "}));
  EXPECT_EQ(Eval("dumped"), "obj.ship1>" + dir.Path() + "/last_AV_object.lua");
  EXPECT_EQ(Log(), "");  // the game ended before the text
  LogFolder = savedFolder;
}

TEST_F(Events, TheChainNameOfAnEventIsQuotedIntoTheHook) {
  auto* odd = new TGameEventList("ev\"]]) injected=1 --", ship);
  auto* e = new TGameEvent("e", odd);
  e->SetCallback([](TEngineObject*, TEngineObject*) {});
  e->stringUpdate("x = 1");
  e->Event();
  EXPECT_EQ(Eval("tostring(injected)"), "nil");
  EXPECT_EQ(Eval("x"), "1");
  EXPECT_EQ(Eval("log[1]"), "hook:->e->ev\"]]) injected=1 --->ship1->obj->_G:x = 1");
}

// While a data file from outside is read, an event text that is more than a
// call, with plain values, of a function the game declares for events read
// from files is not taken: the reader's scope notes it and refuses the file.
// The scripts' own texts are free.
TEST_F(Events, AnEventTextReadFromADataFileIsCheckedAsItIsRead) {
  auto* e = new TGameEvent("onHit", events);
  Lua("function hit() end function quit() end fileEventHandlers = {hit = true}");
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"hit(1, 'a', tmp[2])", true}, {"", true},          {"os.exit()", false},
      {"hit() hit()", false},        {"x = 1", false},    {"quit()", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    e->event->setValue("hit()");
    e->UpdateToScript("mirror");
    Lua("mirror.event = " + LuaQuote(c.text));
    TValueErrorScope scope;
    e->UpdateToEngine("mirror");
    EXPECT_EQ(scope.Failed(), !c.taken);
    EXPECT_EQ(e->event->Value(), c.taken ? c.text : "hit()");
  }
  Lua("mirror.event = 'x = 1'");
  e->UpdateToEngine("mirror");
  EXPECT_EQ(e->event->Value(), "x = 1");
}

// In a game without handlers, a text a data file set is asked for again each
// time its event fires: one that names no function of the game's script
// files does not run, reported once however often it fires, and a copy of
// the event keeps where its text came from. A refused load puts back the
// text and where it came from; once the scripts set a text, it is the
// game's own and runs.
TEST_F(Events, ATextReadFromAFileIsAskedForAgainAsItFiresUntilTheScriptsSetOne) {
  vltest::TempDir dir;
  dir.Write("data.lua", "return {}");
  auto* e = new TGameEvent("onHit", events);
  e->SetCallback([](TEngineObject*, TEngineObject*) {});
  Lua("ran = 0");
  // The loader runs a chunk of the file's, which makes the function the text names.
  auto read = [&](const std::string& loader) {
    Lua("function loadData(path, file) loadstring('function fromString() ran = ran + 1 end')() "
        "engine_SetVar(path .. '.event', 'fromString()') " + loader + " end");
    std::string why;
    return e->ReadDataFile(dir.File("data.lua"), why);
  };
  ASSERT_TRUE(read(""));
  EXPECT_TRUE(e->event->FromFile());
  const std::vector<std::string> reports = Reports([&] {
    e->Event();
    e->Event();
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "->onHit->events->ship1->obj->_G: the event text \"fromString()\" read from a file does not "
                        "name a function of the game's script files: it does not run");
  auto* copy = new TGameEvent("copy", events);
  copy->SetCallback([](TEngineObject*, TEngineObject*) {});
  e->CopyTo(copy);
  EXPECT_EQ(Reports([&] { copy->Event(); }).size(), 1u);
  EXPECT_EQ(Eval("ran"), "0");
  EXPECT_EQ(Log(), "");
  // Refused: the game's own text is back, and runs.
  e->stringUpdate("fromString()");
  EXPECT_FALSE(read("error('refused')"));
  EXPECT_EQ(e->event->Value(), "fromString()");
  EXPECT_FALSE(e->event->FromFile());
  e->Event();
  EXPECT_EQ(Eval("ran"), "1");
  // Read again, then set by the scripts.
  ASSERT_TRUE(read(""));
  Lua("engine_SetVar(" + LuaQuote(e->GetPath() + ".event") + ", 'fromString()')");
  EXPECT_FALSE(e->event->FromFile());
  EXPECT_EQ(FirstReport([&] { e->Event(); }), "");
  EXPECT_EQ(Eval("ran"), "2");
}

// A text that fails as it runs (an error of the script, a call the
// compiler finds too complex, an event that fires itself too deep) is written
// to the error log once for each text set, and the game goes on.
TEST_F(Events, ATextThatFailsAsItRunsIsToldInTheErrorLogOnceForEachTextSet) {
  auto* e = new TGameEvent("onHit", events);
  e->SetCallback([](TEngineObject*, TEngineObject*) {});
  std::string manyArguments = "go(";
  for (int i = 0; i < 300; ++i) manyArguments += (i ? ",tmp[1]" : "tmp[1]");
  manyArguments += ")";
  Lua("function go() end");
  const struct {
    std::string text;
    const char* told;  // what the one log line says of the failure
  } cases[] = {
      {"error('boom')", "boom"},
      {manyArguments, "too complex"},
      {"engine_Execute(" + LuaQuote(e->GetPath()) + ")", "failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    Lua("engine_SetVar(" + LuaQuote(e->GetPath() + ".event") + ", " + LuaQuote(c.text) + ")");
    const std::vector<std::string> logged = vltest::AllLogged([&] {
      e->Event();
      e->Event();
    });
    ASSERT_EQ(logged.size(), 1u) << ::testing::PrintToString(logged);
    EXPECT_EQ(logged[0].rfind(e->GetChainName() + ": the event text \"", 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find(c.told), std::string::npos) << logged[0];
  }
  // The game goes on: a text set again is told again, and one that runs runs.
  Lua("engine_SetVar(" + LuaQuote(e->GetPath() + ".event") + ", \"error('boom')\")");
  EXPECT_EQ(vltest::AllLogged([&] { e->Event(); }).size(), 1u);
  Lua("ran = 0 engine_SetVar(" + LuaQuote(e->GetPath() + ".event") + ", 'ran = ran + 1')");
  EXPECT_EQ(vltest::AllLogged([&] { e->Event(); }), std::vector<std::string>{});
  EXPECT_EQ(Eval("ran"), "1");
}

TEST_F(Events, ActivationRegistersOnceAndOnlyForActivatableClasses) {
  auto* t = new TonTick("onTick", events);
  t->Activate();
  t->Activate();
  auto* ticked = GameGlobals().ticked;
  EXPECT_EQ(ticked->ChildCount(), kStandingTicks + 1);
  EXPECT_EQ(t->Parent(), events);
  t->Deactivate();
  EXPECT_EQ(ticked->ChildCount(), kStandingTicks);
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(t->ManagedIndex(), -1);

  auto* plain = new TGameEvent("plain", events);
  auto* destroyed = new TonDestroyed("onDestroyed", events);
  EXPECT_EQ(FirstReport([&] { plain->Activate(); }),
            "TGameEvent.Activate error: попытка активизации обьекта ->plain->events->ship1->obj->_G ");
  EXPECT_EQ(FirstReport([&] { destroyed->Activate(); }),
            "TGameEvent.Activate error: попытка активизации обьекта ->onDestroyed->events->ship1->obj->_G ");
}

TEST_F(Events, TickedEventsFireInTheirOrderAndAFreedSlotKeepsItsPlace) {
  std::vector<std::string> fired;
  auto make = [&](const char* n) {
    auto* e = new TonTick(n, events);
    e->SetCallback([&fired, n](TEngineObject*, TEngineObject*) { fired.push_back(n); });
    e->Activate();
    return e;
  };
  make("A");
  auto* b = make("B");
  make("C");
  Tick(16);
  EXPECT_EQ(fired, (std::vector<std::string>{"A", "B", "C"}));
  b->Deactivate();
  make("D");
  fired.clear();
  Tick(16);
  EXPECT_EQ(fired, (std::vector<std::string>{"A", "D", "C"}));
}

TEST_F(Events, AnEventActivatedDuringTheWalkFiresInTheSameWalk) {
  std::vector<std::string> fired;
  auto* late = new TonTick("late", events);
  late->SetCallback([&](TEngineObject*, TEngineObject*) { fired.push_back("late"); });
  auto* first = new TonTick("first", events);
  first->SetCallback([&](TEngineObject*, TEngineObject*) {
    fired.push_back("first");
    late->Activate();
  });
  first->Activate();
  Tick(16);
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "late"}));
}

TEST_F(Events, TheTickedListIsTheEventDataAndGivesTheTickTime) {
  auto* t = new TonTick("t", events);
  float seen = -1;
  t->SetCallback([&](TEngineObject*, TEngineObject* d) { seen = dynamic_cast<tTickedObjects*>(d)->LastTickTime(); });
  t->Activate();
  Tick(33);
  EXPECT_EQ(seen, 33.0f);
  EXPECT_EQ(t->eventData->Value(), GameGlobals().ticked);
}

TEST_F(Events, OneShotEvents) {
  int created = 0, loaded = 0;
  Tick(16);
  // Created during a tick: fires at the next tick of "created" only.
  auto* spawner = new TonTick("spawner", events);
  spawner->SetCallback([&](TEngineObject*, TEngineObject*) {
    if (events->Find("onCreated")) return;
    auto* c = new TonCreated("onCreated", events);
    c->SetCallback([&](TEngineObject*, TEngineObject*) { ++created; });
  });
  spawner->Activate();
  Tick(16);
  EXPECT_EQ(created, 0);
  for (int i = 0; i < 3; ++i) Tick(16);
  EXPECT_EQ(created, 1);

  auto* load = new TonLoad("onLoad", events);
  load->SetCallback([&](TEngineObject*, TEngineObject*) { ++loaded; });
  load->Activate();
  Tick(16);
  Tick(16);
  EXPECT_EQ(loaded, 1);
  load->Activate();
  Tick(16);
  Tick(16);
  EXPECT_EQ(loaded, 2);
}

TEST_F(Events, ACopyOfAnOwnerWithAnActiveTickEventIsInactive) {
  auto* t = new TonTick("onTick", events);
  t->SetCallback([](TEngineObject*, TEngineObject*) {});
  t->stringUpdate("x = 1");
  t->Activate();
  auto* copy = new TBaseGameObjectList("ship2", obj);
  ship->CopyTo(copy);
  auto* t2 = dynamic_cast<TonTick*>(GetObjectByPath("obj.ship2.events.onTick"));
  ASSERT_NE(t2, nullptr);
  EXPECT_FALSE(t2->IsActive());
  EXPECT_EQ(t2->stringValue(), "x = 1");
  EXPECT_EQ(t2->eventObj->Value(), copy);
  EXPECT_TRUE(t->IsActive());
  EXPECT_EQ(GameGlobals().ticked->ChildCount(), kStandingTicks + 1);
}

TEST_F(Events, DestroyDeactivatesFirst) {
  auto* t = new TonTick("onTick", events);
  t->Activate();
  ship->Destroy();
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(GameGlobals().ticked->ChildCount(), kStandingTicks);
  Tick(16);
}

TEST_F(Events, ExecuteSetsTheObjectsFromCheckedHandles) {
  auto* e = new TGameEvent("e", events);
  TEngineObject* gotObj = nullptr;
  TEngineObject* gotData = nullptr;
  e->SetCallback([&](TEngineObject* o, TEngineObject* d) {
    gotObj = o;
    gotData = d;
  });
  lua_State* L = LuaMachine()->State();
  lua_settop(L, 0);
  lua_pushstring(L, "obj.ship1.events.e");
  lua_pushstring(L, HandleToText(HandleRegistry().HandleOf(obj)).c_str());
  lua_pushstring(L, ("$" + HandleToHex(HandleRegistry().HandleOf(root))).c_str());
  EXPECT_EQ(e->Execute(L), 0);
  lua_settop(L, 0);
  EXPECT_EQ(gotObj, obj);
  EXPECT_EQ(gotData, root);
  lua_pushstring(L, "obj.ship1.events.e");
  lua_pushstring(L, "zz");
  EXPECT_EQ(FirstReport([&] { e->Execute(L); }),
            "Exception ads2i: _str=zz: TGameEvent.Execute error ->e->events->ship1->obj->_G");
  lua_settop(L, 0);
}

TEST_F(Events, TheCollisionEventFiresWithTheOtherObjectAsData) {
  // Two scene objects with render units: the contact of their units fires
  // the first object's collision event.
  std::unique_ptr<TBaseRenderUnit, void (*)(TBaseRenderUnit*)> ua(gametest::UnitAt(0, 10), FreeUnit);
  std::unique_ptr<TBaseRenderUnit, void (*)(TBaseRenderUnit*)> ub(gametest::UnitAt(100, 10), FreeUnit);
  auto* a = new TBaseGameSceneObject("a", obj);
  auto* b = new TBaseGameSceneObject("b", obj);
  a->SetBRUHex(ua.get());
  b->SetBRUHex(ub.get());
  tOnCollision* ca = a->onCollision;
  tOnCollision* cb = b->onCollision;
  TEngineObject* hitBy = nullptr;
  ca->SetCallback([&](TEngineObject*, TEngineObject* d) { hitBy = d; });
  cb->SetCallback([](TEngineObject*, TEngineObject*) {});
  ca->Activate();
  cb->Activate();
  EXPECT_FALSE(ca->IsActive());  // no list fires it
  IEngineObject* onUnit = nullptr;
  ASSERT_TRUE(ua->GetCollisionEvent(onUnit));
  EXPECT_EQ(onUnit, static_cast<IEngineObject*>(ca));
  FireCollisionEvents(ua.get(), ub.get());
  EXPECT_EQ(hitBy, b);
  EXPECT_TRUE(ca->fired);
  ca->resetFired();
  EXPECT_FALSE(ca->fired);
  ca->Deactivate();
  onUnit = nullptr;
  EXPECT_FALSE(ua->GetCollisionEvent(onUnit) && onUnit);
  ca->fired = false;
  FireCollisionEvents(ua.get(), ub.get());
  EXPECT_FALSE(ca->fired);
  a->SetBRUHex(nullptr);
  b->SetBRUHex(nullptr);
}

TEST_F(Events, TheCollisionEventNeedsAnObjectWithARenderUnit) {
  auto* c = new tOnCollision("onCollision", events);
  EXPECT_EQ(FirstReport([&] { c->Activate(); }),
            "tOnCollision.Activate error: ->onCollision->events->ship1->obj->_G eventObj has no render unit");
}

TEST_F(Events, TheEventInterfacesAnswerTheEvent) {
  auto* e = new TGameEvent("e", events);
  void* p = nullptr;
  EXPECT_EQ(e->QueryInterface(IID_IGameEvent, &p), S_OK);
  EXPECT_EQ(static_cast<IGameEvent*>(static_cast<IGameCollisionEvent*>(p))->GetEventObject(), ship);
  EXPECT_EQ(e->QueryInterface(IID_IGameCollisionEvent, &p), S_OK);
  EXPECT_EQ(e->QueryInterface(IID_IStringValue, &p), S_OK);
}

}  // namespace
