/*
 * Drives updaters with clients that record their calls, and checks how frame times become client
 * updates. TickSteps cuts time into steps of 20 ms and carries the rest, while TickOnce hands on
 * the frame time as it is. Clients leave by RemoveClient or by being freed, even in the middle of
 * a pass, and their entries are cleared first and packed later. The manager tests check which list
 * a client lands in and how that list ticks. Tests remove or free their clients before freeing the
 * updater, since freeing it with registered clients is reported as an error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FatalReport.h"
#include "core/RE_Updater.h"
#include "support/TestSupport.h"

namespace {

// Records each call before running the test's hook, so a call still counts when the hook throws or
// takes the client off the list. The hook comes last, so no member is touched once it returns.
class Client : public TEngineObject, public IUpdatableInterface {
 public:
  // The class name is a parameter because the manager chooses a list by it and the fault report
  // prints it.
  explicit Client(const char* cls = "Client") : cls_(cls) {}
  const char* ClassName() const override { return cls_; }
  void Update(float ms) override {
    updates.push_back(ms);
    if (onUpdate) onUpdate();
  }
  void AfterUpdate() override {
    ++afterUpdates;
    if (onAfter) onAfter();
  }
  TEngineObject* _GetSelf() override { return this; }

  std::vector<float> updates;
  int afterUpdates = 0;
  // Empty unless a test sets them; the calls check for that, as calling an empty std::function
  // throws.
  std::function<void()> onUpdate, onAfter;

 private:
  // Only the pointer is kept, so the name must outlive the client; the tests pass string literals.
  const char* cls_;
};

TEST(Updater, FixedStepsCarryTheRemainderAndRoundHalvesToEven) {
  struct Case {
    std::vector<float> dts;
    std::vector<int32_t> steps, remainders;
  };
  // Each row gives the frame times, then the steps and the remainder expected after each call. For
  // 15, 15, 15: 15 is below 20, so no step; 15 + 15 = 30 gives one step and leaves 10; 10 + 15 =
  // 25 gives one and leaves 5.
  const std::vector<Case> cases = {
      {{15, 15, 15}, {0, 1, 1}, {15, 10, 5}},
      {{47.5f}, {2}, {8}},   // 48
      {{2.5f}, {0}, {2}},    // 2
      {{3.5f}, {0}, {4}},    // 4
      {{100}, {5}, {0}},
      {{16.7f, 16.7f, 16.7f}, {0, 1, 1}, {17, 14, 11}},
  };
  for (const auto& c : cases) {
    auto* u = new UpdaterClass();
    auto* client = new Client();
    u->AddClient(client);
    int32_t total = 0;
    for (size_t i = 0; i < c.dts.size(); ++i) {
      // Starts at a value no tick yields, so a call that left it unwritten would show.
      int32_t steps = -1;
      // The return value counts clients, not steps, so it is 1 even when no step was due.
      EXPECT_EQ(u->TickSteps(steps, c.dts[i]), 1);
      EXPECT_EQ(steps, c.steps[i]) << "dt " << c.dts[i] << " call " << i;
      EXPECT_EQ(u->Remainder(), c.remainders[i]) << "dt " << c.dts[i] << " call " << i;
      total += steps;
    }
    // However long the frame was, the client sees only steps of 20 ms, one update for each.
    EXPECT_EQ(client->updates, std::vector<float>(static_cast<size_t>(total), 20.0f));
    EXPECT_EQ(client->afterUpdates, total);
    u->RemoveClient(client);
    client->Free();
    u->Free();
  }
}

TEST(Updater, EmptyListStillAdvancesTheRemainder) {
  auto* u = new UpdaterClass();
  int32_t steps = -1;
  EXPECT_EQ(u->TickSteps(steps, 30), 0);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(u->Remainder(), 10);
  u->Free();
}

// 40 ms make two steps. The client frees itself in the first, so the second must pass over its
// cleared entry and still reach the client behind it.
TEST(Updater, ClientFreedInItsOwnUpdateIsSkippedForTheRestOfTheTickAndDroppedAfter) {
  auto* u = new UpdaterClass();
  auto* a = new Client();
  auto* doomed = new Client();
  auto* c = new Client();
  u->AddClient(a);
  u->AddClient(doomed);
  u->AddClient(c);
  int doomedCalls = 0;
  doomed->onUpdate = [&] {
    ++doomedCalls;
    doomed->Free();
  };
  int32_t steps = 0;
  EXPECT_EQ(u->TickSteps(steps, 40), 3);  // the count before compaction
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(doomedCalls, 1);
  EXPECT_EQ(a->updates.size(), 2u);
  EXPECT_EQ(c->updates.size(), 2u);
  EXPECT_EQ(u->EntryCount(), 2u);
  u->RemoveClient(a);
  u->RemoveClient(c);
  EXPECT_EQ(a->SubscriberSlots() + c->SubscriberSlots(), 2u);  // cleared entries, packed later
  EXPECT_FALSE(a->IsSubscriber(u));
  a->Free();
  c->Free();
  u->Free();
}

// An entry removed during a pass must not shift the ones behind it, or the next client would miss
// its turn.
TEST(Updater, ClientLeavingDuringAPassKeepsThePassOnItsEntries) {
  auto* u = new UpdaterClass();
  auto* a = new Client();
  auto* leaving = new Client();
  auto* c = new Client();
  for (Client* x : {a, leaving, c}) u->AddClient(x);
  leaving->onUpdate = [&] { u->RemoveClient(leaving); };
  a->onAfter = [&] { u->RemoveClient(c); };  // between the update and the after-update pass
  int32_t steps = 0;
  EXPECT_EQ(u->TickOnce(steps, 10), 3);
  EXPECT_EQ(a->updates.size(), 1u);
  EXPECT_EQ(leaving->updates.size(), 1u);
  // The update pass covers the whole list before the first AfterUpdate, so c was updated although
  // a's hook then removed it ahead of its own AfterUpdate.
  EXPECT_EQ(c->updates.size(), 1u);
  EXPECT_EQ(c->afterUpdates, 0);
  EXPECT_EQ(u->EntryCount(), 1u);
  EXPECT_FALSE(u->HasClient(leaving));
  EXPECT_FALSE(leaving->IsSubscriber(u));
  a->onAfter = nullptr;
  u->RemoveClient(a);
  for (Client* x : {a, leaving, c}) x->Free();
  u->Free();
}

TEST(Updater, TickOnceUsesTheFrameTimeAndAnswersOneStep) {
  auto* u = new UpdaterClass();
  auto* a = new Client();
  u->AddClient(a);
  int32_t steps = 0;
  EXPECT_EQ(u->TickOnce(steps, 16.7f), 1);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(a->updates, std::vector<float>{16.7f});
  EXPECT_EQ(a->afterUpdates, 1);
  // No rounding and no carry here: 16.7 reaches the client unchanged and leaves nothing over.
  EXPECT_EQ(u->Remainder(), 0);
  u->RemoveClient(a);
  a->Free();
  u->Free();
}

// An exception from AfterUpdate passes through the tick to its caller, whereas one from Update
// ends in a report that halts the game, as the death test below shows.
TEST(Updater, FaultInAfterUpdateReachesTheCallerOfTheTick) {
  auto* u = new UpdaterClass();
  auto* a = new Client();
  u->AddClient(a);
  a->onAfter = [] { throw EEngineError("after"); };
  int32_t steps = 0;
  EXPECT_THROW(u->TickOnce(steps, 5), EEngineError);
  a->onAfter = nullptr;
  u->RemoveClient(a);
  a->Free();
  u->Free();
}

TEST(Updater, FreeingAnUpdaterAfterItsClientsWentIsQuiet) {
  auto* u = new UpdaterClass();
  auto* a = new Client();
  u->AddClient(a);
  a->Free();  // its entry is cleared, no tick ran since
  // The report counter is shared by the whole process, so only its change says anything about this
  // Free.
  int before = ReportedErrors().reports;
  u->Free();
  EXPECT_EQ(ReportedErrors().reports, before);
}

// The name must match exactly: TGameSceneClass is not SceneClass and falls to the General list.
// General and Morphs tick in fixed steps, while Bullets, Scenes and KeyFrames get the frame time.
TEST(UpdaterManager, SortsClientsByTheirExactClassAndTicksEachListItsWay) {
  auto* m = new UpdaterManagerClass();
  auto* general = new Client("Client");
  auto* bullet = new Client("FXBulletClass");
  auto* scene = new Client("SceneClass");
  auto* derivedScene = new Client("TGameSceneClass");
  auto* morph = new Client("TMorphedAnimatedObjClass");
  auto* key = new Client("SimpleKeyAnimationClass");
  for (Client* c : {general, bullet, scene, derivedScene, morph, key}) m->AddClient(c);
  EXPECT_TRUE(m->Updater(UpdaterManagerClass::Bullets)->HasClient(bullet));
  EXPECT_TRUE(m->Updater(UpdaterManagerClass::Scenes)->HasClient(scene));
  EXPECT_TRUE(m->Updater(UpdaterManagerClass::General)->HasClient(derivedScene));
  EXPECT_TRUE(m->Updater(UpdaterManagerClass::Morphs)->HasClient(morph));
  EXPECT_TRUE(m->Updater(UpdaterManagerClass::KeyFrames)->HasClient(key));
  EXPECT_TRUE(m->HasClient(general));

  int32_t steps = 0;
  // The result adds up the clients of all lists, and steps is 1 although the General list took
  // none.
  EXPECT_EQ(m->Tick(steps, 15), 6);
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(general->updates.empty());  // 15 ms carried
  EXPECT_TRUE(morph->updates.empty());
  EXPECT_EQ(bullet->updates, std::vector<float>{15});
  EXPECT_EQ(scene->updates, std::vector<float>{15});
  EXPECT_EQ(key->updates, std::vector<float>{15});
  m->Tick(steps, 15);
  // 15 carried + 15 = 30, which is one step of 20 with 10 left.
  EXPECT_EQ(general->updates, std::vector<float>{20});
  EXPECT_EQ(morph->updates, std::vector<float>{20});

  for (Client* c : {general, bullet, scene, derivedScene, morph, key}) {
    m->RemoveClient(c);
    EXPECT_FALSE(m->HasClient(c));
    c->Free();
  }
  m->Free();
}

TEST(UpdaterManager, GlobalManagerTicksThroughItsInterface) {
  auto* general = dynamic_cast<UpdaterManagerClass*>(GlobalUpdater())->Updater(UpdaterManagerClass::General);
  // Other code in the process may have clients here, so the test compares against this count
  // instead of zero.
  const size_t before = general->EntryCount();
  auto* a = new Client();
  GlobalUpdater()->AddClient(a);
  // 40 ms give two steps whatever remainder from 0 to 19 earlier ticks left behind.
  GlobalUpdater()->Tick(40.0f);
  EXPECT_EQ(a->updates, (std::vector<float>{20, 20}));
  a->Free();  // leaves the global list by being freed
  // Freeing only clears the entry; it takes another tick to pack the list and bring the count
  // back.
  GlobalUpdater()->Tick(1.0f);
  EXPECT_EQ(general->EntryCount(), before);
}

// The statement runs in a child process, so the halt ends that process and not the test run. The
// handler has to be set before the tick, and 20 ms is the shortest whole frame time that reaches
// Update from a remainder of zero.
TEST(UpdaterDeath, FaultInUpdateIsReportedWithTheClientsClass) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        auto* u = new UpdaterClass();
        auto* a = new Client("ExplodingClient");
        a->onUpdate = [] { throw EEngineError("boom"); };
        u->AddClient(a);
        u->Tick(20.0f);
      },
      ::testing::ExitedWithCode(3), "last report: UpdaterClass.Tick: AV: classname: ExplodingClient");
}

TEST(UpdaterDeath, FreeWithRegisteredClientsIsReported) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        auto* u = new UpdaterClass();
        u->AddClient(new Client());
        u->Free();
      },
      ::testing::ExitedWithCode(3), "last report: UpdaterClass.Free: clientList.Count");
}

}  // namespace
