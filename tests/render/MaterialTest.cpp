// Materials read from a small `materials` table: fallback to the alternate,
// colours, maps and named maps, the device states of a material, copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "render/RE_Materials.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"
#include "render/RE_TextureProperties.h"
#include "render/RecordingD3DD.h"
#include "render/TextureTestFiles.h"
#include "support/ReportCapture.h"
#include "tests/core/LogTestSupport.h"

namespace {

using platform::CallText;

// Only checker has a full set of values, which makes it the alternate for the others; each of them
// leaves out what its test wants to see filled in. Numbers appear both plain and as text (mipbias
// = 0 and "-0.5"), so both forms are read. The closing loop gives the nine entries of many their
// filter values, as they are declared with names only.
const char* kMaterials = R"(
function length(t) if t == nil then return 0 end return table.getn(t) end
local f = { mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 2 }
materials = {
  checker = { id = 1, texture_technique = 30, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "404040", emissive_color = "000000", power = 1,
              diffuse_map = f, luminace_map = f, light_map = f, opacity_map = f,
              maps_filters = 1 },
  hull = { id = 2, diffuse_color = "808080", power = 2.5,
           diffuse_map = { name = "hull.bmp", mipbias = "-0.5", minfilter = 3 } },
  glass = { id = 3, texture_technique = 80, opacity_map = { name = "glass.bmp" } },
  lit = { id = 4, diffuse_map = { name = "base.bmp" }, light_map = { name = "shade.bmp" } },
  bad = { id = 5, luminace_map = { name = "a.bmp" }, light_map = { name = "b.bmp" } },
  listed = { id = 6, maps = {
    { name = "one.bmp", format = "a8r8g8b8", mipmaps = 1, mipbias = "0.25", minfilter = 1, magfilter = 2,
      mipfilter = 0 },
    { format = "R5G6B5", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 2 },
    { name = "never.bmp" } } },
  white = { id = 7, diffuse_color = "FFFFFF" },
  many = { id = 8, maps = { {name="m1"}, {name="m2"}, {name="m3"}, {name="m4"}, {name="m5"}, {name="m6"},
                            {name="m7"}, {name="m8"}, {name="m9"} } },
  plain = { id = 9, texture_technique = 10, diffuse_color = "FF0000" },
}
for i = 1, 9 do
  local e = materials.many.maps[i]
  e.mipbias = 0 e.minfilter = 2 e.magfilter = 2 e.mipfilter = 2
end
)";

// Every test gets a new script table, an empty data folder with one checker texture, and a
// recording device whose log_ lists the calls made on it.
class MaterialTest : public vltest::RecordingD3DD {
 protected:
  // The order matters: the script machine must be started before it can run the table, the old
  // root must be saved before it is replaced, and the folder must exist before a texture is
  // written into it.
  void SetUp() override {
    RecordingD3DD::SetUp();
    LuaInit();
    LuaMachine()->RunCommand(kMaterials);
    oldRoot_ = DataRoot;
    DataRoot = dir_.Path() + "/";
    std::filesystem::create_directories(dir_.File("Textures/general"));
    WriteTexture("general/checker.bmp");
  }
  // Undoes SetUp from the inside out: first the materials, which refer to textures, then the
  // textures, and the device last.
  void TearDown() override {
    for (auto* m : made_) m->Free();
    TextureManager().FreeAll();
    DataRoot = oldRoot_;
    RecordingD3DD::TearDown();
  }
  // The fixture owns what is made here and frees it in TearDown. A test that frees these materials
  // itself must also clear made_, or they would be freed twice.
  MaterialClass* Make() {
    made_.push_back(new MaterialClass());
    return made_.back();
  }
  // Drops the result of SetMaterialFromLua, which is true when the material was not found and the
  // alternate stood in; tests that care call it directly.
  MaterialClass* Read(const std::string& m, const std::string& alt = "checker") {
    MaterialClass* mat = Make();
    mat->SetMaterialFromLua(m, alt);
    return mat;
  }
  std::string StageName(MaterialClass* m, int position) {
    ITextureNode* node = nullptr;
    m->GetStageTexture(position, node);
    return node ? node->GetName() : "<none>";
  }
  // Sixteen bytes are 2 x 2 pixels of four bytes, all 200. A failed assertion leaves only this
  // helper, not the test that called it.
  void WriteTexture(const std::string& name) {
    ASSERT_TRUE(vltest::WriteImage(dir_.File("Textures/" + name), "bmp", 2, 2, std::vector<uint8_t>(16, 200)));
  }

