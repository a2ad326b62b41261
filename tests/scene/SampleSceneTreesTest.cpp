// The sample scene's ship and station carry their helpers and sphere trees,
// cut from their low-poly bodies and cached next to their models.
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_SpritesRenderer.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_LOD.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_RayOps.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/RE_Wing.h"
#include "scene/RE_MeshGeometry.h"

namespace {

using SampleSceneTrees = vltest::GoldenFrameFixture;

TEST_F(SampleSceneTrees, ShipAndStationGetHelpersAndCachedSphereTrees) {
  BuildSampleScene(root);
  const struct {
    const char* unit;
    const char* helper;
    size_t spheres;
  } cases[] = {{"ship", "MUZZLE_L", 4}, {"station", "dock_front", 9}};
  for (const auto& c : cases) {
    TBaseRenderUnit* u = root->FindChildBRU(c.unit);
    ASSERT_NE(u, nullptr) << c.unit;
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(u->GetHelper(c.helper, h)) << c.unit;
    BSpheresContainerClass* tree = BSContainerOf(u);
    ASSERT_NE(tree, nullptr) << c.unit;
    size_t n = 0, withTriangles = 0;
    int32_t i = 0;
    while (BSphereClass* s = tree->NextChildSphere(i)) {
      ++n;
      const MeshGeometryClass* g = s->GetMeshGeometry();
      if (g && g->GetIndicesCount() > 0) ++withTriangles;
    }
    EXPECT_EQ(n, c.spheres) << c.unit;
    EXPECT_EQ(withTriangles, c.spheres) << c.unit;  // every sample sphere holds part of the body
    const std::string model = DataRoot + "models/" + c.unit + ".cm";
    EXPECT_EQ(CMFileDosDate(model + "2"), CMFileDosDate(model)) << c.unit;
  }
}

// The ship's position lights blink at the wing tips, half a period apart,
// red to port and green to starboard; the model's lights add small static lamps.
TEST_F(SampleSceneTrees, TheShipsPositionLightsBlinkAtItsWingTips) {
  BuildSampleScene(root);
  TBaseRenderUnit* ship = root->FindChildBRU("ship");
  ASSERT_NE(ship, nullptr);
  TLampClass* left = nullptr;
  TLampClass* right = nullptr;
  int lamps = 0;
  for (TBaseRenderUnit* c : *ship->Children()) {
    auto* lamp = dynamic_cast<TLampClass*>(c);
    if (!lamp) continue;
    ++lamps;
    ASSERT_NE(lamp->Particle(), nullptr) << lamp->GetName();  // the template came from the fx table
    if (!lamp->_Is(BRU_LAMPBLINK)) continue;
    (lamp->GetName() == "lamp_wing_l" ? left : right) = lamp;
  }
  EXPECT_EQ(lamps, 6);  // two flares, two model lights, two nozzle glows
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->GetColor() & 0xFFFFFF, 0xFF261Au);
  EXPECT_EQ(right->GetColor() & 0xFFFFFF, 0x1AFF33u);
  // At the model's light.
  D3DXMATRIX at;
  left->GetTransformMatrix(at);
  EXPECT_NEAR(at._41, -2.2f, 1e-4);
  EXPECT_NEAR(at._42, 5.6f, 1e-4);
  // A quarter period in: port dark, starboard lit; half a period later the other way round.
  ship->MakeTicks(250);
  EXPECT_EQ(left->GetIntensity(), 0.0f);
  EXPECT_EQ(right->GetIntensity(), 1.0f);
  ship->MakeTicks(500);
  EXPECT_EQ(left->GetIntensity(), 1.0f);
  EXPECT_EQ(right->GetIntensity(), 0.0f);
}

