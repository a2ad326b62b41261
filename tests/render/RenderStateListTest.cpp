// The render-state lists of one owner: tagged entries, removal by state and
// by name, the flag-word table and the binding to the owner.
#include <gtest/gtest.h>

#include <memory>

#include "platform/RecordingDevice.h"
#include "tests/render/RecordingD3D.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"

namespace {

using platform::CallText;

// Fills a manager's set and restore lists from flag words or single calls, then reads the lists
// back or applies them to a recording device. An entry is identified by its state together with
// its name, which decides whether a new value replaces an old one or is added. The last tests bind
// the manager to an owner and let either of them go first. A test that ends the manager's life
// itself sets m_ to null, so TearDown does not free it twice.
class RenderStateListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_) m_->Free();
    DestroyManager().Process();
  }
  RenderStateManagerClass* m_ = new RenderStateManagerClass();
};

// Leaves out the names, so lists can be compared by state, value and order alone.
std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> Pairs(const std::vector<TRSType>& l) {
  std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> out;
  for (const TRSType& e : l) out.emplace_back(e.state, e.value);
  return out;
}

TEST_F(RenderStateListTest, FlagTable) {
  // Most states are switched on with all bits set; the depth test uses 1 and the cull mode its own
  // values.
  constexpr DWORD T = 0xFFFFFFFFu;
  // The position in this list is the bit number: bit 0 turns the depth test on, bit 1 turns it
  // off, and bit 20 gives the last cull mode.
  const std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> expected = {
      {D3DRS_ZENABLE, 1},           {D3DRS_ZENABLE, 0},          {D3DRS_LIGHTING, T},
      {D3DRS_LIGHTING, 0},          {D3DRS_ZWRITEENABLE, T},     {D3DRS_ZWRITEENABLE, 0},
      {D3DRS_DITHERENABLE, T},      {D3DRS_DITHERENABLE, 0},     {D3DRS_ALPHABLENDENABLE, T},
      {D3DRS_ALPHABLENDENABLE, 0},  {D3DRS_SPECULARENABLE, T},   {D3DRS_SPECULARENABLE, 0},
      {D3DRS_COLORVERTEX, T},       {D3DRS_COLORVERTEX, 0},      {D3DRS_NORMALIZENORMALS, T},
      {D3DRS_NORMALIZENORMALS, 0},  {D3DRS_CLIPPING, T},         {D3DRS_CLIPPING, 0},
      {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_CULLMODE, D3DCULL_CW}, {D3DRS_CULLMODE, D3DCULL_CCW}};
  // Each bit alone adds exactly its entry, to the set list and to the restore list.
  for (size_t i = 0; i < expected.size(); ++i) {
    // A new manager for each bit, because a second entry for the same state and name would replace
    // the first.
    RenderStateManagerClass* m = new RenderStateManagerClass();
    m->AddStatesFromFlags(uint64_t(1) << i, uint64_t(1) << i);
    EXPECT_EQ(Pairs(m->SetList()), (std::vector{expected[i]})) << "bit " << i;
    EXPECT_EQ(Pairs(m->RestoreList()), (std::vector{expected[i]})) << "bit " << i;
    EXPECT_EQ(m->SetList()[0].name, "");
    m->Free();
  }
  // Bits outside the table, and the high word, add nothing.
  m_->AddStatesFromFlags(~uint64_t(0x1FFFFF), ~uint64_t(0x1FFFFF));
  EXPECT_TRUE(m_->SetList().empty());
  EXPECT_TRUE(m_->RestoreList().empty());
}

TEST_F(RenderStateListTest, TypicalFlagWords) {
  // 0x2002A has bits 1, 3, 5 and 17 set, the off entries of four states. 0x10015 has bits 0, 2, 4
  // and 16, the matching on entries, so restoring undoes each set state.
  m_->AddStatesFromFlags(0x2002A, 0x10015);
  EXPECT_EQ(Pairs(m_->SetList()), (std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>{
                                      {D3DRS_ZENABLE, 0},
                                      {D3DRS_LIGHTING, 0},
                                      {D3DRS_ZWRITEENABLE, 0},
                                      {D3DRS_CLIPPING, 0}}));
  EXPECT_EQ(Pairs(m_->RestoreList()), (std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>{
                                          {D3DRS_ZENABLE, 1},
                                          {D3DRS_LIGHTING, 0xFFFFFFFFu},
                                          {D3DRS_ZWRITEENABLE, 0xFFFFFFFFu},
                                          {D3DRS_CLIPPING, 0xFFFFFFFFu}}));
  // Opposite bits of one state both stay, in table order; the later one wins on the device.
  RenderStateManagerClass* m = new RenderStateManagerClass();
  // Bit 0 adds the depth test with 1, then bit 1 finds the same state and empty name and
  // overwrites the value with 0. One entry is left.
  m->AddStatesFromFlags(0x3, 0);
  EXPECT_EQ(m->SetList().size(), 1u);  // same state, same (empty) name: the value is replaced
  EXPECT_EQ(m->SetList()[0].value, 0u);
  m->Free();
}

