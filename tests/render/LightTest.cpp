// The eight light slots, the lights a unit carries and the lights it sets.
#include "render/RE_Light.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

using LightTest = RenderUnitTest;

// Checks how light slots are filled and freed, and which lights a unit puts into them. The tests
// look at the light manager's slots and, for the first two, at the device calls recorded in log,
// which is cleared before the steps whose calls matter. The last test joins the parts: SetLights
// turns a unit's own records, its parent's, the suns and the lamp children into slots, and
// ClearDynamicLights empties them again.
const D3DCOLORVALUE kWhite{1, 1, 1, 1};

TEST_F(LightTest, EightSlotsThenNothing) {
  TLightManager& m = root->Viewports().GetLightManager();
  for (int i = 0; i < 8; ++i) {
    D3DLIGHT9* l = m.AddPointLight(6, D3DVECTOR{float(i), 0, 0}, kWhite, 1, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Type, D3DLIGHT_POINT);
    EXPECT_EQ(l->Range, 1e9f);
    EXPECT_EQ(l->Specular.g, 0.4f);
  }
  EXPECT_EQ(log->Count("SetLight("), 8u);
  EXPECT_TRUE(log->Contains("LightEnable(7,1)"));
  // With the log emptied here, the last check shows that the two refused lights made no device
  // call at all.
  log->Clear();
  EXPECT_EQ(m.AddPointLight(6, D3DVECTOR{9, 0, 0}, kWhite, 1, 0), nullptr);
  EXPECT_EQ(m.AddDirectionalLight(6, D3DVECTOR{0, 0, 1}, kWhite), nullptr);
  EXPECT_EQ(m.LightsInUse(), 8);
  EXPECT_TRUE(log->calls.empty());
}

TEST_F(LightTest, RemovingByOwnerAndRemovingFreeSlots) {
  TLightManager& m = root->Viewports().GetLightManager();
  // The first argument is a mask of owner bits: 6 is 2 + 4, while the sun below has 1.
  m.AddPointLight(6, D3DVECTOR{0, 0, 0}, kWhite, 1, 0);
  D3DLIGHT9* sun = m.AddDirectionalLight(1, D3DVECTOR{0, 0, 1}, kWhite);
  m.AddPointLight(6, D3DVECTOR{0, 0, 0}, kWhite, 1, 0);
  EXPECT_EQ(sun->Range, 9999.0f);
  EXPECT_EQ(sun->Attenuation1, 0.05f);
  log->Clear();
  // One shared bit is enough: 6 & 2 is not zero, so both point lights go, and 1 & 2 is zero, so
  // the sun stays.
  m.RemoveLightsByOwner(2);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"LightEnable(0,0)", "LightEnable(2,0)"}));
  EXPECT_EQ(m.LightsInUse(), 1);
  // The sun keeps slot 1 rather than moving down, and the lowest free slot is the next one
  // offered.
  EXPECT_EQ(m.GetSlot(1).ownerMask, 1);
  EXPECT_EQ(m.FindFreeSlot(), 0);
  log->Clear();
  // Slots 0 and 2 are already free and the other numbers are out of range; none of them may change
  // the count or reach the device.
  for (int i : {0, 2, -1, 8, 100}) m.RemoveLight(i);
  EXPECT_EQ(m.LightsInUse(), 1);
  EXPECT_TRUE(log->calls.empty());
}

