// The frame's render list: the four listing passes, their skip rules, the
// entries run on the recording device, and the blend status of render objects.
#include <filesystem>

#include "core/logFile.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

// Builds small unit trees under root and checks which units the listing passes take, in what order
// they run on the recording device, and how a unit becomes opaque or blended. SetUp hooks the
// render state maker so that restoring a unit's states leaves 200 + id in the log, next to the
// unit's own 100 + id mark. Listed() inspects the entries without running them, while RenderScene
// lists and runs them in one call. The MarkStates made by the hook belong to the fixture, which
// frees them before the base TearDown.
class RenderListTest : public RenderUnitTest {
 protected:
  void SetUp() override {
    RenderUnitTest::SetUp();
    // Each unit's render states mark their restore list (200 + id) on the device.
    BRUMakers().renderStates = [this](TBaseRenderUnit* u) {
      // The cast is unchecked, so a test that adds another kind of unit to the tree would read a
      // wrong id here.
      auto* s = new MarkStates(static_cast<TestUnit*>(u)->id);
      states.push_back(s);
      return s;
    };
  }
  void TearDown() override {
    for (MarkStates* s : states) s->Free();
    RenderUnitTest::TearDown();
  }
  // Lists the tree and answers (id, kind) of every entry, leaving the list empty.
  std::vector<std::pair<int, int>> Listed() {
    TRenderListClass& l = root->RenderList();
    l.ListTree(root);
    std::vector<std::pair<int, int>> out;
    for (ManagedObjectClass* slot : l.GetFrameList()) {
      auto* e = slot->DataObject<RenderListUnitClass>();
      out.push_back({static_cast<TestUnit*>(e->unit)->id, e->kind});
      // The id and kind are copied out first because the entry lives in the slot; clearing the
      // list afterwards only drops the pointers, so the slots have to be released one by one.
      slot->Release();
    }
    l.GetFrameList().clear();
    return out;
  }
  std::vector<MarkStates*> states;
};

TEST_F(RenderListTest, SmallTreeInPassOrderOnTheDevice) {
  // root -> ship(3, opaque) -> (fx(4, blended), bg7(layer 1, opaque))
  //      -> bg1(layer 1, opaque) -> bgb2(layer 1, blended)
  //      -> container -> c5(opaque)
  //      -> marked6(opaque, marked)
  TestUnit* ship = Unit(root, "ship", BRU_OPAQUE, 3);
  Unit(ship, "fx", BRU_BLENDED, 4);
  Unit(ship, "bg7", BRU_OPAQUE, 7)->SetLayer(1);
  TestUnit* bg = Unit(root, "bg1", BRU_OPAQUE, 1);
  Unit(bg, "bgb2", BRU_BLENDED, 2);
  // Called after bgb2 is attached, because the layer is handed down to the children present: bgb2
  // never sets a layer itself, yet it must draw before the ship.
  bg->SetLayerTree(1);
  TestUnit* container = Unit(root, "container", 0, 9);
  Unit(container, "c5", BRU_OPAQUE, 5);
  Unit(root, "marked6", BRU_OPAQUE, 6)->MarkForRelease();

  root->RenderScene();
  // Layer 1 comes first, opaque 7 and 1 and then blended 2, followed by layer 0 with opaque 3 and
  // 5 and then blended 4. Unit 7 precedes 1 because the ship's subtree is walked first, even in a
  // pass that skips the ship itself. The container (9) has neither blend flag and leaves no mark,
  // but its child is still reached; the marked unit 6 is dropped.
  EXPECT_EQ(Marks(), (std::vector<int>{107, 207, 101, 201, 102, 202, 103, 203, 105, 205, 104, 204}));
  EXPECT_TRUE(root->RenderList().GetFrameList().empty());
  EXPECT_EQ(root->RenderList().Pool()->GetCount(), 0);
  // Drawing stamps the last rendered matrix.
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  ship->SetTransformMatrix(m);
  // The new matrix has to be propagated before the scene is rendered. The ship hangs directly
  // under root, which adds no offset, so the stamped matrix equals m exactly.
  root->SmartTransform(nullptr);
  root->RenderScene();
  EXPECT_EQ(ship->LastRenderedMatrix(), m);
}

// A parent's begin and end entries enclose those of its children in the same pass, so the
// childless b has its two entries side by side. Hiding b does not remove them: visibility plays no
// part in listing.
TEST_F(RenderListTest, LeafEntriesAreNeighboursAndInvisibleUnitsAreListed) {
  TestUnit* a = Unit(root, "a", BRU_OPAQUE, 1);
  Unit(a, "b", BRU_OPAQUE, 2)->SetVisible(false);
  EXPECT_EQ(Listed(), (std::vector<std::pair<int, int>>{{1, RL_BEGIN}, {2, RL_BEGIN}, {2, RL_END}, {1, RL_END}}));
}

