// The nozzles controller: jets by effect index, glows at the nozzles, the
// thrust on the glows, and poor effects.
#include "fx/FXTestSupport.h"
#include "fx/FX_Jet.h"
#include "fx/FX_Templates.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Nozzles.h"
#include "support/ReportCapture.h"

namespace {

class NozzlesTest : public fxtest::FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    if (HasFatalFailure()) return;
    unit = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
    unit->SetName("ship");
    root->AddChild(unit);
    unit->AddHelper("nozzle", D3DXVECTOR3(0, -4, 0));
    unit->AddHelper("tail", D3DXVECTOR3(0, -5, 0));
    controller = new NozzlesController(unit);
  }
  void TearDown() override {
    if (controller) controller->Free();
    NozzleJetTemplates().clear();
    FXTest::TearDown();
  }
  // A nozzle-jet template of the name, 4 units thick, living 2 s.
  FXJetClass* JetTemplate(const char* name) {
    Lua(std::string("fx = {") + name + " = {id = '" + name + "', type = 'nozzlejet', lifetime = 2, thickness = 4}}");
    auto* t = static_cast<FXJetClass*>(FXJetClass::NewUnit(nullptr));
    t->CreateFromLua(name);
    NozzleJetTemplates().push_back(t);
    return t;
  }

  TBaseRenderUnit* unit = nullptr;
  NozzlesController* controller = nullptr;
};

TEST_F(NozzlesTest, JetsAreIndexedByHelperAndPlaceAndSwitchedIgnoringCase) {
  FXJetClass* templ = JetTemplate("fx_jet");
  controller->CreateNozzles({{"tail", "", "", "", 2, 0, 0},            // a glow only
                             {"tail", "fx_missing", "", "", 2, 0, 0},  // an unknown template: no jet
                             {"nozzle", "fx_jet", "", "", 2, 0, 0}});
  const auto& jets = controller->GetJets();
  ASSERT_EQ(jets.size(), 2u);
  EXPECT_EQ(jets[0].effectIndex, "tail2");
  EXPECT_EQ(jets[0].jet, nullptr);
  EXPECT_EQ(jets[1].effectIndex, "nozzle3");
  ASSERT_NE(jets[1].jet, nullptr);
  EXPECT_EQ(jets[1].jet->GetTemplate(), templ);
  // A made jet burns from the start.
  EXPECT_TRUE(jets[1].enabled);
  EXPECT_TRUE(jets[1].jet->_Is(BRU_JETSTATE1));
  controller->SetJetEnabled("NOZZLE3", false);
  EXPECT_FALSE(jets[1].jet->_Is(BRU_JETSTATE1));
  EXPECT_EQ(vltest::FirstReport([&] { controller->SetJetEnabled("nozzle1", true); }),
            "Undefined request (bruFX name=\"ship\", FXIndex=\"nozzle1\")");
  EXPECT_EQ(controller->GetLamps().size(), 3u);
  // Released jets finish and leave the list.
  TBaseRenderUnit* jet = jets[1].jet;
  controller->ReleaseJets({jets[1]});
  EXPECT_TRUE(jet->_Is(BRU_JETSTATE2));
  EXPECT_EQ(controller->GetJets().size(), 1u);
  templ->Free();
}

// The nozzles go with their controller (a wing taken off, a ship made anew
// at a load): the jets it still holds finish and go.
TEST_F(NozzlesTest, AControllerThatGoesReleasesTheJetsItHolds) {
  FXJetClass* templ = JetTemplate("fx_jet");
  controller->CreateNozzles({{"nozzle", "fx_jet", "", "", 2, 0, 0}, {"tail", "fx_jet", "", "", 2, 0, 0}});
  std::vector<TBaseRenderUnit*> jets;
  for (const TBRUFXStruct& e : controller->GetJets()) jets.push_back(e.jet);
  ASSERT_EQ(jets.size(), 2u);
  controller->Free();
  controller = nullptr;
  for (TBaseRenderUnit* jet : jets) EXPECT_TRUE(jet->_Is(BRU_JETSTATE2));
  templ->Free();
}

TEST_F(NozzlesTest, TheThrustScalesTheLifeAndSpawnIntervalOfTheJets) {
  FXJetClass* templ = JetTemplate("fx_jet");
  controller->CreateNozzles({{"nozzle", "fx_jet", "", "", 2, 0, 0}, {"tail", "fx_jet", "", "", 2, 0, 0}});
  ASSERT_EQ(controller->GetJets().size(), 2u);
  auto* jet = static_cast<FXJetClass*>(controller->GetJets()[0].jet);
  auto* plain = static_cast<FXJetClass*>(controller->GetJets()[1].jet);
  // A jet without the jet flag is left alone.
  plain->_Exclude(BRU_JET);
  controller->SetThrust(1, 0.5f, 3);
  EXPECT_FLOAT_EQ(jet->LifeTime(), templ->LifeTime() * 0.5f);
  EXPECT_FLOAT_EQ(jet->SpawnInterval(), templ->SpawnInterval() * 3);
  EXPECT_FLOAT_EQ(plain->LifeTime(), templ->LifeTime());
  EXPECT_FLOAT_EQ(plain->SpawnInterval(), templ->SpawnInterval());
  templ->Free();
}

