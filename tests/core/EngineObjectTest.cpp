#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/eClasses.h"

namespace {

// A subscriber that records the messages it gets and can act inside Message.
class Recorder : public TEngineObject {
 public:
  const char* ClassName() const override { return "Recorder"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    log.push_back({sender ? sender->GetSelf() : nullptr, code, param});
    if (onMessage) onMessage(sender, code);
    TEngineObject::Message(sender, code, param);
  }
  struct Entry {
    TEngineObject* sender;
    int32_t code, param;
  };
  std::vector<Entry> log;
  std::function<void(IEngineObject*, int32_t)> onMessage;
  static inline std::vector<std::string>* freed = nullptr;
  std::string tag;
  ~Recorder() override {
    if (freed) freed->push_back(tag);
  }
};

TEST(EngineObject, SubscriberRemovingItselfDuringNotifyIsNotCalledAgainAndIsGoneAfter) {
  auto* notifier = new Recorder;
  auto* a = new Recorder;
  auto* b = new Recorder;
  notifier->AddSubscriber(a);
  notifier->AddSubscriber(b);
  a->onMessage = [&](IEngineObject* sender, int32_t code) {
    if (code == 7) sender->RemoveSubscriber(a);
  };
  notifier->NotifyAllSubscribers(7, 11);
  ASSERT_EQ(a->log.size(), 1u);
  ASSERT_EQ(b->log.size(), 1u);
  EXPECT_EQ(b->log[0].code, 7);
  EXPECT_EQ(b->log[0].param, 11);
  EXPECT_FALSE(notifier->IsSubscriber(a));
  EXPECT_EQ(notifier->SubscriberSlots(), 1u);  // the cleared entry was packed away
  notifier->NotifyAllSubscribers(8, 0);
  EXPECT_EQ(a->log.size(), 1u);
  EXPECT_EQ(b->log.size(), 2u);
  notifier->Free();
  a->Free();
  b->Free();
}

TEST(EngineObject, RemovalOutsideNotificationLeavesNilEntryUntilNextNotification) {
  auto* n = new Recorder;
  auto* a = new Recorder;
  n->AddSubscriber(a);
  n->RemoveSubscriber(a);
  EXPECT_EQ(n->SubscriberSlots(), 1u);
  n->NotifyAllSubscribers(9, 0);
  EXPECT_EQ(n->SubscriberSlots(), 0u);
  EXPECT_TRUE(a->log.empty());
  n->Free();
  a->Free();
}

TEST(EngineObject, SubscribersLeavingInTheOrderTheyCameLeaveFewHolesAndTheRestKeepTheirOrder) {
  auto* n = new Recorder;
  std::vector<Recorder*> subs;
  for (int i = 0; i < 200; ++i) {
    subs.push_back(new Recorder);
    n->AddSubscriber(subs.back());
  }
  for (int i = 0; i < 150; ++i) n->RemoveSubscriber(subs[i]);
  EXPECT_LE(n->SubscriberSlots(), 50u + 33u);  // the 50 left and at most a few holes
  n->NotifyAllSubscribers(9, 0);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(subs[i]->log.size(), i < 150 ? 0u : 1u) << i;
  std::vector<TEngineObject*> order;
  for (int i = 150; i < 200; ++i) subs[i]->onMessage = [&order, s = subs[i]](IEngineObject*, int32_t) { order.push_back(s); };
  n->NotifyAllSubscribers(10, 0);
  EXPECT_EQ(order, std::vector<TEngineObject*>(subs.begin() + 150, subs.end()));
  n->Free();
  for (Recorder* s : subs) s->Free();
}

// A subscriber that counts how often anyone asks which object it is: a
// search of a subscriber list asks each entry it walks past.
class Counted : public TEngineObject {
 public:
  const char* ClassName() const override { return "Counted"; }
  TEngineObject* GetSelf() override {
    ++asked;
    return this;
  }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    if (code == 2 && heard) heard->push_back(this);
    TEngineObject::Message(sender, code, param);
  }
  static inline int64_t asked = 0;
  static inline std::vector<TEngineObject*>* heard = nullptr;
};