// Each row changes one condition: a unit is taken only if its blend flag matches the pass, the
// root has an environment and the unit is not marked for release. A unit with neither flag is
// skipped even in the opaque pass.
TEST_F(RenderListTest, SkipRules) {
  const struct {
    uint64_t flags;
    bool environment, marked;
    uint16_t pass;
    bool skipped;
  } cases[] = {
      {BRU_OPAQUE, true, false, BRU_PASS_OPAQUE, false},
      {BRU_OPAQUE, true, false, BRU_PASS_BLENDED, true},
      {BRU_BLENDED, true, false, BRU_PASS_BLENDED, false},
      {BRU_BLENDED, true, false, BRU_PASS_OPAQUE, true},
      {0, true, false, BRU_PASS_OPAQUE, true},
      {BRU_OPAQUE, false, false, BRU_PASS_OPAQUE, true},
      {BRU_OPAQUE, true, true, BRU_PASS_OPAQUE, true},
  };
  for (const auto& k : cases) {
    TestUnit* u = Unit(nullptr, "u", k.flags);
    root->hasEnvironment = k.environment;
    if (k.marked) u->MarkForRelease();
    EXPECT_EQ(u->IsSkippedInPass(k.pass), k.skipped) << k.flags << " " << k.pass;
    // The unit has no parent to own it, so the loop frees it before the next row.
    u->Free();
  }
  // Without an environment nothing of the scene is listed.
  Unit(root, "a", BRU_OPAQUE, 1);
  root->hasEnvironment = false;
  EXPECT_TRUE(Listed().empty());
}

TEST_F(RenderListTest, PreparationSetsTheEnvironmentAmbient) {
  TBRUEnvironmentView env;
  env.ambient = 0x00404040;
  BRUMakers().environment = [&env] { return &env; };
  TestUnit* u = Unit(root, "u", BRU_OPAQUE, 8);
  u->_Include2(BRUO_ENVAMBIENT);
  RenderListUnitClass entry(u, RL_PREPARE);
  RenderListUnitClass::Execute(&entry);
  // The ambient goes out before the unit's own preparation mark: state 139 is D3DRS_AMBIENT with
  // 0x00404040 (4210752), then the mark is 300 + id 8.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"SetRenderState(139,4210752)", "SetRenderState(60,308)"}));
  log->Clear();
  // An entry of a kind that Execute does not handle must leave the device untouched.
  RenderListUnitClass other(u, 4);
  RenderListUnitClass::Execute(&other);
  EXPECT_TRUE(log->calls.empty());
}

// The first material alone decides the status and the return value; a later one of the other sort
// only adds a line to the log. The log settings are program-wide, so they are saved here and put
// back before the log text is checked.
TEST_F(RenderListTest, BlendStatusFromTheFirstMaterial) {
  vltest::TempDir dir;
  std::filesystem::create_directories(dir.File("logs"));
  const bool oldEnabled = LogEnabled;
  const std::string oldFolder = LogFolder;
  LogEnabled = true;
  LogFolder = dir.File("logs");

  TestUnit* u = Unit(root, "u", BRU_OPAQUE);
  FakeRO blended("glass", {60});
  EXPECT_TRUE(TBaseRenderUnit::CheckBlendStatus(&blended, u));
  EXPECT_TRUE(u->_Is(BRU_BLENDED));
  EXPECT_FALSE(u->_Is(BRU_OPAQUE));
  using SV = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;
  EXPECT_EQ(blended.states->set, (SV{{D3DRS_ZWRITEENABLE, FALSE}}));
  EXPECT_EQ(blended.states->restore, (SV{{D3DRS_ZWRITEENABLE, TRUE}}));

  // Material 0 is opaque, so the unit turns back from blended to opaque, and the blended material
  // at index 1 is reported as mix [1]. The canopy below is the reverse case, reported as [2].
  FakeRO opaque("hull", {10, 60});
  EXPECT_FALSE(TBaseRenderUnit::CheckBlendStatus(&opaque, u));
  EXPECT_TRUE(u->_Is(BRU_OPAQUE));
  EXPECT_FALSE(u->_Is(BRU_BLENDED));
  FakeRO mixed("canopy", {112, 10});
  EXPECT_TRUE(TBaseRenderUnit::CheckBlendStatus(&mixed, u));
  // With no material there is nothing to judge by: the answer is false, but the unit keeps the
  // blended flag left by the canopy.
  FakeRO none("empty", {});
  EXPECT_FALSE(TBaseRenderUnit::CheckBlendStatus(&none, u));
  EXPECT_TRUE(u->_Is(BRU_BLENDED));

  const std::string text = dir.Read("logs/log.txt");
  LogEnabled = oldEnabled;
  LogFolder = oldFolder;
  EXPECT_NE(text.find("TBaseRenderUnit.CheckBlendStatus: can not mix blends and meshes [1]: " + u->Describe() +
                      ", geomobj: hull, material: mat1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("can not mix blends and meshes [2]: " + u->Describe() + ", geomobj: canopy, material: mat1"),
            std::string::npos);
}

}  // namespace
}  // namespace rutest
