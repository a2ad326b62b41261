// Lasers: their template, the beam quad, and the one hit test that sets
// bursts on the nearest ship on the beam.
#include "fx/FXTestSupport.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Templates.h"
#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_Ship.h"
#include "scene/RE_ShipsOps.h"
#include "scene/SceneMotion.h"
#include "scene/SceneTestFixture.h"
#include "support/TestSupport.h"

namespace {

using fxtest::FXTest;
using vltest::FirstReport;

class FXLaserTest : public FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    Lua("fx = {spark = {id = 'spark', type = 'particle'},\n"
        "  hit = {id = 'hit', type = 'burst', numParticles = 2, vmin = 1, vmax = 1, MinSize = 1, MaxSize = 1,\n"
        "         MinLifeTime = 1, MaxLifeTime = 1, particleID = 'spark', color = 'FFFFFFFF', friction = 0},\n"
        "  beam = {id = 'beam', type = 'laser', lifetime = 0.5, color = 'FF20FF40', thickness = 20,\n"
        "          bursts = {{id = 'hit', size = 1.6}}}}");
    ReloadFxTemplates();
  }
  // A ship of the engine at the place.
  ShipClass* Ship(const D3DXVECTOR3& at) {
    auto* s = TBaseRenderUnit::Create<ShipClass>(root);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, at.x, at.y, at.z);
    s->SetTransformMatrix(m);
    root->AddChild(s);
    return s;
  }
  // A ship carrying a 100 x 100 plate in its z = 0 plane, in a sphere tree of radius 80.
  ShipClass* PlateShip(const D3DXVECTOR3& at) {
    scenetest::LoadPlateModel(dir, tree);
    ShipClass* ship = Ship(at);
    scenetest::Moving(ship, D3DXVECTOR3(0.01f, 0, 0));
    MeshGeometryClass* lowpoly = PhysicOpsOf(ship)->GetMeshGeometry();
    lowpoly->LoadFromCM("lowpoly", tree);
    BuildBSphereTree(ship, tree, lowpoly, false);
    GameOpsOf(root)->GetShipsOps()->AddCreatedShip(ship);
    return ship;
  }
  FXLaserClass* Fire(TBaseRenderUnit* from, TBaseRenderUnit* to) {
    return dynamic_cast<FXLaserClass*>(FXSpawn({"", HandleTextOf(TBaseRenderUnit::FindFXTemplate(nullptr, "beam")),
                                                HandleTextOf(from), "", HandleTextOf(to), ""}));
  }
  vltest::TempDir dir;
  CMTreeClass tree;
};

TEST_F(FXLaserTest, TheTemplateReadsItsLifeColourThicknessAndBursts) {
  auto* t = dynamic_cast<FXLaserClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, "beam"));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->Thickness(), 20);
  EXPECT_EQ(t->CurrentColor(), 0xFF20FF40u);
  ASSERT_EQ(t->Bursts()->size(), 1u);
  EXPECT_EQ(t->Bursts()->at(0).id, "hit");
  EXPECT_FLOAT_EQ(t->Bursts()->at(0).size, 1.6f);
}

TEST_F(FXLaserTest, TheBeamQuadIsAsWideAsTheLaserAndNoneWhenItsEndsMeetOnTheScreen) {
  D3DXVECTOR3 q[6];
  ASSERT_TRUE(FXLaserClass::BuildBeamQuad({0, 0, 10}, {100, 0, 30}, 20, q));
  // 10 on each side of the beam, across it.
  EXPECT_EQ(q[0], D3DXVECTOR3(0, -10, 10));
  EXPECT_EQ(q[1], D3DXVECTOR3(0, 10, 10));
  EXPECT_EQ(q[2], D3DXVECTOR3(100, 10, 30));
  EXPECT_EQ(q[4], D3DXVECTOR3(100, -10, 30));
  EXPECT_EQ(q[5], q[0]);
  // One end straight behind the other: the same screen point.
  EXPECT_FALSE(FXLaserClass::BuildBeamQuad({5, 5, 10}, {5, 5, 90}, 20, q));
}

