// The render tree: children, searches, roots, the three-step release, copies,
// components, effects and ticks.
#include <functional>

#include "core/RE_Clam.h"
#include "core/RE_Pause.h"
#include "render/CMParser.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

// Records the units whose free it witnessed, in order.
class FreeWatcher : public TEngineObject {
 public:
  // The freed unit's name is read before the call goes on to the base class. A sender that is not
  // a render unit, such as FakePhysic, fails the cast and is recorded as "?".
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
      auto* u = dynamic_cast<TBaseRenderUnit*>(sender->GetSelf());
      freed.push_back(u ? u->GetName() : "?");
    }
    TEngineObject::Message(sender, code, param);
  }
  std::vector<std::string> freed;
};

class FakePhysic : public TEngineObject, public IBRUPhysicUnit {
 public:
  void OnOwnerRelease() override { ++ownerReleases; }
  void SetOwnerBRU(TBaseRenderUnit* u) override { owner = u; }
  float GetCollDistFactor() override { return 1.5f; }
  void UpdateOwnerMatrix() override {}
  int ownerReleases = 0;
  // Starts as a non-null marker that is not dereferenced here, so a later null proves that
  // SetOwnerBRU(nullptr) was really called and is not just the initial value.
  TBaseRenderUnit* owner = reinterpret_cast<TBaseRenderUnit*>(1);
};

class TreeTest : public RenderUnitTest {
 protected:
  // The clean-up pass, the pack pass and the end of the frame.
  void EndFrame() {
    // The order matters: the clean-up pass discards marked units and nulls their slots, the pack
    // pass then drops the null slots, and only Process frees the queued objects.
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    root->PackChildLists();
    DestroyManager().Process();
  }
  // Takes a unit outside the tree apart and queues it.
  static void Drop(TBaseRenderUnit* u) {
    // For units that hang under no parent, which the passes in EndFrame cannot reach from the
    // root. Release is called only when DiscardBRU agrees.
    if (u->DiscardBRU()) u->Release();
  }
  // Gives the text that Describe produces for a TestUnit, for example [TestUnit, name: "p", strID:
  // ""]. It fits only units whose strID is still empty.
  std::string Desc(const std::string& name) { return "[TestUnit, name: \"" + name + "\", strID: \"\"]"; }
};

TEST_F(TreeTest, TreeOperationsReportMisuse) {
  TestUnit* p = Unit(root, "p");
  TestUnit* c = Unit(nullptr, "c");
  TestUnit* lone = Unit(nullptr, "lone");
  D3DXVECTOR3 screen;
  // Puts c under p so that the table has an attached unit, a parent with a child list, and in lone
  // a unit that has neither parent nor children.
  p->Attach(c);
  const struct {
    std::function<void()> op;
    std::string text;
  } cases[] = {
      {[&] { p->Attach(nullptr); }, "TBaseRenderUnit.Attach: tbru = nil: " + Desc("p")},
      {[&] { root->Attach(c); }, "TBaseRenderUnit[" + root->Describe() + "].Attach: " + Desc("c") + " already Attached"},
      {[&] { lone->Detach(); }, "TBaseRenderUnit[" + Desc("lone") + "].Detach: already Detached"},
      {[&] { lone->RemoveChild(c); }, "TBaseRenderUnit.RemoveChild: ChildsBRU<>nil, " + Desc("lone")},
      {[&] { p->RemoveChild(lone); }, "TBaseRenderUnit.RemoveChild: ChildsBRU.IndexOf(tbru) = -1, " + Desc("p")},
      {[&] { p->ConvertWToSC(D3DXVECTOR3(), screen); }, "TBaseRenderUnit.ConvertWToSC: not supported"},
  };
  // Each operation runs on its own and its first report must match the whole text. The two
  // RemoveChild cases differ because lone has no child list at all, while p has one that does not
  // contain lone.
  for (const auto& k : cases) EXPECT_EQ(FirstReport(k.op), k.text);
  // lone was not attached to anything, so the test frees it itself.
  lone->Free();
}

