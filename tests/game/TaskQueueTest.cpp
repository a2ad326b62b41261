// The task queue of a game object and the task classes: the order tasks
// run in, pooled tasks going back to their pools, what each task does at
// its start, the wait, the one-shot task and stored sequences.
#include <functional>
#include <map>
#include <sstream>

#include "GameTestSupport.h"
#include "game/ge_ai.h"
#include "game/ge_gameobject.h"
#include "game/ge_statistics.h"
#include "game/ge_tasks.h"
#include "scene/RE_Helper.h"

namespace {

using gametest::FirstReport;
using gametest::PooledGameTree;
using gametest::UnitAt;

// Writes down the commands the tasks give a ship.
class RecordingPilot final : public IShipPilot {
 public:
  void MoveToObject(TBaseRenderUnit* unit) override { Write("move " + Name(unit)); }
  // The coordinates are cut to whole numbers to keep the log easy to compare, so a test should use
  // whole values here.
  void GoToPoint(const D3DXVECTOR3& p) override {
    Write("go " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " + std::to_string(int(p.z)));
  }
  void FollowObject(TBaseRenderUnit* unit, bool underDown, int32_t kind, float distance) override {
    Write("follow " + Name(unit) + " " + std::to_string(underDown) + " " + std::to_string(kind) + " " +
          std::to_string(int(distance)));
  }
  void Stop() override { Write("stop"); }
  // The period is written in tenths to keep one decimal without printing a fraction: 1.2 shows as
  // 12.
  void StartFluctuationMove(float period, float minAngle, float maxAngle, float minDistance) override {
    Write("fluctuate " + std::to_string(int(period * 10)) + " " + std::to_string(int(minAngle)) + " " +
          std::to_string(int(maxAngle)) + " " + std::to_string(int(minDistance)));
  }
  void StopFluctuationMove() override { Write("steady"); }
  // All commands go into one string, joined by a comma, so a test checks their order and their
  // number in a single comparison.
  void Write(const std::string& s) { log += (log.empty() ? "" : ", ") + s; }
  // Only the unit set as target has a name of its own. Another unit reads "other" and null reads
  // "none", so a command sent to the wrong unit shows in the log.
  std::string Name(TBaseRenderUnit* u) const { return u == target ? "target" : u ? "other" : "none"; }
  std::string log;
  TBaseRenderUnit* target = nullptr;
};

// The pilot source is a plain function that cannot capture the fixture, so the current pilot is
// passed to it through this global.
RecordingPilot* g_pilot = nullptr;
IShipPilot* RecordedPilot(TBaseGameObject*) { return g_pilot; }

class Tasks : public PooledGameTree {
 public:
  void SetUp() override {
    PooledGameTree::SetUp();
    // The pools are made before any task, so that the tasks asked for by class name can come from
    // them.
    pools_.createStandartManagers();
    g_pilot = &pilot;
    SetShipPilotSource(RecordedPilot);
    ship = new TGameObject("ship", obj);
    ship->onCreated->Deactivate();  // not placed in a world
    queue = dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"));
    model = dynamic_cast<TGameObjectEmptyShipAIModel*>(ship->Find("ai"));
    target = new TGameObject("target", obj);
    target->onCreated->Deactivate();
    // The target needs a unit because the pilot is given units, not game objects.
    targetUnit = UnitAt(500, 10);
    target->SetBRUHex(targetUnit);
    pilot.target = targetUnit;
    // Shots are events of the ship and not pilot commands. Writing them to the same log shows
    // their order among the moves.
    ship->onShipBeginShot->SetCallback(
        [this](TEngineObject*, TEngineObject* d) { pilot.Write("begin " + NameOf(d)); });
    ship->onShipEndShot->SetCallback([this](TEngineObject*, TEngineObject*) { pilot.Write("end"); });
  }
  void TearDown() override {
    // The source is removed before the tree goes down, so nothing that runs during the teardown
    // reaches the pilot of a finished test.
    SetShipPilotSource(nullptr);
    g_pilot = nullptr;
    PooledGameTree::TearDown();
    // The unit is not part of the game tree. It is freed last, once the target that refers to it
    // is gone.
    targetUnit->Free();
  }
  static std::string NameOf(TEngineObject* o) {
    auto* n = dynamic_cast<TBaseGameObject*>(o);
    return n ? n->Name() : "none";
  }
  // A task of the class from its pool (or made new) in the ship's queue, for the ship.
  template <class T = TTaskwait>
  T* Task(const std::string& cls, const std::string& name) {
    // T must be the created class or a base of it. With a wrong T the cast gives null and the next
    // line fails.
    auto* t = dynamic_cast<T*>(NewGameObject(cls, name, queue));
    // Creating a task in the queue's list of children does not yet queue it: the caller still has
    // to call isLast or isFirst.
    t->selfObj->setValue(ship);
    return t;
  }
  // The queue from its first task on: names, the running one in brackets.
  std::string Order() const {
    // The walk follows the Next links and not the children, so tasks that were created but not
    // queued are left out. An empty queue gives an empty string.
    std::string s;
    for (TGameObjTask* t = queue->First(); t; t = t->Next())
      s += (s.empty() ? "" : " ") + (t == queue->Running() ? "[" + t->Name() + "]" : t->Name());
    return s;
  }

