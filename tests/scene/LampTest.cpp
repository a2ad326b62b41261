// Lamps: their intensity over time in each mode, the colour and size they
// give their particle, the lamps that mark helpers, and the sample ship's
// blinking position lights.
#include <cmath>
#include <string>
#include <vector>

#include "fx/FXTestSupport.h"
#include "scene/RE_Lamp.h"
#include "support/ReportCapture.h"

namespace {

using vlmath::kPi;

class LampTest : public fxtest::FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    if (HasFatalFailure()) return;
    templ = static_cast<FXParticleClass*>(BRUMan()->CreateUnit(&FXParticleClass::NewUnit, nullptr));
    templ->SetName(kLampTemplateName);
    FXTemplates().push_back(templ);
  }
  void TearDown() override {
    if (templ) templ->DiscardBRU();
    FXTest::TearDown();
  }
  TLampClass* Lamp(const char* name = "lamp") { return AddLamp(root, name, D3DXVECTOR3(0, 0, 0), 10); }
  // The particle effect the lamp draws with; null without one.
  static FXParticleClass* Particle(const TLampClass* lamp) { return dynamic_cast<FXParticleClass*>(lamp->Particle()); }

  FXParticleClass* templ = nullptr;
};

TEST_F(LampTest, IntensityFollowsTheModeOverTime) {
  enum Mode { Sinus, Blink, Static, None };
  const struct {
    Mode mode;
    float hz;
    // Milliseconds of each step and the intensity after it (cumulative).
    std::vector<std::pair<float, float>> steps;
  } cases[] = {
      // Full at phase 0, half at a quarter period, dark at half, full again after one period.
      {Sinus, 1, {{0, 1}, {250, 0.5f}, {250, 0}, {500, 1}}},
      {Sinus, 2, {{125, 0.5f}, {125, 0}, {250, 1}}},
      // Dark for the first half of each period, lit for the second.
      {Blink, 1, {{10, 0}, {480, 0}, {20, 1}, {480, 1}, {20, 0}}},
      // Static keeps what was set.
      {Static, 1, {{100, 0.3f}, {700, 0.3f}}},
      // No mode: the intensity is left alone.
      {None, 1, {{500, 0.3f}}},
  };
  for (const auto& c : cases) {
    TLampClass* lamp = Lamp();
    lamp->SetFrequency(c.hz);
    lamp->SetIntensity(0.3f);
    if (c.mode == Blink) lamp->SetBlinkMode();
    if (c.mode == Static) lamp->SetStaticMode();
    if (c.mode == None) lamp->ClearModes();
    float t = 0;
    for (const auto& [ms, expected] : c.steps) {
      lamp->Tick(ms);
      t += ms;
      EXPECT_NEAR(lamp->GetIntensity(), expected, 1e-3) << "mode " << c.mode << " at " << t << " ms";
    }
    lamp->MarkForRelease();
    root->CleanChildLists();
    DestroyManager().Process();
  }
}

TEST_F(LampTest, ANewLampPulsesAndANegativeFrequencyRunsThePhaseBackIntoRange) {
  TLampClass* lamp = Lamp();
  EXPECT_TRUE(lamp->_Is(BRU_LAMP | BRU_LAMPSINUS | BRU_BLENDED | BRU_VISIBLE));
  EXPECT_EQ(lamp->GetName(), "lamp");
  lamp->SetFrequency(-1);
  lamp->Tick(250);
  EXPECT_NEAR(lamp->GetPhase(), 1.5f * kPi, 1e-4);
  lamp->Tick(1000);  // a whole period back: the same place
  EXPECT_NEAR(lamp->GetPhase(), 1.5f * kPi, 1e-3);
}

TEST_F(LampTest, TheParticleTakesTheScaledColourAndTheSize) {
  TLampClass* lamp = Lamp();
  ASSERT_NE(Particle(lamp), nullptr);
  EXPECT_TRUE(Particle(lamp)->_Is(BRU_LAMPPARTICLE));
  EXPECT_EQ(Particle(lamp)->Parent(), lamp);
  EXPECT_EQ(Particle(lamp)->GetSize(), 10.0f);
  lamp->SetColor(0x80FF40);
  lamp->SetIntensity(0.5f);
  // R, G and B halved (cut to whole values), alpha full.
  EXPECT_EQ(Particle(lamp)->GetColor(), 0xFF407F20u);
  lamp->SetBaseIntensity(0.5f);
  lamp->ScaleIntensity(0.5f);
  EXPECT_FLOAT_EQ(lamp->GetIntensity(), 0.25f);
  lamp->SetBaseSize(4);
  lamp->ScaleSize(1.5f);
  EXPECT_EQ(Particle(lamp)->GetSize(), 6.0f);
  // The particle never ages.
  Particle(lamp)->Tick(1e6f);
  EXPECT_FALSE(Particle(lamp)->_Is(BRU_MARKEDFORRELEASE));
}

