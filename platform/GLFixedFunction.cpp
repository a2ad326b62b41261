/*
 * Turns Direct3D 9 fixed-function state into GLSL 3.30 programs. BuildKey condenses the render
 * states, stage states and vertex layout into an FFKey, and the source generators read nothing but
 * that key. Values such as matrices, colours, light parameters and fog distances stay uniforms, so
 * changing them needs no new program. FFProgramCache::Get looks a key up, and on a miss generates,
 * compiles and links both stages and records the uniform locations. The two generators must agree
 * on their varyings, which is why they share predicates such as ReadsTexture and NeedsSpecular.
 * Get and Clear call GL, so they need the context current.
 */
#include "platform/GLFixedFunction.h"

#include <cstring>
#include <vector>

#include "platform/Platform.h"

namespace platform {

// Compares raw bytes, padding included, so a key must be zeroed as a whole before its fields are
// set; BuildKey's memset does this.
bool FFKey::operator==(const FFKey& o) const { return std::memcmp(this, &o, sizeof(FFKey)) == 0; }

// Covers the same bytes as operator==, so equal keys give equal hashes. Each byte is xored in
// before the multiply, which makes the order of bytes count.
size_t FFKey::Hash() const {
  const auto* p = reinterpret_cast<const uint8_t*>(this);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(FFKey); ++i) h = (h ^ p[i]) * 1099511628211ull;
  return size_t(h);
}

