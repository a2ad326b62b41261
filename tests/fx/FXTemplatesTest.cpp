/*
 * Checks how the script table fx is turned into effect templates and how these are found again. A
 * reload test fills the table through Lua, reloads it and reads FXTemplates(). The reload also
 * writes a handle text into the hex field of an entry it built, and ByHex follows that text
 * through the handle registry back to the object, so a template can be compared by both routes.
 * The mapping from type names to classes is tested apart, without a game tree.
 */
#include <gtest/gtest.h>

#include "FXTestSupport.h"
#include "core/Handles.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Defect.h"
#include "fx/FX_Glow.h"
#include "fx/FX_Jet.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Mesh.h"
#include "fx/FX_Portal.h"
#include "fx/FX_Shield.h"
#include "fx/FX_Smoke.h"
#include "fx/FX_Sound.h"
#include "fx/FX_Sphere.h"
#include "fx/FX_Templates.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"

namespace {

class FXTemplatesTest : public fxtest::FXTest {
 protected:
  // The base TearDown empties FXTemplates() and frees the unit pools but leaves the nozzle jet
  // list alone, so that list is cleared first and carries no pointer into the next test.
  void TearDown() override {
    NozzleJetTemplates().clear();
    FXTest::TearDown();
  }
  // An entry without a handle gives a text that does not parse, and the result is null.
  static TEngineObject* ByHex(const std::string& key) {
    uint32_t h = 0;
    if (!ParseHandleText(EvalLuaString("fx." + key + ".hex"), h)) return nullptr;
    return HandleRegistry().Resolve(h);
  }
};

TEST_F(FXTemplatesTest, AnEmptyTableBuildsNothing) {
  Lua("fx = {}");
  ReloadFxTemplates();
  EXPECT_TRUE(FXTemplates().empty());
  EXPECT_TRUE(NozzleJetTemplates().empty());
}

TEST_F(FXTemplatesTest, KnownTypesBuildTemplatesWithTheirHandlesAndOthersNothing) {
  Lua("fx = {a_puff = {id = 'a_puff', type = 'particle_alpha'}, b_spark = {id = 'b_spark', type = 'particle'},"
      "c_odd = {id = 'c_odd', type = 'Particle'}, d_none = {id = 'd_none'}}");
  ReloadFxTemplates();
  ASSERT_EQ(FXTemplates().size(), 2u);
  // Particles come first, whatever their place in the table.
  EXPECT_EQ(FXTemplates()[0]->GetName(), "b_spark");
  EXPECT_EQ(FXTemplates()[1]->GetName(), "a_puff");
  auto* puff = dynamic_cast<FXParticleClass*>(ByHex("a_puff"));
  ASSERT_NE(puff, nullptr);
  EXPECT_EQ(puff, FXTemplates()[1]);
  EXPECT_EQ(puff->RenderMode(), kParticleAlpha);
  EXPECT_EQ(static_cast<FXParticleClass*>(ByHex("b_spark"))->RenderMode(), kParticleNormal);
  EXPECT_EQ(EvalLuaString("fx.c_odd.hex"), "");
  EXPECT_EQ(EvalLuaString("fx.d_none.hex"), "");
}

// Names match exactly: "Portal" and "directed mesh" find nothing, while both smoke types share one
// class.
TEST(TemplateClassOf, EveryEffectTypeMakesItsClassAndOtherTypesNone) {
  const struct {
    const char* type;
    TBRUClass cls;
  } cases[] = {{"burst", &FXBurstClass::NewUnit},
               {"sound", &FXSoundClass::NewUnit},
               {"nozzlejet", &FXJetClass::NewUnit},
               {"bullet", &FXBulletClass::NewUnit},
               {"laser", &FXLaserClass::NewUnit},
               {"shield", &FXShieldClass::NewUnit},
               {"glow", &FXGlowClass::NewUnit},
               {"sphere", &FXSphereClass::NewUnit},
               {"smoke_blend", &FXSmokeClass::NewUnit},
               {"smoke_alpha", &FXSmokeClass::NewUnit},
               {"defect", &FXDefectClass::NewUnit},
               {"mesh", &FXMeshClass::NewUnit},
               {"directed_mesh", &FXDirectedMeshClass::NewUnit},
               {"portal", &FXPortalClass::NewUnit},
               // Particles come from the particle pool; the rest are unknown.
               {"particle", nullptr},
               {"particle_alpha", nullptr},
               {"Portal", nullptr},
               {"directed mesh", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) EXPECT_EQ(TemplateClassOf(c.type), c.cls) << c.type;
}

TEST_F(FXTemplatesTest, AReloadKeepsOneTemplatePerNameAndTheNewestIsFound) {
  Lua("fx = {spark = {id = 'spark', type = 'particle', StartSize = 1}}");
  ReloadFxTemplates();
  TBaseRenderUnit* first = FXTemplates().at(0);
  // With hex cleared, ByHex below can succeed only through a handle written by the second reload.
  Lua("fx.spark.StartSize = 2 fx.spark.hex = nil");
  ReloadFxTemplates();
  ASSERT_EQ(FXTemplates().size(), 1u);
  TBaseRenderUnit* found = TBaseRenderUnit::FindFXTemplate(nullptr, "spark");
  EXPECT_NE(found, first);
  EXPECT_EQ(found, ByHex("spark"));
  // The replaced template is dropped last, because its address is still needed for the comparison
  // above.
  Drop(first);
}

TEST_F(FXTemplatesTest, ScriptsReloadThroughTheEngineFunction) {
  Lua("fx = {spark = {id = 'spark', type = 'particle'}}");
  Lua("engine_ReloadFx()");
  ASSERT_EQ(FXTemplates().size(), 1u);
  EXPECT_EQ(ByHex("spark"), FXTemplates()[0]);
}

}  // namespace
