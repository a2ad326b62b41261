/*
 * Drives nozzle jets frame by frame and checks the trail of points they leave, the particles they
 * drop and the keys their templates read. The fixture builds a template from a Lua table, spawns a
 * jet from it under the root and ties the jet to a step nozzle. Frame then moves that nozzle and
 * ticks the jet, so the points come from known steps and times. Helpers and tests share the nozzle
 * pointer, which must be set before the first Frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "FXTestSupport.h"
#include "fx/FX_Jet.h"
#include "fx/FX_Templates.h"
#include "FXStepNozzle.h"
#include "core/LuaEval.h"

namespace {

using fxtest::StepNozzle;

class FXJetTest : public fxtest::FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    // Jets neither add points nor age them while this setting is 0, so it is switched on before
    // each test.
    SetIni("nozzlesEnable", "1");
  }
  void TearDown() override {
    NozzleJetTemplates().clear();
    FXTest::TearDown();
  }
  // Each call replaces the shared nozzle, so Frame moves the one of the latest jet. The template
  // goes on the list that Free drops at the end of a test.
  FXJetClass* Jet(float life, uint32_t color = 0xFFFFFFFF, float thickness = 10) {
    Lua("fx = {jet = {id = 'jet', type = 'nozzlejet', lifetime = " + std::to_string(life) + ", color = '" +
        HexColor(color) + "', thickness = " + std::to_string(thickness) + "}}");
    auto* templ = static_cast<FXJetClass*>(FXJetClass::NewUnit(nullptr));
    templ->CreateFromLua("jet");
    templates.push_back(templ);
    auto* jet = static_cast<FXJetClass*>(root->SpawnEffect(templ, nullptr));
    nozzle = new StepNozzle();
    jet->SetPositionSourceObject(nozzle);
    return jet;
  }
  static std::string HexColor(uint32_t c) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", c);
    return b;
  }
  // One frame: the nozzle moves by step at speed, then the jet ticks.
  void Frame(FXJetClass* jet, const D3DXVECTOR3& step, float ms) {
    nozzle->position += step;
    // ms becomes seconds here: a step of 10 in 100 ms is a speed of 100 units a second.
    nozzle->velocity = step / (ms * 0.001f);
    jet->Tick(ms);
  }
  void Free() {
    for (auto* t : templates) Drop(t);
  }
  StepNozzle* nozzle = nullptr;
  std::vector<TBaseRenderUnit*> templates;
};

TEST_F(FXJetTest, ARibbonHoldsAtMostFiftyPointsAndItsFirstIsTransparent) {
  FXJetClass* jet = Jet(100);
  Frame(jet, {0, 0, 1}, 1000.0f / 60);
  ASSERT_EQ(jet->Points().size(), 1u);
  EXPECT_EQ(jet->Points()[0].color >> 24, 0u);
  // With the first frame these are 81 frames, 1.35 s against a life of 100 s: no point ages out,
  // so the limit alone holds the count.
  for (int i = 0; i < 80; ++i) Frame(jet, {0, 0, 1}, 1000.0f / 60);
  EXPECT_EQ(jet->Points().size(), FXJetClass::kMaxPoints);
  EXPECT_EQ(jet->PointsAdded(), FXJetClass::kMaxPoints);
  Free();
}

// A jet whose ship let it go (its nozzle gone) follows the nozzle no more
// and adds no points; once its trail has aged out it is marked for release
// at its tick, drawn or not (a jet out of view holds its buffers too).
TEST_F(FXJetTest, AReleasedJetAddsNoPointsAndGoesOnceItsTrailAgedOutWithoutBeingDrawn) {
  FXJetClass* jet = Jet(1);
  for (int i = 0; i < 5; ++i) Frame(jet, {0, 0, 10}, 100);
  ASSERT_GE(jet->Points().size(), 2u);
  jet->_Include(BRU_JETSTATE2);
  Frame(jet, {0, 0, 10}, 100);
  EXPECT_EQ(jet->PositionSource(), nullptr);
  const size_t added = jet->PointsAdded();
  EXPECT_FALSE(jet->_Is(BRU_MARKEDFORRELEASE));
  // 12 frames of 100 ms are 1.2 s, longer than the 1 s a point lives, so even the newest point
  // ages out.
  for (int i = 0; i < 12; ++i) Frame(jet, {0, 0, 10}, 100);
  EXPECT_EQ(jet->PointsAdded(), added);
  EXPECT_LT(jet->Points().size(), 2u);
  EXPECT_TRUE(jet->_Is(BRU_MARKEDFORRELEASE));
  Free();
}

TEST_F(FXJetTest, PointsAgeByTheirFractionOfTheJetColour) {
  FXJetClass* jet = Jet(1, 0x80FF8040);
  Frame(jet, {0, 0, 10}, 100);  // born with 1 s of life
  Frame(jet, {0, 0, 10}, 500);
  // The first point: half its life left, colour scaled by alpha 0x80/0xFF x 1, opaque.
  ASSERT_EQ(jet->Points().size(), 2u);
  EXPECT_EQ(jet->Points()[0].color, ScaleColorRGB(0x80FF8040, ColorAlpha(0x80FF8040)) | 0xFF000000u);
  // Half a second and not 0.4: the 100 ms frame that bears a point takes nothing from its life,
  // only later frames do.
  EXPECT_NEAR(jet->Points()[0].remaining, 0.5f, 1e-4f);
  Frame(jet, {0, 0, 10}, 600);
  EXPECT_EQ(jet->Points().size(), 2u);  // the first aged out, the third came
  Free();
}

TEST_F(FXJetTest, ANozzleAtRestOrAThrustOfZeroLeavesNoLastingPoints) {
  struct Case {
    D3DXVECTOR3 step;
    float thrust;
  } cases[] = {{{0, 0, 0}, 1}, {{0, 0, 1e-5f}, 1}, {{0, 0, 10}, 0}};
  for (const Case& c : cases) {
    FXJetClass* jet = Jet(5);
    // A factor of 1 keeps the 5 s life, so the first two cases rest on the nozzle's speed alone; 0
    // takes the life away although the nozzle moves.
    jet->ScaleLifeTime(c.thrust);
    for (int i = 0; i < 3; ++i) Frame(jet, c.step, 100);
    // Each new point is born without life and goes at the next aging.
    EXPECT_LE(jet->Points().size(), 1u);
    for (const auto& p : jet->Points()) EXPECT_FALSE(std::isnan(FXBaseClass::LifeFraction(p.total, p.remaining)));
  }
  Free();
}

TEST_F(FXJetTest, NothingAgesOrComesWhileNozzlesAreDisabled) {
  FXJetClass* jet = Jet(5);
  Frame(jet, {0, 0, 10}, 100);
  SetIni("nozzlesEnable", "0");
  Frame(jet, {0, 0, 10}, 100);
  ASSERT_EQ(jet->Points().size(), 1u);
  EXPECT_NEAR(jet->Points()[0].remaining, 5, 1e-4f);
  Free();
}

TEST_F(FXJetTest, AParticleJetDropsParticlesAlongInterpolatedMoves) {
  Lua("fx = {dot = {id = 'dot', type = 'particle'},"
      "      pj = {id = 'pj', type = 'nozzlejet', lifetime = 2, thickness = 10, particles = {'dot'}}}");
  ReloadFxTemplates();
  ASSERT_EQ(NozzleJetTemplates().size(), 1u);
  auto* templ = static_cast<FXJetClass*>(NozzleJetTemplates()[0]);
  auto* jet = static_cast<FXJetClass*>(root->SpawnEffect(templ, nullptr));
  ASSERT_NE(jet->ParticleTemplate(), nullptr);
  TBaseRenderUnit* shipUnit = FXBaseClass::NewUnit(nullptr);
  nozzle = new StepNozzle();
  nozzle->unit = shipUnit;
  jet->SetPositionSourceObject(nozzle);
  jet->_Include(BRU_JETSTATE1);
  auto particles = [&] {
    std::vector<D3DXVECTOR3> out;
    for (TBaseRenderUnit* c : *jet->Children())
      if (auto* p = dynamic_cast<FXParticleClass*>(c)) {
        D3DXMATRIX m;
        p->GetTransformMatrix(m);
        out.emplace_back(m._41, m._42, m._43);
      }
    return out;
  };
  Frame(jet, {23, 0, 0}, 100);
  auto dropped = particles();
  ASSERT_EQ(dropped.size(), 4u);
  // Drops stand 5 apart: the move from 0 to 23 passes 5, 10, 15 and 20, and the last 3 units earn
  // none.
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(dropped[k].x, 5.0f * static_cast<float>(k + 1), 1e-4f);
  // A jump of 150 drops nothing and restarts from the new position.
  Frame(jet, {150, 0, 0}, 100);
  EXPECT_EQ(particles().size(), 4u);
  Frame(jet, {6, 0, 0}, 100);
  auto after = particles();
  ASSERT_EQ(after.size(), 5u);
  // The jump ended at 173 and the spacing starts afresh there, so the move on to 179 passes one
  // drop, at 178.
  EXPECT_NEAR(after.back().x, 173 + 5, 1e-3f);
  Drop(shipUnit);
}

TEST_F(FXJetTest, JetTemplatesReadTheirKeysAndAllowOneParticleOnly) {
  Lua("fx = {j = {id = 'j', type = 'nozzlejet', lifetime = 3, color = '40102030', thickness = 4,"
      "spawntimer_sec = 0.5}, k = {id = 'k', type = 'nozzlejet', particles = {'a', 'b'}}}");
  EXPECT_EQ(vltest::FirstReport([] { ReloadFxTemplates(); }), "FXJetClass.CreateFromLua: k: particle can be one only");
  // The fault in k must not cost j its place: j is read below as the first template of the list.
  ASSERT_GE(NozzleJetTemplates().size(), 1u);
  auto* j = static_cast<FXJetClass*>(NozzleJetTemplates()[0]);
  EXPECT_EQ(j->LifeTime(), 3);
  EXPECT_EQ(j->Color(), 0x40102030u);
  EXPECT_EQ(j->GetThickness(), 4);
  EXPECT_EQ(j->SpawnInterval(), 0.5f);
}

}  // namespace