TEST_F(LightTest, UnitLightsKeepTheirRecordsAndCopyWithTheUnit) {
  TestUnit* u = Unit(root, "u");
  LightClass* lights = LightClass::Init(u);
  u->SetLightsComponent(lights);
  // Colours are packed as alpha, red, green, blue: 0x80FF0000 is full red with alpha 128 / 255.
  // The diffuse colour comes first, then the specular one.
  lights->AddPointLight("ignored", D3DVECTOR{1, 2, 3}, 0x80FF0000, 0xFF00FF00, 0.5f, 0.25f);
  D3DLIGHT9 l{};
  ASSERT_TRUE(lights->GetLight(0, l));
  // The two misses use the record filled by the hit, so the checks that follow also show that a
  // miss leaves it alone.
  EXPECT_FALSE(lights->GetLight(1, l));
  EXPECT_FALSE(lights->GetLight(-1, l));
  EXPECT_EQ(l.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(l.Diffuse.r, 1);
  EXPECT_FLOAT_EQ(l.Diffuse.g, 0);
  EXPECT_NEAR(l.Diffuse.a, 128 / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(l.Specular.g, 1);
  EXPECT_EQ(l.Range, 1e9f);
  EXPECT_EQ(l.Attenuation0, 0.5f);

  TBaseRenderUnit* copy = u->CreateCopy(u->GetClass(), root);
  root->AddChild(copy);
  ASSERT_NE(copy->GetLightsComponent(), nullptr);
  // The copy has a component of its own with the same number of records, not a share in the first
  // unit's.
  EXPECT_NE(copy->GetLightsComponent(), lights);
  EXPECT_EQ(copy->GetLightsComponent()->Count(), 1);
}

// A lamp child with a light range.
class TestLamp : public TBaseRenderUnit, public IBRULampLight {
 public:
  VL_BRU_CLASS(TestLamp)
  float GetLightRange() override { return range; }
  // Half intensity makes the green of 0.5 come out as 0.25 in the lamp's slot, while alpha stays
  // 1.
  float GetIntensity() override { return 0.5f; }
  void GetLightColor(float rgba[4]) override {
    rgba[0] = 1, rgba[1] = 0.5f, rgba[2] = 0.25f, rgba[3] = 1;
  }
  float range = 0;
};

TEST_F(LightTest, UnitsSetTheirOwnTheirParentsSunsAndLamps) {
  TBRUEnvironmentView env;
  env.suns.push_back({D3DXVECTOR3(1000, 0, 0), {0.9f, 0.8f, 0.7f, 1}});
  BRUMakers().environment = [&env] { return &env; };
  TestUnit* parent = Unit(root, "parent");
  LightClass* pl = LightClass::Init(parent);
  parent->SetLightsComponent(pl);
  // The heights 5 here and 7 for the unit's own light tell the two apart in the slots below.
  pl->AddPointLight("p", D3DVECTOR{0, 0, 5}, 0xFFFFFFFF, 0xFF000000, 1, 0);
  TestUnit* u = Unit(parent, "u");
  LightClass* ul = LightClass::Init(u);
  u->SetLightsComponent(ul);
  ul->AddPointLight("u", D3DVECTOR{0, 0, 7}, 0xFF0000FF, 0xFF112233, 1, 0);
  // The lamp with range 0 gives no light, so mask 4 finds one lamp beside the unit's own light:
  // two in all.
  for (float range : {0.0f, 20.0f}) {
    auto* lamp = TBaseRenderUnit::Create<TestLamp>(u);
    lamp->_Include(BRU_LAMP);
    lamp->range = range;
    u->AddChild(lamp);
  }
  root->SmartTransform(nullptr);
  TLightManager& m = root->Viewports().GetLightManager();
  // The single-bit rows show the mask: 2 adds the suns and 4 the lamps. The unit's own light is
  // set even with mask 0.
  const struct {
    bool parentLights;
    uint64_t mask;
    int lights;
  } cases[] = {{false, 0, 1}, {true, 0, 2}, {false, 2, 2}, {false, 4, 2}, {true, 6, 5}};
  for (const auto& k : cases) {
    // The flag stays on the unit between cases, so it is set or cleared each time.
    if (k.parentLights) u->_Include2(BRUO_PARENTLIGHTS);
    else u->_Exclude2(BRUO_PARENTLIGHTS);
    u->SetLights(k.mask);
    EXPECT_EQ(m.LightsInUse(), k.lights) << k.mask;
    // Without this the lights of one case would be counted in the next.
    u->ClearDynamicLights();
    EXPECT_EQ(m.LightsInUse(), 0);
  }
  // Parent first, then its own, then the lamps; specular colours reach the manager's copies.
  u->_Include2(BRUO_PARENTLIGHTS);
  u->SetLights(4);
  EXPECT_FLOAT_EQ(m.GetSlot(0).light.Position.z, 5);
  EXPECT_FLOAT_EQ(m.GetSlot(1).light.Position.z, 7);
  EXPECT_NEAR(m.GetSlot(1).light.Specular.r, 0x11 / 255.0f, 1e-6f);
  const D3DLIGHT9& lamp = m.GetSlot(2).light;
  EXPECT_FLOAT_EQ(lamp.Diffuse.g, 0.25f);
  EXPECT_FLOAT_EQ(lamp.Diffuse.a, 1);
  // The constant attenuation is one over the range: 1 / 20 = 0.05.
  EXPECT_FLOAT_EQ(lamp.Attenuation0, 1 / 20.0f);
  EXPECT_EQ(lamp.Specular.r, 0.4f);
  u->ClearDynamicLights();
  // The suns after the unit's own lights.
  u->_Exclude2(BRUO_PARENTLIGHTS);
  u->SetLights(2);
  // With the parent's lights off, the unit's own light is in slot 0 and the sun moves up to slot
  // 1.
  EXPECT_FLOAT_EQ(m.GetSlot(1).light.Position.x, 1000);
  EXPECT_FLOAT_EQ(m.GetSlot(1).light.Specular.g, 0.8f);
  // With this flag ClearDynamicLights leaves both lights in their slots.
  u->_Include2(BRUO_KEEPLIGHTS);
  u->ClearDynamicLights();
  EXPECT_EQ(m.LightsInUse(), 2);
}

}  // namespace
}  // namespace rutest