// Follows one slot of p through its three states: the attached unit, then a placeholder after
// Detach, then null after the clean-up pass. Only the pack pass shortens the list, so indices stay
// stable until then.
TEST_F(TreeTest, AttachAndDetachKeepParentCountAndPlaceholder) {
  TestUnit* p = Unit(root, "p");
  TestUnit* c = Unit(nullptr, "c");
  p->Attach(c);
  EXPECT_EQ(c->Parent(), p);
  EXPECT_EQ(c->AttachCount(), 1);
  ASSERT_EQ(p->Children()->size(), 1u);
  c->Detach();
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(c->AttachCount(), 0);
  // The slot holds a released placeholder until the clean-up and pack passes.
  ASSERT_EQ(p->Children()->size(), 1u);
  TBaseRenderUnit* ph = p->Children()->at(0);
  EXPECT_EQ(ph->GetName(), "null");
  EXPECT_TRUE(ph->_Is(BRU_MARKEDFORRELEASE));
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  EXPECT_EQ(p->Children()->at(0), nullptr);
  root->PackChildLists();
  EXPECT_TRUE(p->Children()->empty());
  DestroyManager().Process();
  // The removed unit itself was neither discarded nor released.
  EXPECT_EQ(c->GetName(), "c");
  EXPECT_FALSE(c->IsReleased());
  c->Free();
}

// Children are freed before their parent, and siblings in list order. The names carry "_deleted_"
// because units are renamed when discarded, which comes before the free that the watcher sees.
TEST_F(TreeTest, ReleaseOrderOfMarkedSubtrees) {
  const struct {
    std::vector<std::string> marked;
    std::vector<std::string> freed;
  } cases[] = {
      {{"a"}, {"_deleted_b", "_deleted_c", "_deleted_a"}},
      {{"b"}, {"_deleted_b"}},
      {{"c", "a"}, {"_deleted_b", "_deleted_c", "_deleted_a"}},
      {{"d"}, {"_deleted_e", "_deleted_d"}},
      {{}, {}},
  };
  for (const auto& k : cases) {
    // root -> a -> (b, c); root -> d -> e
    TestUnit* a = Unit(root, "a");
    TestUnit* b = Unit(a, "b");
    TestUnit* c = Unit(a, "c");
    TestUnit* d = Unit(root, "d");
    TestUnit* e = Unit(d, "e");
    // One watcher listens to all five units, so its list shows the order across the whole tree. It
    // is freed only after the second EndFrame, since the remaining units still send it their
    // messages there.
    auto* w = new FreeWatcher();
    for (TBaseRenderUnit* u : {static_cast<TBaseRenderUnit*>(a), static_cast<TBaseRenderUnit*>(b),
                               static_cast<TBaseRenderUnit*>(c), static_cast<TBaseRenderUnit*>(d),
                               static_cast<TBaseRenderUnit*>(e)})
      u->AddSubscriber(w);
    // Marks are set in the order given. With {"c", "a"} the child is marked before its parent, yet
    // the result equals marking "a" alone: c is freed once, in its place within the subtree.
    for (const std::string& n : k.marked) root->FindChildBRU(n)->MarkForRelease();
    EndFrame();
    EXPECT_EQ(w->freed, k.freed) << k.marked.size();
    // Leave an empty tree for the next case.
    for (TBaseRenderUnit* u : *root->Children()) u->MarkForRelease();
    // The units freed here are also appended to the watcher's list, which is harmless because the
    // comparison has already been made.
    EndFrame();
    w->Free();
  }
}

// Separates discarding from freeing. After the clean-up pass the object still exists, so its new
// name and reset flags can be read through the old pointer until Process runs.
TEST_F(TreeTest, DiscardedUnitIsRenamedAndNoLongerFound) {
  TestUnit* a = Unit(root, "a");
  a->strID = "sa";
  Unit(a, "b");
  auto* w = new FreeWatcher();
  a->AddSubscriber(w);
  a->MarkForRelease();
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  EXPECT_EQ(a->GetName(), "_deleted_a");
  EXPECT_EQ(a->strID, "_deleted_sa");
  EXPECT_EQ(a->Flags(), BRU_UNDEFINED);
  EXPECT_EQ(a->Options(), 0x1u);
  // The search does not match a discarded unit even when it starts at that unit and asks for its
  // new name.
  EXPECT_EQ(a->FindChildBRU("_deleted_a"), nullptr);
  // b was not marked itself; it disappears from searches because its parent was discarded.
  EXPECT_EQ(root->FindChildBRU("b"), nullptr);
  EXPECT_TRUE(w->freed.empty());  // freed only at the end of the frame
  DestroyManager().Process();
  // Only a has the watcher as a subscriber, so the count is 1 although b goes with it.
  EXPECT_EQ(w->freed.size(), 1u);
  w->Free();
}

TEST_F(TreeTest, MarkingTwiceChangesNothing) {
  TestUnit* a = Unit(root, "a");
  auto* ph = new FakePhysic();
  a->SetPhysicUnit(ph);
  a->MarkForRelease();
  // The flags after the first mark are the reference. The second mark must neither change them nor
  // tell the physics unit again, so ownerReleases stays at 1.
  const uint64_t flags = a->Flags();
  a->MarkForRelease();
  EXPECT_EQ(a->Flags(), flags);
  EXPECT_EQ(ph->ownerReleases, 1);
}

