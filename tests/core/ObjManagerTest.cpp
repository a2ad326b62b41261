/*
 * Checks the object pools, the ring of shared objects and the list of named render objects. A pool
 * keeps the slots in use at the front of its array and the free ones behind them; a hand-out takes
 * the first free slot, and a release swaps the slot with the last one in use. Callbacks fill,
 * empty and watch the slots, so the initiator must outlive its pool. Misuse that ends the game is
 * tested in a child process.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FatalReport.h"
#include "core/RE_AbstractObjManager.h"
#include "core/RE_Swap.h"
#include "support/TestSupport.h"

namespace {

// Answers a pool's callbacks and numbers the slots in the order they are set up. The number is
// kept in the slot's data, so a test can recognise a slot after releases have moved it. The
// counters and lists show which callbacks ran and for which slots.
class Callbacks : public TEngineObject,
                  public IManagedObjectInitiator,
                  public IManagedObjectDeInitiator,
                  public IManagedObjectActioner {
 public:
  const char* ClassName() const override { return "Callbacks"; }
  bool Initiate(ManagedObjectClass* mo) override {
    int32_t tag = initiated++;
    // The number is read back long after this local is gone, so the tests need SetData to keep its
    // bytes and not its address.
    mo->SetData(&tag, sizeof tag);
    return true;
  }
  bool DeInitiate(ManagedObjectClass* mo) override {
    ++deinitiated;
    mo->DeleteStructData();
    return true;
  }
  void OnGet(ManagedObjectClass* mo) override { got.push_back(Tag(mo)); }
  void OnRelease(ManagedObjectClass* mo) override { released.push_back(Tag(mo)); }
  static int32_t Tag(ManagedObjectClass* mo) { return *static_cast<int32_t*>(mo->GetData()); }

  int initiated = 0, deinitiated = 0;
  std::vector<int32_t> got, released;
};

// The slots in use, in order, as their tags; checks that every slot's position is its place.
std::vector<int32_t> InUse(const ObjManagerClass& pool) {
  std::vector<int32_t> tags;
  auto it = pool.CreateIterator();
  ManagedObjectClass* mo = nullptr;
  while (pool.IterNext(it, mo)) {
    EXPECT_EQ(mo->Position(), static_cast<int32_t>(tags.size()));
    tags.push_back(Callbacks::Tag(mo));
  }
  // IterNext clears the iterator when it reaches the end, so the loop leaves nothing to free.
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(static_cast<int32_t>(tags.size()), pool.GetCount());
  return tags;
}

TEST(ObjManager, HandOutAndReturnKeepThePermutation) {
  // Each case: hand-outs ('g') and releases of the slot with a tag ('0'..'9'),
  // then the slots in use in order, and the tag of the next hand-out.
  struct Case {
    std::string ops;
    std::vector<int32_t> inUse;
    int32_t next;
  };
  // Traced for gggg31g: slots 0 to 3 are in use. Releasing 3 leaves it in place as the first free
  // slot. Releasing 1 swaps it with 2, the last in use, giving 0, 2 and then the free 1, 3. The
  // last hand-out takes 1, and 3 comes next.
  const std::vector<Case> cases = {
      {"ggg0", {2, 1}, 0},          // releasing A leaves C first, B second; A comes next
      {"ggg2", {0, 1}, 2},          // the last slot in use goes back in place
      {"ggg1", {0, 2}, 1},
      {"ggg012", {}, 2},            // all back: the last one returned comes next
      {"gg0g", {1, 0}, 2},
      {"gggg31g", {0, 2, 1}, 3},
      {"g0g0g0", {}, 0},
  };
  for (const auto& c : cases) {
    auto* cb = new Callbacks();
    auto* pool = new ObjManagerClass(4, cb, cb, cb, "perm", 4);
    // Slots move but their objects stay the same, so a pointer kept under its tag still serves for
    // the release. Sixteen entries are plenty: the pool grows from 4 to 8 at most here.
    std::vector<ManagedObjectClass*> byTag(16, nullptr);
    for (char op : c.ops) {
      if (op == 'g') {
        ManagedObjectClass* mo = pool->GetFreeObject();
        byTag[static_cast<size_t>(Callbacks::Tag(mo))] = mo;
      } else {
        byTag[static_cast<size_t>(op - '0')]->Release();
      }
    }
    EXPECT_EQ(InUse(*pool), c.inUse) << c.ops;
    // Comes after the check of the slots in use, because this hand-out changes them.
    EXPECT_EQ(Callbacks::Tag(pool->GetFreeObject()), c.next) << c.ops;
    // The pool goes first, since it still calls DeInitiate on its slots, and the counters are read
    // before the callbacks object is freed.
    pool->Free();
    EXPECT_EQ(cb->deinitiated, cb->initiated);
    cb->Free();
  }
}

TEST(ObjManager, PoolGrowsAtOnceWhenAHandOutFillsIt) {
  auto* cb = new Callbacks();
  auto* pool = new ObjManagerClass(2, cb, cb, cb, "grow", 3);
  pool->GetFreeObject();
  EXPECT_EQ(pool->GetLimit(), 2);
  pool->GetFreeObject();
  // The second hand-out uses up both slots, and the pool grows by 3 in the same call, without
  // waiting for a third request. Five slots have been set up, but just two handed out.
  EXPECT_EQ(pool->GetLimit(), 5);
  EXPECT_EQ(cb->initiated, 5);
  EXPECT_EQ(pool->GetCount(), 2);
  EXPECT_EQ(cb->got, (std::vector<int32_t>{0, 1}));
  pool->Free();
  cb->Free();
}

TEST(ObjManager, ZeroGrowStepAndZeroCapacityStillHandOutDistinctSlots) {
  // With a grow step of 0 the pool must still grow by itself. Six hand-outs pass each of the three
  // capacities, and the set shows that no slot is given twice.
  for (int32_t capacity : {0, 1, 3}) {
    auto* cb = new Callbacks();
    auto* pool = new ObjManagerClass(capacity, nullptr, cb, cb, "nogrow", 0);
    std::set<ManagedObjectClass*> seen;
    for (int i = 0; i < 6; ++i) {
      ManagedObjectClass* mo = pool->GetFreeObject();
      ASSERT_NE(mo, nullptr);
      EXPECT_TRUE(seen.insert(mo).second);
      EXPECT_LT(pool->GetCount(), pool->GetLimit()) << "a free slot is always ready";
    }
    EXPECT_EQ(InUse(*pool), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    pool->Free();
    cb->Free();
  }
}

TEST(ObjManager, ReleasingASlotThatIsNotInUseLeavesThePoolAlone) {
  auto* cb = new Callbacks();
  auto* pool = new ObjManagerClass(4, cb, cb, cb, "twice", 4);
  ManagedObjectClass* a = pool->GetFreeObject();
  pool->GetFreeObject();
  a->Release();
  const auto before = InUse(*pool);
  // The report counter is shared by the whole process, so the test compares the difference and not
  // the total.
  const int reports = ReportedErrors().reports;
  a->Release();              // a second time
  pool->ReleaseObject(7);    // past the slots in use
  pool->ReleaseObject(-1);
  EXPECT_EQ(InUse(*pool), before);
  EXPECT_EQ(ReportedErrors().reports, reports + 3);
  // Empty flags go with a report that lets the game go on, which is why the three wrong calls
  // return.
  EXPECT_EQ(ReportedErrors().lastFlags, "");
  // Just the first release reached OnRelease; the refused ones must not call back.
  EXPECT_EQ(cb->released.size(), 1u);
  // Slot 0 is still the first free one; a second swap would have broken the order.
  EXPECT_EQ(Callbacks::Tag(pool->GetFreeObject()), 0);
  pool->Free();
  cb->Free();
}

TEST(ObjManager, IteratorSeesTheCountOfEachMoment) {
  auto* cb = new Callbacks();
  auto* pool = new ObjManagerClass(8, cb, cb, cb, "iter", 8);
  pool->GetFreeObject();
  pool->GetFreeObject();
  auto it = pool->CreateIterator();
  ManagedObjectClass* mo = nullptr;
  int seen = 0;
  while (pool->IterNext(it, mo)) {
    // A slot handed out during the walk is still visited: the loop begins with two and sees three,
    // since IterNext looks at the current count and not at the one from CreateIterator.
    if (++seen == 2) pool->GetFreeObject();
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(it, nullptr);
  EXPECT_FALSE(pool->IterNext(it, mo));  // a missing iterator
  pool->Free();
  cb->Free();
}

TEST(ObjManager, DeinitiatorAndActionerMayGoFirst) {
  auto* init = new Callbacks();
  auto* other = new Callbacks();
  // The initiator is the last of the three callback objects. It stays alive here, as losing it
  // ends the game.
  auto* pool = new ObjManagerClass(2, other, other, init, "early", 2);
  other->Free();  // the pool drops both references
  ManagedObjectClass* mo = pool->GetFreeObject();
  mo->Release();
  pool->Free();  // no DeInitiate: the pool frees the blocks itself
  EXPECT_EQ(init->deinitiated, 0);
  init->Free();
}

TEST(ObjManagerDeath, LosingTheInitiatorIsReported) {
  // The braces of EXPECT_EXIT run in a child process, so the objects left there end with it, and
  // this process checks the exit code 3 and the printed report.
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        auto* cb = new Callbacks();
        new ObjManagerClass(1, nullptr, nullptr, cb, "orphan", 1);
        cb->Free();
      },
      ::testing::ExitedWithCode(3),
      "last report: ObjManagerClass.Message: EM_SENDER_IS_NO_LONGER_EXISTS: _Sender.GetSelf = fInitiator.GetSelf: "
      "orphan");
}

// Initiate has already given the slot a data block, so setting another one over it is reported. In
// the second part the first delete clears the pointer and the second finds none. The pool's name
// closes both reports.
TEST(ObjManagerDeath, DataBlockMisuseIsReportedWithThePoolName) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        auto* cb = new Callbacks();
        auto* pool = new ObjManagerClass(1, nullptr, nullptr, cb, "blocks", 1);
        pool->GetFreeObject()->SetData(nullptr, 4);
      },
      ::testing::ExitedWithCode(3), "last report: ManagedObjectClass.SetData: pData<>nil, blocks");
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        auto* cb = new Callbacks();
        auto* pool = new ObjManagerClass(1, nullptr, nullptr, cb, "blocks", 1);
        ManagedObjectClass* mo = pool->GetFreeObject();
        mo->DeleteStructData();
        mo->DeleteStructData();
      },
      ::testing::ExitedWithCode(3), "last report: ManagedObjectClass.DeleteStructData: pData = nil, blocks");
}

// A typed pool answering the callbacks itself.
class StringPool : public AbstractObjManagerClass {
 public:
  // Create runs in this constructor and not in a base one, because virtual calls made from a base
  // constructor would not reach the overrides below.
  StringPool() { Create(2, "strings", 2); }
  bool Initiate(ManagedObjectClass* mo) override {
    // The slot holds the pointer as plain void*, so the pool can't destroy the string; DeInitiate
    // must delete it with its real type.
    mo->SetData(static_cast<void*>(new std::string("fresh")));
    return true;
  }
  bool DeInitiate(ManagedObjectClass* mo) override {
    delete mo->DataObject<std::string>();
    ++deinit;
    return true;
  }
  void OnGet(ManagedObjectClass* mo) override { *mo->DataObject<std::string>() = "in use"; }
  void OnRelease(ManagedObjectClass* mo) override { *mo->DataObject<std::string>() = "back"; }
  // Static, so that the count can still be read after the pool object has been freed.
  static inline int deinit = 0;
};

TEST(AbstractObjManager, TypedPoolAnswersItsOwnCallbacksAndFreesItsPool) {
  auto* p = new StringPool();
  ManagedObjectClass* mo = p->GetFreeObject();
  EXPECT_EQ(*mo->DataObject<std::string>(), "in use");
  EXPECT_EQ(p->Pool()->GetLimit(), 2);
  p->GetFreeObject();
  EXPECT_EQ(p->Pool()->GetLimit(), 4);  // filled, grown by 2 at once
  mo->Release();
  EXPECT_EQ(*mo->DataObject<std::string>(), "back");
  StringPool::deinit = 0;
  p->Free();
  // Slots that were never handed out are emptied too: 2 from the start and 2 from the growth.
  EXPECT_EQ(StringPool::deinit, 4);
}

TEST(BRUTickMan, RegistrationIsInert) {
  auto* m = CreateBRUTickMan();
  EXPECT_EQ(CreateBRUTickMan(), m);
  EXPECT_EQ(m->Pool()->GetLimit(), 5000);
  EXPECT_EQ(m->Pool()->GetName(), "BRUTickMan");
  EXPECT_EQ(m->Pool()->GetGrowStep(), 1000);
  // Starts at 42 to show that Register writes 0 although it registers nothing.
  int32_t handle = 42;
  m->Register(nullptr, handle);
  EXPECT_EQ(handle, 0);
  m->Unregister(handle);
  EXPECT_EQ(m->TickUnits(16.0f), 0);
  EXPECT_EQ(m->Pool()->GetCount(), 0);
  void* itf = nullptr;
  EXPECT_EQ(m->QueryInterface(IID_IBRUTickManager, &itf), S_OK);
  m->Free();
  // CreateBRUTickMan answers the manager kept here when there is one, so it is cleared to keep a
  // later call from getting this one.
  BRUTickMan() = nullptr;
}

// Writes its number into the given list when it is destroyed, which makes the order of freeing
// visible. The list must outlive the object.
class Ro : public TEngineObject {
 public:
  explicit Ro(int n, std::vector<int>* freed = nullptr) : n(n), freed(freed) {}
  ~Ro() override {
    if (freed) freed->push_back(n);
  }
  int n;
  std::vector<int>* freed;
};

TEST(SwapManager, RingHandsOutInTurnAndFreesItsObjects) {
  std::vector<int> freed;
  auto* ring = new SwapManagerClass("quads");
  for (int i = 0; i < 4; ++i) ring->Add(new Ro(i, &freed));
  std::vector<int> order;
  // Six requests on four objects go once round the ring and start again with 0 and 1.
  for (int i = 0; i < 6; ++i) order.push_back(ring->GetNext<Ro>()->n);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0, 1}));
  // Frees the objects in the order they were added and empties the ring, which itself lives on
  // until FreeManager.
  ring->FreeObjects();
  EXPECT_EQ(freed, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ring->Count(), 0u);
  ring->FreeManager();
}

TEST(SwapManagerDeath, EmptyRingIsReported) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        vltest::HaltPrintsLastReport(dir.Path());
        (new SwapManagerClass("jets"))->GetNextObj();
      },
      ::testing::ExitedWithCode(3), "last report: SwapManagerClass.GetNextObj: list.Count=0: jets");
}

TEST(ROManager, FindIgnoresCase) {
  ROManagerClass m;
  // Made-up addresses that serve for comparison alone; the test needs the manager neither to read
  // nor to free them.
  auto* a = reinterpret_cast<TRenderObject*>(0x10);
  auto* b = reinterpret_cast<TRenderObject*>(0x20);
  m.Add("hull", a);
  m.Add("HULL", b);
  TRenderObject* found = nullptr;
  EXPECT_TRUE(m.Find("HULL", found));
  EXPECT_EQ(found, a);  // the first entry
  EXPECT_FALSE(m.Find("wing", found));
}

}  // namespace