// Many links to one object, as a long list of linking nodes makes them: each
// link goes (its free tells the object, which drops it) in order, in reverse
// or at random, with new links coming between; the object's list answers
// each without walking its entries, and those left hear it in the order
// they came.
TEST(EngineObject, ManyLinksToOneObjectGoInAnyOrderAtACostInProportionToTheirNumber) {
  enum class Order { kAsTheyCame, kReversed, kShuffled, kShuffledWithNewcomers };
  for (Order order : {Order::kAsTheyCame, Order::kReversed, Order::kShuffled, Order::kShuffledWithNewcomers}) {
    SCOPED_TRACE(static_cast<int>(order));
    auto* hub = new Recorder;
    std::vector<Counted*> links;  // in the order they subscribed
    auto link = [&] {
      links.push_back(new Counted);
      hub->AddMutualSubscriber(links.back());
    };
    const int n = 3000;
    for (int i = 0; i < n; ++i) link();
    std::vector<Counted*> going(links);
    if (order == Order::kReversed) std::reverse(going.begin(), going.end());
    if (order == Order::kShuffled || order == Order::kShuffledWithNewcomers)
      std::shuffle(going.begin(), going.end(), std::mt19937(7));
    Counted::asked = 0;
    std::vector<TEngineObject*> heard;
    Counted::heard = &heard;
    int gone = 0;
    for (Counted* c : going) {
      c->Free();
      std::erase(links, c);
      ++gone;
      if (order == Order::kShuffledWithNewcomers && gone % 3 == 0) link();
      if (gone % 500 == 0) {
        EXPECT_LE(hub->SubscriberSlots(), 2 * links.size() + 64);
        heard.clear();
        hub->NotifyAllSubscribers(2, 0);
        ASSERT_EQ(heard, std::vector<TEngineObject*>(links.begin(), links.end())) << gone;
        for (Counted* l : links) ASSERT_TRUE(hub->IsSubscriber(l));
      }
    }
    // A walk of the list for each would ask millions of times.
    EXPECT_LE(Counted::asked, 40 * n);
    Counted::heard = nullptr;
    for (Counted* l : links) l->Free();
    EXPECT_EQ(hub->SubscriberSlots(), 0u);
    hub->Free();
  }
}

// An object reached through another reference: GetSelf names the object the
// reference stands for.
class Alias : public Recorder {
 public:
  explicit Alias(TEngineObject* of) : of_(of) {}
  TEngineObject* GetSelf() override { return of_; }

 private:
  TEngineObject* of_;
};

// Whether short or long, a list drops the very reference it is given first,
// else the first entry of the object that reference stands for.
TEST(EngineObject, ARemovalDropsTheVeryReferenceFirstThenTheObjectsFirstEntryInListsShortAndLong) {
  for (int fillers : {0, 100}) {
    SCOPED_TRACE(fillers);
    auto* n = new Recorder;
    std::vector<Recorder*> filler;
    for (int i = 0; i < fillers; ++i) {
      filler.push_back(new Recorder);
      n->AddSubscriber(filler.back());
    }
    auto* a = new Recorder;
    auto* alias = new Alias(a);
    auto* b = new Recorder;
    n->AddSubscriber(a);
    n->AddSubscriber(alias);
    n->AddSubscriber(a);
    n->AddSubscriber(b);
    n->RemoveSubscriber(alias);  // its own entry
    n->NotifyAllSubscribers(2, 0);
    EXPECT_EQ(a->log.size(), 2u);
    EXPECT_TRUE(alias->log.empty());
    n->RemoveSubscriber(alias);  // no entry of its own left: the object's first
    EXPECT_TRUE(n->IsSubscriber(alias));
    n->NotifyAllSubscribers(2, 0);
    EXPECT_EQ(a->log.size(), 3u);
    n->RemoveSubscriber(a);
    EXPECT_FALSE(n->IsSubscriber(a));
    EXPECT_FALSE(n->IsSubscriber(alias));
    EXPECT_THROW(n->RemoveSubscriber(alias), EListIndexError);
    EXPECT_TRUE(n->IsSubscriber(b));
    n->NotifyAllSubscribers(2, 0);
    EXPECT_EQ(a->log.size(), 3u);
    EXPECT_EQ(b->log.size(), 3u);
    n->Free();
    for (Recorder* r : filler) r->Free();
    a->Free();
    alias->Free();
    b->Free();
  }
}