// Follows the physics unit from its owner's mark to its own free. It is released together with the
// owner but stays in memory until Process, so pointers taken earlier in the frame still work.
TEST_F(TreeTest, PhysicUnitOfADiscardedUnitGoesThroughTheDestroyQueue) {
  TestUnit* a = Unit(root, "a");
  auto* ph = new FakePhysic();
  auto* w = new FreeWatcher();
  ph->AddSubscriber(w);
  a->SetPhysicUnit(ph);
  a->MarkForRelease();
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  // Still usable for the rest of the frame.
  EXPECT_TRUE(ph->IsReleased());
  EXPECT_EQ(ph->owner, nullptr);
  // The first notice comes from MarkForRelease and the second from the discard in the clean-up
  // pass, so an implementation of OnOwnerRelease has to bear being called twice.
  EXPECT_EQ(ph->ownerReleases, 2);
  IBRUPhysicUnit* none = nullptr;
  EXPECT_FALSE(a->GetBPU(none));
  EXPECT_TRUE(w->freed.empty());
  DestroyManager().Process();
  // Only the count is checked: the sender is not a render unit, so the watcher has no name for it.
  EXPECT_EQ(w->freed.size(), 1u);
  w->Free();
}

// The answers depend on the order of the calls, because GetRoot also fills the caches. Moving one
// expectation can change the results of those after it.
TEST_F(TreeTest, GetRootAndItsCache) {
  TestUnit* scene = Unit(root, "scene", BRU_ROOT);
  TestUnit* ship = Unit(scene, "ship");
  TestUnit* loose = Unit(nullptr, "loose");
  TestUnit* looseChild = Unit(loose, "child");
  looseChild->SetParent(loose);
  ship->SetParent(scene);

  // A detached subtree without a root unit: nil, nothing cached; its top answers itself.
  EXPECT_EQ(looseChild->GetRoot(), nullptr);
  EXPECT_EQ(looseChild->CachedRoot(), nullptr);
  EXPECT_EQ(loose->GetRoot(), loose);
  EXPECT_EQ(loose->CachedRoot(), nullptr);
  // A root unit answers the nearest root above it.
  EXPECT_EQ(ship->GetRoot(), scene);
  // scene carries BRU_ROOT itself but is not its own answer. This call also leaves root in scene's
  // cache, which changes what ship answers below.
  EXPECT_EQ(scene->GetRoot(), root);
  // The child copies the parent's cached root over its own.
  EXPECT_EQ(ship->CachedRoot(), scene);
  // The same call gave scene earlier. Now scene has root cached, ship takes that value over, and
  // the answer becomes root. Until this call ship's own cache still held scene.
  EXPECT_EQ(ship->GetRoot(), root);
  // Moving the subtree clears the cached roots below it.
  loose->Adopt(ship, scene);
  EXPECT_EQ(ship->CachedRoot(), nullptr);
  // ship now hangs under loose, which has no root unit above it, so the answer is nil and not the
  // former scene.
  EXPECT_EQ(ship->GetRoot(), nullptr);
  TestUnit* s = Unit(nullptr, "s");
  // Makes s its own parent, a loop that a walk up the parents could not leave. GetRoot must report
  // it.
  s->SetParent(s);
  EXPECT_EQ(FirstReport([&] { s->GetRoot(); }), "TBaseRenderUnit.GetRoot: PParent = self, against conception");
  s->Free();
  Drop(loose);
}

TEST_F(TreeTest, DetachingForgetsTheCachedRoot) {
  TestUnit* scene = Unit(root, "scene", BRU_ROOT);
  TestUnit* u = Unit(nullptr, "u");
  TestUnit* below = Unit(u, "below");
  scene->Attach(u);
  EXPECT_EQ(below->GetRoot(), scene);
  // Asking below for its root caches nothing in u, the unit passed on the way up.
  EXPECT_EQ(u->CachedRoot(), nullptr);
  EXPECT_EQ(u->GetRoot(), scene);
  u->Detach();
  EXPECT_EQ(u->CachedRoot(), nullptr);
  // Detach has to reach the whole subtree: below keeps its parent, but the scene it had cached is
  // no longer above it.
  EXPECT_EQ(below->CachedRoot(), nullptr);
  EXPECT_EQ(u->GetRoot(), u);
  EXPECT_EQ(below->GetRoot(), nullptr);
  Drop(u);
}

