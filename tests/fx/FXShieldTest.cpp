// Shield flashes on a ship's ellipsoid with their glow and intensity curve,
// and sphere effects, from the sample game's effect models.
#include "support/TestPaths.h"
#include "support/FXTemplateRelease.h"
#include "fx/FXTestSupport.h"
#include "fx/FX_Particles.h"
#include "core/Handles.h"
#include "core/LuaArgs.h"
#include "core/Paths.h"
#include "fx/FX_Spawn.h"
#include "render/GoldenFrameFixture.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Glow.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Mesh.h"
#include "fx/FX_Portal.h"
#include "fx/FX_Shield.h"
#include "fx/FX_Sphere.h"
#include "fx/FX_Templates.h"
#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_AnimatedObject.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Ship.h"
#include "support/TestSupport.h"

namespace {

using vltest::FirstReport;

// A beam that crossed the shield from a to b.
class Beam : public TBaseRenderUnit, public IShieldCrossing {
 public:
  VL_BRU_CLASS(Beam)
  bool GetCrossLine(D3DXVECTOR3& start, D3DXVECTOR3& end) override {
    // Both ends are read at the time of the call, so a test can move the beam by writing to a or b
    // before it spawns the flash.
    start = a, end = b;
    return true;
  }
  // The default segment runs along the x axis to the origin. With the ship unmoved, it enters the
  // unit shield at (-1, 0, 0).
  D3DXVECTOR3 a{-50, 0, 0}, b{0, 0, 0};

