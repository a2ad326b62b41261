// The exchangeable parts of a ship on the sample models and the sample mesh
// table: wings handing their jets and glows to the ship while mounted, guns
// from gun models, ray cannons made by the builder, the parts made by class
// name and reaching their ship's physics unit, and engine sounds.
#include "render/GoldenFrameFixture.h"

#include <cstdlib>

#include "core/eClassManager.h"
#include "fx/FX_Base.h"
#include "fx/FX_Jet.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Templates.h"
#include "render/CMParser.h"
#include "render/RE_Light.h"
#include "render/RE_Viewports.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_LOD.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_RayOps.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/RE_TurretSlot.h"
#include "scene/RE_Wing.h"
#include "scene/SceneMotion.h"
#include "sound/SE_SoundEngine.h"
#include "sound/SE_SoundGag.h"

namespace {

class ShipPartsTest : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/fx.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
    UsePlainEnvironment();
    BRUMakers().fxTemplates = [] { return static_cast<const std::vector<TBaseRenderUnit*>*>(&FXTemplates()); };
    // The sample engine jet, as the scripts' template load makes it.
    jetTemplate_ = static_cast<FXJetClass*>(FXJetClass::NewUnit(nullptr));
    jetTemplate_->CreateFromLua("engine_jet");
    NozzleJetTemplates().push_back(jetTemplate_);
  }
  void TearDown() override {
    for (TBaseRenderUnit* t : templates_) t->Free();
    FXTemplates().clear();
    NozzleJetTemplates().clear();
    GoldenFrameFixture::TearDown();
    if (jetTemplate_) jetTemplate_->Free();
  }
  ShipClass* Ship(const std::string& mesh = "ship") {
    auto* ship = static_cast<ShipClass*>(root->CreateMeshBRU(mesh, mesh));
    root->SmartTransform(nullptr);
    return ship;
  }
  static TBaseRenderUnit* Slot(ShipClass* ship, const std::string& object) {
    GameOpsClass* ops = GameOpsOf(ship);
    TBaseRenderUnit* slot = nullptr;
    ops->AttachSlot2(*ops->GetCMTree(), object, slot);
    return slot;
  }
  // An effect template of the name in the global list.
  TBaseRenderUnit* Template(const std::string& name) {
    TBaseRenderUnit* t = FXBaseClass::NewUnit(nullptr);
    t->SetName(name);
    FXTemplates().push_back(t);
    templates_.push_back(t);
    return t;
  }
  static int SpawnedFrom(TBaseRenderUnit* unit, TBaseRenderUnit* templ) {
    int n = 0;
    if (unit->Children())
      for (TBaseRenderUnit* c : *unit->Children()) n += c && c->GetTemplate() == templ;
    return n;
  }

  FXJetClass* jetTemplate_ = nullptr;
  std::vector<TBaseRenderUnit*> templates_;
};

