// Smoke trails on the global updater and hull marks from defect configurations.
#include <cmath>

#include "core/RE_Updater.h"
#include "fx/FXTestSupport.h"
#include "fx/FX_Defect.h"
#include "fx/FX_Smoke.h"
#include "fx/FX_Templates.h"
#include "scene/RE_CollisionInformator.h"
#include "support/TestSupport.h"

namespace {

using fxtest::FXTest;
using vltest::FirstReport;

class FXSmokeTest : public FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    updater = new UpdaterManagerClass();
    saved = GlobalUpdater();
    GlobalUpdater() = updater;
    Lua("fx = {puff = {id = 'puff', type = 'particle_alpha'},\n"
        "  trail = {id = 'trail', type = 'smoke_alpha', vmin = 1, vmax = 2, MinSize = 1, MaxSize = 2,\n"
        "           MinLifeTime = 0.6, MaxLifeTime = 0.6, particleID = 'puff', color = 'C0808080',\n"
        "           color2 = '00404040', friction = 5, frequency = 4},\n"
        "  scorch = {id = 'scorch', type = 'defect', texture = '', LifeTime = 2, SpawnTime = 1, size = 3,\n"
        "            color = 'FFFF0000', color2 = '000000FF'}}");
    ReloadFxTemplates();
  }
  void TearDown() override {
    FXTest::TearDown();
    GlobalUpdater() = saved;
    updater->Free();
  }
  TBaseRenderUnit* Ship(const D3DXVECTOR3& at) { return UnitAt(at); }
  static int LiveParticles(TBaseRenderUnit* u) {
    int n = 0;
    if (const auto* c = u->Children())
      for (TBaseRenderUnit* p : *c)
        if (p && !p->_Is(BRU_MARKEDFORRELEASE)) ++n;
    return n;
  }
  // One frame of game time in fixed updater steps, then the tree's tick and clean-up.
  void Frame(float ms) {
    updater->Tick(ms);
    root->MakeTicks(ms);
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
  }
  UpdaterManagerClass* updater = nullptr;
  IUpdater* saved = nullptr;
};

TEST_F(FXSmokeTest, ASmokeEmitsAtItsFrequencyAndGoesAfterItsLastParticleWhenAskedToStop) {
  TBaseRenderUnit* ship = Ship({0, 0, 50});
  auto* smoke = dynamic_cast<FXSmokeClass*>(
      FXSpawn({"", HandleTextOf(TBaseRenderUnit::FindFXTemplate(nullptr, "trail")), HandleTextOf(ship), ""}));
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->GetName().substr(0, 6), "smoke_");
  EXPECT_EQ(smoke->RenderMode(), kParticleAlpha);
  EXPECT_FLOAT_EQ(smoke->Interval(), 0.25f);
  EXPECT_GE(smoke->GetSortValue(), 2.01f);
  // The first step emits at once; then one every 0.25 s (particles live 0.6 s).
  Frame(20);
  EXPECT_EQ(LiveParticles(smoke), 1);
  auto* first = dynamic_cast<FXParticleClass*>(smoke->Children()->front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->RenderMode(), kParticleAlpha);
  EXPECT_EQ(first->StartColor(), 0xC0808080u);
  EXPECT_EQ(first->EndColor(), 0x00404040u);
  D3DXMATRIX born;
  first->GetTransformMatrix(born);
  EXPECT_NEAR(born._43, 50, 0.1f);  // born at the ship
  for (int i = 0; i < 12; ++i) Frame(20);  // 260 ms
  EXPECT_EQ(LiveParticles(smoke), 1);
  Frame(20);  // 280 ms: 0.25 s after the first step
  EXPECT_EQ(LiveParticles(smoke), 2);
  // Asked to go, it stops emitting and stays until its particles are gone.
  smoke->MarkForRelease();
  EXPECT_TRUE(smoke->Stopped());
  EXPECT_FALSE(smoke->_Is(BRU_MARKEDFORRELEASE));
  for (int i = 0; i < 10; ++i) Frame(20);
  EXPECT_TRUE(root->ContainsUnit(smoke));
  for (int i = 0; i < 30; ++i) Frame(20);
  EXPECT_FALSE(root->ContainsUnit(smoke));
}

