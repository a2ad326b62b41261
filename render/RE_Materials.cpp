/*
 * Builds Direct3D 9 materials from the Lua table `materials` and puts them on the device. Values
 * are read as text, one expression per key, and converted afterwards. SetMaterialFromLua sets the
 * technique first, which fills the stage list with states, then the shader and colours, and last
 * the textures, which land on the technique's stages or on those of the maps list. Apply sends the
 * material, stages, cull mode and pixel shader to the device, and RestoreStates goes over the same
 * stages again. Copies get stages of their own, and Free lets go of stages and shader.
 */
#include "render/RE_Materials.h"

#include <algorithm>
#include <cctype>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/SettingsRecord.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"
#include "render/RE_TextureProperties.h"
#include "core/LuaEval.h"

// The counter lives inside the function, so it exists before its first use whatever the order in
// which globals are constructed. Callers change it through the reference.
int32_t& MaterialCount() {
  static int32_t count = 0;
  return count;
}

// ---- Reading the materials table ----

namespace {

// Texture stages a material may name (the device has eight).
constexpr int32_t kLastTextureStage = 7;

// The material name is quoted, so a name can never change the expression.
std::string Expr(const std::string& m, const std::string& key) {
  // The key goes in unquoted because callers pass whole paths: "maps[1].name" reads the name of
  // the first entry of the maps list.
  return "materials[" + LuaQuote(m) + "]." + key;
}

// The text of key in m, else in alt; material says which one was read.
std::string ReadWithFallback(const std::string& key, const std::string& m, const std::string& alt,
                             std::string& material) {
  material = m;
  std::string t = EvalLuaString(Expr(m, key));
  // An empty text counts as missing. The alternate's text is returned even when it is empty too,
  // so the converter that follows has to deal with that case.
  if (t.empty()) {
    material = alt;
    t = EvalLuaString(Expr(alt, key));
  }
  return t;
}

// Builds the text given to ads2i and ads2f. It names the material that was read last, so a message
// points at the entry with the bad text, while m and alt show what was asked for.
std::string Context(const char* reader, const std::string& material, const std::string& key, const std::string& m,
                    const std::string& alt) {
  return std::string("MaterialClass.") + reader + ": script_GetVar(material[\"" + material + "\"]." + key + ")" +
         ", _PropertyName: " + key + ", _MaterialName: " + m + ", _AlternateMaterialName: " + alt;
}

D3DCOLORVALUE ColorValue(DWORD c) {
  // About 1/255, which maps a byte to 0..1. The result is ordered red, green, blue, alpha, unlike
  // the ARGB input: 0x80FF0000 gives {1.0, 0, 0, 0.502}.
  constexpr float k = 0.003921569f;
  return {((c >> 16) & 0xFF) * k, ((c >> 8) & 0xFF) * k, (c & 0xFF) * k, ((c >> 24) & 0xFF) * k};
}

}  // namespace

int32_t MaterialReadDWORD(const std::string& key, const std::string& m, const std::string& alt) {
  std::string material;
  std::string t = ReadWithFallback(key, m, alt, material);
  return ads2i(t, Context("ReadDWORDFromLUA", material, key, m, alt));
}

float MaterialReadFloat(const std::string& key, const std::string& m, const std::string& alt) {
  std::string material;
  std::string t = ReadWithFallback(key, m, alt, material);
  return ads2f(t, Context("ReadFloatFromLUA", material, key, m, alt));
}

DWORD MaterialReadColor(const std::string& key, const std::string& m, const std::string& alt) {
  std::string material;
  std::string t = ReadWithFallback(key, m, alt, material);
  // The table holds bare hexadecimal digits, and the $ in front makes ads2i read them as such.
  // "80FF00" is below the limit and becomes 0xFF80FF00, while "4080FF00" keeps its own alpha 0x40.
  DWORD c = static_cast<DWORD>(ads2i("$" + t, Context("ReadColorFromLUA", material, key, m, alt)));
  if (c < 0xFFFFFF) c |= 0xFF000000;
  return c;
}