  vltest::TempDir dir_;
  vltest::ScopedLogs logs_{true};
  std::string oldRoot_;
  std::vector<MaterialClass*> made_;
};

// hull gives only a diffuse colour, a power and a diffuse map. Its 80 is 128 of 255; the ambient
// 40, which is 64 of 255, and technique 30 come from checker.
TEST_F(MaterialTest, ValuesFallBackToTheAlternate) {
  MaterialClass* m = Make();
  EXPECT_FALSE(m->SetMaterialFromLua("hull", "checker"));
  EXPECT_EQ(m->GetName(), "hull");
  EXPECT_EQ(m->GetTexturingTechnique(), 30);  // from checker
  D3DMATERIAL9 d;
  m->GetD3DMaterial(d);
  EXPECT_FLOAT_EQ(d.Diffuse.r, 128 / 255.0f);
  EXPECT_FLOAT_EQ(d.Diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(d.Ambient.g, 64 / 255.0f);
  EXPECT_FLOAT_EQ(d.Specular.a, 1.0f);
  // Alpha is part of the sum, so it must be 0 here, while the specular colour, written with the
  // same 000000, is expected to have alpha 1.
  EXPECT_FLOAT_EQ(d.Emissive.r + d.Emissive.g + d.Emissive.b + d.Emissive.a, 0.0f);
  EXPECT_FLOAT_EQ(d.Power, 2.5f);
  EXPECT_EQ(StageName(m, 0), "hull.bmp");
  TexturePropertiesClass* p = m->GetTextureProp(0);
  // The bias is the text "-0.5" in the table and must arrive as a number.
  EXPECT_FLOAT_EQ(p->MipLODBias(), -0.5f);
}

TEST_F(MaterialTest, ColourTexts) {
  // Six digits normally get a full alpha byte in front: 808080 becomes FF808080.
  EXPECT_EQ(MaterialReadColor("diffuse_color", "hull", "checker"), 0xFF808080u);
  // Six F digits keep their own (empty) alpha byte.
  EXPECT_EQ(MaterialReadColor("diffuse_color", "white", "checker"), 0x00FFFFFFu);
  // white has no specular colour, so checker's 000000 is read and gets its alpha byte.
  EXPECT_EQ(MaterialReadColor("specular_color", "white", "checker"), 0xFF000000u);
  // Format names are read in either case, a8r8g8b8 as well as R5G6B5, and an entry without one
  // yields D3DFMT_UNKNOWN. Entries count from 1, as in Lua.
  EXPECT_EQ(MaterialReadFormat("maps[1].format", "listed"), D3DFMT_A8R8G8B8);
  EXPECT_EQ(MaterialReadFormat("maps[2].format", "listed"), D3DFMT_R5G6B5);
  EXPECT_EQ(MaterialReadFormat("maps[3].format", "listed"), D3DFMT_UNKNOWN);
}

// The material keeps the name it was asked for, although every value, such as power 1 and
// technique 30, is checker's.
TEST_F(MaterialTest, MissingMaterialIsLoggedAndTakesTheAlternate) {
  MaterialClass* m = Make();
  EXPECT_TRUE(m->SetMaterialFromLua("nosuch", "checker"));
  EXPECT_NE(logs_.Read("errlog.txt").find("MaterialClass.SetMaterialFromLua: MATERIAL NOT FOUND: nosuch, use checker"),
            std::string::npos);
  EXPECT_EQ(m->GetName(), "nosuch");
  EXPECT_EQ(m->GetTexturingTechnique(), 30);
  D3DMATERIAL9 d;
  m->GetD3DMaterial(d);
  EXPECT_FLOAT_EQ(d.Power, 1.0f);
  EXPECT_FLOAT_EQ(d.Diffuse.r + d.Diffuse.g + d.Diffuse.b, 3.0f);  // FFFFFF: white with alpha 0
  EXPECT_FLOAT_EQ(d.Diffuse.a, 0.0f);
}

// The name closes the quoted key and goes on with a statement that would clear the table. Reading
// plain's id afterwards shows that it was taken as a mere key and the table is still there.
TEST_F(MaterialTest, MaterialNamesCannotChangeTheExpression) {
  MaterialClass* m = Make();
  EXPECT_TRUE(m->SetMaterialFromLua("x\"] materials = nil --", "checker"));
  EXPECT_EQ(MaterialReadDWORD("id", "plain", "checker"), 9);
}

// The three cases are an empty alternate, an alternate absent from the table, and a material with
// both a luminace_map and a light_map, a pair that is refused.
TEST_F(MaterialTest, BadCallsAreReported) {
  const struct {
    std::string m, alt, text;
  } cases[] = {
      {"hull", "", "MaterialClass.SetMaterialFromLua: _alternateMaterialName=\"\" - you must pass valid name"},
      {"hull", "nosuch",
       "MaterialClass.SetMaterialFromLua: IsLuaStringNotEmpty(_alternateMaterialName,_alternateMaterialName): "
       "<>nosuch"},
      {"bad", "checker", "MaterialClass.SetMaterialFromLua: bad maps error"},
  };
  for (const auto& c : cases) {
    // A new material for each case keeps whatever the reported call left behind out of the next
    // one.
    MaterialClass* m = Make();
    EXPECT_EQ(vltest::FirstReport([&] { m->SetMaterialFromLua(c.m, c.alt); }), c.text);
  }
  MaterialClass* m = Make();
  // A new material has stages 0 to 2, so 3, equal to the count, is the first index refused.
  EXPECT_EQ(vltest::FirstReport([&] { m->GetTextureProp(3); }), "MaterialClass.GetTextureProp: Texture.Count<=_stage");
  // A key empty in both materials ends the game through the conversion.
  EXPECT_NE(vltest::FirstReport([&] { MaterialReadDWORD("nokey", "hull", "checker"); })
                .find("MaterialClass.ReadDWORDFromLUA: script_GetVar(material[\"checker\"].nokey), _PropertyName: "
                      "nokey, _MaterialName: hull, _AlternateMaterialName: checker"),
            std::string::npos);
}

// The position follows from the kind of map, not from its place in the table: a lone opacity map
// fills both positions, while a light map takes position 0 and moves the diffuse map to 1.
TEST_F(MaterialTest, NamedMapsGoToTheirPositions) {
  MaterialClass* glass = Read("glass");
  EXPECT_EQ(StageName(glass, 0), "glass.bmp");
  EXPECT_EQ(StageName(glass, 1), "glass.bmp");
  MaterialClass* lit = Read("lit");
  EXPECT_EQ(StageName(lit, 0), "shade.bmp");
  EXPECT_EQ(StageName(lit, 1), "base.bmp");
}

TEST_F(MaterialTest, MapsListReplacesTheTechniqueStages) {
  MaterialClass* m = Read("listed");
  // The third entry is never reached: the second has no name and ends the list after it was added.
  ASSERT_EQ(m->StageCount(), 2u);
  // Position and stage number differ here: entries of a maps list are numbered from 1, so position
  // 0 holds stage 1. GetTextureProp and StageName take the position.
  EXPECT_EQ(m->GetTextureProp(0)->Stage(), 1);
  EXPECT_EQ(m->GetTextureProp(1)->Stage(), 2);
  EXPECT_EQ(StageName(m, 0), "one.bmp");
  EXPECT_FLOAT_EQ(m->GetTextureProp(0)->MipLODBias(), 0.25f);
  ITextureNode* node = nullptr;
  m->GetStageTexture(0, node);
  // The entry's mipmaps = 1 is a switch, not a level count; in Direct3D a count of 0 requests the
  // full chain.
  EXPECT_EQ(node->GetMipLevels(), 0u);  // mipmaps asked for
}

// Numbering starts at 1, so seven of the nine entries fit and the last kept, at position 6, is
// stage 7, the highest that Direct3D's eight fixed-function stages allow.
TEST_F(MaterialTest, MapsBeyondTheLastTextureStageAreCutAndReported) {
  MaterialClass* m = nullptr;
  const auto reports = vltest::Reports([&] { m = Read("many"); });
  ASSERT_EQ(reports.size(), 0u);  // logged only, the game goes on
  EXPECT_NE(logs_.Read("errlog.txt").find("many maps: 9 entries, texture stages end at 7"), std::string::npos);
  ASSERT_EQ(m->StageCount(), 7u);
  EXPECT_EQ(m->GetTextureProp(6)->Stage(), 7);
}

TEST_F(MaterialTest, AppliedMaterialSetsItsDeviceStates) {
  // The file must be there before the material is read, and the log is cleared afterwards, so that
  // only the calls of Apply are compared.
  WriteTexture("hull.bmp");
  MaterialClass* m = Read("hull");
  log_->Clear();
  m->Apply();
  const auto& c = log_->calls;
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.front().rfind("SetMaterial(", 0), 0u);
  EXPECT_TRUE(log_->Contains(CallText("SetRenderState", D3DRS_ALPHABLENDENABLE, 0)));
  // Both lists must match in full and in order: the states of technique 30, which hull takes from
  // checker, and nothing more for these stages.
  EXPECT_EQ(log_->Matching("SetTextureStageState(0,"),
            (std::vector<std::string>{CallText("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                                      CallText("SetTextureStageState", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                      CallText("SetTextureStageState", 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                      CallText("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}));
  EXPECT_EQ(log_->Matching("SetTextureStageState(1,"),
            (std::vector<std::string>{CallText("SetTextureStageState", 1, D3DTSS_COLOROP, D3DTOP_DISABLE),
                                      CallText("SetTextureStageState", 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}));
  // 3 is the minfilter of hull's own map; checker's would be 2.
  EXPECT_TRUE(log_->Contains(CallText("SetSamplerState", 0, D3DSAMP_MINFILTER, 3)));
  EXPECT_TRUE(log_->Contains(CallText("SetTexture", 0, 1)));
  EXPECT_TRUE(log_->Contains(CallText("SetTexture", 1, 0)));
  // The end of the sequence is fixed too: culling comes next to last, and the pixel shader, here
  // none, is set after everything else.
  EXPECT_EQ(c[c.size() - 2], CallText("SetRenderState", D3DRS_CULLMODE, D3DCULL_CW));
  EXPECT_EQ(c.back(), CallText("SetPixelShader", 0));

  m->SetTwoSided(true);
  log_->Clear();
  m->Apply();
  EXPECT_TRUE(log_->Contains(CallText("SetRenderState", D3DRS_CULLMODE, D3DCULL_NONE)));
}

// The copy must have the same values but its own stage objects, so a later change to one
// material's stages leaves the other alone; the shader is the same object in both.
TEST_F(MaterialTest, CopyHoldsItsOwnStagesAndSharesALoadedShader) {
  MaterialClass* m = Read("hull");
  m->SetPrimitiveCount(12);
  m->SetTwoSided(true);
  auto* shader = new PixelShaderClass(dev_);
  // Marked as loaded by hand, since no shader file is read in this test.
  shader->SetLoaded(true);
  m->SetShaderObject(shader);
  auto* copy = static_cast<MaterialClass*>(m->CreateCopy());
  made_.push_back(copy);
  EXPECT_EQ(copy->GetName(), "hull");
  EXPECT_EQ(copy->GetTexturingTechnique(), 30);
  EXPECT_EQ(copy->GetPrimitiveCount(), 12);
  EXPECT_TRUE(copy->TwoSided());
  EXPECT_EQ(copy->Shader(), shader);
  ASSERT_EQ(copy->StageCount(), m->StageCount());
  EXPECT_NE(copy->GetTextureProp(0), m->GetTextureProp(0));
  EXPECT_EQ(StageName(copy, 0), "hull.bmp");
  D3DMATERIAL9 a, b;
  m->GetD3DMaterial(a);
  copy->GetD3DMaterial(b);
  EXPECT_FLOAT_EQ(a.Diffuse.r, b.Diffuse.r);
  // Both materials go before the shader they refer to. Clearing the list then keeps TearDown from
  // freeing them again.
  for (auto* x : made_) x->Free();
  made_.clear();
  shader->Free();
}

// Compares with the count at the start, so other live materials do not matter. The material is
// made without Make because the test frees it itself.
TEST_F(MaterialTest, LiveMaterialsAreCounted) {
  const int32_t before = MaterialCount();
  MaterialClass* m = new MaterialClass();
  EXPECT_EQ(MaterialCount(), before + 1);
  m->Free();
  EXPECT_EQ(MaterialCount(), before);
}

}  // namespace