TEST_F(LampTest, RandomFlickerChangesTheSizeOncePerPeriodWithinItsAmplitude) {
  TLampClass* lamp = Lamp();
  lamp->SetBaseSize(10);
  lamp->SetRandomMode(0.2f);
  EXPECT_FALSE(lamp->_Is(BRU_LAMPSINUS));
  for (int period = 0; period < 20; ++period) {
    lamp->SetBaseSize(10);
    lamp->Tick(900);
    EXPECT_EQ(Particle(lamp)->GetSize(), 10.0f) << period;  // not yet round
    lamp->Tick(200);                                           // passes 2 pi
    const float size = Particle(lamp)->GetSize();
    EXPECT_GE(size, 8.0f) << period;
    EXPECT_LT(size, 12.0f) << period;
    lamp->Tick(800);  // the rest of the period: no change
    EXPECT_EQ(Particle(lamp)->GetSize(), size) << period;
    lamp->Tick(100);
  }
}

// A game whose effects lack the lamp's template gets dark lamps and one
// report of the name, however many lamps it makes, and goes on; while no
// effect is loaded yet, lamps wait quietly.
TEST_F(LampTest, WithoutTheTemplateALampStaysDarkAndTheNameIsReportedOnce) {
  templ->SetName("fx_other");  // the game's effects are in, the lamp's is not
  std::vector<TLampClass*> lamps;
  bool wentOn = false;
  EXPECT_EQ(vltest::Reports([&] {
              for (const char* name : {"a", "b"}) {
                lamps.push_back(Lamp(name));
                lamps.back()->Tick(300);
                lamps.back()->RenderInList(BRU_LAYER_SCENE, BRU_PASS_BLENDED);
              }
              wentOn = true;
            }),
            std::vector<std::string>{std::string("TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"") +
                                     kLampTemplateName + "\" (see \"data/fx/*.lua\")"});
  EXPECT_TRUE(wentOn);
  for (TLampClass* lamp : lamps) EXPECT_EQ(lamp->Particle(), nullptr);

  FXTemplates().clear();
  TLampClass* early = nullptr;
  EXPECT_EQ(vltest::FirstLogged([&] { early = Lamp("early"); }), "");
  EXPECT_EQ(early->Particle(), nullptr);
}

TEST_F(LampTest, PoorEffectsReleaseEveryNewLamp) {
  SetIni("poorfx", "1");
  EXPECT_TRUE(Lamp()->_Is(BRU_MARKEDFORRELEASE));
  SetIni("poorfx", "0");
  EXPECT_FALSE(Lamp()->_Is(BRU_MARKEDFORRELEASE));
}

TEST_F(LampTest, HelpersAreMarkedWithLampsOfTheGivenSize) {
  auto* unit = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
  root->AddChild(unit);
  TBaseRenderUnit* a = unit->AddHelper("muzzle", D3DXVECTOR3(1, 0, 0));
  TBaseRenderUnit* b = unit->AddHelper("nozzle", D3DXVECTOR3(0, -1, 0));
  unit->MarkHelpersWithLamps(3);
  const struct {
    TBaseRenderUnit* helper;
    const char* lamp;
  } cases[] = {{a, "hl0"}, {b, "hl1"}};
  for (const auto& c : cases) {
    auto* lamp = dynamic_cast<TLampClass*>(c.helper->FindChildBRU(c.lamp));
    ASSERT_NE(lamp, nullptr) << c.lamp;
    ASSERT_NE(Particle(lamp), nullptr);
    EXPECT_EQ(Particle(lamp)->GetSize(), 3.0f);
    // At the helper's origin.
    D3DXVECTOR3 at;
    lamp->GetPosition(at);
    EXPECT_EQ(at, D3DXVECTOR3(0, 0, 0));
  }
}

TEST_F(LampTest, ALampWithALightRangeLightsItsParent) {
  TLampClass* lamp = Lamp();
  lamp->SetColor(0xFF0000);
  lamp->SetStaticMode();
  lamp->SetIntensity(0.5f);
  float rgba[4];
  lamp->GetLightColor(rgba);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(rgba[1], 0.0f);
  EXPECT_EQ(lamp->GetLightRange(), 0.0f);  // none until given
  lamp->SetLightRange(2);
  EXPECT_EQ(lamp->GetLightRange(), 2.0f);
}

}  // namespace
