// The sample scene's turret fires tracers at the station through the bullet
// effect once the templates of the sample fx table are built.
#include "fx/FX_Bullet.h"
#include "fx/FX_SampleGun.h"
#include "fx/FX_Templates.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_RenderObject.h"
#include "core/RE_Updater.h"

namespace {

class SampleGun : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    saved_ = GlobalUpdater();
    updater_ = new UpdaterManagerClass();
    GlobalUpdater() = updater_;
  }
  void TearDown() override {
    FXBulletClass::FreeSharedRenderObject();
    GoldenFrameFixture::TearDown();
    FXTemplates().clear();
    GlobalUpdater() = saved_;
    updater_->Free();
  }
  IUpdater* saved_ = nullptr;
  UpdaterManagerClass* updater_ = nullptr;
};

TEST_F(SampleGun, TheTurretFiresTracersAtTheStation) {
  BuildSampleScene(root);
  auto* gun = dynamic_cast<SampleGunUnit*>(root->FindChildBRU("sample_gun"));
  ASSERT_NE(gun, nullptr);
  // Nothing is fired before the templates exist.
  root->MakeTicks(1000);
  EXPECT_EQ(gun->Shots(), 0);
  LuaMachine()->RunCommand(
      "function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end\n"
      "function GetGameTable(name) local k = {} for key in pairs(_G[name] or {}) do table.insert(k, key) end "
      "table.sort(k) return table.concat(k, '^') .. (#k > 0 and '^' or '') end");
  ReloadFxTemplates();
  for (int i = 0; i < 4; ++i) root->MakeTicks(SampleGunUnit::kIntervalMs);
  ASSERT_NE(gun->Tracer(), nullptr);
  // The tracer that bursts where it strikes flies when the hit burst's template exists.
  bool hitBurst = false;
  for (TBaseRenderUnit* t : FXTemplates()) hitBurst = hitBurst || t->GetName() == "gun_hit";
  EXPECT_EQ(gun->Tracer()->GetName(), hitBurst ? "gun_tracer" : "gun_tracer_plain");
  EXPECT_EQ(gun->Shots(), 4);
  // The shots fly from the turret towards the station.
  TBaseRenderUnit* station = root->FindChildBRU("station");
  ASSERT_NE(station, nullptr);
  D3DXVECTOR3 target;
  station->GetPosition(target);
  int flying = 0;
  for (TBaseRenderUnit* c : *root->Children()) {
    auto* b = dynamic_cast<FXBulletClass*>(c);
    if (!b || b->_Is(BRU_MARKEDFORRELEASE)) continue;
    ++flying;
    D3DXVECTOR3 at, toTarget;
    b->GetPosition(at);
    toTarget = target - at;
    D3DXVec3Normalize(&toTarget, &toTarget);
    EXPECT_GT(D3DXVec3Dot(&toTarget, &b->Particle().direction), 0.99f);
  }
  EXPECT_EQ(flying, 4);
  // The updater's bullet list flies them.
  EXPECT_EQ(updater_->Updater(UpdaterManagerClass::Bullets)->EntryCount(), 4u);
  std::vector<std::pair<FXBulletClass*, D3DXVECTOR3>> before;
  for (TBaseRenderUnit* c : *root->Children())
    if (auto* b = dynamic_cast<FXBulletClass*>(c)) before.emplace_back(b, b->Particle().position);
  GlobalUpdater()->Tick(100);
  for (const auto& [b, at] : before) {
    const D3DXVECTOR3 moved = b->Particle().position - at;
    EXPECT_NEAR(D3DXVec3Dot(&moved, &b->Particle().direction), 16.0f, 1e-2f);  // 160 units a second
  }
  // Drawn through the shared render object.
  Frame();
  EXPECT_EQ(FXBulletClass::SharedRenderObject()->GetMaterial(0)->GetPrimitiveCount(), 0);
}

}  // namespace
