/*
 * Makes pixel shader objects and the fragment source for a draw with one. Create translates a
 * token stream and FromGLSL takes a finished body; both give the shader a fresh id. PrepareKey
 * writes that id and the stages the shader needs into a key, and FragmentSource wraps the body in
 * declarations that follow the same key, so the key must be prepared first.
 */
#include "platform/GLPixelShader.h"

#include <atomic>
#include <cstring>

namespace platform {

namespace {
// Shared by both factories; atomic, so shaders made on different threads get different ids.
std::atomic<uint32_t> nextPixelShaderId{1};
}

GLPixelShader* GLPixelShader::Create(const DWORD* code, std::string* error) {
  PixelShaderGLSL glsl;
  if (!TranslatePixelShader(code, glsl, error)) return nullptr;
  auto* ps = new GLPixelShader();
  ps->code_.assign(code, code + glsl.tokens);
  ps->glsl_ = std::move(glsl);
  ps->id_ = nextPixelShaderId++;
  if (ps->id_ == 0) ps->id_ = nextPixelShaderId++;  // 0 stands for "no shader" in keys
  return ps;
}

GLPixelShader* GLPixelShader::FromGLSL(PixelShaderGLSL glsl) {
  auto* ps = new GLPixelShader();
  ps->glsl_ = std::move(glsl);
  ps->id_ = nextPixelShaderId++;
  if (ps->id_ == 0) ps->id_ = nextPixelShaderId++;
  return ps;
}

HRESULT GLPixelShader::GetFunction(void* data, UINT* size) {
  // With null data the call only reports the size in bytes, so a caller can ask first and then
  // pass a buffer that large. A FromGLSL shader reports 0.
  if (!size) return D3DERR_INVALIDCALL;
  if (data) std::memcpy(data, code_.data(), code_.size() * sizeof(DWORD));
  *size = UINT(code_.size() * sizeof(DWORD));
  return D3D_OK;
}

void GLPixelShader::PrepareKey(const D3DDeviceState& s, const VertexLayout& layout, const bool stageHasTexture[],
                               FFKey& key) const {
  std::memcpy(key.shaderId, &id_, sizeof key.shaderId);
  int stages = glsl_.texCoords;
  // The highest sampler used can lie above the coordinate sets: with 2 sets and samplers 0 and 3,
  // stages becomes 4.
  for (int i = 0; i < kPixelShaderStages; ++i)
    if (glsl_.samplers & (1u << i) && i + 1 > stages) stages = i + 1;
  ExtendStages(s, layout, stageHasTexture, stages, key);
  // The shader, not the stage's arguments, decides what is read: every coordinate set it reads is written,
  // and a sampler whose stage holds no texture reads black (no white stand-in under a shader).
  for (int i = 0; i < key.stageCount; ++i) {
    FFStage& st = key.stages[i];
    st.shaderCoords = i < glsl_.texCoords;
    st.hasTexture = (glsl_.samplers & (1u << i)) && stageHasTexture[i];
  }
}

std::string GLPixelShader::FragmentSource(const FFKey& k) const {
  std::string s = "#version 330 core\n";
  const char* interp = k.flat ? "flat " : "";
  s += std::string(interp) + "in vec4 vDiffuse;\n" + interp + "in vec4 vSpecular;\n";
  if (k.fogEnable) s += "in float vFog;\nin float vFogDepth;\n";
  for (int i = 0; i < k.stageCount; ++i) s += "in vec4 vTex" + std::to_string(i) + ";\n";
  s += "uniform vec4 uPSConst[" + std::to_string(kPixelShaderConstants) + "];\n"
       "uniform vec4 uFogColor;\nuniform vec4 uFogParams;\nuniform float uAlphaRef;\nout vec4 oColor;\n";
  for (int i = 0; i < kPixelShaderStages; ++i) {
    if (!(glsl_.samplers & (1u << i))) continue;
    std::string n = std::to_string(i);
    // A stage without a texture samples black, as the device does.
    if (i < k.stageCount && k.stages[i].hasTexture)
      s += "uniform sampler2D uTex" + n + ";\nvec4 psSample" + n + "(vec4 c) { return texture(uTex" + n +
           ", c.xy); }\n";
    else
      s += "vec4 psSample" + n + "(vec4 c) { return vec4(0.0, 0.0, 0.0, 1.0); }\n";
  }
  // The clamp comes before the epilogue, so alpha test and fog work on a colour within 0 to 1.
  s += "void main() {\n  vec4 current;\n" + glsl_.body + "  current = clamp(current, 0.0, 1.0);\n" + FragmentEpilogue(k) + "  oColor = current;\n}\n";
  return s;
}

}  // namespace platform
