#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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

TEST(AsyncLock, SecondLockFromAnotherThreadWaitsForUnlock) {
  AsyncLockedObjectClass* o = AsyncLockedObjectClass::Init();
  o->Lock();
  std::atomic<bool> entered{false};
  std::thread t([&] {
    o->Lock();
    entered = true;
    o->Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

TEST(AsyncObjectsMan, WaitAllWaitsForTheBusyObjectAndFreeFreesEveryObject) {
  std::vector<Worker*> freed;
  auto* man = new AsyncObjectsManClass("test_man");
  auto* idle = new Worker(&freed);
  auto* busy = new Worker(&freed);
  man->Add(idle);
  man->Add(busy);
  EXPECT_EQ(man->Count(), 2u);
  busy->Lock();
  EXPECT_TRUE(man->AnyBusy());
  std::thread worker([busy] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    busy->Unlock();
  });
  man->WaitAll();
  EXPECT_FALSE(busy->IsLocked());
  worker.join();
  busy->Lock();
  std::thread late([busy] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    busy->Unlock();
  });
  man->Free();  // waits for the busy object first
  late.join();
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