// Adopt moves a child to another parent and records where it came from; ReturnToHome, called on
// the adopting unit, sends it back and clears that record.
TEST_F(TreeTest, AdoptAndReturnToHome) {
  TestUnit* home = Unit(root, "home");
  TestUnit* other = Unit(root, "other");
  TestUnit* u = Unit(home, "u");
  u->SetParent(home);
  other->Adopt(u, home);
  EXPECT_EQ(u->Parent(), other);
  EXPECT_EQ(u->GetHomeOwner(), home);
  // The old slot gets the same placeholder as after a Detach, so the home list does not shift when
  // a child is lent out.
  EXPECT_EQ(home->Children()->at(0)->GetName(), "null");
  other->ReturnToHome();
  EXPECT_EQ(u->Parent(), home);
  EXPECT_EQ(u->GetHomeOwner(), nullptr);
  // The unit comes back at the end of the list, not in its former slot, so its position among its
  // siblings can change.
  EXPECT_EQ(home->Children()->back(), u);
  // A unit without a parent is not adopted.
  TestUnit* lone = Unit(nullptr, "lone");
  other->Adopt(lone, home);
  EXPECT_EQ(lone->Parent(), nullptr);
  lone->Free();
}

// Name and strID searches ignore case. "beta" lies under Alpha and "BETA" comes after Alpha in the
// root, so a pre-order walk meets "beta" first.
TEST_F(TreeTest, Searches) {
  TestUnit* a = Unit(root, "Alpha", BRU_SHIP);
  TestUnit* b = Unit(a, "beta", BRU_LAMP);
  TestUnit* b2 = Unit(root, "BETA", BRU_LAMP);
  b->SetParent(a);
  a->SetParent(root);
  b->strID = "id1";
  EXPECT_EQ(root->FindChildBRU("alpha"), a);
  EXPECT_EQ(root->FindChildBRU("Beta"), b);  // first in pre-order
  EXPECT_EQ(root->FindChildByStrID("ID1"), b);
  EXPECT_EQ(root->FindChildBRU("gamma"), nullptr);
  EXPECT_EQ(b->FindAncestorWithFlags(BRU_SHIP), a);
  EXPECT_EQ(b->FindAncestorWithFlags(BRU_PLANET), nullptr);
  EXPECT_TRUE(root->ContainsUnit(b));
  EXPECT_FALSE(a->ContainsUnit(b2));
  EXPECT_EQ(root->ListUnitsWithFlags(BRU_LAMP), (std::vector<TBaseRenderUnit*>{b, b2}));
  // A mask of 0 selects nothing, rather than matching each unit as a plain bit test against 0
  // would.
  EXPECT_TRUE(root->ListUnitsWithFlags(0).empty());
  std::vector<std::string> seen;
  // The walk stops as soon as the visitor returns false, and ForEachInTree passes that false back.
  // Here it ends at b, so BETA is not visited.
  EXPECT_FALSE(root->ForEachInTree(
      [&](TBaseRenderUnit* u, void*) {
        seen.push_back(u->GetName());
        return u != b;
      },
      nullptr));
  // The starting unit is visited too: "3DEngine" is the name of the root.
  EXPECT_EQ(seen, (std::vector<std::string>{"3DEngine", "Alpha", "beta"}));
  TBaseRenderUnit* found = nullptr;
  EXPECT_TRUE(root->FindChildOfClass(found, &TestUnit::NewUnit));
  EXPECT_EQ(found, a);
  // The class is identified by its NewUnit function and must match exactly. Asking for the base
  // class finds nothing, although the units in the tree derive from it.
  EXPECT_FALSE(root->FindChildOfClass(found, &TBaseRenderUnit::NewUnit));
  EXPECT_TRUE(IsExactClass(root, &TEngineClass::NewUnit));
}

TEST_F(TreeTest, FrameSkipLayersVisibilityAndSorting) {
  TestUnit* a = Unit(root, "a");
  TestUnit* b = Unit(a, "b");
  // A skip of 2 applies to the whole subtree and makes ConsumeFrameSkip answer false twice before
  // the third call answers true.
  SetFrameSkipTree(a, 2);
  EXPECT_EQ(b->frameSkip, 2);
  EXPECT_FALSE(a->ConsumeFrameSkip());
  EXPECT_FALSE(a->ConsumeFrameSkip());
  EXPECT_TRUE(a->ConsumeFrameSkip());
  a->SetLayerTree(1);
  EXPECT_EQ(b->GetLayer(), 1);
  a->SetVisibleTree(false);
  EXPECT_FALSE(b->_Is(BRU_VISIBLE));
  EXPECT_FALSE(a->_Is(BRU_VISIBLE));

  TestUnit* c = Unit(root, "c");
  TestUnit* d = Unit(root, "d");
  a->SetSortValue(3);
  c->SetSortValue(2);
  d->SetSortValue(2);
  // Sorts by ascending value and keeps equal units in their former order: a(3), c(2), d(2) becomes
  // c, d, a.
  root->SortChilds();
  EXPECT_EQ(*root->Children(), (std::vector<TBaseRenderUnit*>{c, d, a}));
}

