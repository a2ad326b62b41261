// The sample game's materials (sample/game/data/Scripts/materials.lua, made
// available by main.lua) read against the textures written at build time.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <string>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "render/RE_Materials.h"
#include "render/RE_TextureMan.h"
#include "render/RecordingD3DD.h"
#include "core/LuaEval.h"
#include "support/ReportCapture.h"

namespace {

class MaterialSampleTest : public vltest::RecordingD3DD {
 protected:
  void SetUp() override {
    RecordingD3DD::SetUp();
    oldRoot_ = DataRoot;
    DataRoot = vltest::GameDir() + "/data/";
    LuaInit();
    // The script's effect templates build models, which need the model
    // render objects this recording device has not; the effect tests build them.
    LuaMachine()->RunCommand("function engine_ReloadFx() end");
    LuaMachine()->RunScript("Scripts/main.lua");
  }
  void TearDown() override {
    TextureManager().FreeAll();
    DataRoot = oldRoot_;
    RecordingD3DD::TearDown();
  }
  std::string oldRoot_;
};

TEST_F(MaterialSampleTest, EverySampleMaterialReadsWithoutReports) {
  const struct {
    const char* name;
    int32_t technique;
    const char* stage0;
  } cases[] = {
      {"checker", 30, ""},
      {"hull", 31, "hull.bmp"},
      {"hull_lit", 114, "hull_light.bmp"},
      {"engine_glow", 50, "glow.bmp"},
      {"flat_red", 10, ""},
      {"rock", 10, ""},
      {"station_metal", 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* m = new MaterialClass();
    const auto reports = vltest::Reports([&] { EXPECT_FALSE(m->SetMaterialFromLua(c.name, "checker")); });
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(m->GetTexturingTechnique(), c.technique);
    ITextureNode* node = nullptr;
    m->GetStageTexture(0, node);
    EXPECT_EQ(node->GetName(), c.stage0);
    m->Apply();
    m->Free();
  }
  // The sample's length counts every key, so settings tables count as declared.
  EXPECT_EQ(EvalLuaString("length(materials.flat_red)"), "4");
  EXPECT_EQ(EvalLuaString("length({})"), "0");
}

}  // namespace
