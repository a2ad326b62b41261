// Levels of detail chosen by screen value, rotators turning their units, and
// killers removing their unit when the linked object goes.
#include <cmath>

#include "render/GoldenFrameFixture.h"
#include "scene/RE_LOD.h"
#include "scene/RE_Rotator.h"
#include "scene/SceneTestFixture.h"

namespace {

using scenetest::SceneTest;
using vlmath::kPi;

// Distinct render-object addresses for the list; Select never draws them.
TRenderObject* Tag(int i) {
  static char tags[4];
  return reinterpret_cast<TRenderObject*>(&tags[i]);
}

TEST(LOD, TheFirstLevelAboveTheValueIsChosenElseTheLast) {
  TBRULOD lod;
  lod.AddLevel("base", Tag(2), 100);
  lod.SetList({{"base_lod_20", 20, Tag(0)}, {"base_lod_50", 50, Tag(1)}});
  const struct {
    float value;
    int level;
  } cases[] = {{0, 0}, {10, 0}, {19.9f, 0}, {20, 1}, {30, 1}, {50, 2}, {99, 2}, {100, 2}, {150, 2}};
  for (const auto& c : cases) EXPECT_EQ(lod.Select(c.value), Tag(c.level)) << c.value;
  // Sorted order, and nothing past the end.
  EXPECT_EQ(lod.GetRO(0), Tag(0));
  EXPECT_EQ(lod.GetRO(2), Tag(2));
  EXPECT_EQ(lod.GetRO(3), nullptr);
  TBRULOD empty;
  EXPECT_EQ(empty.Select(10), nullptr);
  EXPECT_EQ(empty.GetRO(0), nullptr);
}

class RotatorTest : public SceneTest {};

TEST_F(RotatorTest, AnglesAdvanceByTurnsPerSecondAndWrap) {
  auto* u = TBaseRenderUnit::Create<rutest::TestUnit>(root);
  root->AddChild(u);
  RotatorClass* r = RotatorOf(u);
  ASSERT_NE(r, nullptr);
  r->SetMode(ROT_Z)->SetSpeedZ(0.25f)->SetSpeedX(1.0f);
  u->MakeTicks(1000);  // a quarter turn about Z; X is not in the mode
  EXPECT_NEAR(r->AngleZ(), kPi / 2, 1e-4);
  EXPECT_EQ(r->AngleX(), 0.0f);
  u->SetPosition(D3DXVECTOR3(0, 0, 0));
  D3DXMATRIX m;
  u->GetTransformMatrix(m);
  m._11 = 1, m._12 = 0, m._13 = 0;  // the unit's x axis
  u->SetTransformMatrix(m);
  Transform();
  // The x axis turned a quarter about Z: it now points along y.
  EXPECT_NEAR(u->WorldMatrix()._11, 0.0f, 1e-5);
  EXPECT_NEAR(u->WorldMatrix()._12, 1.0f, 1e-5);
  u->MakeTicks(3500);  // 1.125 turns in all: wrapped into 0..2 pi
  EXPECT_NEAR(r->AngleZ(), 2 * kPi * 0.125f, 1e-3);
  r->SetSpeedZ(-0.25f);
  u->MakeTicks(1000);  // backwards past 0
  EXPECT_NEAR(r->AngleZ(), 2 * kPi * 0.875f, 1e-3);
}

TEST_F(RotatorTest, APortalTurnsEveryAxisAndACopyKeepsTheAnglesButNotTheOwnAxis) {
  auto* u = TBaseRenderUnit::Create<rutest::TestUnit>(root);
  root->AddChild(u);
  u->_Include2(BRUO_PORTAL);
  RotatorClass* r = RotatorOf(u);
  r->SetSpeedX(0.5f)->SetSpeedY(0.5f)->SetSpeedAxis(0.5f)->SetAxis(0, 0, 1);
  u->MakeTicks(500);
  EXPECT_NEAR(r->AngleX(), kPi / 2, 1e-4);
  EXPECT_NEAR(r->AngleY(), kPi / 2, 1e-4);
  EXPECT_NEAR(r->AngleAxis(), kPi / 2, 1e-4);
  auto* copy = dynamic_cast<RotatorClass*>(r->CopyToCarrier(u));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->AngleX(), r->AngleX());
  EXPECT_EQ(copy->AngleAxis(), 0.0f);
  copy->Release();
  DestroyManager().Process();
}

TEST_F(RotatorTest, AKillerRemovesItsUnitAtTheEndOfTheFrameTheLinkGoes) {
  auto* victim = TBaseRenderUnit::Create<rutest::TestUnit>(root);
  auto* link = TBaseRenderUnit::Create<rutest::TestUnit>(root);
  victim->SetName("victim");
  root->AddChild(victim);
  root->AddChild(link);
  victim->AttachKiller(link);
  EndFrame();
  EXPECT_EQ(root->FindChildBRU("victim"), victim);  // nothing happens while the link lives
  link->MarkForRelease();
  EndFrame();  // the link goes: the victim is marked in this clean-up
  EXPECT_TRUE(victim->_Is(BRU_MARKEDFORRELEASE) || root->FindChildBRU("victim") == nullptr);
  EndFrame();
  EXPECT_EQ(root->FindChildBRU("victim"), nullptr);
}

TEST_F(RotatorTest, AKillerNeedsAUnitAndALink) {
  auto* u = TBaseRenderUnit::Create<rutest::TestUnit>(root);
  root->AddChild(u);
  EXPECT_EQ(vltest::FirstReport([&] { KillerClass::Init(u, nullptr); }), "KillerClass.Init: _link = nil");
  EXPECT_EQ(vltest::FirstReport([&] { KillerClass::Init(nullptr, u); }), "KillerClass.Init: bruToKill = nil");
}

// The sample station's ring is a cylinder part turning about its axis.
using SampleRing = vltest::GoldenFrameFixture;

TEST_F(SampleRing, TheStationRingTurnsAndDrawsEvenWhenHidden) {
  BuildSampleScene(root);
  TBaseRenderUnit* station = root->FindChildBRU("station");
  ASSERT_NE(station, nullptr);
  auto* ring = dynamic_cast<TCylinder*>(station->FindChildBRU("station_ring"));
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->_Is(BRU_MOUNTED));
  EXPECT_EQ(ring->LOD()->Levels().size(), 1u);
  RotatorClass* r = RotatorOf(ring);
  ASSERT_NE(r, nullptr);
  camera_->SetPosAndTarget(D3DXVECTOR3(80, -15, 80), D3DXVECTOR3(110, 15, 35));
  const vltest::Image before = Frame();
  root->MakeTicks(2500);  // an eighth of a turn at 0.05 turns per second
  EXPECT_NEAR(r->AngleZ(), 2 * kPi / 8, 1e-3);
  ring->SetVisible(false);
  const vltest::Image after = Frame();
  ASSERT_EQ(before.width, kWidth);
  ASSERT_EQ(after.width, kWidth);
  // The pods moved: the two frames differ where the ring is drawn.
  int changed = 0;
  for (size_t i = 0; i < before.rgb.size(); ++i) changed += std::abs(before.rgb[i] - after.rgb[i]) > 40;
  EXPECT_GT(changed, 30);
}

}  // namespace
