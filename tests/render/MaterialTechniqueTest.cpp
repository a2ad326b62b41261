// The texturing technique table: render states on stage 0, the stage states
// of stages 0 and 1 and their restore lists, technique changes and reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/RE_Materials.h"
#include "render/RE_TextureProperties.h"
#include "support/ReportCapture.h"

namespace {

using SS = std::vector<std::pair<D3DTEXTURESTAGESTATETYPE, DWORD>>;
using RS = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;

// The tests compare these lists as whole vectors, so the order of the pairs counts as much as
// their values. With blending off only the switch is expected, with no source or destination
// factor after it.
const RS kOff = {{D3DRS_ALPHABLENDENABLE, 0}};
const RS kAdd = {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}};
const RS kAlpha = {{D3DRS_ALPHABLENDENABLE, 1},
                   {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                   {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
// Nearly every row expects this for stage 1; technique 90 expects it for stage 0 as well.
const SS kDisabled = {{D3DTSS_COLOROP, D3DTOP_DISABLE}, {D3DTSS_ALPHAOP, D3DTOP_DISABLE}};

// The argument comes before the operation here, while Color puts the operation first. Building one
// through the other would fail the ordered comparison, although the states are the same.
SS Select(DWORD arg) {
  return {{D3DTSS_COLORARG1, arg}, {D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
}
SS Color(DWORD op, DWORD a, DWORD b) { return {{D3DTSS_COLOROP, op}, {D3DTSS_COLORARG1, a}, {D3DTSS_COLORARG2, b}}; }
SS Alpha(DWORD op, DWORD a, DWORD b) { return {{D3DTSS_ALPHAOP, op}, {D3DTSS_ALPHAARG1, a}, {D3DTSS_ALPHAARG2, b}}; }
// The first list is taken by value, so appending changes only the copy, and the parts keep the
// order in which they are joined.
SS Join(SS a, const SS& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Indexed by the k of Table's loop: a family's three consecutive techniques differ in this
// operation on one of their stages.
const DWORD kMod[3] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X};
SS Modulated(int k) { return Join(Color(kMod[k], D3DTA_TEXTURE, D3DTA_DIFFUSE), {{D3DTSS_ALPHAOP, D3DTOP_DISABLE}}); }

// What one technique must build. An empty list is an expectation too: technique 113 must leave no
// render states and no stage states at all.
struct Row {
  int32_t technique;
  RS blend;
  SS stage0, stage1, restore0, restore1;
};

// Eleven single rows and seven families of three, 32 in all. The loop's k is added to a family's
// first number, so k = 1 yields 31, 41, 61, 81, 101, 111 and 115.
std::vector<Row> Table() {
  std::vector<Row> t = {
      {10, kOff, Select(D3DTA_DIFFUSE), kDisabled, {}, {}},
      {20, kOff, Select(D3DTA_TEXTURE), kDisabled, {}, {}},
      {50, kAdd, Select(D3DTA_TEXTURE), kDisabled, {}, {}},
      {51, kAdd, Select(D3DTA_DIFFUSE), kDisabled, {}, {}},
      {70, kAlpha,
       {{D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}},
       {{D3DTSS_ALPHAOP, D3DTOP_DISABLE}}, {}, {}},
      {90, kAlpha, kDisabled, kDisabled, {}, {}},
      {113, {}, {}, {}, {}, {}},
      {130, kOff, {}, {}, {}, {}},
      {131, kOff, {}, {}, {}, {}},
      {132, kOff, {}, {}, {}, {}},
      {133, kOff, Select(D3DTA_TEXTURE), kDisabled, {}, {}},
  };
  for (int k = 0; k < 3; ++k) {
    t.push_back({30 + k, kOff, Modulated(k), kDisabled, {}, {}});
    // Stage 1 adds its texture to the result of stage 0 (D3DTA_CURRENT) and reads coordinate set
    // 0, so both stages sample with the same coordinates.
    t.push_back({40 + k, kOff, Modulated(k),
                 Join(Join({{D3DTSS_TEXCOORDINDEX, 0}}, Color(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT)),
                      {{D3DTSS_ALPHAOP, D3DTOP_DISABLE}}),
                 {}, {}});
    t.push_back({60 + k, kAdd, Modulated(k), kDisabled, {}, {}});
    // The three modulated alpha blends differ in their alpha: 80 and up multiply texture by
    // diffuse alpha, 100 and up take the texture's alone, 110 and up double the product.
    t.push_back({80 + k, kAlpha,
                 Join(Color(kMod[k], D3DTA_TEXTURE, D3DTA_DIFFUSE), Alpha(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE)),
                 kDisabled, {}, {}});
    t.push_back({100 + k, kAlpha,
                 Join(Color(kMod[k], D3DTA_TEXTURE, D3DTA_DIFFUSE),
                      {{D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}}),
                 kDisabled, {}, {}});
    t.push_back({110 + k, kAlpha,
                 Join(Color(kMod[k], D3DTA_TEXTURE, D3DTA_DIFFUSE),
                      Alpha(D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE)),
                 kDisabled, {}, {}});
    // The stages swap coordinate sets: stage 0 reads set 1 and stage 1 reads set 0. The restore
    // lists therefore hold the opposite values, giving each stage the set of its own number again.
    t.push_back({114 + k, kOff,
                 Join(Join({{D3DTSS_TEXCOORDINDEX, 1}}, Color(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE)),
                      {{D3DTSS_ALPHAOP, D3DTOP_DISABLE}}),
                 Join(Join({{D3DTSS_TEXCOORDINDEX, 0}}, Color(kMod[k], D3DTA_TEXTURE, D3DTA_CURRENT)),
                      {{D3DTSS_ALPHAOP, D3DTOP_DISABLE}}),
                 {{D3DTSS_TEXCOORDINDEX, 0}}, {{D3DTSS_TEXCOORDINDEX, 1}}});
  }
  return t;
}

SS Stages(const std::vector<TStageStateRecord>& list) {
  SS out;
  for (const auto& r : list) out.push_back({r.type, r.value});
  return out;
}
RS States(const std::vector<TRenderStateRecord>& list) {
  RS out;
  for (const auto& r : list) out.push_back({r.state, r.value});
  return out;
}

class MaterialTechniqueTest : public ::testing::Test {
 protected:
  void SetUp() override { vltest::HaltAtOnceForReports(); }
  void TearDown() override { m_->Free(); }
  // The framework builds a new fixture for each test, so this material is always fresh; TearDown
  // frees it.
  MaterialClass* m_ = new MaterialClass();
};

// All rows run on one material, so states left over from the previous technique would show as
// well: 113 comes right after 90 and must end with empty lists.
TEST_F(MaterialTechniqueTest, EveryTechniqueBuildsItsStates) {
  for (const Row& r : Table()) {
    SCOPED_TRACE(r.technique);
    m_->SetTexturingTechnique(r.technique);
    EXPECT_EQ(m_->GetTexturingTechnique(), r.technique);
    // An assertion rather than an expectation, because the lines below index stages 0 to 2 and
    // would go past the end if there were fewer.
    ASSERT_EQ(m_->StageCount(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m_->GetTextureProp(i)->Stage(), i);
    EXPECT_EQ(States(m_->GetTextureProp(0)->RenderStateList()), r.blend);
    EXPECT_EQ(Stages(m_->GetTextureProp(0)->SetList()), r.stage0);
    EXPECT_EQ(Stages(m_->GetTextureProp(1)->SetList()), r.stage1);
    EXPECT_EQ(Stages(m_->GetTextureProp(0)->RestoreList()), r.restore0);
    EXPECT_EQ(Stages(m_->GetTextureProp(1)->RestoreList()), r.restore1);
    EXPECT_TRUE(m_->GetTextureProp(2)->SetList().empty());
    EXPECT_TRUE(m_->GetTextureProp(1)->RenderStateList().empty());
  }
}

// The bias serves as a marker: setting the technique again must keep both the stage object and the
// value changed on it, so nothing is rebuilt.
TEST_F(MaterialTechniqueTest, SameTechniqueChangesNothingAndLargeOnesBecomeTen) {
  m_->SetTexturingTechnique(30);
  TexturePropertiesClass* first = m_->GetTextureProp(0);
  first->SetMipLODBias(0.75f);
  m_->SetTexturingTechnique(30);
  EXPECT_EQ(m_->GetTextureProp(0), first);
  EXPECT_FLOAT_EQ(m_->GetTextureProp(0)->MipLODBias(), 0.75f);

  // 300 is quietly replaced by 10, whereas 254 in the next test is still reported as unknown, so
  // the bound lies between them.
  m_->SetTexturingTechnique(300);
  EXPECT_EQ(m_->GetTexturingTechnique(), 10);
  EXPECT_EQ(Stages(m_->GetTextureProp(0)->SetList()), Select(D3DTA_DIFFUSE));
}

// The stage count is checked after each report: even a refused technique must leave three stages,
// so that indexing them stays valid.
TEST_F(MaterialTechniqueTest, UnknownTechniqueIsReportedAfterTheStagesWereAdded) {
  for (int32_t t : {99, 0, 254}) {
    EXPECT_EQ(vltest::FirstReport([&] { m_->SetTexturingTechnique(t); }), "utt");
    EXPECT_EQ(m_->StageCount(), 3u);
  }
}

// -1 stands for no technique chosen yet. The stages exist from construction, with empty state
// lists.
TEST_F(MaterialTechniqueTest, NewMaterialHasThreeUntexturedStages) {
  EXPECT_EQ(m_->GetTexturingTechnique(), -1);
  ASSERT_EQ(m_->StageCount(), 3u);
  EXPECT_TRUE(m_->GetTextureProp(0)->SetList().empty());
  EXPECT_EQ(m_->GetPrimitiveCount(), 0);
}

}  // namespace