 private:
  // The constructor is private, so beams are made through TBaseRenderUnit::Create, which needs
  // this friendship to reach it.
  friend class TBaseRenderUnit;
  Beam() = default;
};

// Builds a small game world on top of the golden-frame device: scripts, mesh and effect tables,
// the templates read from them, and a ship and a beam under the root. Tests spawn effects from the
// templates by handle text, then tick units by hand or draw a frame.
class FXShieldTest : public vltest::GoldenFrameFixture {
 protected:
  // The order matters: the unit manager and the scripts come first, then the mesh table, then the
  // effect table that refers to it by name, then the templates, and last the units that the
  // spawned effects hang on.
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before the following steps use what the base should have set up.
    if (HasFatalFailure()) return;
    CreateBRUMan();
    InstallCMRenderObjectMaker();
    LuaMachine()->RunScript("Scripts/materials.lua");
    // Gives 0 for a missing table as well as for an empty one, so a caller can count without a nil
    // check.
    Lua("function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end");
    // Returns the keys of a global table sorted and each followed by '^': keys b and a give
    // "a^b^", a missing or empty table gives no text. The sort is needed because pairs has no
    // fixed order.
    Lua("function GetGameTable(name) local k = {} for key in pairs(_G[name] or {}) do table.insert(k, key) end "
        "table.sort(k) return table.concat(k, '^') .. (#k > 0 and '^' or '') end");
    Lua("mesh = {shield_flash = {name = 'shield_flash', path = 'data/models'},"
        "        fx_sphere = {name = 'fx_sphere', path = 'data/models'},"
        "        portal = {name = 'portal', path = 'data/models'},"
        "        radar = {name = 'radar', path = 'data/models', adsubobjects = {'dish'}}}");
    // The entries come in pairs that differ in one respect: "blink" is "flash" without a glow and
    // intensity keys, and "quick" is "gate" with other t1 and t2, which are percentages of the
    // portal's animation.
    Lua("fx = {fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle'},\n"
        "  halo = {id = 'halo', type = 'glow', size = 4, color = 'FF60A0FF'},\n"
        "  flash = {id = 'flash', type = 'shield', mesh = 'shield_flash', gloweffect = 'halo',\n"
        "           intensity_keys = {{percents = 0, intensity = 1}, {percents = 100, intensity = 0}}},\n"
        "  blink = {id = 'blink', type = 'shield', mesh = 'shield_flash'},\n"
        "  ball = {id = 'ball', type = 'sphere', mesh = 'fx_sphere', r = 20, color = '00FF00', opacity = 0.25},\n"
        "  dish = {id = 'dish', type = 'mesh', LifeTime = 2, meshname = 'radar'},\n"
        "  pointer = {id = 'pointer', type = 'directed_mesh', LifeTime = 5, meshname = 'radar'},\n"
        "  gate = {id = 'gate', type = 'portal', mesh = 'portal', t1 = 30, t2 = 70},\n"
        "  quick = {id = 'quick', type = 'portal', mesh = 'portal', t1 = 25, t2 = 75},\n"
        "  beam = {id = 'beam', type = 'laser', lifetime = 1, color = 'FF40FF40', thickness = 4,"
        "          texture = 'fx/laser.bmp'}}");
    // The templates are built from the tables as they stand now, so both must be filled before
    // this call. Each report becomes a failure of the test, but the set-up goes on.
    for (const std::string& r : vltest::Reports([] { ReloadFxTemplates(); })) ADD_FAILURE() << r;
    ship = TBaseRenderUnit::Create<ShipClass>(root);
    root->AddChild(ship);
    beam = TBaseRenderUnit::Create<Beam>(root);
    root->AddChild(beam);
    // Brings the world matrices up to date. Tests repeat this call after SetTransformMatrix,
    // before they spawn or check something that depends on where a unit is.
    root->SmartTransform(nullptr);
  }
  // Runs against the order of SetUp: the templates and the model files they loaded go first, then
  // the base fixture, and the unit manager last.
  void TearDown() override {
    fxtest::ReleaseEffectTemplates(vltest::GameDir() + "/data/models/",
                                   {"shield_flash.cm", "shield_flash.cma", "fx_sphere.cm", "radar.cm",
                                    "portal.cm", "portal.cma"});
    GoldenFrameFixture::TearDown();
    FreeBRUMan();
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  // The list holds an empty lead entry, then the handles of the template, the ship that is hit and
  // the unit that hit it. The result is null if nothing was spawned or if it is no shield effect.
  FXShieldClass* Flash(const std::string& name) {
    return dynamic_cast<FXShieldClass*>(FXSpawn(
        {"", HandleTextOf(TBaseRenderUnit::FindFXTemplate(nullptr, name)), HandleTextOf(ship), HandleTextOf(beam)}));
  }
  // Returns the first animated child, or null if the unit has no child list or no such child.
  // Children of other classes are passed over.
  static AnimatedObjClass* Part(TBaseRenderUnit* flash) {
    if (const auto* c = flash->Children())
      for (TBaseRenderUnit* u : *c)
        if (auto* a = dynamic_cast<AnimatedObjClass*>(u)) return a;
    return nullptr;
  }
  // Units marked for release are first taken out of the child lists, then the destroy queue is
  // worked off. A pointer to a marked unit must not be followed after this.
  void CleanUp() {
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
  }
  TBaseRenderUnit* ship = nullptr;
  Beam* beam = nullptr;
};

TEST_F(FXShieldTest, AFlashTemplateHoldsTheModelsPartsAndItsCurve) {
  auto* t = dynamic_cast<FXShieldClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, "flash"));
  ASSERT_NE(t, nullptr);
  AnimatedObjClass* part = Part(t);
  ASSERT_NE(part, nullptr);
  // The template's part is already playing and set to release itself at its end. A spawned flash
  // relies on both: its phase comes from the part, and it ends once the part is gone.
  EXPECT_TRUE(part->TestAnimFlags(AO_RELEASEATEND));
  EXPECT_TRUE(part->TestAnimFlags(AO_PLAYING));
  EXPECT_NEAR(part->Duration(), 0.5f, 1e-4f);  // 15 frames
  ASSERT_NE(t->Curve(), nullptr);
  EXPECT_EQ(t->Curve()->size(), 2u);
}