// The ship's lamps (its position lights, its model's lights and its nozzles'
// glows) are lights of the ship: hidden with it, as when its wreck takes its
// place, they list no glow; shown again, they glow again.
TEST_F(SampleSceneTrees, TheShipsLampsGlowWhileTheShipIsShownAndGoDarkWithIt) {
  BuildSampleScene(root);
  TBaseRenderUnit* ship = root->FindChildBRU("ship");
  ASSERT_NE(ship, nullptr);
  SpritesRendererDRClass* sprites = root->SpriteOps() ? root->SpriteOps()->GetSpritesRendererDR() : nullptr;
  ASSERT_NE(sprites, nullptr);
  D3DXVECTOR3 at;
  ship->GetPosition(at);
  camera_->SetPosAndTarget(at + D3DXVECTOR3(-60, 0, 20), at);
  camera_->ApplyTransforms(0, nullptr, nullptr, 3, 150000);
  root->SmartTransform(nullptr);
  std::vector<TLampClass*> lamps;
  for (TBaseRenderUnit* c : *ship->Children())
    if (auto* lamp = dynamic_cast<TLampClass*>(c)) {
      lamp->SetStaticMode();
      lamp->SetIntensity(1);
      lamps.push_back(lamp);
    }
  ASSERT_EQ(lamps.size(), 6u);
  const struct {
    bool shown;
    int glows;
  } cases[] = {{true, 6}, {false, 0}, {true, 6}};
  for (const auto& c : cases) {
    ship->SetVisibleTree(c.shown);
    sprites->ClearClients();
    for (TLampClass* lamp : lamps) lamp->RenderInList(lamp->GetLayer(), BRU_PASS_BLENDED);
    // A lamp that is drawn lists its glow, one sprite, with the frame's sprites.
    EXPECT_EQ(sprites->ClientCount(), c.glows) << "shown " << c.shown;
  }
  sprites->ClearClients();
}

// The ship's turret, built from its gun model, turns toward the station.
TEST_F(SampleSceneTrees, TheShipsTurretTurnsTowardTheStation) {
  BuildSampleScene(root);
  TBaseRenderUnit* ship = root->FindChildBRU("ship");
  ASSERT_NE(ship, nullptr);
  auto* turret = dynamic_cast<TurretClass*>(ship->FindChildBRU("ship_turret"));
  ASSERT_NE(turret, nullptr);
  ASSERT_NE(turret->Barrel(), nullptr);
  TBaseRenderUnit* muzzle = nullptr;
  EXPECT_TRUE(turret->Barrel()->GetHelper("weapon", muzzle));
  D3DXVECTOR3 station;
  root->FindChildBRU("station")->GetPosition(station);
  EXPECT_TRUE(turret->CanAimAt(station));
  for (int i = 0; i < 100; ++i) {
    turret->Tick(50);
    root->SmartTransform(nullptr);
  }
  EXPECT_TRUE(turret->Aimed());
  EXPECT_NE(turret->Yaw(), 0.0f);
}

// The ship's exchangeable parts hang on the mounting points of its model: a
// pod under each wing (its glow driven by the ship), a gun on each side and
// the laser ray under the nose; the pods and guns show below the ship.
TEST_F(SampleSceneTrees, TheShipCarriesItsPodsGunsAndLaserOnTheMountingPointsOfItsModel) {
  BuildSampleScene(root);
  auto* ship = dynamic_cast<ShipClass*>(root->FindChildBRU("ship"));
  ASSERT_NE(ship, nullptr);
  const struct {
    const char* slot;
    const char* part;
    const char* cls;
    float x, y;
  } cases[] = {{"slot_wing_l", "wingpod_l", "WingClass", -1.2f, 3.4f}, {"slot_wing_r", "wingpod_r", "WingClass", -1.2f, -3.4f},
               {"slot_gun_l", "gun_l", "CannonClass", 0.8f, 2.0f},      {"slot_gun_r", "gun_r", "CannonClass", 0.8f, -2.0f}};
  for (const auto& c : cases) {
    TBaseRenderUnit* part = ship->FindChildBRU(c.part);
    ASSERT_NE(part, nullptr) << c.part;
    EXPECT_STREQ(part->ClassName(), c.cls);
    ASSERT_NE(part->Parent(), nullptr);
    EXPECT_EQ(part->Parent()->strID, c.slot);
    D3DXMATRIX at;
    part->Parent()->GetTransformMatrix(at);
    EXPECT_NEAR(at._41, c.x, 1e-4f) << c.slot;
    EXPECT_NEAR(at._42, c.y, 1e-4f) << c.slot;
    EXPECT_EQ(part->RenderObjectCount(), 1) << c.part;
  }
  // The ship's two glows and the pods' two.
  ASSERT_NE(ship->Nozzles(), nullptr);
  EXPECT_EQ(ship->Nozzles()->GetLamps().size(), 4u);
  RayGroupClass* lasers = GameOpsOf(ship)->GetRaysController()->GetGroup("lasers");
  ASSERT_NE(lasers, nullptr);
  ASSERT_EQ(lasers->Rays().size(), 1u);
  EXPECT_STREQ(lasers->Rays()[0]->ClassName(), "CannonClass");

  camera_->SetPosAndTarget(D3DXVECTOR3(14, -30, 2), D3DXVECTOR3(1, 0, -1));
  EXPECT_EQ(vltest::CompareWithGolden("sample_ship_parts", Frame()), "");
}

}  // namespace