TEST_F(TreeTest, InitValues) {
  TestUnit* p = Unit(root, "p");
  // Set before u is created, because a new unit takes its viewport from its parent at creation.
  p->SetViewport(3);
  TestUnit* u = Unit(p, "u");
  EXPECT_EQ(u->GetViewport(), 3);
  EXPECT_EQ(u->Flags(), BRU_VISIBLE);
  EXPECT_EQ(u->TypeBits(), 4);
  EXPECT_EQ(u->GetSortValue(), 1.0f);
  EXPECT_EQ(u->boxMax, D3DXVECTOR3(1, 1, 1));
  EXPECT_EQ(u->GetScreenDepth(), 1.0f);
  // Taken while u still exists. The count falls by one only once EndFrame has run through to the
  // destroy queue.
  const int32_t live = LiveBRUCount();
  u->MarkForRelease();
  EndFrame();
  EXPECT_EQ(LiveBRUCount(), live - 1);
}

// A copy uses the same render object, model and sphere list as its source. These must outlive the
// source and be released once, when the last sharer goes, in whatever order the sharers are
// dropped.
TEST_F(TreeTest, CopiesShareRenderObjectsAndModelWithOneOwner) {
  TestUnit* src = Unit(root, "src", BRU_OPAQUE);
  auto* ro = new FakeRO("hull", {10});
  // The counter is held apart from the fake object, so the test can read it independently of the
  // object's lifetime.
  std::shared_ptr<int> releases = ro->releases;
  src->AddRenderObject(ro, true);
  auto* tree = new CMTreeClass();
  src->SetCMTree(tree, true);
  src->AddBoundingSphere(D3DXVECTOR3(1, 2, 3), 4, 0);
  Unit(src, "part");
  Unit(src, "helpers", BRU_DONTCREATECOPY);

  TBaseRenderUnit* copy = src->CreateCopy(src->GetClass(), root);
  TBaseRenderUnit* copy2 = src->CreateCopy(src->GetClass(), root);
  root->AddChild(copy);
  root->AddChild(copy2);
  // The hexadecimal id in the name keeps two copies of one source apart; strID gets the same text.
  EXPECT_EQ(copy->GetName(), "_copy_of_src_" + copy->GetHexID());
  EXPECT_EQ(copy->strID, copy->GetName());
  EXPECT_NE(copy->GetName(), copy2->GetName());
  EXPECT_TRUE(copy->_Is2(BRUO_SHAREDRO | BRUO_SHAREDCM));
  EXPECT_TRUE(copy->_Is(BRU_OPAQUE));
  EXPECT_EQ(copy->RenderObject(0), ro);
  EXPECT_EQ(copy->GetCMTree(), tree);
  EXPECT_EQ(copy->GetBSphereList(), src->GetBSphereList());
  // The helper container is not copied; the part is, with its own class.
  ASSERT_EQ(copy->Children()->size(), 1u);
  EXPECT_EQ(copy->Children()->at(0)->GetName().rfind("_copy_of_part_", 0), 0u);

  src->MarkForRelease();
  copy->MarkForRelease();
  EndFrame();
  // The source and one copy are gone, but copy2 still uses the render object, so nothing may be
  // released yet. Reading the file name through copy2 checks the model in the same way.
  EXPECT_EQ(*releases, 0);
  EXPECT_EQ(copy2->GetCMTree()->GetFileName(), "");
  copy2->MarkForRelease();
  EndFrame();
  EXPECT_EQ(*releases, 1);
  // Release only counts in the fake, so the test deletes the object itself.
  delete ro;
}

TEST_F(TreeTest, CopyOfAnUncopyableUnitIsReported) {
  TestUnit* h = Unit(root, "helpers", BRU_DONTCREATECOPY);
  EXPECT_EQ(FirstReport([&] { h->CreateCopy(h->GetClass(), root); }),
            "TBaseRenderUnit.CreateCopy: _Is(BRU_DONTCREATECOPY): helpers, TestUnit");
}