TEST_F(FXShieldTest, TheFlashLiesOnTheEllipsoidWhereTheBeamEntersWithItsGlow) {
  FXShieldClass* flash = Flash("flash");
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->Parent(), ship);
  // The beam comes from -x: it enters the unit shield at (-1, 0, 0) and the
  // flash's x axis (its parts lie on +x) points there.
  EXPECT_NEAR(flash->HitPoint().x, -1, 1e-4f);
  D3DXMATRIX t;
  flash->GetTransformMatrix(t);
  // The first row of the matrix is the local x axis in the parent's space, so -1 in _11 with 0 in
  // _12 means that +x has been turned to -x.
  EXPECT_NEAR(t._11, -1, 1e-4f);
  EXPECT_NEAR(t._12, 0, 1e-4f);
  TBaseRenderUnit* helper = nullptr;
  ASSERT_TRUE(flash->GetHelper("glow_helper", helper));
  // The glow follows the helper and takes the flash's intensity.
  FXGlowClass* glow = nullptr;
  // The glow is a child of the root and not of the flash, so it is searched for there. Only one
  // flash was spawned, so it does not matter that the loop keeps the last match.
  for (TBaseRenderUnit* c : *root->Children())
    if (auto* g = dynamic_cast<FXGlowClass*>(c)) glow = g;
  ASSERT_NE(glow, nullptr);
  // The glow knows the flash only by its colour interface. The cast picks that base, so that two
  // pointers of the same type are compared.
  EXPECT_EQ(glow->Shield(), static_cast<IColorInterface*>(flash));
  // Half way through the part's animation the curve gives 0.5.
  root->MakeTicks(250);
  // Adds no time, but runs the units once more, so the flash can take in the part's new time
  // whichever of the two ticked first. 250 of 500 ms is phase 0.5, and the keys 1 and 0 give 0.5
  // there.
  root->MakeTicks(0);
  EXPECT_NEAR(flash->GetIntensity(), 0.5f, 0.02f);
  root->SmartTransform(nullptr);
  // No frame is drawn in this test, so the step before drawing is called by hand; the lamp's
  // intensity is read after it.
  glow->PreRender();
  EXPECT_NEAR(glow->Lamp()->GetIntensity(), 0.5f, 0.02f);
  // The part plays once and releases itself; the flash goes after it.
  root->MakeTicks(300);
  CleanUp();
  root->MakeTicks(10);
  EXPECT_TRUE(flash->_Is(BRU_MARKEDFORRELEASE));
  CleanUp();
  // The flash may be destroyed by now, so the root is asked about its address and the unit itself
  // is not touched.
  EXPECT_FALSE(root->ContainsUnit(flash));
}

TEST_F(FXShieldTest, ABulletsFlashLiesWhereItsLastStepEntersTheShield) {
  // A bullet above the ship flying down: it meets the unit shield at (0, 0, 1).
  auto* bullet = static_cast<FXBulletClass*>(FXBulletClass::NewUnit(root));
  root->AddChild(bullet);
  // The bullet is already inside the unit shield and moves straight down. Going back against its
  // velocity leaves the shield at z = 1 with x still 0, which is the hit point expected below.
  bullet->Particle().position = D3DXVECTOR3(0, 0, 0.5f);
  bullet->Particle().velocity = D3DXVECTOR3(0, 0, -20);
  // Spelled out because Flash() names the beam as the spawner; here the bullet takes that place
  // and the crossing comes from its motion.
  FXShieldClass* flash = dynamic_cast<FXShieldClass*>(FXSpawn(
      {"", HandleTextOf(TBaseRenderUnit::FindFXTemplate(nullptr, "flash")), HandleTextOf(ship), HandleTextOf(bullet)}));
  ASSERT_NE(flash, nullptr);
  EXPECT_NEAR(flash->HitPoint().z, 1, 1e-4f);
  EXPECT_NEAR(flash->HitPoint().x, 0, 1e-4f);
}

TEST_F(FXShieldTest, AFlashWithoutIntensityKeysGoesAfterItsFirstTick) {
  FXShieldClass* flash = Flash("blink");
  ASSERT_NE(flash, nullptr);
  // 10 ms is far short of the model's 0.5 s animation, so the flash goes for want of a curve and
  // not because its part has ended.
  flash->Tick(10);
  EXPECT_TRUE(flash->_Is(BRU_MARKEDFORRELEASE));
}