TEST_F(ShipPartsTest, AWingOnAShipHandsItsJetAndGlowToTheShipUntilItIsDetached) {
  ShipClass* ship = Ship();
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(ship->Nozzles(), nullptr);
  ASSERT_EQ(ship->Nozzles()->GetJets().size(), 2u);  // its own two nozzles
  TBaseRenderUnit* slot = Slot(ship, "slot_wing_l");
  ASSERT_NE(slot, nullptr);
  auto* wing = TBaseRenderUnit::Create<WingClass>(slot);
  WingClass::Build(wing, "wingpod", "pod");
  // One base object, no levels of detail, and no nozzles before it is mounted.
  EXPECT_EQ(wing->RenderObjectCount(), 1);
  EXPECT_EQ(dynamic_cast<IBRULODOwner*>(static_cast<TBaseRenderUnit*>(wing)), nullptr);
  EXPECT_EQ(wing->Nozzles(), nullptr);
  EXPECT_EQ(wing->MeshName(), "wingpod");

  slot->Attach(wing);
  ASSERT_NE(wing->Nozzles(), nullptr);
  ASSERT_EQ(wing->Nozzles()->GetJets().size(), 1u);
  ASSERT_EQ(wing->Nozzles()->GetLamps().size(), 1u);
  const TBRUFXStruct jet = wing->Nozzles()->GetJets()[0];
  TLampClass* glow = wing->Nozzles()->GetLamps()[0];
  EXPECT_EQ(jet.effectIndex, "nozzle1");
  ASSERT_NE(dynamic_cast<FXJetClass*>(jet.jet), nullptr);
  EXPECT_TRUE(jet.jet->_Is(BRU_JETSTATE1));
  // The glow covers the jet: its thickness (1.5) x 1.5.
  ASSERT_NE(glow->Particle(), nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<FXParticleClass*>(glow->Particle())->GetSize(), 2.25f);
  // The ship drives them with its own.
  EXPECT_EQ(ship->Nozzles()->GetJets().size(), 3u);
  EXPECT_EQ(ship->Nozzles()->GetLamps().size(), 3u);
  ship->Nozzles()->SetThrust(1, 0.5f, 2);
  EXPECT_FLOAT_EQ(static_cast<FXJetClass*>(jet.jet)->LifeTime(), jetTemplate_->LifeTime() * 0.5f);

  // Detached: the jet finishes and goes, the glow is released, the ship keeps its own.
  wing->Detach();
  EXPECT_TRUE(jet.jet->_Is(BRU_JETSTATE2));
  EXPECT_TRUE(glow->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_EQ(ship->Nozzles()->GetJets().size(), 2u);
  EXPECT_EQ(ship->Nozzles()->GetLamps().size(), 2u);
  EXPECT_EQ(wing->Nozzles(), nullptr);
  wing->MarkForRelease();
}

TEST_F(ShipPartsTest, AGunFromItsGunModelHasItsMuzzlesMovedOutByTheMountsScale) {
  ShipClass* ship = Ship();
  TBaseRenderUnit* slot = Slot(ship, "slot_gun_r");
  ASSERT_NE(slot, nullptr);
  // A mount twice the size (the helpers' container strips the scale from what hangs on them).
  D3DXMATRIX mount;
  slot->GetBaseMatrix(mount);
  D3DXMATRIX twice;
  D3DXMatrixScaling(&twice, 2, 2, 2);
  D3DXMatrixMultiply(&mount, &twice, &mount);
  slot->SetBaseMatrix(mount);
  const int32_t live = LiveCannonCount();
  auto* gun = TBaseRenderUnit::Create<CannonClass>(slot);
  EXPECT_EQ(LiveCannonCount(), live + 1);
  ASSERT_TRUE(gun->LoadGunModel("gun", ""));
  ASSERT_EQ(gun->RenderObjectCount(), 1);
  EXPECT_EQ(gun->RenderObject(0)->GetName(), "cannon");
  slot->Attach(gun);
  const struct {
    const char* helper;
    float x;
  } muzzles[] = {{"weapon", 4.4f}, {"weapon_out", 4.8f}};
  for (const auto& m : muzzles) {
    TBaseRenderUnit* h = nullptr;
    ASSERT_TRUE(gun->GetHelper(m.helper, h)) << m.helper;
    D3DXMATRIX at;
    h->GetTransformMatrix(at);
    EXPECT_NEAR(at._41, m.x, 1e-4f) << m.helper;
    EXPECT_NEAR(at._42, 0.0f, 1e-4f) << m.helper;
  }
  EXPECT_EQ(ReportKeepingDevice([&] { gun->LoadGunModel("gun", "nomesh"); }), "CannonClass.LoadFromFile: mesh not found: nomesh");
  EXPECT_EQ(ReportKeepingDevice([&] { gun->LoadFromFile("nomesh", "mesh:nomesh"); }),
            "CannonClass.LoadFromFile: mesh not found: nomesh");
}

TEST_F(ShipPartsTest, TheBuilderMountsACannonOnEveryRayOfTheShip) {
  ShipClass* ship = Ship();
  RayOpsClass* rays = GameOpsOf(ship)->GetRaysController();
  ASSERT_NE(rays, nullptr);
  RayGroupClass* lasers = rays->GetGroup("lasers");
  ASSERT_NE(lasers, nullptr);
  ASSERT_EQ(lasers->Rays().size(), 1u);
  auto* cannon = dynamic_cast<CannonClass*>(lasers->Rays()[0]);
  ASSERT_NE(cannon, nullptr);
  EXPECT_EQ(cannon->GetName(), "mesh:laser1.CannonClass_" + cannon->GetHexID());
  // Mounted on the slot at the ray's object, with the helpers of the laser model.
  ASSERT_NE(dynamic_cast<TurretSlotClass*>(cannon->Parent()), nullptr);
  EXPECT_EQ(cannon->Parent()->strID, "mesh:laser1");
  EXPECT_EQ(cannon->AttachCount(), 1);
  TBaseRenderUnit* muzzle = nullptr;
  EXPECT_TRUE(cannon->GetHelper("weapon_out", muzzle));
  // The entry's sub-object "emitter" is a visible multirole part drawing its
  // own render object, and draws without the scene's fog.
  auto* emitter = dynamic_cast<MultiroleBRUClass*>(cannon->FindChildBRU("emitter"));
  ASSERT_NE(emitter, nullptr);
  EXPECT_TRUE(emitter->_Is(BRU_VISIBLE));
  EXPECT_TRUE(emitter->_Is(BRU_VIEWPORTRESET));
  ASSERT_EQ(emitter->RenderObjectCount(), 1);
  EXPECT_EQ(emitter->RenderObject(0)->GetName(), "emitter");
  EXPECT_TRUE(emitter->NoFog());
}

TEST_F(ShipPartsTest, ACannonLoadedOutsideTheBuilderKeepsTheFogOnItsParts) {
  // Only the builder's rays switch their parts' fog off.
  ShipClass* ship = Ship();
  TBaseRenderUnit* slot = Slot(ship, "slot_gun_l");
  ASSERT_NE(slot, nullptr);
  auto* cannon = TBaseRenderUnit::Create<CannonClass>(slot);
  ASSERT_TRUE(cannon->LoadFromFile("laser", "mesh:laser2"));
  auto* emitter = dynamic_cast<MultiroleBRUClass*>(cannon->FindChildBRU("emitter"));
  ASSERT_NE(emitter, nullptr);
  EXPECT_FALSE(emitter->NoFog());
  slot->Attach(cannon);
}

TEST_F(ShipPartsTest, GameCodeMakesTheShipPartsByClassNameInAnyCase) {
  const struct {
    const char* asked;
    const char* made;
  } cases[] = {{"cannonclass", "CannonClass"}, {"TURRETCLASS", "TurretClass"}, {"WingClass", "WingClass"}};
  for (const auto& c : cases) {
    const TClassRef* cls = ClassManager().Lookup(c.asked);
    ASSERT_NE(cls, nullptr) << c.asked;
    TBaseRenderUnit* unit = cls->Create<TBaseRenderUnit>(static_cast<TBaseRenderUnit*>(root));
    ASSERT_NE(unit, nullptr) << c.asked;
    EXPECT_STREQ(unit->ClassName(), c.made);
    EXPECT_TRUE(unit->_Is(BRU_MOUNTED)) << c.asked;
    unit->Free();
  }
}

TEST_F(ShipPartsTest, MountedPartsReachThePhysicsUnitOfTheirShip) {
  ShipClass* ship = Ship();
  scenetest::TestPhysics* physics = scenetest::Moving(ship, D3DXVECTOR3(0, 10, 0));
  TBaseRenderUnit* wingSlot = Slot(ship, "slot_wing_r");
  TBaseRenderUnit* gunSlot = Slot(ship, "slot_gun_l");
  auto* wing = TBaseRenderUnit::Create<WingClass>(wingSlot);
  WingClass::Build(wing, "wingpod", "pod");
  wingSlot->Attach(wing);
  auto* gun = TBaseRenderUnit::Create<CannonClass>(gunSlot);
  gunSlot->Attach(gun);
  auto* turret = TBaseRenderUnit::Create<TurretClass>(ship);
  ship->AddChild(turret);
  for (TBaseRenderUnit* part : {static_cast<TBaseRenderUnit*>(wing), static_cast<TBaseRenderUnit*>(gun),
                                static_cast<TBaseRenderUnit*>(turret)}) {
    IBRUPhysicUnit* bpu = nullptr;
    EXPECT_TRUE(part->GetBPU(bpu)) << part->ClassName();
    EXPECT_EQ(bpu, physics) << part->ClassName();
  }
  // A part on no ship has none.
  auto* loose = TBaseRenderUnit::Create<CannonClass>(root);
  root->AddChild(loose);
  IBRUPhysicUnit* none = nullptr;
  EXPECT_FALSE(loose->GetBPU(none));
}

TEST_F(ShipPartsTest, EngineSoundsHangOnTheHelperOfTheirNameOrOnTheShip) {
  LuaMachine()->RunCommand("mesh.loud = { path = 'data/models', name = 'ship', helpersound = { 'nozzle_l', 'hum' } }");
  TBaseRenderUnit* atNozzle = Template("nozzle_l");
  TBaseRenderUnit* hum = Template("hum");
  TSoundEngine engine;  // on, never started: spawning asks it nothing more
  TSoundGag silent;
  const struct {
    const char* what;
    ISoundEngine* sound;
    bool engineSound;
    int spawned;
  } cases[] = {{"sound on", &engine, true, 1}, {"silent engine", &silent, true, 0}, {"config off", &engine, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundEngine() = c.sound;
    auto* ship = TBaseRenderUnit::Create<ShipClass>(root);
    root->AddChild(ship);
    auto* config = new ShipConfigClass();
    config->SetEngineSound(c.engineSound);
    ship->LoadShip("loud", "loud", config);
    TBaseRenderUnit* nozzle = nullptr;
    ASSERT_TRUE(ship->GetHelper("nozzle_l", nozzle));
    EXPECT_EQ(SpawnedFrom(nozzle, atNozzle), c.spawned);
    EXPECT_EQ(SpawnedFrom(ship, hum), c.spawned);
    EXPECT_EQ(SpawnedFrom(ship, atNozzle), 0);
    ship->MarkForRelease();
  }
  SoundEngine() = nullptr;
}

// What a turret carries in world space is drawn at its own place while the
// turret is in view, and not at all when the turret is out of view.
TEST_F(ShipPartsTest, ATurretDrawsItsAttachedObjectsInWorldSpaceWhileInView) {
  D3DCOLORVALUE sun{1.0f, 1.0f, 1.0f, 1.0f};
  root->Viewports().GetLightManager().AddDirectionalLight(1, D3DXVECTOR3(0.5f, -0.4f, -0.75f), sun);
  DeviceSetRenderState(D3DRS_AMBIENT, 0x00404040);
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 0, 0), D3DXVECTOR3(0, 0, 0));
  CMTreeClass* crate = CMTreeManager().GetCMTree(DataRoot + "models/crate.cm");
  ASSERT_NE(crate, nullptr);
  auto* turret = TBaseRenderUnit::Create<TurretClass>(root);
  root->AddChild(turret);
  turret->AddAttachedRO(crate->CreateRO("base", 0, kGunOptions));
  const struct {
    const char* where;
    D3DXVECTOR3 at;
    bool drawn;
  } cases[] = {{"in view, above the crate", {0, 0, 10}, true}, {"behind the camera", {-200, 0, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, c.at.x, c.at.y, c.at.z);
    turret->SetBaseMatrix(m);
    Frame();  // the turret learns where it stands on screen as it is drawn
    const vltest::Image img = Frame();
    ASSERT_EQ(img.width, kWidth);
    // The crate stands at the origin, in the middle of the frame; the corner keeps the clear colour.
    const uint8_t *centre = img.At(kWidth / 2, kHeight / 2), *corner = img.At(1, 1);
    EXPECT_EQ(std::abs(centre[0] - corner[0]) + std::abs(centre[1] - corner[1]) + std::abs(centre[2] - corner[2]) > 30,
              c.drawn);
  }
}

}  // namespace