// Lifetimes are in seconds and ticks in milliseconds. After 1000 ms the remainder is 1.0 - 1.0 =
// 0, which still counts as alive; one more millisecond makes it about -0.001 and the unit is
// marked.
TEST_F(TreeTest, LifetimeEndsBelowZeroNotAtZero) {
  TestUnit* u = Unit(root, "u");
  u->lifetime = 1.0f;
  u->remainingLifetime = 1.0f;
  u->Tick(1000);
  EXPECT_FALSE(u->_Is(BRU_MARKEDFORRELEASE));
  root->MakeTicks(1);
  EXPECT_TRUE(u->_Is(BRU_MARKEDFORRELEASE));
}

// The makers run on the first request only, so the second GetRenderStates returns the same object
// and made stays 1.
TEST_F(TreeTest, ComponentsAreMadeOnceOnFirstRequest) {
  int made = 0;
  IBRURenderStates* fogStates = nullptr;
  BRUMakers().renderStates = [&](TBaseRenderUnit*) {
    ++made;
    return new MarkStates(1);
  };
  BRUMakers().fog = [&](TBaseRenderUnit*, IBRURenderStates* rs) {
    fogStates = rs;
    return static_cast<IEngineObject*>(new MarkStates(2));
  };
  TestUnit* u = Unit(root, "u");
  IBRURenderStates *a = nullptr, *b = nullptr;
  ASSERT_TRUE(u->GetRenderStates(a));
  ASSERT_TRUE(u->GetRenderStates(b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(made, 1);
  IEngineObject* fog = nullptr;
  ASSERT_TRUE(u->GetFog(fog));
  // The fog maker is handed the unit's existing render states, not a second set.
  EXPECT_EQ(fogStates, a);
  IBRURotator* none = nullptr;
  // No rotator maker is installed in this test, so the request fails with false.
  EXPECT_FALSE(Unit(root, "v")->GetRotator(none));
  a->GetSelf()->Free();
  fog->GetSelf()->Free();
}

// A template effect that remembers the description it was given.
class TestEffect : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(TestEffect)
  void SetFromDescStruct(const FXDescrStruct* d) override { desc = d; }
  void SetFromDescStruct2(IEngineObject* c) override { config = c; }
  const FXDescrStruct* desc = nullptr;
  IEngineObject* config = nullptr;
};

class TestConfig : public TEngineObject, public IFXConfigBase {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    // The cast to the interface comes before the store into void**: with two base classes the
    // interface pointer need not equal the object's address.
    if (iid == IID_IFXConfigBase) {
      *out = static_cast<IFXConfigBase*>(this);
      return S_OK;
    }
    return TEngineObject::QueryInterface(iid, out);
  }
  TBaseRenderUnit* GetParent() override { return parent; }
  void SetOwner(TBaseRenderUnit* e) override { owner = e; }
  TBaseRenderUnit* parent = nullptr;
  TBaseRenderUnit* owner = nullptr;
};

// Covers both ways to spawn. SpawnEffect is called on the future parent and takes the template;
// SpawnEffect2 is called on the template and learns the parent from the configuration.
TEST_F(TreeTest, EffectsSpawnAsCopiesOfTheirTemplates) {
  TestEffect* templ = TBaseRenderUnit::Create<TestEffect>(nullptr);
  templ->SetName("fx_burst");
  TestUnit* ship = Unit(root, "ship");
  // Serves only as a recognisable address. TestEffect stores the pointer without reading through
  // it.
  const auto* desc = reinterpret_cast<const FXDescrStruct*>(&ship);
  auto* fx = dynamic_cast<TestEffect*>(ship->SpawnEffect(templ, desc));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetTemplate(), templ);
  EXPECT_EQ(fx->desc, desc);
  EXPECT_EQ(ship->Children()->back(), fx);

  auto* cfg = new TestConfig();
  cfg->parent = ship;
  auto* fx2 = dynamic_cast<TestEffect*>(templ->SpawnEffect2(cfg));
  ASSERT_NE(fx2, nullptr);
  EXPECT_EQ(cfg->owner, fx2);
  EXPECT_EQ(fx2->config, cfg);
  // The configuration is released by the spawn itself, so the caller must not free it afterwards.
  // It can still be read here because the queue has not been processed.
  EXPECT_TRUE(cfg->IsReleased());
  EXPECT_EQ(ship->Children()->back(), fx2);

  std::vector<TBaseRenderUnit*> templates{templ};
  EXPECT_EQ(TBaseRenderUnit::FindFXTemplate(nullptr, "fx_burst", &templates), templ);
  // Template names are compared with case, unlike unit names in FindChildBRU.
  EXPECT_EQ(FirstReport([&] { TBaseRenderUnit::FindFXTemplate(nullptr, "FX_BURST", &templates); }),
            "TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"FX_BURST\" (see \"data/fx/*.lua\")");
  // Any engine object without IFXConfigBase will do here; the watcher's QueryInterface does not
  // know it.
  auto* plain = new FreeWatcher();
  EXPECT_EQ(FirstReport([&] { templ->SpawnEffect2(plain); }),
            "TBaseRenderUnit.SpawnEffect2: _fConfig.QueryInterface(IID_IFXConfigBase, fCB)<>S_OK: "
            "[TestEffect, name: \"fx_burst\", strID: \"\"]");
  plain->Free();
  templ->Free();
}