// No tick runs between the two spawns on the same ship, so no game time separates them. The second
// spawn still returns a unit, but one that is not visible and is already marked for release.
TEST_F(FXShieldTest, ASecondFlashWithinTheTimeGateIsHiddenAndGoes) {
  FXShieldClass* first = Flash("flash");
  FXShieldClass* second = Flash("flash");
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_TRUE(second->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_FALSE(second->_Is(BRU_VISIBLE));
}

TEST_F(FXShieldTest, AFlashItsGlowAndASphereAreDrawn) {
  root->hasEnvironment = true;
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 0, 0), D3DXVECTOR3(0, 0, 0));
  // A ship scaled by 8: its unit shield is a ball of radius 8 at the origin.
  D3DXMATRIX big;
  D3DXMatrixScaling(&big, 8, 8, 8);
  ship->SetTransformMatrix(big);
  // The scale must reach the world matrix before the flash is spawned, since the hit point is
  // worked out from the ship's ellipsoid at that moment.
  root->SmartTransform(nullptr);
  beam->a = D3DXVECTOR3(-50, 0, 0);
  ASSERT_NE(Flash("flash"), nullptr);
  // 100 of 500 ms is phase 0.2, where the curve still gives 0.8, so the flash is bright enough for
  // the pixel check in the middle of the frame.
  root->MakeTicks(100);
  // A green sphere beside it (left on the screen: +y).
  auto* holder = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 10, 16, 0);
  holder->SetTransformMatrix(at);
  root->AddChild(holder);
  auto* ball = TBaseRenderUnit::FindFXTemplate(nullptr, "ball");
  // The last three entries are radius, colour and opacity. They replace the template's 20, 00FF00
  // and 0.25, so the ball is smaller and opaque in this picture.
  ASSERT_NE(FXSpawn({"", HandleTextOf(ball), HandleTextOf(holder), "6", "40FF40", "1"}), nullptr);
  // The sphere shows its ambient colour under a white ambient light.
  d3dd->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
  vltest::Image img = Frame();
  // The pixel reads below count from the middle of a frame of kWidth, so a frame of another width
  // ends the test before they run.
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("fx_shield_sphere", img), "");
  // The flash faces the camera in the middle of the frame; the sphere,
  // lit by its own green, is on the left.
  const uint8_t* centre = img.At(kWidth / 2, kHeight / 2);
  // The three channels must add up to more than 144, so the check asks for brightness and leaves
  // the flash's hue open.
  EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 3 * 0x30);
  const uint8_t* left = img.At(kWidth / 2 - 32, kHeight / 2);
  EXPECT_GT(left[1], left[0] + 0x20);
}

TEST_F(FXShieldTest, AMeshEffectFollowsItsTargetForItsLife) {
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "dish");
  ASSERT_NE(templ, nullptr);
  // The listed sub-object "dish" is a visible multirole part drawing its own object.
  ASSERT_NE(templ->Children(), nullptr);
  // The model table lists "dish" under adsubobjects, and this one child is what the template makes
  // of that list.
  ASSERT_EQ(templ->Children()->size(), 1u);
  auto* dish = dynamic_cast<MultiroleBRUClass*>(templ->Children()->front());
  ASSERT_NE(dish, nullptr);
  EXPECT_EQ(dish->GetName(), "dish");
  EXPECT_TRUE(dish->_Is(BRU_VISIBLE));
  EXPECT_TRUE(dish->_Is(BRU_VIEWPORTRESET));
  EXPECT_EQ(dish->RenderObjectCount(), 1);
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 5, 6, 7);
  ship->SetTransformMatrix(at);
  root->SmartTransform(nullptr);
  auto* mesh = dynamic_cast<FXMeshClass*>(FXSpawn({"", HandleTextOf(templ), HandleTextOf(ship), ""}));
  ASSERT_NE(mesh, nullptr);
  // The mesh hangs under the root and copies the ship's position when it ticks. It is therefore
  // not tied to the ship's own lifetime.
  EXPECT_EQ(mesh->Parent(), root);
  D3DXVECTOR3 p;
  mesh->GetPosition(p);
  EXPECT_EQ(p, D3DXVECTOR3(5, 6, 7));
  // The ship moves: the mesh follows; the ship goes: the mesh stays where it
  // was last told until its life ends.
  D3DXMatrixTranslation(&at, 9, 6, 7);
  ship->SetTransformMatrix(at);
  root->SmartTransform(nullptr);
  mesh->Tick(1000);
  mesh->GetPosition(p);
  EXPECT_EQ(p, D3DXVECTOR3(9, 6, 7));
  EXPECT_FALSE(mesh->_Is(BRU_MARKEDFORRELEASE));
  // The first tick used 1000 ms of the 2 s life. With 1001 more the age is 2001 ms, just past the
  // end, so the mark appears only now.
  mesh->Tick(1001);
  EXPECT_TRUE(mesh->_Is(BRU_MARKEDFORRELEASE));
}