TEST(EngineObject, SubscriberAddedTwiceIsNotifiedTwiceAndOneRemovalClearsOnlyOne) {
  auto* n = new Recorder;
  auto* a = new Recorder;
  n->AddSubscriber(a);
  n->AddSubscriber(a);
  n->NotifyAllSubscribers(9, 0);
  EXPECT_EQ(a->log.size(), 2u);
  n->RemoveSubscriber(a);
  EXPECT_TRUE(n->IsSubscriber(a));
  n->NotifyAllSubscribers(9, 0);
  EXPECT_EQ(a->log.size(), 3u);
  n->Free();
  a->Free();
}

TEST(EngineObject, SubscribersAddedDuringNotifyWaitForTheNextPass) {
  auto* n = new Recorder;
  auto* a = new Recorder;
  auto* late = new Recorder;
  n->AddSubscriber(a);
  a->onMessage = [&](IEngineObject* sender, int32_t code) {
    if (code == 2 && a->log.size() == 1) sender->AddSubscriber(late);
  };
  n->NotifyAllSubscribers(2, 0);
  EXPECT_TRUE(late->log.empty());
  n->NotifyAllSubscribers(2, 0);
  EXPECT_EQ(late->log.size(), 1u);
  n->Free();
  a->Free();
  late->Free();
}

TEST(EngineObject, FreeSendsCodeOneToEverySubscriberBeforeTheMemoryGoes) {
  std::vector<std::string> freed;
  Recorder::freed = &freed;
  auto* obj = new Recorder;
  obj->tag = "obj";
  auto* a = new Recorder;
  auto* b = new Recorder;
  obj->AddMutualSubscriber(a);
  obj->AddSubscriber(b);
  bool objAliveWhenNotified = false;
  b->onMessage = [&](IEngineObject* sender, int32_t code) {
    objAliveWhenNotified = code == EM_SENDER_IS_NO_LONGER_EXISTS && freed.empty() && sender->GetSelf() == obj;
  };
  obj->Free();
  EXPECT_TRUE(objAliveWhenNotified);
  ASSERT_EQ(a->log.size(), 1u);
  EXPECT_EQ(a->log[0].code, EM_SENDER_IS_NO_LONGER_EXISTS);
  EXPECT_EQ(freed, std::vector<std::string>{"obj"});
  // The base Message of a cleared its entry for the freed sender; the next
  // notification packs the list.
  a->NotifyAllSubscribers(2, 0);
  EXPECT_EQ(a->SubscriberSlots(), 0u);
  Recorder::freed = nullptr;
  a->Free();
  b->Free();
}

TEST(EngineObject, ReleaseDefersTheFreeToTheQueueAndReleasesInsideFreeRunInTheSamePass) {
  std::vector<std::string> freed;
  Recorder::freed = &freed;
  auto* parent = new Recorder;
  parent->tag = "parent";
  auto* child = new Recorder;
  child->tag = "child";
  auto* watcher = new Recorder;
  parent->AddSubscriber(watcher);
  // When the parent goes, the watcher releases the child.
  watcher->onMessage = [&](IEngineObject*, int32_t code) {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS) child->Release();
  };
  parent->Release();
  EXPECT_TRUE(freed.empty());  // still usable until the queue runs
  EXPECT_TRUE(parent->IsReleased());
  EXPECT_EQ(DestroyManager().Process(), 2);
  EXPECT_EQ(freed, (std::vector<std::string>{"parent", "child"}));
  EXPECT_EQ(DestroyManager().Count(), 0u);
  Recorder::freed = nullptr;
  watcher->Free();
}

TEST(EngineObjectDeath, DoubleReleaseIsReportedWithAddressAndClassAndEndsTheGame) {
  EXPECT_EXIT(
      {
        auto* o = new Recorder;
        o->Release();
        o->Release();
      },
      ::testing::ExitedWithCode(1), "");
  auto* o = new Recorder;
  std::string hex = o->GetHexID();
  EXPECT_EQ(hex.size(), 8u);
  o->Free();
}

TEST(EngineObjectDeath, NilSubscriberHaltsWithMessage) {
  EXPECT_EXIT(
      {
        auto* o = new Recorder;
        o->AddSubscriber(nullptr);
      },
      ::testing::ExitedWithCode(1), "TEngineObject.AddSubscriber: _Subscriber=nil: INVALID SUBSCRIBER");
}