TEST_F(RenderStateListTest, TaggedEntries) {
  m_->AddSetState(D3DRS_FOGENABLE, 1, "fog");
  // Same state and same name: the value is replaced and the list does not grow.
  m_->AddSetState(D3DRS_FOGENABLE, 0, "fog");
  ASSERT_EQ(m_->SetList().size(), 1u);
  EXPECT_EQ(m_->SetList()[0].value, 0u);
  // Another name makes a second entry for the same state, so two users of one state do not
  // overwrite each other.
  m_->AddSetState(D3DRS_FOGENABLE, 1, "other");
  m_->AddSetState(D3DRS_LIGHTING, 0, "");
  m_->AddSetState(D3DRS_FOGCOLOR, 0xFF00FF00u, "fog");
  EXPECT_EQ(m_->SetList().size(), 4u);
  // Takes out both entries tagged fog, the enable and the colour, and keeps the order of the rest.
  m_->RemoveSetStatesByName("fog");
  ASSERT_EQ(m_->SetList().size(), 2u);
  EXPECT_EQ(m_->SetList()[0].name, "other");
  EXPECT_EQ(m_->SetList()[1].state, D3DRS_LIGHTING);
  m_->RemoveSetState(D3DRS_FOGENABLE);  // whatever its name
  ASSERT_EQ(m_->SetList().size(), 1u);
  m_->AddRestoreState(D3DRS_LIGHTING, 1, "");
  m_->AddRestoreState(D3DRS_FOGENABLE, 0, "fog");
  // Works on both lists: the lighting entries have an empty name and go, while the tagged restore
  // entry stays.
  m_->ClearUnnamed();
  EXPECT_TRUE(m_->SetList().empty());
  ASSERT_EQ(m_->RestoreList().size(), 1u);
  EXPECT_EQ(m_->RestoreList()[0].name, "fog");
  m_->RemoveRestoreState(D3DRS_FOGENABLE);
  EXPECT_TRUE(m_->RestoreList().empty());
}

TEST_F(RenderStateListTest, ApplySendsEveryEntryInOrderUncached) {
  vltest::RecordingD3D rec;
  auto& log = rec.log;
  d3dd = rec.dev;
  // 0x10029 has bits 0, 3, 5 and 16 set, giving four set entries; 0x2 gives one restore entry.
  m_->AddStatesFromFlags(0x10029, 0x2);
  m_->ApplySetStates();
  // Applying again sends all four once more, since nothing is skipped as redundant here. With the
  // restore that makes 4 + 4 + 1 = 9 calls.
  m_->ApplySetStates();
  m_->ApplyRestoreStates();
  EXPECT_EQ(log->calls, (std::vector<std::string>{
                            CallText("SetRenderState", D3DRS_ZENABLE, 1),
                            CallText("SetRenderState", D3DRS_LIGHTING, 0),
                            CallText("SetRenderState", D3DRS_ZWRITEENABLE, 0),
                            CallText("SetRenderState", D3DRS_CLIPPING, 0xFFFFFFFFu),
                            CallText("SetRenderState", D3DRS_ZENABLE, 1),
                            CallText("SetRenderState", D3DRS_LIGHTING, 0),
                            CallText("SetRenderState", D3DRS_ZWRITEENABLE, 0),
                            CallText("SetRenderState", D3DRS_CLIPPING, 0xFFFFFFFFu),
                            CallText("SetRenderState", D3DRS_ZENABLE, 0)}));
  // The recording device is local to this test, so the global pointer must not outlive it.
  d3dd = nullptr;
}

TEST_F(RenderStateListTest, ReleasesItselfWhenTheOwnerGoes) {
  TEngineObject* owner = new TEngineObject();
  m_->Init(owner);
  EXPECT_EQ(m_->Owner(), owner);
  // The owner's end reaches the manager as a message: it drops its owner pointer, marks itself
  // released and waits in the destroy queue.
  owner->Free();
  EXPECT_EQ(m_->Owner(), nullptr);
  EXPECT_TRUE(m_->IsReleased());
  EXPECT_EQ(DestroyManager().Count(), 1u);
  DestroyManager().Process();
  // The manager is gone once the queue has run, so TearDown must not touch it.
  m_ = nullptr;
}

TEST_F(RenderStateListTest, FreedBeforeItsOwnerLeavesNoDanglingSubscription) {
  TEngineObject* owner = new TEngineObject();
  m_->Init(owner);
  m_->Free();
  m_ = nullptr;
  owner->NotifyAllSubscribers(2, 0);  // packs away cleared entries
  // No slot is left after packing, which shows that the manager took back its subscription when it
  // was freed.
  EXPECT_EQ(owner->SubscriberSlots(), 0u);
  owner->Free();  // must not message the freed manager
}

TEST_F(RenderStateListTest, AnswersItsInterface) {
  void* p = nullptr;
  ASSERT_EQ(m_->QueryInterface(IID_IRenderStatesInterface, &p), S_OK);
  // Both sides are cast to the interface before comparing, because a base class part can have
  // another address than the object itself.
  EXPECT_EQ(static_cast<IRenderStatesInterface*>(p), static_cast<IRenderStatesInterface*>(m_));
}

}  // namespace
