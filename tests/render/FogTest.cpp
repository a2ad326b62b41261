// Fog of a render object: settings from the `mesh` table, the tagged entries
// of the render-state lists, mode steps and the log line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "support/ReportCapture.h"
#include "tests/core/LogTestSupport.h"

namespace {

// The script that every test runs in SetUp. The length helper gives 0 for nil and otherwise counts
// with pairs, so it also counts string keys, where Lua's # operator would give 0. Values are
// numbers in one entry and strings in another (fogDist is 100 in thin, "1500.5" in full), so both
// forms get loaded.
const char* kMeshes = R"(
function length(t) if t == nil then return 0 end local n = 0 for _ in pairs(t) do n = n + 1 end return n end
mesh = {
  off = { fog = { fogEnable = 0 } },
  linear = { fog = { fogMode = "linear" } },
  thin = { fog = { fogDensity = 0, fogMode = "exp2", fogDist = 100, fogColor = "10203040" } },
  upper = { fog = { fogMode = "EXP" } },
  full = { fog = { fogMode = "exp", fogDist = "1500.5", fogDensity = "0.002", fogColor = "FF8000" } },
  empty = { fog = {} },
}
)";

class FogTest : public ::testing::Test {
 protected:
  // The mesh table must exist before a test calls FogLoadFromLua. The name "dome" is part of the
  // report and log texts expected further down. A failed ASSERT here makes gtest skip the test
  // body, so no test runs with a null fog_.
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
    LuaMachine()->RunCommand(kMeshes);
    ro_->SetName("dome");
    ro_->GetFog(fogI_);
    fog_ = dynamic_cast<FogClass*>(fogI_);
    ASSERT_NE(fog_, nullptr);
  }
  void TearDown() override {
    ro_->Free();
    DestroyManager().Process();
  }
  const std::vector<TRSType>& Set() { return ro_->StateManager()->SetList(); }
  const std::vector<TRSType>& Restore() { return ro_->StateManager()->RestoreList(); }
  // Returns the first entry for the state. A missing entry adds a failure besides returning 0, so
  // a check that expects 0, such as the default colour, cannot pass merely because the entry is
  // absent.
  DWORD SetValue(D3DRENDERSTATETYPE s) {
    for (const auto& e : Set())
      if (e.state == s) return e.value;
    ADD_FAILURE() << "no entry for state " << s;
    return 0;
  }
  // Direct3D 9 takes float render states as a DWORD holding the float's bit pattern: 1.0f is
  // stored as 0x3F800000, not as 1. Comparing bits therefore demands exact equality.
  static DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
  }

  TRenderObject* ro_ = new TRenderObject();
  IFogOperationsInterface* fogI_ = nullptr;
  FogClass* fog_ = nullptr;
};

TEST_F(FogTest, ApplyAddsSevenTaggedEntriesOnceAndOneSharedRestore) {
  fog_->Apply();
  fog_->Apply();
  ASSERT_EQ(Set().size(), 7u);
  const D3DRENDERSTATETYPE order[] = {D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGVERTEXMODE, D3DRS_FOGTABLEMODE,
                                      D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(Set()[i].state, order[i]);
    // Set entries carry the fog's own hex ID in their tag, while the restore entry below is tagged
    // with plain "fog".
    EXPECT_EQ(Set()[i].name, "fog" + fog_->GetHexID());
  }
  EXPECT_EQ(Set()[0].value, 0xFFFFFFFFu);
  ASSERT_EQ(Restore().size(), 1u);
  EXPECT_EQ(Restore()[0].state, D3DRS_FOGENABLE);
  EXPECT_EQ(Restore()[0].value, 0u);
  EXPECT_EQ(Restore()[0].name, "fog");
}

TEST_F(FogTest, OnlyTheModeGivenKeepsTheDefaults) {
  // Loading also applies: the entries are there without a call to Apply. The mode goes to the
  // vertex fog state, and table fog stays at none.
  fog_->FogLoadFromLua("linear", "fog");
  EXPECT_EQ(SetValue(D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_LINEAR));
  EXPECT_EQ(SetValue(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_NONE));
  EXPECT_EQ(SetValue(D3DRS_FOGEND), Bits(4050.0f));
  EXPECT_EQ(SetValue(D3DRS_FOGSTART), Bits(0.0f));
  EXPECT_EQ(SetValue(D3DRS_FOGDENSITY), Bits(0.00006f));
  EXPECT_EQ(SetValue(D3DRS_FOGCOLOR), 0u);
}

