#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/AsyncObjectsMan.h"
#include "core/MiscReportCatcher.h"

namespace {

// A managed object that records its end.
class Worker : public AsyncLockedObjectClass {
 public:
  explicit Worker(std::vector<Worker*>* freed = nullptr) : freed_(freed) {}
  void Free() override {
    if (freed_) freed_->push_back(this);
    AsyncLockedObjectClass::Free();
  }

 private:
  std::vector<Worker*>* freed_;
};

TEST(AsyncLock, PlainCreateIsReportedAndInitGivesAFreeObject) {
  ReportCatcher rc;
  EXPECT_EQ(rc.Halting([] { AsyncLockedObjectClass::Create(); }), "AsyncLockedObjectClass.Create: use Init [mhl]");
  AsyncLockedObjectClass* o = AsyncLockedObjectClass::Init();
  EXPECT_FALSE(o->IsLocked());
  o->Lock();  // free: returns at once
  EXPECT_TRUE(o->IsLocked());
  o->Unlock();
  EXPECT_FALSE(o->IsLocked());
  o->Free();
}

// An object whose waits tell the test: the first one opens a latch.
class WaitingObject : public AsyncLockedObjectClass {
 public:
  std::latch waiting{1};

 protected:
  void WaitStep() override {
    if (!told_.exchange(true)) waiting.count_down();
    AsyncLockedObjectClass::WaitStep();
  }

 private:
  std::atomic<bool> told_{false};
};

TEST(AsyncLock, SecondLockFromAnotherThreadWaitsForUnlock) {
  auto* o = new WaitingObject;
  o->Lock();
  std::atomic<bool> entered{false};
  std::thread t([&] {
    o->Lock();
    entered = true;
    o->Unlock();
  });
  // The other thread found the flag taken and waits.
  o->waiting.wait();
  EXPECT_FALSE(entered.load());
  o->Unlock();
  t.join();
  EXPECT_TRUE(entered.load());
  EXPECT_FALSE(o->IsLocked());
  o->Free();
}

TEST(AsyncLock, LockIsMutuallyExclusiveUnderContention) {
  AsyncLockedObjectClass* o = AsyncLockedObjectClass::Init();
  int counter = 0;  // guarded only by the lock
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 5000; ++k) {
        o->Lock();
        ++counter;
        o->Unlock();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  o->Free();
}

TEST(AsyncObjectsMan, WaitAllOnAnEmptyManagerReturnsAtOnce) {
  auto* man = new AsyncObjectsManClass("test_man");
  EXPECT_EQ(man->Name(), "test_man");
  EXPECT_FALSE(man->AnyBusy());
  man->WaitAll();
  EXPECT_FALSE(man->IsLocked());  // its own lock is given back
  man->Free();
}

// A manager whose wait steps are counted; the step given frees the busy
// object, as its worker thread would.
class SteppedManager : public AsyncObjectsManClass {
 public:
  SteppedManager() : AsyncObjectsManClass("test_man") {}
  int steps = 0;
  std::function<void()> step;

 protected:
  void WaitStep() override {
    ++steps;
    if (step) step();
  }
};

TEST(AsyncObjectsMan, WaitAllWaitsForTheBusyObjectAndFreeFreesEveryObject) {
  std::vector<Worker*> freed;
  auto* man = new SteppedManager;
  auto* idle = new Worker(&freed);
  auto* busy = new Worker(&freed);
  man->Add(idle);
  man->Add(busy);
  EXPECT_EQ(man->Count(), 2u);
  busy->Lock();
  EXPECT_TRUE(man->AnyBusy());
  // WaitAll steps until the third step frees the busy object.
  man->step = [&] {
    if (man->steps == 3) busy->Unlock();
  };
  man->WaitAll();
  EXPECT_EQ(man->steps, 3);
  EXPECT_FALSE(busy->IsLocked());
  // Free waits for the busy object first.
  busy->Lock();
  man->steps = 0;
  man->step = [&] {
    EXPECT_TRUE(freed.empty());
    busy->Unlock();
  };
  man->Free();
  EXPECT_EQ(freed, (std::vector<Worker*>{idle, busy}));
}

TEST(AsyncObjectsManDeath, TheGlobalManagerStandsBeforeTheProgramBody) {
  // A fresh process: shutdown in another test may have freed the global.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AsyncObjectsManClass* m = AsyncObjectsMan();
        std::exit(m && m->Name() == "re_async_man" && m->Count() == 0 && !m->AnyBusy() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