// Without a container the lookups just answer false, while the removals report an error.
TEST_F(TreeTest, HelpersWithoutAContainer) {
  TestUnit* u = Unit(root, "u");
  TBaseRenderUnit* h = nullptr;
  EXPECT_FALSE(u->GetHelper("gun", h));
  EXPECT_FALSE(u->GetUHelper("gun", h));
  EXPECT_FALSE(u->GetUHelperByIndex(0, h));
  EXPECT_EQ(FirstReport([&] { u->RemoveHelper("gun"); }), "TBaseRenderUnit.RemoveHelper: u have no helpers");
  EXPECT_EQ(FirstReport([&] { u->RemoveUHelper("gun"); }), "TBaseRenderUnit.RemoveUHelper: u have no helpers");
  EXPECT_EQ(FirstReport([&] { u->RemoveUHelperByRef(u); }), "TBaseRenderUnit.RemoveUHelper: u have no helpers");
}

}  // namespace
}  // namespace rutest

namespace rutest {
namespace {

// A rotator that moves the unit along x by the time it was given.
class ShiftRotator : public ClamClass, public IBRURotator {
 public:
  explicit ShiftRotator(TBaseRenderUnit* carrier) : ClamClass(carrier) {}
  void Advance(float ms) override { shift += ms; }
  // _41 is the x translation of a Direct3D matrix, so the accumulated time shows directly as a
  // shift along x.
  void ApplyRotation(D3DXMATRIX& world) override { world._41 += shift; }
  // The copy is bound to the new carrier and starts with the time gathered so far; from then on
  // the two advance separately.
  IBRUComponent* CopyToCarrier(TBaseRenderUnit* carrier) override {
    auto* r = new ShiftRotator(carrier);
    r->shift = shift;
    return r;
  }
  float shift = 0;
};

// A unit answering the render pause.
class PausedUnit : public TestUnit, public IRenderPause {
 public:
  VL_BRU_CLASS(PausedUnit)
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (iid == IID_IRenderPause) {
      *out = static_cast<IRenderPause*>(this);
      return S_OK;
    }
    return TestUnit::QueryInterface(iid, out);
  }
  bool IsPaused() override { return true; }
};

// Ticks call Advance and transforms call ApplyRotation. After 5 ms the unit stands at x = 5, and
// its copy gets a rotator of its own that also starts at 5.
TEST_F(TreeTest, RotatorAdvancesInTicksAppliesInTransformsAndCopies) {
  BRUMakers().rotator = [](TBaseRenderUnit* u) { return new ShiftRotator(u); };
  TestUnit* u = Unit(root, "u");
  IBRURotator* r = nullptr;
  ASSERT_TRUE(u->GetRotator(r));
  root->MakeTicks(5);
  root->SmartTransform(nullptr);
  EXPECT_FLOAT_EQ(u->WorldMatrix()._41, 5);
  TBaseRenderUnit* copy = u->CreateCopy(u->GetClass(), root);
  root->AddChild(copy);
  IBRURotator* cr = nullptr;
  ASSERT_TRUE(copy->GetRotator(cr));
  EXPECT_NE(cr, r);
  EXPECT_FLOAT_EQ(static_cast<ShiftRotator*>(cr)->shift, 5);

  PausedUnit* p = TBaseRenderUnit::Create<PausedUnit>(root);
  root->AddChild(p);
  IBRURotator* pr = nullptr;
  ASSERT_TRUE(p->GetRotator(pr));
  root->MakeTicks(5);
  // The unit answers IRenderPause with true, so its rotator gets no time, while the running one
  // goes from 5 to 10 in the same tick.
  EXPECT_FLOAT_EQ(static_cast<ShiftRotator*>(pr)->shift, 0);
  EXPECT_FLOAT_EQ(static_cast<ShiftRotator*>(r)->shift, 10);
}

// A helper container: named child units.
class TestHelpers : public TBaseRenderUnit, public IBRUHelpersContainer {
 public:
  VL_BRU_CLASS(TestHelpers)
  TBaseRenderUnit* Add(const std::string& name, const D3DXVECTOR3& position, float) override {
    TestUnit* h = Create<TestUnit>(this);
    h->SetName(name);
    h->SetPosition(position);
    AddChild(h);
    return h;
  }
  void AddFromCM(CMTreeClass*) override {}
  // The lookup inherits the case-insensitive search of FindChildBRU, so "GUN" finds "gun". For an
  // unknown name out becomes null.
  bool Get(const std::string& name, TBaseRenderUnit*& out) override {
    out = FindChildBRU(name);
    return out != nullptr;
  }
  bool GetByIndex(int32_t index, TBaseRenderUnit*& out) override { return GetChild(index, out); }
  // An unknown name leaves the output matrix as the caller passed it.
  void GetWorldMatrix(const std::string& name, D3DXMATRIX& out) override {
    if (TBaseRenderUnit* h = FindChildBRU(name)) h->GetWorldMatrix(out);
  }
  // Only marks the helper; it drops out of lookups at the next clean-up pass.
  void Remove(const std::string& name) override {
    if (TBaseRenderUnit* h = FindChildBRU(name)) h->MarkForRelease();
  }
  bool FindByRef(TBaseRenderUnit* ref) override { return ContainsUnit(ref); }
  void MarkWithLamps(float) override {}
};

TEST_F(TreeTest, HelpersLiveInOneContainerChildThatIsNotCopied) {
  BRUMakers().helpers = [](TBaseRenderUnit* u) {
    TestHelpers* c = TBaseRenderUnit::Create<TestHelpers>(u);
    // This flag makes CreateCopy leave the container out, so a copied unit starts without helpers.
    c->_Include(BRU_DONTCREATECOPY);
    return c;
  };
  TestUnit* u = Unit(root, "u");
  TBaseRenderUnit* gun = u->AddHelper("gun", D3DXVECTOR3(1, 2, 3));
  u->AddHelper("engine", D3DXVECTOR3(0, 0, -4));
  ASSERT_EQ(u->Children()->size(), 1u);
  TBaseRenderUnit* h = nullptr;
  EXPECT_TRUE(u->GetHelper("GUN", h));
  EXPECT_EQ(h, gun);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 10, 0, 0);
  u->SetTransformMatrix(m);
  root->SmartTransform(nullptr);
  u->GetHelperWorldMatrix("gun", m);
  // The helper sits at x = 1 in its carrier, which is moved by 10, giving 11. SmartTransform must
  // have run first, since it carries the new matrix down to the helper.
  EXPECT_FLOAT_EQ(m._41, 11);
  u->RemoveHelper("gun");
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  EXPECT_FALSE(u->GetHelper("gun", h));
  TBaseRenderUnit* copy = u->CreateCopy(u->GetClass(), root);
  root->AddChild(copy);
  // The container was the only child, so the copy has no child list at all: Children() is null,
  // not an empty vector.
  EXPECT_EQ(copy->Children(), nullptr);
  EXPECT_FALSE(copy->GetHelper("engine", h));
}

