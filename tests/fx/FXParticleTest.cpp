// Particles: their pools, life and motion, colour, templates and the
// camera-distance colour controller.
#include "fx/FX_ColorController.h"
#include "fx/FXTestSupport.h"
#include "ui/IE_desktop.h"

namespace {

using fxtest::FXTest;
using vltest::FirstReport;

using FXParticles = FXTest;

// Takes a particle from the manager's pool, where spawned copies come from too. A null parent
// serves for a unit used as a template.
FXParticleClass* Take(TBaseRenderUnit* parent) {
  return static_cast<FXParticleClass*>(BRUMan()->CreateUnit(&FXParticleClass::NewUnit, parent));
}

TEST_F(FXParticles, ThePoolGrowsByItsStepAndHandsBackReturnedUnits) {
  ObjManagerClass* pool = BRUMan()->Particles()->Pool();
  EXPECT_EQ(pool->GetName(), "BRUMan.particles");
  EXPECT_EQ(pool->GetLimit(), 2000);
  std::vector<FXParticleClass*> taken;
  // One more than the limit of 2000, so the last take makes the pool grow by its step of 500.
  for (int i = 0; i < 2001; ++i) taken.push_back(Take(root));
  EXPECT_EQ(pool->GetLimit(), 2500);
  EXPECT_EQ(pool->GetCount(), 2001);
  // A discarded particle is not released: its slot goes back to the pool,
  // and the next particle taken is that same unit.
  FXParticleClass* back = taken[7];
  EXPECT_FALSE(back->DiscardBRU());
  EXPECT_EQ(pool->GetCount(), 2000);
  EXPECT_EQ(Take(root), back);
  // A unit handed out again must not carry a release mark, or the next cleaning of the child lists
  // would take it from its new user.
  EXPECT_FALSE(back->_Is(BRU_MARKEDFORRELEASE));
  for (FXParticleClass* p : taken) p->DiscardBRU();
  EXPECT_EQ(pool->GetCount(), 0);
}

TEST_F(FXParticles, CopiesOfATemplateComeFromThePool) {
  FXParticleClass* templ = Take(nullptr);
  // The template itself came from the pool and is already in this count, so the copy adds exactly
  // one.
  const int before = BRUMan()->Particles()->Pool()->GetCount();
  TBaseRenderUnit* copy = root->SpawnEffect(templ, nullptr);
  EXPECT_NE(dynamic_cast<FXParticleClass*>(copy), nullptr);
  EXPECT_EQ(BRUMan()->Particles()->Pool()->GetCount(), before + 1);
  EXPECT_EQ(copy->GetTemplate(), templ);
  copy->MarkForRelease();
  // Marking alone does not return the copy; it goes back to the pool when its parent's child list
  // is cleaned.
  root->CleanChildLists();
  EXPECT_EQ(BRUMan()->Particles()->Pool()->GetCount(), before);
  templ->DiscardBRU();
}

TEST_F(FXParticles, FrictionTakesItsShareOfTheSpeedEachStep) {
  FXParticleClass* p = Take(root);
  p->SetLifeTime(2);
  p->SetFriction(50);
  p->SetVelocity(D3DXVECTOR3(10, 0, 0));
  p->Tick(100);  // dt 0.1 s: 10 x (1 - 0.5 x 0.1)
  EXPECT_FLOAT_EQ(p->Velocity().x, 9.5f);
  p->Tick(100);
  // Friction compounds: the second step takes its 5 % from 9.5, not from the first speed of 10,
  // which leaves 9.025.
  EXPECT_FLOAT_EQ(p->Velocity().x, 9.025f);
  p->DiscardBRU();
}

TEST_F(FXParticles, EqualStartAndEndColoursFadeFromHalfBrightToBlack) {
  FXParticleClass* p = Take(root);
  p->SetLifeTime(2);
  p->SetColor(0x80FFFFFF);
  p->SetEndColor(0x80FFFFFF);
  // With 1.999 of 2 s left a white channel comes to 128 x 0.9995, about 127.9, which truncates to
  // 0x7F. The result is opaque whatever alpha went in.
  p->Tick(1);  // nearly all the life left: the end alpha (0x80) scales the colour
  EXPECT_EQ(p->GetColor(), 0xFF7F7F7Fu);
  p->Tick(999);  // half the life: 0x80 / 255 x 0.5 of each channel, truncated
  EXPECT_EQ(p->GetColor(), 0xFF3F3F3Fu);
  p->Tick(1001);  // spent: marked and black
  EXPECT_TRUE(p->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_EQ(p->GetColor(), 0u);
  p->DiscardBRU();
}

TEST_F(FXParticles, NothingAgesOrMovesWhileTheDesktopIsPaused) {
  FXParticleClass* p = Take(root);
  p->SetLifeTime(1);
  p->SetVelocity(D3DXVECTOR3(10, 0, 0));
  TDeskTop* saved = Desktop();
  TDeskTop desk;
  // Desktop() gives the global pointer by reference, so the paused desktop takes effect for the
  // tick below.
  Desktop() = &desk;
  desk.SetPause(true);
  p->Tick(5000);
  EXPECT_FLOAT_EQ(p->RemainingLife(), 1);
  EXPECT_FALSE(p->_Is(BRU_MARKEDFORRELEASE));
  // The global must be put back before desk goes out of scope, or it would point at a destroyed
  // object.
  Desktop() = saved;
  p->DiscardBRU();
}

TEST_F(FXParticles, LampParticlesNeverAge) {
  FXParticleClass* p = Take(root);
  p->_Include(BRU_LAMPPARTICLE);
  p->SetLifeTime(1);
  p->SetColor(0xFF123456);
  // Five times the life in one tick: a particle without the lamp flag would be black and marked by
  // now.
  p->Tick(5000);
  EXPECT_EQ(p->GetColor(), 0xFF123456u);
  EXPECT_FALSE(p->_Is(BRU_MARKEDFORRELEASE));
  p->DiscardBRU();
}

// In alpha mode white with alpha 0 is hidden and black with alpha 1 shows. In the other modes
// alpha does not count: opaque black is hidden, while a single step of blue is enough to show.
TEST_F(FXParticles, AnAlphaParticleShowsByItsAlphaOthersByTheirColour) {
  const struct {
    int32_t mode;
    uint32_t color;
    bool visible;
  } cases[] = {{kParticleAlpha, 0x00FFFFFF, false}, {kParticleAlpha, 0x01000000, true},
               {kParticleNormal, 0xFF000000, false}, {kParticleNormal, 0x00000001, true},
               {kParticleBlend, 0x00010000, true}};
  FXParticleClass* p = Take(root);
  for (const auto& c : cases) {
    p->SetRenderMode(c.mode);
    p->SetColor(c.color);
    EXPECT_EQ(p->IsVisibleColor(), c.visible) << c.mode << " " << std::hex << c.color;
  }
  p->DiscardBRU();
}

TEST_F(FXParticles, TemplateKeysAreReadAndBadOnesReported) {
  Lua("fx = {p = {id = 'p', StartSize = 2, EndSize = 0.5},"
      "      seq = {id = 'seq', textures = 'fx/spark.bmp'},"
      "      dot = {id = 'dot', textures = 'fx/spark'},"
      "      cc = {id = 'cc', ColorController = 'Other'},"
      "      cd = {id = 'cd', ColorController = 'CameraDist'}}");
  // Loading also writes the template's handle back into its Lua table as hex and appends it to the
  // template list, from where it can be found by its id.
  FXParticleClass* p = LoadParticleTemplate("p", kParticleAlpha);
  EXPECT_EQ(p->GetName(), "p");
  EXPECT_EQ(p->RenderMode(), kParticleAlpha);
  EXPECT_EQ(EvalLuaString("fx.p.hex"), HandleTextOf(p));
  EXPECT_EQ(FXTemplates().back(), p);
  EXPECT_EQ(TBaseRenderUnit::FindFXTemplate(nullptr, "p"), p);
  // The dot case fails on the character at length - 3, which must be the dot of a three-letter
  // extension: "fx/spark.bmp" has it at 12 - 3 = 9, while "fx/spark" has a p at 8 - 3 = 5.
  const struct {
    const char* key;
    const char* report;
  } bad[] = {
      // A sequence without "0000" would name the same file for ever.
      {"seq", "FXParticleClass.CreateFromLua: texture sequence without \"0000\": fx/spark.bmp"},
      {"dot", "length(str)-3]<>\".\": fx/spark"},
      {"cc", "FXParticleClass.CreateFromLua: unknown fx[\"cc\"].ColorController: Other"},
      {"cd", "FXParticleClass.CreateFromLua: fx[\"cd\"].CameraDistFactor must be declared"},
  };
  for (const auto& b : bad) EXPECT_EQ(FirstReport([&] { LoadParticleTemplate(b.key, kParticleNormal); }), b.report);
}

TEST_F(FXParticles, TheStructPoolsHandOutBlocksOfTheirSize) {
  for (StructManagerClass* m : {&ParticleStructs(), &JetParticleStructs()}) {
    ManagedObjectClass* o = m->GetFreeObject();
    EXPECT_EQ(o->DataSize(), m->BlockSize());
    o->Release();
    // The object is still read after its release: the pool keeps the object and only its data
    // block is gone.
    EXPECT_EQ(o->GetData(), nullptr);
    EXPECT_EQ(m->Pool()->GetLimit(), 2000);
  }
  EXPECT_EQ(ParticleStructs().Pool()->GetName(), "m4_PS");
  EXPECT_EQ(ParticleStructs().BlockSize(), 84);
  EXPECT_EQ(JetParticleStructs().Pool()->GetName(), "m4_JPS");
  EXPECT_EQ(JetParticleStructs().BlockSize(), 76);
}

using FXColorControllers = FXTest;

TEST_F(FXColorControllers, TheCameraDistanceFadesAParticleNearTheCamera) {
  camera->SetPosAndTarget(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  FXParticleClass* p = Take(root);
  p->SetColor(0xFF804020);
  p->SetSizeFactor(10);
  auto* c = new FXCameraDistColorController(p, 2);
  // Factor 2 and size 10: invisible up to 20, full colour from 30 on.
  const struct {
    float distance;
    uint32_t color;
  } cases[] = {{15, 0x00000000}, {20, 0x00000000}, {25, 0x80402010}, {30, 0xFF804020}, {40, 0xFF804020}};
  // One particle goes through all the distances, nearest first. It turns to zero at 15 and still
  // reaches half its colour at 25, so the controller must scale the colour it started from and not
  // the one it last set. At 25 the factor is (25 - 20) / 10 = 0.5, for alpha as well.
  for (const auto& k : cases) {
    p->SetPosition(D3DXVECTOR3(k.distance, 0, 0));
    // The new position has to be carried into the transform before Update measures the distance.
    // The qualified call runs the base class's version, whatever the particle overrides.
    p->TBaseRenderUnit::SmartTransform(nullptr);
    c->Update();
    EXPECT_EQ(p->GetColor(), k.color) << k.distance;
  }
  // At the camera itself the colour stays as it was.
  p->SetPosition(D3DXVECTOR3(0, 0, 0));
  p->TBaseRenderUnit::SmartTransform(nullptr);
  c->Update();
  // By the ramp alone a distance of 0 would give no colour at all; the full colour left from the
  // case at 40 shows that Update changed nothing.
  EXPECT_EQ(p->GetColor(), 0xFF804020u);
  c->Free();
  p->DiscardBRU();
}

TEST_F(FXColorControllers, EachCopyGetsItsOwnController) {
  Lua("fx = {near = {id = 'near', ColorController = 'CameraDist', CameraDistFactor = 3}}");
  FXParticleClass* templ = LoadParticleTemplate("near", kParticleAlpha);
  ASSERT_NE(templ->ColorController(), nullptr);
  auto* copy = static_cast<FXParticleClass*>(root->SpawnEffect(templ, nullptr));
  ASSERT_NE(copy->ColorController(), nullptr);
  EXPECT_NE(copy->ColorController(), templ->ColorController());
  // The controller must carry the copy: one still tied to the template would recolour the template
  // and leave the copy as it is.
  EXPECT_EQ(copy->ColorController()->Carrier(), static_cast<IEngineObject*>(copy));
  EXPECT_FLOAT_EQ(static_cast<FXCameraDistColorController*>(copy->ColorController())->Factor(), 3);
  // Back in the pool the copy has none left.
  copy->MarkForRelease();
  root->CleanChildLists();
  // A controller left on the pooled unit would go on to the next particle that takes the slot.
  EXPECT_EQ(copy->ColorController(), nullptr);
}

}  // namespace