TEST_F(FXSmokeTest, ASmokeFrequencyOfZeroIsRefused) {
  Lua("fx.still = {id = 'still', type = 'smoke_blend', vmin = 1, vmax = 1, MinSize = 1, MaxSize = 1,"
      "MinLifeTime = 1, MaxLifeTime = 1, particleID = 'puff', color = 'FFFFFFFF', friction = 0, frequency = 0}");
  auto* s = static_cast<FXBaseClass*>(FXSmokeClass::NewUnit(nullptr));
  EXPECT_EQ(FirstReport([&] { s->CreateFromLua("still"); }),
            "FXSmokeClass.CreateFromLua: still: frequency must be above 0: 0");
  s->Free();
}

TEST_F(FXSmokeTest, ASmokeWithoutTargetNeedsACarrier) {
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "trail");
  FXDescrStruct d;
  EXPECT_EQ(FirstReport([&] { root->SpawnEffect(templ, &d); }),
            "FXSmokeClass.SetFromDescStruct: FCarrier=nil: invalid params");
}

TEST_F(FXSmokeTest, AHullMarkFadesInOverItsDelayAndOutOverItsLife) {
  TBaseRenderUnit* ship = Ship({10, 0, 0});
  auto* info = new CollisionInformatorClass(ship, ship);
  info->SetPoint(D3DXVECTOR3(0, 0, 4));  // on the ship's own top
  info->SetNormal(D3DXVECTOR3(0, 0, 1));
  FXConfigDefectClass* cfg = FXConfigurator().CreateDefectConfig();
  cfg->SetData(ship, info, 2.0f);
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "scorch");
  auto* mark = dynamic_cast<FXDefectClass*>(templ->SpawnEffect2(cfg));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->Parent(), ship);
  EXPECT_FLOAT_EQ(mark->GetSize(), 6);  // the size times the configuration's factor
  EXPECT_EQ(mark->GetPosition(), D3DXVECTOR3(10, 0, 4));
  // The sprite lies on the surface: its plane holds no part of the normal.
  const D3DXMATRIX& o = mark->GetMatrix();
  EXPECT_NEAR(o._13, 0, 1e-5f);
  EXPECT_NEAR(o._23, 0, 1e-5f);
  struct Step {
    float ms;
    uint32_t color;
  } steps[] = {{0, 0x000000FF}, {1000, 0xFFFF0000}, {1000, LerpColor(0xFFFF0000, 0x000000FF, 0.5f)}};
  for (const Step& s : steps) {
    mark->Tick(s.ms);
    mark->Tick(0);
    EXPECT_EQ(mark->GetColor(), s.color) << s.ms;
  }
  mark->Tick(1001);
  EXPECT_TRUE(mark->_Is(BRU_MARKEDFORRELEASE));
  info->Free();
}

TEST_F(FXSmokeTest, AHullMarkStaysOnTheHullWhenTheShipMovesOn) {
  TBaseRenderUnit* ship = Ship({10, 0, 0});
  auto* info = new CollisionInformatorClass(ship, ship);
  info->SetPoint(D3DXVECTOR3(0, 0, 4));
  info->SetNormal(D3DXVECTOR3(0, 0, 1));
  FXConfigDefectClass* cfg = FXConfigurator().CreateDefectConfig();
  cfg->SetData(ship, info, 1.0f);
  auto* mark = dynamic_cast<FXDefectClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, "scorch")->SpawnEffect2(cfg));
  ASSERT_NE(mark, nullptr);
  // The ship flies on and turns a quarter about z: the mark rides along on its top.
  D3DXMATRIX turn, move, m;
  D3DXMatrixRotationZ(&turn, 3.14159265f / 2);
  D3DXMatrixTranslation(&move, 30, 5, 0);
  D3DXMatrixMultiply(&m, &turn, &move);
  ship->SetTransformMatrix(m);
  root->SmartTransform(nullptr);
  const D3DXVECTOR3 at = mark->GetPosition();
  EXPECT_NEAR(at.x, 30, 1e-4f);
  EXPECT_NEAR(at.y, 5, 1e-4f);
  EXPECT_NEAR(at.z, 4, 1e-4f);
  // Its sprite still lies flat on the top, its axes of unit length.
  const D3DXMATRIX& o = mark->GetMatrix();
  EXPECT_NEAR(o._13, 0, 1e-5f);
  EXPECT_NEAR(o._23, 0, 1e-5f);
  EXPECT_NEAR(std::fabs(o._33), 1, 1e-5f);
  info->Free();
}

}  // namespace