// Takes no alternate, unlike the readers above: a format missing in m gives D3DFMT_UNKNOWN even if
// the alternate material names one.
D3DFORMAT MaterialReadFormat(const std::string& key, const std::string& m) {
  const std::string t = UpperCase(EvalLuaString(Expr(m, key)));
  if (t == "X8R8G8B8") return D3DFMT_X8R8G8B8;
  if (t == "A8R8G8B8") return D3DFMT_A8R8G8B8;
  if (t == "R8G8B8") return D3DFMT_R8G8B8;
  if (t == "R5G6B5") return D3DFMT_R5G6B5;
  return D3DFMT_UNKNOWN;
}

// Looks at m alone, with no fallback. SetMaterialFromLua depends on that to find out whether m
// itself has a key before it turns to the alternate.
bool MaterialKeyEmpty(const std::string& key, const std::string& m) { return EvalLuaString(Expr(m, key)).empty(); }

// ---- MaterialClass ----

MaterialClass::MaterialClass() {
  // Free takes this count back, so each material, copies included, has to end through Free for the
  // number to fall.
  ++MaterialCount();
  for (uint16_t s = 0; s < 3; ++s) AddStage(s);
}

HRESULT MaterialClass::QueryInterface(const TGUID& iid, void** out) {
  // The cast matters: IClone is the second base, so its part of the object may lie at another
  // address than the object itself.
  if (iid == IID_IClone) {
    *out = static_cast<IClone*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void MaterialClass::SetTexturingTechnique(int32_t technique) {
  if (technique > 254) technique = 10;
  // An unchanged number keeps the stages and their textures. Any other number rebuilds the list,
  // so textures set before the change are gone and have to be set again.
  if (technique == technique_) return;
  technique_ = technique;
  ResetStages();
  AddStatesForTexturingTehcnique(technique);
}

// The unnamed fourth value is the emissive colour. material_.Emissive keeps what it had: zero from
// the start, or what SetD3DMaterial put there.
void MaterialClass::SetColors(DWORD diffuse, DWORD specular, DWORD ambient, DWORD, float power) {
  material_.Diffuse = ColorValue(diffuse);
  material_.Specular = ColorValue(specular);
  material_.Ambient = ColorValue(ambient);
  material_.Power = power;
}

TexturePropertiesClass* MaterialClass::GetTextureProp(int32_t position) {
  // position counts entries of stages_, not device stage numbers, and the two can differ. The sign
  // is tested before the cast because a negative value would turn into a huge size_t.
  if (position < 0 || static_cast<size_t>(position) >= stages_.size()) {
    ReportError("MaterialClass.GetTextureProp: Texture.Count<=_stage", "mhl");
    return nullptr;
  }
  return stages_[static_cast<size_t>(position)];
}

void MaterialClass::SetStageTexture(int32_t stage, ITextureNode* node) {
  if (TexturePropertiesClass* p = GetTextureProp(stage)) p->SetTextureNode(node);
}

void MaterialClass::GetStageTexture(int32_t stage, ITextureNode*& node) {
  // Cleared first, so the caller gets null and not a stale pointer when the position does not
  // exist.
  node = nullptr;
  if (TexturePropertiesClass* p = GetTextureProp(stage)) p->GetTextureNode(node);
}

void MaterialClass::AddStage(uint16_t stage) {
  auto* p = new TexturePropertiesClass();
  p->Init(stage);
  stages_.push_back(p);
}

void MaterialClass::ResetStages() {
  // Each stage is freed before the list forgets it. Pointers obtained earlier from GetTextureProp
  // must not be used after this.
  for (TexturePropertiesClass* p : stages_) p->Free();
  stages_.clear();
}

void MaterialClass::DropShader() {
  // The pointer is cleared after the release, so a second call, for example SetShader followed by
  // Free, does not release the same shader twice.
  if (shader_) shader_->ReleaseUnloaded();
  shader_ = nullptr;
}

void MaterialClass::SetShader(const std::string& file) {
  // The old shader goes first. If there is no manager or the file cannot be had, the material is
  // left without a shader and not with the previous one.
  DropShader();
  if (!ShadersManager()) {
    ReportError("MaterialClass.SetShader: no shaders manager, " + file, "l");
    return;
  }
  ShaderClass* s = nullptr;
  if (ShadersManager()->GetShader(file, &s) >= 0) shader_ = s;
}

void MaterialClass::SetShaderObject(ShaderClass* shader) {
  DropShader();
  shader_ = shader;
}

void MaterialClass::Apply() {
  if (!d3dd) return;
  d3dd->SetMaterial(&material_);
  for (TexturePropertiesClass* p : stages_) p->Apply();
  // Set on each Apply, since the material drawn before may have left the other cull mode on the
  // device.
  DeviceSetRenderState(D3DRS_CULLMODE, twoSided_ ? D3DCULL_NONE : D3DCULL_CW);
  // Null is passed on purpose when there is no shader, as it removes the pixel shader of a
  // material applied earlier.
  CachedSetPixelShader(shader_ ? shader_->GetPixelShader() : nullptr);
}

void MaterialClass::RestoreStates() {
  // Goes through the current list, so the stages must not be rebuilt between Apply and this call;
  // a dropped stage could no longer restore its states.
  for (TexturePropertiesClass* p : stages_) p->RestoreStageStates();
}

IClone* MaterialClass::CreateCopy() {
  auto* c = new MaterialClass();
  c->twoSided_ = twoSided_;
  c->name_ = name_;
  c->material_ = material_;
  // Only the number is copied, without building the technique again. The states come along with
  // the copied stages below.
  c->technique_ = technique_;
  c->primitiveCount_ = primitiveCount_;
  // The constructor gave the copy three default stages. They are dropped so that the copied ones
  // keep the positions they have here.
  c->ResetStages();
  for (TexturePropertiesClass* p : stages_)
    c->stages_.push_back(static_cast<TexturePropertiesClass*>(p->CreateCopy()));
  if (shader_) c->shader_ = static_cast<ShaderClass*>(shader_->CreateCopy());
  return c;
}

void MaterialClass::Free() {
  // Stages and shader are let go while the object is still whole; the base class's Free comes
  // last.
  ResetStages();
  DropShader();
  --MaterialCount();
  TEngineObject::Free();
}

// ---- Texturing techniques ----

void MaterialClass::AddStatesForTexturingTehcnique(int32_t t) {
  // Expects an empty list, which SetTexturingTechnique provides through ResetStages. Otherwise the
  // new stages would be appended behind the old ones, and s0 and s1 would point at old stages.
  for (uint16_t s = 0; s < 3; ++s) AddStage(s);
  TexturePropertiesClass* s0 = stages_[0];
  TexturePropertiesClass* s1 = stages_[1];
  auto disabled = [](TexturePropertiesClass* p) {
    p->AddStageState(D3DTSS_COLOROP, D3DTOP_DISABLE);
    p->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  };
  // Blending belongs to the whole device and not to one texture stage, so each of the blend
  // helpers registers it once, on the first stage.
  auto blendOff = [&] { s0->AddRenderState(D3DRS_ALPHABLENDENABLE, 0); };
  auto blendAdd = [&] {
    s0->AddRenderState(D3DRS_ALPHABLENDENABLE, 1);
    s0->AddRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    s0->AddRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  };
  // Mixes by the source alpha: at 0.25 the pixel is a quarter of the new colour and three quarters
  // of what was there.
  auto blendAlpha = [&] {
    s0->AddRenderState(D3DRS_ALPHABLENDENABLE, 1);
    s0->AddRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    s0->AddRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  };
  auto select = [&](DWORD arg) {  // techniques 10 and 20
    s0->AddStageState(D3DTSS_COLORARG1, arg);
    s0->AddStageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s0->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  };
  // Picks a product scaled by 1, 2 or 4. Techniques in groups of three subtract their first number
  // to get the index: 31 gives 31 - 30 = 1, which is MODULATE2X.
  const DWORD modulate[3] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X};
  auto modulated = [&](int k) {  // techniques 30 to 32
    s0->SetColorOps(modulate[k], D3DTA_TEXTURE, D3DTA_DIFFUSE);
    s0->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  };
  // Puts the null node on a position the technique draws without a texture: position 0 for
  // technique 10, which shows the diffuse colour, and position 2 for 40, which uses two textures.
  auto empty = [&](int position) { stages_[static_cast<size_t>(position)]->SetTextureNode(nullptr); };

  switch (t) {
    case 10: blendOff(); select(D3DTA_DIFFUSE); disabled(s1); empty(0); break;
    case 20: blendOff(); select(D3DTA_TEXTURE); disabled(s1); empty(1); break;
    case 30: case 31: case 32: blendOff(); modulated(t - 30); disabled(s1); empty(1); break;
    case 40: case 41: case 42:
      blendOff();
      modulated(t - 40);
      // Both stages read coordinate set 0, so one set serves two textures. The second texture is
      // added to the product of the first and the diffuse colour.
      s1->AddStageState(D3DTSS_TEXCOORDINDEX, 0);
      s1->SetColorOps(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
      s1->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      empty(2);
      break;
    case 50: blendAdd(); select(D3DTA_TEXTURE); disabled(s1); empty(1); break;
    case 51: blendAdd(); select(D3DTA_DIFFUSE); disabled(s1); empty(0); break;
    case 60: case 61: case 62: blendAdd(); modulated(t - 60); disabled(s1); empty(1); break;
    case 70:
      blendAlpha();
      s0->AddStageState(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      s0->AddStageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      s0->AddStageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      s0->AddStageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      s1->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      empty(1);
      break;
    // The groups starting at 80, 100 and 110 treat colour alike and differ in alpha: texture times
    // diffuse alpha here, the texture's alpha alone at 100, and the product doubled at 110.
    case 80: case 81: case 82:
      blendAlpha();
      s0->SetColorOps(modulate[t - 80], D3DTA_TEXTURE, D3DTA_DIFFUSE);
      s0->SetAlphaOps(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      disabled(s1);
      empty(1);
      break;
    case 90: blendAlpha(); disabled(s0); disabled(s1); empty(0); break;
    case 100: case 101: case 102:
      blendAlpha();
      s0->SetColorOps(modulate[t - 100], D3DTA_TEXTURE, D3DTA_DIFFUSE);
      s0->AddStageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      s0->AddStageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      disabled(s1);
      empty(1);
      break;
    case 110: case 111: case 112:
      blendAlpha();
      s0->SetColorOps(modulate[t - 110], D3DTA_TEXTURE, D3DTA_DIFFUSE);
      s0->SetAlphaOps(D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      disabled(s1);
      empty(1);
      break;
    // Keeps the three new stages as AddStage made them; no state is added, not even for blending.
    case 113: break;
    case 114: case 115: case 116:
      blendOff();
      // The coordinate sets are crossed: the first texture uses set 1 and the second set 0.
      // Direct3D's default is set n for stage n, so the restore values 0 and 1 bring the default
      // back.
      s0->AddStageState(D3DTSS_TEXCOORDINDEX, 1);
      s0->AddRestoreStageState(D3DTSS_TEXCOORDINDEX, 0);
      s0->SetColorOps(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      s0->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      s1->AddStageState(D3DTSS_TEXCOORDINDEX, 0);
      s1->AddRestoreStageState(D3DTSS_TEXCOORDINDEX, 1);
      s1->SetColorOps(modulate[t - 114], D3DTA_TEXTURE, D3DTA_CURRENT);
      s1->AddStageState(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      empty(2);
      break;
    case 130: blendOff(); empty(1); break;
    case 131: blendOff(); empty(2); break;
    // A material holds stages 0 to 2 only; new stages hold the empty node already.
    case 132: blendOff(); break;
    case 133: blendOff(); select(D3DTA_TEXTURE); disabled(s1); empty(1); break;
    // technique_ already holds the unknown number at this point, so setting the same number again
    // returns early and is not reported a second time.
    default: ReportError("utt", "mhl"); break;
  }
}

// ---- Reading a material ----

bool MaterialClass::SetMaterialFromLua(const std::string& m, const std::string& alt) {
  name_ = m;
  if (alt.empty()) {
    ReportError("MaterialClass.SetMaterialFromLua: _alternateMaterialName=\"\" - you must pass valid name", "mhl");
    return false;
  }
  // The alternate must exist before anything is read, as the readers below fall back on it. A
  // non-empty `id` is what marks an entry as present.
  if (MaterialKeyEmpty("id", alt)) {
    ReportError("MaterialClass.SetMaterialFromLua: IsLuaStringNotEmpty(_alternateMaterialName,_alternateMaterialName): "
                "<>" + alt,
                "mhl");
    return false;
  }
  // A missing m is logged but does not stop the reading: the value readers fall through to alt,
  // while the shader and the names in the maps list are looked up in m alone.
  const bool notFound = MaterialKeyEmpty("id", m);
  if (notFound) WriteErrLog("MaterialClass.SetMaterialFromLua: MATERIAL NOT FOUND: " + m + ", use " + alt);

  // Has to come before the textures, because a new technique rebuilds the stage list and would
  // drop them.
  SetTexturingTechnique(MaterialReadDWORD("texture_technique", m, alt));
  if (!MaterialKeyEmpty("shader", m)) SetShader(EvalLuaString(Expr(m, "shader")));
  const DWORD diffuse = MaterialReadColor("diffuse_color", m, alt);
  const DWORD specular = MaterialReadColor("specular_color", m, alt);
  const DWORD ambient = MaterialReadColor("ambient_color", m, alt);
  const DWORD emissive = MaterialReadColor("emissive_color", m, alt);
  SetColors(diffuse, specular, ambient, emissive, MaterialReadFloat("power", m, alt));

  // The maps list replaces the technique's stages.
  int32_t count = 0;
  const std::string countText = ScriptLength(Expr(m, "maps"));
  if (!countText.empty()) count = ads2i(countText, "MaterialClass.SetMaterialFromLua: length(maps), " + m);
  if (count > kLastTextureStage) {
    ReportError("MaterialClass.SetMaterialFromLua: " + m + " maps: " + std::to_string(count) +
                    " entries, texture stages end at " + std::to_string(kLastTextureStage),
                "l");
    count = kLastTextureStage;
  }
  if (count > 0) {
    ResetStages();
    for (int32_t i = 1; i <= count; ++i) {
      AddStage(static_cast<uint16_t>(i));
      const std::string key = "maps[" + std::to_string(i) + "]";
      const std::string name = EvalLuaString(Expr(m, key + ".name"));
      // A nameless entry ends the list. The stage just added for it stays, without a texture.
      if (name.empty()) break;
      const D3DFORMAT format = MaterialReadFormat(key + ".format", m);
      const bool mipmaps = EvalLuaString(Expr(m, key + ".mipmaps")) == "1";
      ITextureNode* node = nullptr;
      TextureManager().LoadTextureExactSize(name, format, node, mipmaps);
      // Lua lists start at 1 and stages_ at 0, so entry i sits at position i - 1. It was added in
      // this same pass, which is why the pointer is not tested.
      TexturePropertiesClass* p = GetTextureProp(i - 1);
      p->SetTextureNode(node);
      p->SetMipLODBias(MaterialReadFloat(key + ".mipbias", m, alt));
      const auto minF = static_cast<D3DTEXTUREFILTERTYPE>(MaterialReadDWORD(key + ".minfilter", m, alt));
      const auto magF = static_cast<D3DTEXTUREFILTERTYPE>(MaterialReadDWORD(key + ".magfilter", m, alt));
      const auto mipF = static_cast<D3DTEXTUREFILTERTYPE>(MaterialReadDWORD(key + ".mipfilter", m, alt));
      p->SetFilters(minF, magF, mipF);
    }
  }

  // Named maps; each map's keys come from the material that names it.
  auto source = [&](const std::string& map) { return MaterialKeyEmpty(map + ".name", m) ? alt : m; };
  // True when m or, failing that, alt names the map, so maps of the alternate also take part in
  // the combinations below.
  auto named = [&](const std::string& map) { return !MaterialKeyEmpty(map + ".name", source(map)); };
  auto place = [&](int32_t position, const std::string& map) {
    const std::string from = source(map);
    ITextureNode* node = nullptr;
    LoadMapTexture(from, map, node);
    SetupMapStage(position, from, node, map);
  };
  const bool luminance = named("luminace_map"), light = named("light_map"), opacity = named("opacity_map");
  // A luminance map excludes light and opacity maps, and a light map excludes opacity. A conflict
  // returns early: technique, shader and colours are set by then, the named maps are not.
  if (luminance) {
    if (light || opacity) {
      ReportError("MaterialClass.SetMaterialFromLua: " + m + " maps error", "mhl");
      return notFound;
    }
    place(0, "diffuse_map");
    place(1, "luminace_map");
  } else if (light) {
    if (opacity) {
      ReportError("MaterialClass.SetMaterialFromLua: " + m + " maps error", "mhl");
      return notFound;
    }
    // Fits techniques 114 to 116, which read position 0 with coordinate set 1 and multiply
    // position 1, read with set 0, onto it.
    place(0, "light_map");
    place(1, "diffuse_map");
  } else if (opacity) {
    place(0, "opacity_map");
    place(1, "opacity_map");
  } else if (named("diffuse_map")) {
    place(0, "diffuse_map");
  }
  return notFound;
}

void MaterialClass::LoadMapTexture(const std::string& m, const std::string& map, ITextureNode*& node) {
  int divider = 1;
  const std::string d = EvalLuaString(Expr(m, "maxdivider"));
  // The material's maxdivider caps the divider from the settings: 4 with a setting of 2 gives 2,
  // and 1 with a setting of 4 gives 1. Without the key the divider stays 1 whatever the setting.
  if (!d.empty()) divider = std::min(ads2i(d, "MaterialClass.LoadMapTexture: maxdivider, " + m),
                                     Settings().textureDivider);
  const D3DFORMAT format = MaterialReadFormat(map + ".format", m);
  const bool mipmaps = EvalLuaString(Expr(m, map + ".mipmaps")) == "1";
  const std::string name = EvalLuaString(Expr(m, map + ".name"));
  TextureManager().LoadTexture(name, divider, node, mipmaps, format);
}

void MaterialClass::SetupMapStage(int32_t position, const std::string& m, ITextureNode* node, const std::string& map) {
  TexturePropertiesClass* p = GetTextureProp(position);
  // A maps list with a single entry leaves only position 0, so a second named map ends here after
  // GetTextureProp has reported it.
  if (!p) return;
  p->SetTextureNode(node);
  // Missing values come from the material named checker, not from the caller's alternate, since m
  // may already be that alternate.
  p->SetMipLODBias(MaterialReadFloat(map + ".mipbias", m, "checker"));
  const auto mipF = static_cast<D3DTEXTUREFILTERTYPE>(MaterialReadDWORD(map + ".mipfilter", m, "checker"));
  const auto magF = static_cast<D3DTEXTUREFILTERTYPE>(MaterialReadDWORD(map + ".magfilter", m, "checker"));
  const auto minF = static_cast<D3DTEXTUREFILTERTYPE>(MaterialReadDWORD(map + ".minfilter", m, "checker"));
  p->SetFilters(minF, magF, mipF);
}