namespace {

// Stages must be filled in ascending order without gaps, because each call sets stageCount to i +
// 1. The stage's shaderCoords is left untouched.
void FillStage(const D3DDeviceState& s, const VertexLayout& layout, const bool stageHasTexture[], int i, FFKey& k) {
  const DWORD* t = s.tss[i];
  FFStage& st = k.stages[i];
  st.colorOp = uint8_t(t[D3DTSS_COLOROP]);
  st.colorArg0 = uint8_t(t[D3DTSS_COLORARG0]);
  st.colorArg1 = uint8_t(t[D3DTSS_COLORARG1]);
  st.colorArg2 = uint8_t(t[D3DTSS_COLORARG2]);
  st.alphaOp = uint8_t(t[D3DTSS_ALPHAOP]);
  st.alphaArg0 = uint8_t(t[D3DTSS_ALPHAARG0]);
  st.alphaArg1 = uint8_t(t[D3DTSS_ALPHAARG1]);
  st.alphaArg2 = uint8_t(t[D3DTSS_ALPHAARG2]);
  st.resultArg = uint8_t(t[D3DTSS_RESULTARG]);
  // The state packs two values: the low bits name a coordinate set, and the mask keeps it in 0 to
  // 7, a valid index into texSize; the high word names a coordinate generator. Pre-transformed
  // vertices have no eye-space data to generate from, so their generator is forced to 0.
  st.texSet = uint8_t(t[D3DTSS_TEXCOORDINDEX] & 7);
  st.texGen = layout.rhw ? 0 : uint8_t((t[D3DTSS_TEXCOORDINDEX] >> 16) & 0xF);
  st.hasTexture = stageHasTexture[i];
  // The low byte is the count of transformed components and the projected flag lies above it, so
  // the two are stored apart. D3DTTFF_COUNT3 | D3DTTFF_PROJECTED is 3 + 256 = 259, which gives
  // transform 3 and projected true.
  st.transform = layout.rhw ? 0 : uint8_t(t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF);
  st.projected = (t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
  k.stageCount = uint8_t(i + 1);
}

}  // namespace

// State that cannot change the shader text is left at zero, for instance the material sources
// while lighting is off. Draws that differ only in such state then share one key and one program.
void BuildKey(const D3DDeviceState& s, const VertexLayout& layout, bool points, const bool stageHasTexture[],
              FFKey& k) {
  // Clears the padding as well as the fields, since keys are compared and hashed as bytes. It also
  // wipes any earlier content, so whatever a caller adds to the key must come after this call.
  std::memset(&k, 0, sizeof k);
  const DWORD* rs = s.rs;
  k.rhw = layout.rhw;
  k.hasNormal = layout.attrs[kAttrNormal].present();
  k.hasPointSize = layout.attrs[kAttrPointSize].present();
  k.hasDiffuse = layout.attrs[kAttrDiffuse].present();
  k.hasSpecular = layout.attrs[kAttrSpecular].present();
  for (int i = 0; i < 8; ++i) k.texSize[i] = uint8_t(layout.texSize[i]);
  k.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
  if (!layout.rhw) {
    // lighting takes three values: 0 is off, 1 is full lighting with normals, 2 is lighting
    // without normals. The vertex generator emits the diffuse and specular terms only for 1.
    k.lighting = rs[D3DRS_LIGHTING] != 0 && k.hasNormal;
    // Without normals the device still lights, with the ambient and emissive terms only.
    if (rs[D3DRS_LIGHTING] != 0 && !k.hasNormal) k.lighting = 2;
    if (k.lighting) {
      k.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
      k.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
      k.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
      k.diffuseSrc = uint8_t(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
      k.ambientSrc = uint8_t(rs[D3DRS_AMBIENTMATERIALSOURCE]);
      k.specularSrc = uint8_t(rs[D3DRS_SPECULARMATERIALSOURCE]);
      k.emissiveSrc = uint8_t(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
      // Packs the enabled lights into slots from 0 up, in the order lightEnabled is walked. An
      // enabled light with no entry in lights takes no slot, and lights beyond kMaxActiveLights
      // are dropped. The shader indexes its uLight arrays by slot, not by the Direct3D light
      // index, so uploads must follow the same order and the same skips.
      int n = 0;
      for (const auto& [index, on] : s.lightEnabled) {
        if (!on || n >= kMaxActiveLights) continue;
        auto it = s.lights.find(index);
        if (it != s.lights.end()) k.lightTypes[n++] = uint8_t(it->second.Type);
      }
    }
    k.clipPlanes = uint8_t(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    k.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
  }
  k.fogEnable = rs[D3DRS_FOGENABLE] != 0;
  if (k.fogEnable) {
    k.fogVertexMode = uint8_t(rs[D3DRS_FOGVERTEXMODE]);
    k.fogTableMode = uint8_t(rs[D3DRS_FOGTABLEMODE]);
  }
  k.points = points;
  if (points) {
    k.pointSprite = rs[D3DRS_POINTSPRITEENABLE] != 0;
    k.pointScale = rs[D3DRS_POINTSCALEENABLE] != 0 && !layout.rhw;
  }
  k.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // A comparison of ALWAYS passes every fragment, so it is keyed like a disabled test and the
  // shader needs no discard.
  k.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0 && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
  if (k.alphaTest) k.alphaFunc = uint8_t(rs[D3DRS_ALPHAFUNC]);
  // The cascade ends at the first stage whose colour operation is DISABLE, whatever later stages
  // hold: MODULATE, DISABLE, ADD gives a stageCount of 1.
  for (int i = 0; i < kMaxTextureStages; ++i) {
    if (s.tss[i][D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    FillStage(s, layout, stageHasTexture, i, k);
  }
}

// Carries on from the stage where BuildKey stopped, so that stages at or past a DISABLE get an
// entry too. It must run after BuildKey, and does nothing when count is not above stageCount.
void ExtendStages(const D3DDeviceState& s, const VertexLayout& layout, const bool stageHasTexture[], int count,
                  FFKey& k) {
  for (int i = k.stageCount; i < count && i < kMaxTextureStages; ++i) FillStage(s, layout, stageHasTexture, i, k);
}

namespace {

// The position in this array is the attribute location, both in the generated layout qualifiers
// and in glBindAttribLocation, so reordering it breaks the match with the vertex arrays.
const char* kAttrNames[] = {"aPos", "aNormal", "aPSize", "aDiffuse", "aSpecular"};

std::string Num(int i) { return std::to_string(i); }

// Whether a stage samples its texture (an argument, or an operation that reads its alpha).
bool ReadsTexture(const FFStage& st) {
  // These operations read the texture's alpha even when no argument names the texture.
  if (st.colorOp == D3DTOP_BLENDTEXTUREALPHA || st.colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
      st.alphaOp == D3DTOP_BLENDTEXTUREALPHA || st.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM)
    return true;
  // The mask strips the complement and alpha-replicate modifiers. Arguments count even if the
  // operation ignores them, so the answer errs towards sampling.
  for (uint8_t a : {st.colorArg0, st.colorArg1, st.colorArg2, st.alphaArg0, st.alphaArg1, st.alphaArg2})
    if ((a & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
  return false;
}

// Whether the vertex stage writes the stage's coordinates: the texture stage or the pixel shader reads them.
bool WritesCoords(const FFStage& st) { return st.shaderCoords || ReadsTexture(st); }

// Texture coordinate sets the stages read from the vertices.
unsigned UsedSets(const FFKey& k) {
  // One bit per set: stages reading sets 0 and 2 give 1 | 4 = 5. Stages with generated coordinates
  // need no vertex input and add nothing.
  unsigned m = 0;
  for (int i = 0; i < k.stageCount; ++i)
    if (k.stages[i].texGen == 0 && WritesCoords(k.stages[i])) m |= 1u << k.stages[i].texSet;
  return m;
}

// Whether the pixel stage reads the specular colour (added, or a stage argument).
bool NeedsSpecular(const FFKey& k) {
  // Both generators decide on vSpecular through this function; if they disagreed, the fragment
  // stage could read an input that the vertex stage does not write.
  if (k.specularEnable) return true;
  // A pixel shader may read the specular colour as v1.
  for (uint8_t b : k.shaderId)
    if (b) return true;
  for (int i = 0; i < k.stageCount; ++i) {
    const FFStage& st = k.stages[i];
    for (uint8_t a : {st.colorArg0, st.colorArg1, st.colorArg2, st.alphaArg0, st.alphaArg1, st.alphaArg2})
      if ((a & D3DTA_SELECTMASK) == D3DTA_SPECULAR) return true;
  }
  return false;
}

// Picks a vertex colour only when colour vertices are on and the vertex really has that colour;
// otherwise the material uniform stands in. COLOR2 on a vertex without specular therefore yields
// the material.
std::string MaterialSource(const FFKey& k, int src, const char* material) {
  if (k.colorVertex) {
    if (src == D3DMCS_COLOR1 && k.hasDiffuse) return "aDiffuse";
    if (src == D3DMCS_COLOR2 && k.hasSpecular) return "aSpecular";
  }
  return material;
}

// Returns a GLSL expression where 1 means no fog and 0 full fog. uFogParams holds start in x, end
// in y and density in z. Linear fog from 10 to 50 at depth 20 gives (50 - 20) / 40 = 0.75. The
// tiny minimum keeps equal start and end from dividing by zero.
std::string FogFactor(int mode, const char* d) {
  std::string D = d;
  switch (mode) {
    case D3DFOG_LINEAR: return "clamp((uFogParams.y - " + D + ") / max(uFogParams.y - uFogParams.x, 1e-20), 0.0, 1.0)";
    case D3DFOG_EXP: return "clamp(exp(-uFogParams.z * " + D + "), 0.0, 1.0)";
    case D3DFOG_EXP2: return "clamp(exp(-(uFogParams.z * " + D + ") * (uFogParams.z * " + D + ")), 0.0, 1.0)";
  }
  return "1.0";
}

}  // namespace

std::string VertexShaderSource(const FFKey& k) {
  std::string s = "#version 330 core\n";
  for (int i = 0; i < 5; ++i) s += "layout(location=" + Num(i) + ") in vec4 " + kAttrNames[i] + ";\n";
  unsigned sets = UsedSets(k);
  for (int i = 0; i < 8; ++i)
    if (sets & (1u << i)) s += "layout(location=" + Num(kAttrTex0 + i) + ") in vec4 aTex" + Num(i) + ";\n";
  // Declared whether or not this key uses them. The linker drops unused uniforms, their location
  // becomes -1, and GL ignores a glUniform call on -1, so uploads need not know which ones a
  // program kept.
  s += "uniform mat4 uWorldViewProj;\nuniform mat4 uWorldView;\nuniform mat3 uNormalMatrix;\n"
       "uniform vec4 uViewport;\nuniform vec2 uHalfPixel;\n"
       "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\nuniform float uMatPower;\n"
       "uniform vec4 uAmbient;\n"
       "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8], uLightAttenuation[8];\n"
       "uniform vec3 uLightPosition[8], uLightDirection[8], uLightSpot[8];\n"
       "uniform vec4 uFogParams;\nuniform vec4 uPoint;\nuniform vec3 uPointScale;\n"
       "uniform vec4 uClipPlanes[6];\nuniform mat4 uTexMatrix[8];\n";
  // Flat shading applies to the two colours only; fog and texture coordinates are still
  // interpolated. The fragment generator derives the same qualifier, as it must for the stages to
  // match.
  const char* interp = k.flat ? "flat " : "";
  // Outputs only what the pixel stage reads keep the vertices small.
  bool specularOut = NeedsSpecular(k);
  s += std::string(interp) + "out vec4 vDiffuse;\n";
  if (specularOut) s += std::string(interp) + "out vec4 vSpecular;\n";
  if (k.fogEnable) s += "out float vFog;\nout float vFogDepth;\n";
  for (int i = 0; i < k.stageCount; ++i)
    if (WritesCoords(k.stages[i])) s += "out vec4 vTex" + Num(i) + ";\n";
  s += "void main() {\n";
  // Eye-space data only where lighting, fog, clipping, point scaling or generated coordinates read it.
  bool texGen = false;
  for (int i = 0; i < k.stageCount; ++i) texGen = texGen || k.stages[i].texGen != 0;
  bool needEye = !k.rhw && (k.lighting || k.fogEnable || k.clipPlanes || k.pointScale || texGen);
  if (k.fogEnable) s += "  float fogDepth;\n";
  // Position.
  if (k.rhw) {
    // aPos.w holds 1/w, so w is recovered and multiplied back in to keep interpolation
    // perspective-correct; a zero is taken as w = 1. The 0.5 moves Direct3D 9's whole-number pixel
    // centres to GL's half-pixel ones: in a viewport 640 wide at 0, x = 319.5 lands on 0. Y is not
    // negated, so the top row goes to -1 and the image is stored upside down in GL terms, as in
    // the other branch.
    s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
         "  vec2 ndc = (aPos.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;\n"
         "  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);\n"
         "  vec3 eyePos = vec3(0.0);\n  vec3 eyeNormal = vec3(0.0, 0.0, 1.0);\n";
    if (k.fogEnable) s += "  fogDepth = w;\n";
  } else {
    // The half-pixel shift is scaled by clip.w so that it survives the perspective divide.
    // Negating y gives the same flipped image as pre-transformed vertices get, and both paths must
    // agree or they would not line up. Depth is remapped from Direct3D's 0..w to GL's -w..w: a
    // depth of 0.25 after the divide becomes -0.5.
    s += "  vec4 pos = vec4(aPos.xyz, 1.0);\n"
         "  vec4 clip = uWorldViewProj * pos;\n"
         "  clip.x += uHalfPixel.x * clip.w;\n"
         "  clip.y = -clip.y + uHalfPixel.y * clip.w;\n"
         "  clip.z = clip.z * 2.0 - clip.w;\n"
         "  gl_Position = clip;\n";
    s += needEye ? "  vec3 eyePos = (uWorldView * pos).xyz;\n" : "  vec3 eyePos = vec3(0.0);\n";
    s += k.hasNormal ? "  vec3 eyeNormal = uNormalMatrix * aNormal.xyz;\n"
                     : "  vec3 eyeNormal = vec3(0.0, 0.0, 0.0);\n";
    // normalize of a zero vector is undefined, hence the length test.
    if (k.normalize) s += "  if (dot(eyeNormal, eyeNormal) > 0.0) eyeNormal = normalize(eyeNormal);\n";
    // Range fog measures the distance from the eye, plain fog only the depth along z: an eye
    // position of (3, 0, 4) gives 5 or 4.
    if (k.fogEnable) s += k.rangeFog ? "  fogDepth = length(eyePos);\n" : "  fogDepth = eyePos.z;\n";
    // World-space clip planes: the world position comes from the world-view product less the view,
    // so the planes are given to the shader in eye space.
    for (int i = 0; i < 6; ++i)
      if (k.clipPlanes & (1 << i))
        s += "  gl_ClipDistance[" + Num(i) + "] = dot(vec4(eyePos, 1.0), uClipPlanes[" + Num(i) + "]);\n";
  }
  // Colours.
  std::string diffuseIn = k.hasDiffuse ? "aDiffuse" : "vec4(1.0)";
  std::string specularIn = k.hasSpecular ? "aSpecular" : "vec4(0.0)";
  if (k.lighting) {
    std::string cd = MaterialSource(k, k.diffuseSrc, "uMatDiffuse");
    std::string ca = MaterialSource(k, k.ambientSrc, "uMatAmbient");
    std::string cs = MaterialSource(k, k.specularSrc, "uMatSpecular");
    std::string ce = MaterialSource(k, k.emissiveSrc, "uMatEmissive");
    s += "  vec4 cd = " + cd + ", ca = " + ca + ", cs = " + cs + ", ce = " + ce + ";\n";
    s += "  vec3 dsum = vec3(0.0), asum = vec3(0.0), ssum = vec3(0.0);\n";
    // Without a local viewer one constant direction serves every vertex; it is -z because eye
    // space looks along +z.
    s += k.localViewer ? "  vec3 toEye = -normalize(eyePos);\n" : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
    // Slots are filled from 0 up, so the first zero type ends the list.
    for (int i = 0; i < kMaxActiveLights && k.lightTypes[i]; ++i) {
      std::string I = "[" + Num(i) + "]";
      s += "  {\n    vec3 L; float att = 1.0;\n";
      if (k.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
        s += "    L = -normalize(uLightDirection" + I + ");\n";
      } else {
        // L points from the vertex to the light. at.w is the range, past which the light adds
        // nothing; x, y and z are the constant, linear and quadratic terms. With terms 1, 0 and
        // 0.25 a light 2 units away gets 1 / (1 + 1) = 0.5.
        s += "    vec3 d = uLightPosition" + I + " - eyePos;\n    float dist = length(d);\n"
             "    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
             "    vec4 at = uLightAttenuation" + I + ";\n"
             "    att = dist > at.w ? 0.0 : 1.0 / max(at.x + at.y * dist + at.z * dist * dist, 1e-20);\n";
        // rho and both limits are cosines, so larger means nearer the axis: above sp.x the light
        // is full, at or below sp.y it is off, and between them it falls off with exponent sp.z.
        // With limits 0.9 and 0.7, exponent 1 and rho 0.8, the factor is 0.5.
        if (k.lightTypes[i] == D3DLIGHT_SPOT)
          s += "    float rho = dot(-L, normalize(uLightDirection" + I + "));\n"
               "    vec3 sp = uLightSpot" + I + ";\n"
               "    if (rho <= sp.y) att = 0.0;\n"
               "    else if (rho <= sp.x) att *= pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-20), 0.0, 1.0), sp.z);\n";
      }
      s += "    asum += uLightAmbient" + I + ".rgb * att;\n";
      if (k.lighting == 1) {
        s += "    float nl = max(dot(eyeNormal, L), 0.0);\n"
             "    dsum += uLightDiffuse" + I + ".rgb * nl * att;\n";
        // Without this term ssum stays zero. The nl test keeps highlights off surfaces turned away
        // from the light.
        if (k.specularEnable)
          s += "    vec3 h = normalize(toEye + L);\n"
               "    float nh = max(dot(eyeNormal, h), 0.0);\n"
               "    if (nl > 0.0 && uMatPower > 0.0) ssum += uLightSpecular" + I + ".rgb * pow(nh, uMatPower) * att;\n";
      }
      s += "  }\n";
    }
    // Alpha comes from the diffuse source alone; lights never change it.
    s += "  vDiffuse = vec4(clamp(ce.rgb + ca.rgb * (uAmbient.rgb + asum) + cd.rgb * dsum, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));\n";
    if (specularOut) s += "  vSpecular = vec4(clamp(cs.rgb * ssum, 0.0, 1.0), " + specularIn + ".a);\n";
  } else {
    s += "  vDiffuse = " + diffuseIn + ";\n";
    if (specularOut) s += "  vSpecular = " + specularIn + ";\n";
  }
  // Vertex fog factor; pre-transformed and unfogged vertices carry it in the specular alpha.
  if (k.fogEnable && k.fogTableMode == D3DFOG_NONE) {
    if (!k.rhw && k.fogVertexMode != D3DFOG_NONE)
      s += "  vFog = " + FogFactor(k.fogVertexMode, "fogDepth") + ";\n";
    else
      s += k.hasSpecular ? "  vFog = aSpecular.a;\n" : "  vFog = 1.0;\n";
  } else if (k.fogEnable) {
    // Table fog is worked out per pixel from vFogDepth. vFog is still declared, so it gets a
    // neutral value.
    s += "  vFog = 1.0;\n";
  }
  if (k.fogEnable) s += "  vFogDepth = fogDepth;\n";
  // Texture coordinates.
  for (int i = 0; i < k.stageCount; ++i) {
    const FFStage& st = k.stages[i];
    if (!WritesCoords(st)) continue;
    std::string out = "vTex" + Num(i);
    switch (st.texGen) {
      case D3DTSS_TCI_CAMERASPACENORMAL >> 16: s += "  " + out + " = vec4(eyeNormal, 1.0);\n"; break;
      case D3DTSS_TCI_CAMERASPACEPOSITION >> 16: s += "  " + out + " = vec4(eyePos, 1.0);\n"; break;
      case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16:
        s += "  " + out + " = vec4(reflect(normalize(eyePos), eyeNormal), 1.0);\n";
        break;
      case D3DTSS_TCI_SPHEREMAP >> 16: {
        // Subtracting 1 from z and dividing by twice the length maps the reflection onto a disc in
        // 0..1. A reflection straight back at the eye, (0, 0, -1), becomes (0, 0, -2) with m = 4
        // and lands on the centre (0.5, 0.5).
        s += "  { vec3 r = reflect(normalize(eyePos), eyeNormal); r.z -= 1.0;\n"
             "    float m = 2.0 * max(length(r), 1e-20);\n"
             "    " + out + " = vec4(r.x / m + 0.5, r.y / m + 0.5, 1.0, 1.0); }\n";
        break;
      }
      default: {
        int n = k.texSize[st.texSet];
        std::string a = "aTex" + Num(st.texSet);
        // Missing components are 1, as the device pads them.
        std::string v = n == 0 ? "vec4(0.0, 0.0, 1.0, 1.0)"
                        : n == 1 ? "vec4(" + a + ".x, 1.0, 1.0, 1.0)"
                        : n == 2 ? "vec4(" + a + ".xy, 1.0, 1.0)"
                        : n == 3 ? "vec4(" + a + ".xyz, 1.0)"
                                 : a;
        s += "  " + out + " = " + v + ";\n";
      }
    }
    // Any nonzero count applies the full matrix; the count itself matters only in the fragment
    // stage, where it picks the projection divisor.
    if (st.transform) s += "  " + out + " = uTexMatrix[" + Num(i) + "] * " + out + ";\n";
  }
  // Point size.
  if (k.points) {
    // A size in the vertex overrides uPoint.x, and uPoint.y and uPoint.z bound the result either
    // way. Scaled sizes shrink with eye distance: viewport height 480, size 1, scale factors (0,
    // 0, 1) and distance 10 give 480 * sqrt(1 / 100) = 48 pixels.
    std::string size = k.hasPointSize ? "aPSize.x" : "uPoint.x";
    if (k.pointScale)
      s += "  float de = length(eyePos);\n"
           "  float ps = uViewport.w * " + size +
           " * sqrt(1.0 / max(uPointScale.x + uPointScale.y * de + uPointScale.z * de * de, 1e-20));\n";
    else
      s += "  float ps = " + size + ";\n";
    s += "  gl_PointSize = clamp(ps, uPoint.y, uPoint.z);\n";
  }
  s += "}\n";
  return s;
}

namespace {

// Builds the GLSL operand for one stage argument. Replication is applied before the complement, so
// both together mean one minus alpha in every channel. The complement is bracketed because Op
// pastes operands straight into products.
std::string Arg(int stage, uint8_t a) {
  std::string base;
  switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vDiffuse"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex" + Num(stage); break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "vSpecular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    case D3DTA_CONSTANT: base = "uStageConst[" + Num(stage) + "]"; break;
    default: base = "current"; break;
  }
  if (a & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The result of an operation as a vec4 expression of the three arguments.
std::string Op(int op, const std::string& a0, const std::string& a1, const std::string& a2, int stage) {
  // The expressions are neither bracketed nor clamped; the caller wraps them in brackets before
  // taking .rgb or .a and clamps the result. The blend forms use mix(a2, a1, f), so a factor of 1
  // selects the first argument.
  std::string t = "tex" + Num(stage);
  switch (op) {
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, 1.0)";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".aaa, 1.0)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, 1.0)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".aaa, 1.0)";
    // Arguments store signed vectors biased by 0.5, and the factor 4 undoes the halved scale of
    // both: (0.5, 0.5, 1.0) with itself gives 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;  // SELECTARG1; bump mapping and premodulation pass the first argument
  }
}

const char* AlphaCompare(int f) {
  switch (f) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a < r";
    case D3DCMP_EQUAL: return "a == r";
    case D3DCMP_LESSEQUAL: return "a <= r";
    case D3DCMP_GREATER: return "a > r";
    case D3DCMP_NOTEQUAL: return "a != r";
    case D3DCMP_GREATEREQUAL: return "a >= r";
  }
  return "true";
}

}  // namespace

// The emitted text expects a local named current and the fog and alpha uniforms and inputs to be
// declared already. The alpha test runs before fog, and fog changes only the colour, never alpha.
std::string FragmentEpilogue(const FFKey& k) {
  std::string s;
  // Alpha is rounded to a whole step of 0..255 so that EQUAL and NOTEQUAL work as on an 8-bit
  // value: 0.5 becomes floor(128.0) = 128. uAlphaRef must therefore be given on the 0..255 scale.
  if (k.alphaTest)
    s += "  { float a = floor(current.a * 255.0 + 0.5); float r = uAlphaRef;\n    if (!(" +
         std::string(AlphaCompare(k.alphaFunc)) + ")) discard; }\n";
  if (k.fogEnable) {
    if (k.fogTableMode != D3DFOG_NONE)
      s += "  float f = " + FogFactor(k.fogTableMode, "vFogDepth") + ";\n";
    else
      s += "  float f = clamp(vFog, 0.0, 1.0);\n";
    s += "  current.rgb = mix(uFogColor.rgb, current.rgb, f);\n";
  }
  return s;
}

std::string FragmentShaderSource(const FFKey& k) {
  std::string s = "#version 330 core\n";
  const char* interp = k.flat ? "flat " : "";
  s += std::string(interp) + "in vec4 vDiffuse;\n";
  if (NeedsSpecular(k)) s += std::string(interp) + "in vec4 vSpecular;\n";
  if (k.fogEnable) s += "in float vFog;\nin float vFogDepth;\n";
  for (int i = 0; i < k.stageCount; ++i) {
    if (!ReadsTexture(k.stages[i])) continue;
    // Point sprites take gl_PointCoord in place of the interpolated coordinates, so the input is
    // not declared.
    if (!k.pointSprite) s += "in vec4 vTex" + Num(i) + ";\n";
    if (k.stages[i].hasTexture) s += "uniform sampler2D uTex" + Num(i) + ";\n";
  }
  s += "uniform vec4 uTFactor;\nuniform vec4 uStageConst[8];\nuniform vec4 uFogColor;\nuniform vec4 uFogParams;\n"
       "uniform float uAlphaRef;\nout vec4 oColor;\n";
  // current starts as the diffuse colour, so a key with no stages simply outputs it.
  s += "void main() {\n  vec4 current = vDiffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < k.stageCount; ++i) {
    const FFStage& st = k.stages[i];
    std::string I = Num(i);
    if (st.hasTexture && ReadsTexture(st)) {
      std::string coord = k.pointSprite ? "gl_PointCoord" : "vTex" + I + ".xy";
      if (st.projected && !k.pointSprite) {
        // The divisor is the last component in use: the transform count if there is one, else the
        // size of the vertex's set, else 2. A count of 3 divides xy by z.
        int last = st.transform ? st.transform : (k.texSize[st.texSet] ? k.texSize[st.texSet] : 2);
        const char* comp = last >= 4 ? "w" : last == 3 ? "z" : "y";
        coord = "(vTex" + I + ".xy / vTex" + I + "." + comp + ")";
      }
      s += "  vec4 tex" + I + " = texture(uTex" + I + ", " + coord + ");\n";
    } else {
      // A stage without a texture reads white, so modulation leaves the colour as it is.
      s += "  vec4 tex" + I + " = vec4(1.0);\n";
    }
    std::string c = Op(st.colorOp, Arg(i, st.colorArg0), Arg(i, st.colorArg1), Arg(i, st.colorArg2), i);
    std::string out = st.resultArg == D3DTA_TEMP ? "temp" : "current";
    // Colour and alpha are both computed into block locals before the result is assigned, so the
    // alpha operation still sees the previous stage's current.
    s += "  {\n    vec3 rgb = clamp((" + c + ").rgb, 0.0, 1.0);\n";
    // A disabled alpha operation passes on the alpha of current, even when the stage writes to
    // temp.
    if (st.alphaOp == D3DTOP_DISABLE) {
      s += "    float a = current.a;\n";
    } else {
      std::string a = Op(st.alphaOp, Arg(i, st.alphaArg0), Arg(i, st.alphaArg1), Arg(i, st.alphaArg2), i);
      s += "    float a = clamp((" + a + ").a, 0.0, 1.0);\n";
    }
    s += "    " + out + " = vec4(rgb, a);\n  }\n";
  }
  // Added after the last stage and before the alpha test and fog, so fog covers the highlights
  // too.
  if (k.specularEnable) s += "  current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
  s += FragmentEpilogue(k);
  s += "  oColor = current;\n}\n";
  return s;
}

namespace {

// Returns 0 on failure, with the shader object already deleted. The log goes to LogFailure and,
// when error is not null, to the caller.
GLuint Compile(GLenum type, const std::string& src, std::string* error) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    platform::LogFailure(std::string("GL shader compile: ") + log);
    if (error) *error = log;
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

}  // namespace

// Releases no GL objects; that is left to Clear, which has to be called while the context is still
// current.
FFProgramCache::~FFProgramCache() = default;

// Pointers handed out by Get are invalid after this. Keys that failed to build are stored as null,
// hence the test on p.
void FFProgramCache::Clear() {
  for (auto& [key, p] : programs_)
    if (p && p->program) glDeleteProgram(p->program);
  programs_.clear();
  for (auto& [source, shader] : shaders_) glDeleteShader(shader);
  shaders_.clear();
}

// The returned shader stays owned by the cache, so callers must not delete it. A failed compile is
// not stored here; Get remembers the failure by key.
GLuint FFProgramCache::Shader(GLenum type, const std::string& source, std::string* error) {
  // Keys that differ in one stage only share the other stage's compiled shader.
  auto it = shaders_.find({type, source});
  if (it != shaders_.end()) return it->second;
  GLuint sh = Compile(type, source, error);
  if (sh) shaders_.emplace(std::make_pair(type, source), sh);
  return sh;
}

// Returns null if the program cannot be built, and stores that null so that later calls neither
// retry nor set error again. On a hit the source callbacks are not called, so whatever text they
// produce must be determined by the key. The cache owns the result.
FFProgram* FFProgramCache::Get(const FFKey& key, std::string* error,
                               const std::function<std::string()>& fragmentSource,
                               const std::function<std::string()>& vertexSource) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.get();
  auto prog = std::make_unique<FFProgram>();
  GLuint vs = Shader(GL_VERTEX_SHADER, vertexSource ? vertexSource() : VertexShaderSource(key), error);
  GLuint fs = vs ? Shader(GL_FRAGMENT_SHADER, fragmentSource ? fragmentSource() : FragmentShaderSource(key), error) : 0;
  if (vs && fs) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Attribute bindings take effect only at link time, so they come first. A layout qualifier in
    // the shader text wins over them; they serve vertex sources that carry none.
    for (int i = 0; i < 5; ++i) glBindAttribLocation(p, GLuint(i), kAttrNames[i]);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) {
      prog->program = p;
    } else {
      char log[2048] = {};
      glGetProgramInfoLog(p, sizeof log, nullptr, log);
      platform::LogFailure(std::string("GL program link: ") + log);
      if (error) *error = log;
      glDeleteProgram(p);
    }
  }
  if (!prog->program) {
    programs_[key] = nullptr;
    return nullptr;
  }
  GLuint p = prog->program;
  auto loc = [p](const char* n) { return glGetUniformLocation(p, n); };
  FFUniforms& u = prog->u;
  u.worldViewProj = loc("uWorldViewProj");
  u.worldView = loc("uWorldView");
  u.normalMatrix = loc("uNormalMatrix");
  u.viewport = loc("uViewport");
  u.halfPixel = loc("uHalfPixel");
  u.matDiffuse = loc("uMatDiffuse");
  u.matAmbient = loc("uMatAmbient");
  u.matSpecular = loc("uMatSpecular");
  u.matEmissive = loc("uMatEmissive");
  u.matPower = loc("uMatPower");
  u.ambient = loc("uAmbient");
  u.lightDiffuse = loc("uLightDiffuse");
  u.lightSpecular = loc("uLightSpecular");
  u.lightAmbient = loc("uLightAmbient");
  u.lightPosition = loc("uLightPosition");
  u.lightDirection = loc("uLightDirection");
  u.lightAttenuation = loc("uLightAttenuation");
  u.lightSpot = loc("uLightSpot");
  u.fogParams = loc("uFogParams");
  u.fogColor = loc("uFogColor");
  u.point = loc("uPoint");
  u.pointScale = loc("uPointScale");
  u.clipPlanes = loc("uClipPlanes");
  u.texMatrix = loc("uTexMatrix");
  u.tfactor = loc("uTFactor");
  u.alphaRef = loc("uAlphaRef");
  u.stageConst = loc("uStageConst");
  u.psConst = loc("uPSConst");
  u.vsConst = loc("uVSConst");
  u.vsInt = loc("uVSInt");
  u.vsBool = loc("uVSBool");
  // glUniform1i acts on the program in use, so a first build leaves the new program bound, while a
  // cache hit leaves the binding alone. Sampler i is tied to texture unit i once, as the program
  // keeps the value.
  glUseProgram(p);
  for (int i = 0; i < key.stageCount; ++i) {
    GLint l = loc(("uTex" + std::to_string(i)).c_str());
    if (l >= 0) glUniform1i(l, i);
  }
  FFProgram* raw = prog.get();
  programs_[key] = std::move(prog);
  return raw;
}

}  // namespace platform