TEST_F(FXShieldTest, ADirectedMeshTurnsTowardsItsDestination) {
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "pointer");
  auto* goal = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 0, 40, 0);
  goal->SetTransformMatrix(at);
  root->AddChild(goal);
  root->SmartTransform(nullptr);
  // The fifth entry is the destination. The ship is at the origin and the goal at (0, 40, 0), so
  // the direction between them is exactly +y.
  auto* mesh = dynamic_cast<FXDirectedMeshClass*>(
      FXSpawn({"", HandleTextOf(templ), HandleTextOf(ship), "", HandleTextOf(goal)}));
  ASSERT_NE(mesh, nullptr);
  EXPECT_FALSE(mesh->Frozen());
  mesh->UpdatePosition();
  // One axis of the mesh points along +y, at the goal.
  D3DXMATRIX w = mesh->WorldMatrix();
  float best = 0;
  // Each row of the matrix is one local axis and its second element is that axis's world y. As
  // best starts at 0 and takes only larger values, an axis pointing at -y, away from the goal,
  // does not pass.
  for (int r = 0; r < 3; ++r) best = std::max(best, w.m[r][1]);
  EXPECT_NEAR(best, 1, 1e-4f);
}

TEST_F(FXShieldTest, APortalOpensHoldsUntilToldToCloseAndGoes) {
  struct Case {
    const char* templ;
    // In seconds, from the percentages of a 3 s animation: for "gate" 30 % is 0.9 and 70 % is 2.1,
    // for "quick" 25 % is 0.75 and 75 % is 2.25.
    float opening, closing;
  } cases[] = {{"gate", 0.9f, 2.1f}, {"quick", 0.75f, 2.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    auto* templ = dynamic_cast<FXPortalClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, c.templ));
    ASSERT_NE(templ, nullptr);
    EXPECT_NEAR(templ->Length(), 3.0f, 1e-4f);  // 90 frames
    EXPECT_NEAR(templ->OpeningTime(), c.opening, 1e-4f);
    EXPECT_NEAR(templ->ClosingTime(), c.closing, 1e-4f);
    EXPECT_EQ(templ->Axis(), D3DXVECTOR3(0, 0, 1));  // from "point01" to "point02"
    EXPECT_EQ(templ->State(), PORTAL_OPENING | PORTAL_CLIP);
    auto* portal = dynamic_cast<FXPortalClass*>(root->SpawnEffect(templ, nullptr));
    ASSERT_NE(portal, nullptr);
    const auto tick = [&](float s) {
      // Steps of 50 ms until s seconds are reached. The small margin keeps rounding in the sum
      // from adding a step: 0.95 s gives 19 ticks.
      for (float t = 0; t < s - 1e-4f; t += 0.05f) portal->Tick(50);
    };
    tick(c.opening + 0.05f);
    EXPECT_TRUE(portal->State() & PORTAL_HOLDING);
    // Without a close the hold part loops.
    tick(5);
    EXPECT_TRUE(portal->State() & PORTAL_HOLDING);
    EXPECT_GE(portal->Time(), c.opening);
    EXPECT_LE(portal->Time(), c.closing);
    portal->RequestClose();
    // The closing part may have to wait for the rest of the hold part, at most closing - opening.
    // The tick covers that wait with 0.1 s to spare.
    tick(c.closing - c.opening + 0.1f);
    EXPECT_TRUE(portal->State() & PORTAL_CLOSING);
    // As long as the whole animation, so the closing part is over wherever it stood. The time then
    // rests at 3 s, frame 90, and does not run on.
    tick(3);
    EXPECT_TRUE(portal->State() & PORTAL_CLOSED);
    EXPECT_FALSE(portal->State() & (PORTAL_OPENING | PORTAL_HOLDING | PORTAL_CLOSING));
    EXPECT_FLOAT_EQ(portal->Time(), 3.0f);
    EXPECT_EQ(portal->Frame(), 90);
    EXPECT_TRUE(portal->_Is(BRU_MARKEDFORRELEASE));
  }
}