TEST(EngineObject, FreeOfAOneWaySubscriptionTargetKeepsTheGameRunning) {
  auto* watched = new Recorder;
  auto* watcher = new Recorder;
  watched->AddSubscriber(watcher);  // the watcher holds no entry for the watched object
  int before = ReportedErrors().reports;
  watched->Free();
  EXPECT_EQ(ReportedErrors().reports, before);
  ASSERT_EQ(watcher->log.size(), 1u);
  EXPECT_EQ(watcher->log[0].code, EM_SENDER_IS_NO_LONGER_EXISTS);
  watcher->Free();
}

TEST(EngineObject, RemovingAnAbsentSubscriberRaisesAnIndexError) {
  auto* n = new Recorder;
  auto* a = new Recorder;
  EXPECT_THROW(n->RemoveSubscriber(a), EListIndexError);
  a->Free();
  n->Free();
}

TEST(EngineObject, ClearRefIfSameDropsOnlyReferencesToTheSender) {
  auto* a = new Recorder;
  auto* b = new Recorder;
  IEngineObject* ref = a;
  EXPECT_FALSE(ClearRefIfSame(b, ref));
  EXPECT_EQ(ref, a);
  EXPECT_TRUE(ClearRefIfSame(a, ref));
  EXPECT_EQ(ref, nullptr);
  a->Free();
  b->Free();
}

TEST(Handles, ResolveLiveObjectsAndRefuseStaleOrMalformedText) {
  auto* a = new Recorder;
  uint32_t h = HandleRegistry().HandleOf(a);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(HandleRegistry().HandleOf(a), h);
  EXPECT_EQ(ObjectFromHandleText<Recorder>(HandleToText(h)), a);
  EXPECT_EQ(ObjectFromHandleText<Recorder>("$" + HandleToHex(h)), a);
  EXPECT_EQ(ObjectFromHandleText<Recorder>(HandleToHex(h), true), a);
  for (const char* bad : {"", "abc", "12x", "$", "99999999999", "-1"})
    EXPECT_EQ(ObjectFromHandleText<Recorder>(bad), nullptr) << bad;
  a->Free();
  EXPECT_EQ(HandleRegistry().Resolve(h), nullptr);
  auto* b = new Recorder;
  EXPECT_NE(HandleRegistry().HandleOf(b), h);  // never reused
  b->Free();
}

// The count of forgotten handles moves whenever a handle stops resolving,
// and only then: callers that keep what a handle resolved to rely on it.
TEST(Handles, TheForgottenCountMovesWhenAHandleGoes) {
  THandleRegistry& r = HandleRegistry();
  auto* kept = new Recorder;
  const uint32_t h = r.HandleOf(kept);
  const uint64_t start = r.ForgottenCount();
  auto* unnamed = new Recorder;  // never given a handle
  unnamed->Free();
  EXPECT_EQ(r.ForgottenCount(), start);
  auto* named = new Recorder;
  r.HandleOf(named);
  EXPECT_EQ(r.ForgottenCount(), start);
  named->Free();
  EXPECT_EQ(r.ForgottenCount(), start + 1);
  EXPECT_EQ(r.Resolve(h), kept);
  kept->Free();
  EXPECT_EQ(r.ForgottenCount(), start + 2);
  EXPECT_EQ(r.Resolve(h), nullptr);
}

TEST(Handles, EveryLiveHandleResolvesWhileManyComeAndGo) {
  // Handles run far past the table's length while some stay alive, so live
  // handles share home slots and the ones that go leave holes among them.
  std::mt19937 rng(3);
  std::vector<std::pair<Recorder*, uint32_t>> live;
  std::vector<uint32_t> gone;
  const size_t before = HandleRegistry().LiveCount();
  for (int i = 0; i < 6000; ++i) {
    auto* r = new Recorder;
    live.push_back({r, HandleRegistry().HandleOf(r)});
    if (live.size() > 700) {
      const size_t k = rng() % live.size();
      gone.push_back(live[k].second);
      live[k].first->Free();
      live[k] = live.back();
      live.pop_back();
    }
  }
  EXPECT_EQ(HandleRegistry().LiveCount(), before + live.size());
  size_t wrong = 0;
  for (const auto& [r, h] : live) wrong += HandleRegistry().Resolve(h) != r;
  for (uint32_t h : gone) wrong += HandleRegistry().Resolve(h) != nullptr;
  EXPECT_EQ(wrong, 0u);
  for (const auto& [r, h] : live) r->Free();
  EXPECT_EQ(HandleRegistry().LiveCount(), before);
}

}  // namespace