TEST_F(FogTest, AllKeysAreRead) {
  fog_->FogLoadFromLua("full", "fog");
  EXPECT_EQ(fog_->Mode(), D3DFOG_EXP);
  EXPECT_FLOAT_EQ(fog_->End(), 1500.5f);
  EXPECT_FLOAT_EQ(fog_->Density(), 0.002f);
  EXPECT_EQ(fog_->Color(), 0xFF8000u);
  EXPECT_EQ(SetValue(D3DRS_FOGCOLOR), 0xFF8000u);
}

TEST_F(FogTest, ZeroDensityLoadsButDoesNotApply) {
  fog_->FogLoadFromLua("thin", "fog");
  EXPECT_EQ(fog_->Mode(), D3DFOG_EXP2);
  EXPECT_FLOAT_EQ(fog_->End(), 100.0f);
  // Eight hex digits fill the whole DWORD, top byte included; the six digits of "FF8000" leave
  // that byte zero.
  EXPECT_EQ(fog_->Color(), 0x10203040u);
  EXPECT_TRUE(Set().empty());
}

TEST_F(FogTest, DisabledFogRemovesAnAppliedOne) {
  // Without this call the set list would be empty from the start and the check after the load
  // would prove nothing.
  fog_->Apply();
  fog_->FogLoadFromLua("off", "fog");
  EXPECT_TRUE(Set().empty());
  // The shared restore entry stays (it only switches fog off).
  EXPECT_EQ(Restore().size(), 1u);
}

TEST_F(FogTest, EmptySubTableChangesNothing) {
  fog_->FogLoadFromLua("empty", "fog");
  EXPECT_TRUE(Set().empty());
}

TEST_F(FogTest, MeshNamesCannotChangeTheExpression) {
  // Pasted raw into a quoted index, this name would close the string and run mesh = nil, with the
  // dashes commenting out the rest. The second load shows that the table survived, since linear is
  // not the mode a new fog starts with.
  fog_->FogLoadFromLua("x\"] mesh = nil --", "fog");
  fog_->FogLoadFromLua("linear", "fog");  // the table is still there
  EXPECT_EQ(fog_->Mode(), D3DFOG_LINEAR);
}

TEST_F(FogTest, ModeTextsAreCaseSensitive) {
  EXPECT_EQ(vltest::FirstReport([&] { fog_->FogLoadFromLua("upper", "fog"); }),
            "FogClass.FogLoadFromLua: dome, FogType");
}

TEST_F(FogTest, NextModeCyclesAndApplies) {
  // The cycle starts from EXP and does not follow the enum values, which run 1, 2, 0, 3, 1. Even
  // at D3DFOG_NONE the enable state stays on.
  const D3DFOGMODE steps[] = {D3DFOG_EXP2, D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP};
  for (D3DFOGMODE expected : steps) {
    fog_->NextMode();
    EXPECT_EQ(fog_->Mode(), expected);
    EXPECT_EQ(SetValue(D3DRS_FOGVERTEXMODE), DWORD(expected));
    EXPECT_EQ(SetValue(D3DRS_FOGENABLE), 0xFFFFFFFFu);
  }
}

TEST_F(FogTest, DensityAndDistanceSteps) {
  fog_->AddDensity(0.00004f);
  // The sum is formed in float here too, because a literal 0.0001f could differ in the last bit.
  EXPECT_EQ(SetValue(D3DRS_FOGDENSITY), Bits(0.00006f + 0.00004f));
  fog_->AddDistance(-50);
  EXPECT_EQ(SetValue(D3DRS_FOGEND), Bits(4000.0f));
  EXPECT_EQ(Set().size(), 7u);
}

TEST_F(FogTest, DumpWritesOneLogLine) {
  vltest::ScopedLogs logs(true);
  fog_->SetColor(0xAB);
  fog_->DumpToLog();
  EXPECT_NE(logs.Read("log.txt").find("FogType: 1, Color: 000000AB, DistStart: 0.000000e+00, DistEnd: 4.050000e+03, "
                                      "Density: 6.000000e-05, obj: dome"),
            std::string::npos)
      << logs.Read("log.txt");
}

TEST_F(FogTest, InitWithoutStatesIsReported) {
  auto* f = new FogClass();
  EXPECT_EQ(vltest::FirstReport([&] { f->Init(nullptr, nullptr); }), "FogClass.Init: _fRSManager = nil");
  f->Free();
}

TEST_F(FogTest, FogGoesWithTheStatesOfItsObject) {
  auto* states = new RenderStateManagerClass();
  states->Init(nullptr);
  auto* f = new FogClass();
  f->Init(states, nullptr);
  // The states go first on purpose, and f is released with them. Process runs only after the last
  // use of f, as released objects may be deleted there.
  states->Free();
  EXPECT_TRUE(f->IsReleased());
  f->Apply();  // forgot the freed states: nothing happens
  DestroyManager().Process();
}

}  // namespace