TEST_F(FXShieldTest, APortalsPartsAreBlendedMultirolePartsThatSwitchTheClipPlaneOff) {
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "gate");
  ASSERT_NE(templ, nullptr);
  ASSERT_NE(templ->Children(), nullptr);
  std::vector<MultiroleBRUClass*> parts;
  // Only multirole children are collected, so the count of one below says nothing about children
  // of other classes.
  for (TBaseRenderUnit* c : *templ->Children())
    if (auto* m = dynamic_cast<MultiroleBRUClass*>(c)) parts.push_back(m);
  ASSERT_EQ(parts.size(), 1u);  // the model's one "fx1"
  MultiroleBRUClass* fx1 = parts[0];
  EXPECT_EQ(fx1->GetName(), "fx1");
  EXPECT_TRUE(fx1->_Is(BRU_BLENDED));
  EXPECT_TRUE(fx1->_Is(BRU_VISIBLE));
  EXPECT_TRUE(fx1->_Is2(BRUO_PORTALMESH));
  EXPECT_EQ(fx1->TypeBits() & 2, 2);
  ASSERT_EQ(fx1->RenderObjectCount(), 1);
  auto* ro = dynamic_cast<TRenderObject*>(fx1->RenderObject(0));
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(ro->GetMaterial(0)->GetTexturingTechnique(), 60);
  // Its track of the portal's animation drives it.
  EXPECT_NE(fx1->GetKeyAnimation(), nullptr);
}

TEST_F(FXShieldTest, ThePortalsAnimationLightsBecomeItsLamps) {
  // A small portal: one part "fx1", its plane helpers, and an animation file
  // that holds one orange light two units along the axis.
  vltest::TempDir dir;
  cmtest::ModelBytes model;
  model.Scene("litgate");
  // One triangle in the plane z = 0. Each vertex has eight floats: its position, here (0, 0, 0),
  // (1, 0, 0) and (0, 1, 0), followed by 0, 0, 1, 0, 0.
  model.GeomObject("fx1", {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, {0, 1, 2});
  model.Chunk(CHUNK_HELPER_LIST_BEGIN);
  for (const auto& [name, z] : {std::pair<const char*, float>{"point01", 0.0f}, {"point02", 1.0f}}) {
    CMHeaderClass& h = model.Named(CHUNK_HELPER, CM_HDR_HELPER, name);
    cmtest::ModelBytes::Floats(h, 28, {0, 0, z});
    // Three unit axes and then the position, which repeats the one written just before. The two
    // helpers differ only in z, so the axis from "point01" to "point02" is +z.
    cmtest::ModelBytes::Floats(h, 40, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, z});
    model.Chunk(CHUNK_HELPER_END);
  }
  model.Chunk(CHUNK_HELPER_LIST_END);
  dir.Write("litgate.cm", model.Bytes());
  cmtest::ModelBytes animation;
  animation.Scene("litgate");
  // The light is written to the animation file and not to the model, so the lamp found later can
  // only come from there.
  animation.Chunk(CHUNK_LIGHT_LIST_BEGIN);
  CMHeaderClass& light = animation.Named(CHUNK_LIGHT, CM_HDR_LIGHT, "portal_glow");
  cmtest::ModelBytes::Floats(light, 28, {0, 0, 2});
  cmtest::ModelBytes::Floats(light, 44, {1, 0.5f, 0, 1});
  animation.Chunk(CHUNK_LIGHT_END);
  animation.Chunk(CHUNK_LIGHT_LIST_END);
  dir.Write("litgate.cma", animation.Bytes());
  // The model's folder stands for the game folder here.
  const std::string gameFolder = GameFolder;
  GameFolder = dir.Path();
  Lua("mesh.litgate = {name = 'litgate', path = '.'}");

  // Made straight from the class registered for "portal", without a parent or an entry in the
  // effect table. The test therefore has to release it itself.
  auto* portal = static_cast<FXPortalClass*>(TemplateClassOf("portal")(nullptr));
  portal->LoadFromMesh("litgate", "lit_gate");
  auto* lamp = dynamic_cast<TLampClass*>(portal->FindChildBRU("portal_glow"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(lamp->_Is(BRU_LAMPSTATIC));
  // The light's 0.5 in green is 127.5 of 255 and must come out as 80 hex, rounded up. The mask
  // leaves the alpha byte out of the comparison.
  EXPECT_EQ(lamp->GetColor() & 0xFFFFFF, 0xFF8000u);
  D3DXMATRIX at;
  lamp->GetTransformMatrix(at);
  EXPECT_EQ(D3DXVECTOR3(at._41, at._42, at._43), D3DXVECTOR3(0, 0, 2));
  if (portal->DiscardBRU()) portal->Release();
  DestroyManager().Process();
  // The trees are released after the portal that was loaded from them, and while the temporary
  // folder still exists; dir goes at the end of the test.
  CMTreeManager().ReleaseCMTree(dir.File("litgate.cm"));
  CMTreeManager().ReleaseCMTree(dir.File("litgate.cma"));
  GameFolder = gameFolder;
}

TEST_F(FXShieldTest, APortalClipsWhatLiesBehindItsPlane) {
  root->hasEnvironment = true;
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 0, 0), D3DXVECTOR3(0, 0, 0));
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "gate");
  auto* portal = dynamic_cast<FXPortalClass*>(root->SpawnEffect(templ, nullptr));
  ASSERT_NE(portal, nullptr);
  // A green ball through the portal's plane (z = 0): only its upper half is kept.
  auto* ball = TBaseRenderUnit::FindFXTemplate(nullptr, "ball");
  // The descriptor is filled in directly instead of going through a text list, because the ball is
  // spawned by the portal and not by FXSpawn.
  FXDescrStruct d;
  d.sphere.radius = 10;
  d.sphere.color = 0x40FF40;
  d.sphere.opacity = 1;
  ASSERT_NE(portal->SpawnEffect(ball, &d), nullptr);
  d3dd->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  // The plane's normal is +z, the portal's axis, so the side with z above 0 is the one that is
  // kept.
  EXPECT_EQ(portal->ClipPlane()[2], 1.0f);
  // The two points mirror each other about the middle row, so without clipping both would lie on
  // the ball. Only the plane can make them differ.
  const uint8_t* above = img.At(kWidth / 2 - 12, kHeight / 2 - 12);
  const uint8_t* below = img.At(kWidth / 2 - 12, kHeight / 2 + 12);
  EXPECT_GT(above[1], above[0] + 0x40);  // green ball
  EXPECT_LT(below[1], 0x40);             // clipped: the clear colour
  EXPECT_EQ(vltest::CompareWithGolden("fx_portal_clip", img), "");
}