// The root finds no beam for a unit that fires none (the beam of a shooter:
// the test below), and a nil unit is reported as the fault it is.
TEST_F(FXLaserTest, TheRootFindsNoLaserOfAUnitThatFiresNoneAndReportsANilUnit) {
  ShipClass* idle = Ship({0, 0, -200});
  EXPECT_EQ(root->GetLaserByFromBRU(idle), nullptr);
  EXPECT_EQ(FirstReport([&] { root->GetLaserByFromBRU(nullptr); }), "TEngineClass.GetLaserByFromBRU: _bruFrom=nil");
}

TEST_F(FXLaserTest, ALaserHittingAShipSetsItsBurstsOnTheHitPoint) {
  ShipClass* shooter = Ship({0, 0, -200});
  ShipClass* target = PlateShip({0, 0, 0});
  root->SmartTransform(nullptr);
  FXLaserClass* laser = Fire(shooter, target);
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->GetFromObject(), shooter);
  EXPECT_EQ(root->GetLaserByFromBRU(shooter), laser);
  EXPECT_EQ(laser->Start(), D3DXVECTOR3(0, 0, -200));
  // A helper "coll" on the target where the beam met its sphere tree, with the burst on it.
  TBaseRenderUnit* coll = nullptr;
  ASSERT_TRUE(target->GetHelper("coll", coll));
  root->SmartTransform(nullptr);
  D3DXVECTOR3 at;
  coll->GetPosition(at);
  EXPECT_NEAR(at.z, 0, 1e-3f);  // on the plate, where the beam meets it
  EXPECT_NEAR(at.x, 0, 1e-3f);
  int bursts = 0;
  for (TBaseRenderUnit* c : *root->Children())
    if (dynamic_cast<FXBurstClass*>(c)) ++bursts;
  EXPECT_EQ(bursts, 1);
  // With collision events on both, the laser's learns what it hit and fires.
  fxtest::CountingEvent shot, hull;
  laser->SetCollisionEvent(&shot);
  target->SetCollisionEvent(&hull);
  EXPECT_TRUE(laser->UpdateTargetHit());
  EXPECT_EQ(shot.fired, 1);
  EXPECT_EQ(shot.data, &hull);
  EXPECT_EQ(hull.fired, 0);
  laser->SetCollisionEvent(nullptr);
  target->SetCollisionEvent(nullptr);
  // The beam fades over its half second and goes.
  laser->Tick(250);
  EXPECT_EQ(laser->CurrentColor(), ScaleColorRGB(0xFF20FF40, 0.5f));
  laser->Tick(300);
  EXPECT_TRUE(laser->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_EQ(laser->CurrentColor(), 0u);
}

TEST_F(FXLaserTest, ABeamThatMissesOrHasNoLengthHitsNothing) {
  ShipClass* shooter = Ship({300, 0, -200});
  ShipClass* target = PlateShip({0, 0, 0});
  ShipClass* aside = Ship({300, 0, 100});
  root->SmartTransform(nullptr);
  ASSERT_NE(Fire(shooter, aside), nullptr);
  TBaseRenderUnit* coll = nullptr;
  EXPECT_FALSE(target->GetHelper("coll", coll));
  // Start and end at one point: a defined miss.
  ShipClass* twin = Ship({300, 0, -200});
  root->SmartTransform(nullptr);
  FXLaserClass* laser = Fire(shooter, twin);
  ASSERT_NE(laser, nullptr);
  EXPECT_FALSE(laser->UpdateTargetHit());
}

TEST_F(FXLaserTest, LasersStartAndEndOnlyWhereTheyMay) {
  ShipClass* shooter = Ship({0, 0, 0});
  auto* rock = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(rock);
  auto* beam = TBaseRenderUnit::FindFXTemplate(nullptr, "beam");
  EXPECT_EQ(FirstReport([&] { FXSpawn({"", HandleTextOf(beam), HandleTextOf(shooter), "", HandleTextOf(rock), ""}); }),
            "FXLaserClass.SetFromDescStruct TO, not ship not turret - bad");
}

}  // namespace