TEST_F(TreeTest, PhysicOpsAndRenderObjectsNeedTheirMakers) {
  BRUMakers().renderObject = nullptr;
  TestUnit* u = Unit(root, "u");
  void* ops = nullptr;
  EXPECT_EQ(u->QueryInterface(IID_IPhysicOps, &ops), E_NOINTERFACE);
  EXPECT_EQ(FirstReport([&] { u->CreateRenderObject(0, 0); }),
            "TBaseRenderUnit.CreateRenderObject: no render-object maker, " + u->Describe());
  auto* made = new FakeRO("sky", {});
  BRUMakers().renderObject = [made](uint64_t, uint64_t) { return made; };
  EXPECT_EQ(u->CreateRenderObject(0x2A, 0), made);
  EXPECT_EQ(u->FindRenderObject("SKY"), made);
  u->SetRenderObjectsHighFlag();
  // The flag belongs to the upper half of the 64-bit flags, hence the shift by 32. The cast comes
  // first because shifting a 32-bit value that far would be undefined.
  EXPECT_EQ(made->flags, uint64_t(RO_HIDDEN_HI) << 32);
  std::shared_ptr<int> releases = made->releases;
  u->MarkForRelease();
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  // The discard already releases render objects; they do not wait for Process.
  EXPECT_EQ(*releases, 1);
  delete made;
}

}  // namespace
}  // namespace rutest