TEST_F(FXShieldTest, ALaserIsABandAcrossTheViewFromItsStartToItsEnd) {
  root->hasEnvironment = true;
  camera_->SetPosAndTarget(D3DXVECTOR3(-60, 0, 0), D3DXVECTOR3(0, 0, 0));
  // From the ship on the left (+y) to one on the right.
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 0, 20, 0);
  ship->SetTransformMatrix(at);
  auto* other = TBaseRenderUnit::Create<ShipClass>(root);
  D3DXMatrixTranslation(&at, 0, -20, 0);
  other->SetTransformMatrix(at);
  root->AddChild(other);
  root->SmartTransform(nullptr);
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "beam");
  // The four entries after the template are the start unit, its helper, the end unit and its
  // helper. Both helpers are left empty, so the beam runs between the ships themselves.
  auto* laser = dynamic_cast<FXLaserClass*>(
      FXSpawn({"", HandleTextOf(templ), HandleTextOf(ship), "", HandleTextOf(other), ""}));
  ASSERT_NE(laser, nullptr);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("fx_laser", img), "");
  // Green on the beam between the ships, the clear colour above it and beyond its ends.
  const uint8_t* on = img.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(on[1], on[0] + 0x40);
  const uint8_t* above = img.At(kWidth / 2, kHeight / 2 - 12);
  EXPECT_LT(above[1], 0x40);
  // The beam ends at y = -20, and 50 pixels to the right of the middle lies past that end. A band
  // that ran on across the view would be caught here.
  const uint8_t* beyond = img.At(kWidth / 2 + 50, kHeight / 2);
  EXPECT_LT(beyond[1], 0x40);
}