  RecordingPilot pilot;
  TGameObject *ship = nullptr, *target = nullptr;
  TGameObjTaskManager* queue = nullptr;
  TGameObjectEmptyShipAIModel* model = nullptr;
  TBaseRenderUnit* targetUnit = nullptr;
};

TEST_F(Tasks, ScriptsOrderTheQueueAndItRunsOneTaskAfterAnother) {
  // Steps, written as the scripts call them: "A+" isLast, "A^" isFirst,
  // "run" the queue's action, "stop" StopCurTask, "flush".
  const struct {
    // In the first case A already runs, so B^ goes right behind it and C^ then goes between A and
    // B: "[A] C B". A task put first never displaces the running one.
    const char* steps;
    const char* order;
    const char* deleted;
  } cases[] = {
      {"A+ run B^ C^", "[A] C B", ""},
      {"A+", "A", ""},
      {"A+ run", "[A]", ""},
      {"A+ B+ run stop", "[B]", "A"},
      {"A+ run stop", "", "A"},
      {"stop", "", ""},
      {"A+ B+ run flush", "", "AB"},
      {"A+ B+ flush", "", "AB"},
      {"A+ B+ C+ run B^", "[A] B C", ""},
      {"A+ A+ B+", "A B", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    // The map is sorted by name, so the deleted tasks are listed in the order A, B, C, whatever
    // order they were deleted in.
    std::map<std::string, TTaskwait*> made;
    for (const char* n : {"A", "B", "C"}) {
      made[n] = Task("TTaskwait", n);
      // The wait is far longer than the test, so a task leaves the queue only through a step and
      // not because its time ran out.
      made[n]->time->setValue(100);
    }
    std::istringstream steps(c.steps);
    for (std::string s; steps >> s;) {
      if (s == "run") Lua("engine_Execute('obj.ship.tasks')");
      if (s == "stop") Lua("engine_Execute('obj.ship.tasks.StopCurTask')");
      if (s == "flush") Lua("engine_Execute('obj.ship.tasks.flush')");
      // Only the isLast and isFirst steps have two characters, so the length alone tells them from
      // the words above: "B^" becomes obj.ship.tasks.B.isFirst.
      if (s.size() == 2)
        Lua("engine_Execute('obj.ship.tasks." + s.substr(0, 1) + (s[1] == '+' ? ".isLast')" : ".isFirst')"));
    }
    EXPECT_EQ(Order(), c.order);
    std::string deleted;
    // A deleted task is only marked until a later tick, which is why its pointer can still be
    // asked here.
    for (auto& [n, t] : made)
      if (t->IsDeleted()) deleted += n;
    EXPECT_EQ(deleted, c.deleted);
    // The running task's name, or empty when idle.
    EXPECT_EQ(queue->curTask->Value(), queue->Running() ? queue->Running()->Name() : "");
    EXPECT_EQ(queue->Last() ? queue->Last()->Next() : nullptr, nullptr);
    queue->Flush();
    // Tasks that were never queued survive the flush, so each one is destroyed by hand. The tick
    // then completes the deletion before the next case creates A, B and C again.
    for (auto& [n, t] : made) t->Destroy();
    Tick(0);
  }
}

TEST_F(Tasks, AFinishedPooledTaskGoesBackToItsPoolAndComesBackFresh) {
  TDynamicObjManager* pool = pools_.Pool(pools_.FindManager("TTaskstepToPoint"));
  // The task counter is shared by the program, so the test keeps its value from before and looks
  // only at the difference.
  const int32_t counted = Statistics().gameTaskCounter->Value();
  auto* t = Task<TTaskstepToPoint>("TTaskstepToPoint", "fly");
  EXPECT_EQ(Statistics().gameTaskCounter->Value(), counted + 1);
  // The queue's newUid goes up with each task created in it: 1 here, and 2 after the second task
  // below. It does not go back when a task ends.
  EXPECT_EQ(queue->newUid->Value(), 1);
  EXPECT_FLOAT_EQ(t->time->Value(), 0.2f);
  t->x->setValue(7);
  // With no time to wait the task ends on the first tick after its start. The x of 7 is there to
  // prove later that the values are reset.
  t->time->setValue(0);
  auto* w = new gametest::Watcher;
  // The watcher subscribes before the task ends, since the message about the deletion is sent only
  // then.
  t->AddMutualSubscriber(w);
  t->isLast();
  queue->StartNext();
  EXPECT_EQ(pilot.log, "go 7 0 0");
  Tick(30);
  // Deferred: renamed after its chain, out of the tree, announced, counted down.
  EXPECT_TRUE(t->IsDeleted());
  EXPECT_EQ(t->Name(), "_->fly->tasks->ship->obj->_G");
  EXPECT_EQ(t->Parent(), nullptr);
  EXPECT_EQ(w->codes.front(), EM_SENDER_IS_DELETED);
  EXPECT_EQ(Statistics().gameTaskCounter->Value(), counted);
  EXPECT_EQ(queue->Running(), nullptr);
  Tick(30);
  // Going back takes one more tick: the first one ends and detaches the task, and after the second
  // the pool counts no object in use.
  EXPECT_EQ(pool->GetCount(), 0);
  // Handed out again: the same object, its values as new.
  auto* again = Task<TTaskstepToPoint>("TTaskstepToPoint", "again");
  // The address is the same, so a pointer kept to a finished task would now refer to a different,
  // live one.
  EXPECT_EQ(again, t);
  EXPECT_FLOAT_EQ(again->x->Value(), 0);
  EXPECT_FLOAT_EQ(again->time->Value(), 0.2f);
  EXPECT_FLOAT_EQ(again->timeLeft->Value(), 0);
  EXPECT_EQ(queue->newUid->Value(), 2);
  // A link left over from its former use would tie the task to a foreign place in the queue.
  EXPECT_EQ(again->Next(), nullptr);
  w->Free();
}

TEST_F(Tasks, EachTaskActsOnceAtItsStart) {
  // Sets the object that the "DefAiObj" tasks act on. It belongs to the ship's AI model and not to
  // the task.
  auto aiObject = [this](TBaseGameObject* o) { model->defCurObj->setValue(o); };
  const struct {
    const char* cls;
    // A null setup leaves the task at its defaults. For the tasks that need an object this is the
    // case without a target, where no command may be given.
    std::function<void(Tasks&, TTaskwait*)> setup;
    const char* commands;
    std::function<std::string(Tasks&)> probe;
  } cases[] = {
      {"TTaskstepToGameObj", [](Tasks& f, TTaskwait* t) { t->Find("objId")->stringUpdate(HandleTextOf(f.target)); },
       "move target", nullptr},
      {"TTaskstepToGameObj", nullptr, "", nullptr},
      {"TTaskstepToPoint",
       [](Tasks&, TTaskwait* t) {
         for (const char* n : {"x", "y", "z"}) t->Find(n)->stringUpdate(n[0] == 'x' ? "1" : n[0] == 'y' ? "2" : "3");
       },
       "go 1 2 3", nullptr},
      {"TTaskstop", nullptr, "stop", nullptr},
      {"TTaskoneStepToDefAiObj", [&](Tasks& f, TTaskwait*) { aiObject(f.target); }, "move target", nullptr},
      {"TTaskoneStepToDefAiObj", nullptr, "", nullptr},
      {"TTaskoneStepAttackToDefAiObj", [&](Tasks& f, TTaskwait*) { aiObject(f.target); }, "move target", nullptr},
      {"TTaskoneStepFollowToDefAiObj", [&](Tasks& f, TTaskwait*) { aiObject(f.target); }, "follow target 1 2 0",
       nullptr},
      {"TTaskstartShotToDefAiObj", [&](Tasks& f, TTaskwait*) { aiObject(f.target); }, "begin target",
       [](Tasks& f) { return NameOf(dynamic_cast<TGameObjectFreeLink*>(f.ship->Find("rocketTarget"))->Value()); }},
      {"TTaskstartShotToDefAiObj", nullptr, "", nullptr},
      {"TTaskstartShooting", [](Tasks& f, TTaskwait* t) { t->Find("objId")->stringUpdate(HandleTextOf(f.target)); },
       "begin target", nullptr},
      {"TTaskendShooting", nullptr, "end", nullptr},
      {"TTaskaiEvent", [](Tasks&, TTaskwait* t) { t->Find("eventId")->stringUpdate("searshBestAlly"); }, "ally",
       nullptr},
      {"TTaskrelinkDefaultAiObject",
       [](Tasks& f, TTaskwait* t) {
         // The task is given the name of a field of the model, and the object held there becomes
         // defCurObj. The loop cleared defCurObj before, so finding the target in it proves the
         // relink.
         f.model->curAttackTarget->setValue(f.target);
         t->Find("aiObjString")->stringUpdate("curAttackTarget");
       },
       "", [](Tasks& f) { return NameOf(f.model->defCurObj->Value()); }},
      {"TTasksetAiParam",
       [](Tasks&, TTaskwait* t) {
         t->Find("paramId")->stringUpdate("maxAnchorRange");
         t->Find("value")->stringUpdate("1500");
       },
       "", [](Tasks& f) { return std::to_string(int(f.model->maxAnchorRange->Value())); }},
      {"TTaskSetSpeed",
       [](Tasks& f, TTaskwait*) {
         // The gauge starts at 10 of 80. The task's own value is not touched, and with that
         // default the engine goes to its maximum of 80.
         f.ship->Gauge("p_engine")->max->setValue(80);
         f.ship->Gauge("p_engine")->cur->setValue(10);
       },
       "", [](Tasks& f) { return std::to_string(int(f.ship->Gauge("p_engine")->cur->Value())); }},
  };
  // The results of the probes, matched to the cases by index. The assert below compares only the
  // lengths, so a case inserted in the middle needs its entry at the same place here.
  const char* probes[] = {"", "", "", "", "", "", "", "", "target", "", "", "", "", "target", "1500", "80"};
  static_assert(std::size(probes) == std::size(cases));
  auto* ally = dynamic_cast<TGameEvent*>(model->Find("searshBestAlly"));
  // The callback stands in for the real search, so the test sees only that the task raised the
  // event named in eventId.
  ally->SetCallback([this](TEngineObject*, TEngineObject*) { pilot.Write("ally"); });
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.cls);
    pilot.log.clear();
    // The model outlives the cases, and a target left from the one before would make the cases
    // without an object give commands.
    model->defCurObj->setValue(nullptr);
    auto* t = Task(c.cls, "t");
    t->time->setValue(1);
    if (c.setup) c.setup(*this, t);
    t->isLast();
    // Putting a task in the queue must not start it. The commands may appear only after StartNext.
    EXPECT_EQ(pilot.log, "");
    queue->StartNext();
    EXPECT_EQ(pilot.log, c.commands);
    EXPECT_EQ(c.probe ? c.probe(*this) : "", probes[i]);
    // The action is done once; the task still waits its time.
    Tick(500);
    EXPECT_EQ(pilot.log, c.commands);
    EXPECT_EQ(queue->Running(), t);
    // The wait is 1 second: after the first 500 ms the task still runs, and the second 500 ms
    // reach its time exactly.
    Tick(500);
    EXPECT_EQ(queue->Running(), nullptr);
  }
}

TEST_F(Tasks, AWaitEndsOnTheFirstTickThatReachesItsTime) {
  // Times are in seconds and ticks in milliseconds. A wait of 0.05 is 50 ms: 30 is too little and
  // 60 is enough, so two ticks. Even a wait of 0 needs one tick.
  const struct {
    float time, tickMs;
    int ticks;
  } cases[] = {{0, 30, 1}, {0.05f, 30, 2}, {0.25f, 100, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    auto* t = Task("TTaskwait", "w");
    t->time->setValue(c.time);
    t->isLast();
    queue->StartNext();
    // Never at its start.
    EXPECT_EQ(queue->Running(), t);
    int ticks = 0;
    // The limit of ten ticks turns a wait that never ends into a failed comparison instead of a
    // hanging test.
    while (queue->Running() && ticks < 10) {
      Tick(c.tickMs);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks);
  }
}

TEST_F(Tasks, AOneShotQueuesStartAndEndShootingAheadOfWhatWasQueued) {
  model->defCurObj->setValue(target);
  auto* shot = Task("TTaskoneShotToDefAiObj", "shot");
  // With no wait of its own the shot ends on the first tick, but the two tasks it makes are
  // already in the queue as soon as it starts.
  shot->time->setValue(0);
  shot->isLast();
  auto* after = Task("TTaskwait", "after");
  after->time->setValue(100);
  after->isLast();
  queue->StartNext();
  ASSERT_NE(shot->Next(), nullptr);
  auto* start = dynamic_cast<TTaskstartShooting*>(shot->Next());
  ASSERT_NE(start, nullptr);
  // rfind with position 0 finds the text only at the very start, so this checks the prefix and
  // leaves the rest of the name open.
  EXPECT_EQ(start->Name().rfind("ss_", 0), 0u);
  EXPECT_EQ(start->objId->Value(), static_cast<TEngineObject*>(target));
  auto* end = dynamic_cast<TTaskendShooting*>(start->Next());
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->Name().rfind("es_", 0), 0u);
  // The wait was queued before the shot ran, and still comes after both new tasks. The pair goes
  // in right behind the running task, not at the end.
  EXPECT_EQ(end->Next(), after);
  // Made by their constructors, for the same ship.
  EXPECT_EQ(start->PoolSlot(), nullptr);
  EXPECT_EQ(end->selfObj->Value(), static_cast<TEngineObject*>(ship));
  // The shots follow in that order, one wait apart.
  for (int i = 0; i < 3; ++i) Tick(300);
  EXPECT_EQ(pilot.log, "begin target, end");
  // Three ticks carry the queue past the shot, the start and the end, and the long wait behind
  // them is then the running task.
  EXPECT_EQ(queue->Running(), after);
}

TEST_F(Tasks, ASequenceIsCopiedBehindTheRunningTaskInItsOwnOrder) {
  TBaseGameObjectList* sequences = GameGlobals().sequences;
  // A stored sequence is itself a task queue, kept under the global list and found by its name. It
  // belongs to no ship and is never started.
  auto* seq = new TGameObjTaskManager("attack", sequences);
  auto put = [&](const char* cls, const char* name) {
    auto* t = dynamic_cast<TTaskwait*>(NewGameObject(cls, name, seq));
    t->isLast();
    return t;
  };
  put("TTaskwait", "A")->time->setValue(1);
  auto* b = dynamic_cast<TTaskstepToPoint*>(put("TTaskstepToPoint", "B"));
  b->x->setValue(5);
  b->time->setValue(0.7f);
  auto* c = dynamic_cast<TTaskaiEvent*>(put("TTaskaiEvent", "C"));
  // The event name and the time are both changed from their defaults, because the copy treats them
  // differently: the name is taken over and the time is not.
  c->eventId->setValue("onScan");
  c->time->setValue(5);
  auto* use = Task<TTaskuseSequence>("TTaskuseSequence", "T");
  use->sequenceId->setValue("attack");
  use->isLast();
  Task("TTaskwait", "U")->isLast();
  queue->StartNext();
  std::vector<TGameObjTask*> order;
  // The whole queue is gathered before the checks: the using task at 0, the three copies at 1 to 3
  // and U at 4. U was queued earlier and is pushed back by the copies.
  for (TGameObjTask* t = queue->First(); t; t = t->Next()) order.push_back(t);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], use);
  EXPECT_EQ(order[4]->Name(), "U");
  const struct {
    const char* cls;
    // The first two copies keep the times of their templates. The event task was stored with 5 and
    // its copy has 0.3, so this row records that its time is not carried over.
    float time;
  } copies[] = {{"TTaskwait", 1}, {"TTaskstepToPoint", 0.7f}, {"TTaskaiEvent", 0.3f}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(copies[i].cls);
    auto* copy = dynamic_cast<TTaskwait*>(order[i + 1]);
    EXPECT_STREQ(copy->ClassName(), copies[i].cls);
    EXPECT_EQ(copy->Name().rfind("seq_", 0), 0u);
    EXPECT_GT(copy->Name().size(), 4u);
    // The templates were given no ship. The copies take it from the task that uses the sequence.
    EXPECT_EQ(copy->selfObj->Value(), static_cast<TEngineObject*>(ship));
    EXPECT_FLOAT_EQ(copy->time->Value(), copies[i].time);
    EXPECT_NE(copy->PoolSlot(), nullptr);
  }
  EXPECT_FLOAT_EQ(order[2]->Find("x")->singleValue(), 5);
  EXPECT_EQ(order[3]->Find("eventId")->stringValue(), "onScan");
  // The templates stay as they were.
  EXPECT_EQ(seq->First()->Name(), "A");
  EXPECT_EQ(seq->Running(), nullptr);
}