TEST_F(NozzlesTest, AJetTemplateOfAnotherClassIsReported) {
  auto* other = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  other->SetName("fx_jet");
  NozzleJetTemplates().push_back(other);
  EXPECT_EQ(vltest::FirstReport([&] { controller->CreateNozzles({{"nozzle", "fx_jet", "", "", 1, 0, 0}}); }),
            "ShipClass.CreateNozzles: fxjet.ClassType<>FXJetClass");
  other->Free();
}

TEST_F(NozzlesTest, AColouredGlowTakesItsColourAlphaAndFlickerAndFollowsTheThrust) {
  controller->CreateNozzles({{"nozzle", "", "", "80FF0000", 3, 20, 2}});
  ASSERT_EQ(controller->GetLamps().size(), 1u);
  TLampClass* lamp = controller->GetLamps()[0];
  EXPECT_EQ(lamp->GetName(), "ship.jetlamp_" + lamp->GetHexID());
  EXPECT_EQ(lamp->GetColor() & 0xFFFFFF, 0xFF0000u);
  EXPECT_NEAR(lamp->GetIntensity(), 128.0f / 255.0f, 1e-6);
  EXPECT_TRUE(lamp->_Is(BRU_LAMPRANDOM));
  EXPECT_TRUE(lamp->_Is(BRU_LAMPSTATIC));
  controller->SetThrust(0.5f, 1, 1);
  EXPECT_NEAR(lamp->GetIntensity(), 64.0f / 255.0f, 1e-6);
  controller->ReleaseLamps({lamp});
  EXPECT_TRUE(lamp->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_TRUE(controller->GetLamps().empty());
}

TEST_F(NozzlesTest, PoorEffectsMakeNoGlowsAndIgnoreTheThrust) {
  SetIni("poorfx", "1");
  controller->CreateNozzles({{"nozzle", "", "", "80FF0000", 3, 20, 2}});
  EXPECT_TRUE(controller->GetLamps().empty());
  SetIni("poorfx", "0");
}

TEST_F(NozzlesTest, AMissingHelperOfAJetIsReported) {
  EXPECT_EQ(vltest::FirstReport([&] { controller->CreateNozzles({{"engine", "fx_jet", "", "", 1, 0, 0}}); }),
            "ShipClass.CreateNozzles: ship: GetHelper(engine,fxdesc.JetBRU)");
}

// A nozzle naming a template that no loaded jet template has gets no jet,
// and the name is reported once, however many nozzles of however many ships
// name it (a name differing only in case is another name); while no
// template is loaded yet, nothing is reported.
TEST_F(NozzlesTest, AJetOfAnUnknownTemplateIsReportedOncePerName) {
  auto unknown = [](const char* name) {
    return std::string("TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"") + name +
           "\" (see \"data/fx/*.lua\")";
  };
  // No template loaded: the nozzle waits quietly.
  const int before = ReportedErrors().reports;
  controller->CreateNozzles({{"nozzle", "nozzle_jet_unloaded", "", "", 2, 0, 0}});
  EXPECT_EQ(ReportedErrors().reports, before);
  FXJetClass* templ = JetTemplate("fx_jet");
  const struct {
    const char* fxName;
    bool jet;
    std::string report;  // "" when nothing is reported
  } cases[] = {
      {"fx_jet", true, ""},
      {"nozzle_jet_x", false, unknown("nozzle_jet_x")},
      {"nozzle_jet_x", false, ""},  // the second ship naming it
      {"FX_JET", false, unknown("FX_JET")},
      {"fx_jet", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fxName);
    auto* ship = new NozzlesController(unit);
    const int reports = ReportedErrors().reports;
    EXPECT_EQ(vltest::FirstLogged([&] {
                ship->CreateNozzles({{"nozzle", c.fxName, "", "", 2, 0, 0}, {"tail", c.fxName, "", "", 2, 0, 0}});
              }),
              c.report);
    EXPECT_EQ(ReportedErrors().reports - reports, c.report.empty() ? 0 : 1);
    ASSERT_EQ(ship->GetJets().size(), 2u);
    for (const TBRUFXStruct& jet : ship->GetJets()) EXPECT_EQ(jet.jet != nullptr, c.jet);
    ship->Free();
  }
  templ->Free();
}

}  // namespace