TEST(ShieldIntensity, TheCurveRunsLinearlyBetweenItsKeys) {
  // Keys are in percent while the phase runs from 0 to 1. Phase 0.25 is 25 percent, half way from
  // 0 to 50, so 1 + 0.5 * (0.2 - 1) = 0.6; phase 0.75 is half way from 0.2 to 0, so 0.1.
  const ShieldIntensityCurve curve = {{0, 1}, {50, 0.2f}, {100, 0}};
  const struct {
    float phase, intensity;
  } cases[] = {{0, 1}, {0.25f, 0.6f}, {0.5f, 0.2f}, {0.75f, 0.1f}, {1, 0}};
  for (const auto& c : cases) EXPECT_NEAR(FXShieldClass::IntensityAt(curve, c.phase), c.intensity, 1e-5f) << c.phase;
}

TEST_F(FXShieldTest, ASphereIsScaledByItsRadiusAndLitByItsColourAndOpacity) {
  auto* templ = dynamic_cast<FXSphereClass*>(TBaseRenderUnit::FindFXTemplate(nullptr, "ball"));
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(templ->RenderObjectCount(), 1);
  EXPECT_FLOAT_EQ(templ->Radius(), 20);
  auto* sphere = dynamic_cast<FXSphereClass*>(FXSpawn({"", HandleTextOf(templ), HandleTextOf(ship), "50", "FF0000", "0.5"}));
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->Parent(), ship);
  // Called by hand because no frame is drawn: the matrix and the material checked below are read
  // after it. The spawn list's 50 scales the model, not the template's 20.
  sphere->UpdateBaseParams();
  D3DXMATRIX t;
  sphere->GetTransformMatrix(t);
  EXPECT_FLOAT_EQ(t._11, 50);
  EXPECT_FLOAT_EQ(t._33, 50);
  D3DMATERIAL9 m;
  dynamic_cast<TRenderObject*>(sphere->RenderObject(0))->GetMaterial(0)->GetD3DMaterial(m);
  // FF7F0000: each channel truncated, alpha FF.
  EXPECT_FLOAT_EQ(m.Ambient.r, 0x7F / 255.0f);
  EXPECT_FLOAT_EQ(m.Ambient.g, 0);
  EXPECT_FLOAT_EQ(m.Ambient.a, 1);
}

// Without a device: the reports of a flash that cannot be placed.
class FXShieldReports : public fxtest::FXTest {};

TEST_F(FXShieldReports, FlashesNeedAShipAndAKnownSpawner) {
  Lua("fx = {bare = {id = 'bare', type = 'shield'}}");
  ReloadFxTemplates();
  auto* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "bare");
  auto* ship = TBaseRenderUnit::Create<ShipClass>(root);
  root->AddChild(ship);
  auto* rock = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  rock->SetName("rock");
  root->AddChild(rock);
  // rfind with position 0 matches only at the start of the text, so the result 0 means the report
  // begins with this prefix. What follows the colon is left open.
  EXPECT_EQ(FirstReport([&] { FXSpawn({"", HandleTextOf(templ), HandleTextOf(rock), HandleTextOf(rock)}); })
                .rfind("FXShieldClass.SetFromDescStruct: not pdesc.ShieldBRU.IsClassType(TShipClass): ", 0),
            0u);
  // The ship is valid this time, so the check moves on to the spawner. The rock is a plain unit,
  // neither a bullet nor something with a crossing line.
  EXPECT_EQ(FirstReport([&] { FXSpawn({"", HandleTextOf(templ), HandleTextOf(ship), HandleTextOf(rock)}); }),
            "FXShieldClass.SetFromDescStruct: Undefined type of ShieldBRUSpawner: rock");
  // The remaining reports need no spawn: the calls go to the template itself, which has no mesh
  // and was never placed on a ship.
  auto* shield = static_cast<FXShieldClass*>(templ);
  EXPECT_EQ(FirstReport([&] { shield->SetIntensity(1); }), "FXShieldClass.SetIntensity");
  EXPECT_EQ(FirstReport([&] { shield->CalcMatrixFromCrossLine(nullptr, {}, {}); }),
            "FXShieldClass.CalcMatrixFromCrossLine: _bruCrossed=nil");
}

}  // namespace