TEST_F(Tasks, ATemplateMadeByItsConstructorIsReported) {
  auto* seq = new TGameObjTaskManager("bad", GameGlobals().sequences);
  (new TTaskwait("D", seq))->isLast();
  auto* use = Task<TTaskuseSequence>("TTaskuseSequence", "T");
  use->sequenceId->setValue("bad");
  use->isLast();
  // A template made with new did not come from a pool, and the copy fails with a report. Its text
  // holds the using task T, the class, the template D and the sequence "bad".
  EXPECT_EQ(FirstReport([&] { queue->StartNext(); }), "seq_T_TTaskwait_D_bad_");
}

TEST_F(Tasks, ATeleportSendsTheShipToTheLocationsHelperOrTheHandleZero) {
  // The table of makers is shared by the program. A copy is kept here and put back at the end, so
  // the helper makers do not stay for other tests.
  const TBRUComponentMakers makers = BRUMakers();
  RegisterHelperMakers();
  TBaseRenderUnit* station = UnitAt(0, 50);
  TBaseRenderUnit* dock = station->AddHelper("dock", D3DXVECTOR3(0, 80, 0));
  // Builds the path the task follows: the system, its "locations", the location by its id, and in
  // that the "hex" with the handle of the station's unit.
  auto* system = new TBaseGameObjectList("sys", GameList("scene"));
  auto* location = new TBaseGameObjectList("base", new TBaseGameObjectList("locations", system));
  (new TGameObjectStringParam("hex", location))->setValue(HandleTextOf(station));
  GameGlobals().player->Find("subsystem")->stringUpdate("sys");
  // Replaces the physics command by one that only writes its arguments down. The semicolon closes
  // each call, so a second call would show in the comparison.
  Lua("sent = '' function engine_PhCommand(...) sent = sent .. table.concat({...}, '|') .. ';' end");
  const struct {
    const char* helper;
    const char* location;
    std::string sent;
  } cases[] = {
      {"dock", "base", "ship|teleport||" + std::to_string(HandleRegistry().HandleOf(dock)) + ";"},
      // No such helper: the handle 0, which the physics command refuses.
      {"nowhere", "base", "ship|teleport||0;"},
      {"dock", "elsewhere", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper);
    Lua("sent = ''");
    auto* t = Task<TTaskteleportToHelper>("TTaskteleportToHelper", "jump");
    t->helperId->setValue(c.helper);
    t->locationId->setValue(c.location);
    t->isLast();
    // None of the cases is an error for the task: an unknown helper still sends a command, an
    // unknown location sends nothing, and neither is reported.
    EXPECT_EQ(FirstReport([&] { queue->StartNext(); }), "");
    EXPECT_EQ(Eval("sent"), c.sent);
    // Empties the queue, so that StartNext in the next case meets only that case's own task.
    queue->Flush();
  }
  station->Free();
  BRUMakers() = makers;
}

TEST_F(Tasks, TheFluctuationMoveEndsByItselfAfterFiveSeconds) {
  auto* enable = dynamic_cast<TGameEvent*>(model->Find("enableFluctuationMove"));
  enable->Event();
  // The second event gives the command again but must not add a second timer, which would stop the
  // move at its own time.
  enable->Event();
  EXPECT_EQ(pilot.log, "fluctuate 12 30 40 200, fluctuate 12 30 40 200");
  int timers = 0;
  // The list of children can hold empty places, so each is checked before its name is read.
  for (TBaseGameObject* c : *model->Children()) timers += c && c->Name() == "fluctuationCounter";
  EXPECT_EQ(timers, 1);
  pilot.log.clear();
  // Five ticks of 990 are 4950 ms, just short of the five seconds. The next 100 ms pass the limit
  // and the move stops.
  for (int s = 0; s < 5; ++s) Tick(990);
  EXPECT_EQ(pilot.log, "");
  Tick(100);
  EXPECT_EQ(pilot.log, "steady");
  // Without an NPC controller it is reported.
  SetShipPilotSource([](TBaseGameObject*) -> IShipPilot* { return nullptr; });
  EXPECT_EQ(FirstReport([&] { enable->Event(); }),
            "TGameObjectEmptyShipAIModel.enableFluctuationMoveFunc error: TNPCPhysicComponent=nil");
}

}  // namespace
