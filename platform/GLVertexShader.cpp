/*
 * Turns Direct3D vertex shader code into GLSL once, when the shader is created, and later wraps
 * that translation into a complete vertex stage for a given key. The key decides what surrounds
 * the translated body: fog, clip planes, point size, flat colours and the texture coordinates
 * passed on. One shader can therefore yield several sources, told apart by the key that PrepareKey
 * has stamped with the shader's id.
 */
#include "platform/GLVertexShader.h"

#include <atomic>
#include <cstring>

namespace platform {

namespace {
// Atomic, so shaders created on different threads draw different ids.
std::atomic<uint32_t> nextVertexShaderId{1};
}

// Translation comes before the allocation, so a failure returns null with nothing to free. It also
// yields the token count, which tells how much of code to keep.
GLVertexShader* GLVertexShader::Create(const DWORD* code, std::string* error) {
  VertexShaderGLSL glsl;
  if (!TranslateVertexShader(code, glsl, error)) return nullptr;
  auto* vs = new GLVertexShader();
  vs->code_.assign(code, code + glsl.tokens);
  vs->glsl_ = std::move(glsl);
  vs->id_ = nextVertexShaderId++;
  if (vs->id_ == 0) vs->id_ = nextVertexShaderId++;  // 0 stands for "no shader" in keys
  return vs;
}

// With null data it reports just the size in bytes, so a caller can ask first and then pass a
// buffer with room for the whole code.
HRESULT GLVertexShader::GetFunction(void* data, UINT* size) {
  if (!size) return D3DERR_INVALIDCALL;
  if (data) std::memcpy(data, code_.data(), code_.size() * sizeof(DWORD));
  *size = UINT(code_.size() * sizeof(DWORD));
  return D3D_OK;
}

// Zeroes the fixed-function vertex fields, none of which VertexSource reads, so that draws
// differing only in, say, lighting get equal keys. A field that VertexSource starts to read must
// not be cleared here.
void GLVertexShader::PrepareKey(FFKey& k) const {
  std::memcpy(k.vertexShaderId, &id_, sizeof k.vertexShaderId);
  k.rhw = 0;
  k.lighting = k.normalize = k.localViewer = k.colorVertex = 0;
  k.diffuseSrc = k.ambientSrc = k.specularSrc = k.emissiveSrc = 0;
  std::memset(k.lightTypes, 0, sizeof k.lightTypes);
  k.fogVertexMode = k.rangeFog = k.pointScale = 0;
  for (FFStage& st : k.stages) st.texGen = st.transform = 0;
}

std::string GLVertexShader::VertexSource(const FFKey& k) const {
  const VertexShaderGLSL& g = glsl_;
  std::string s = "#version 330 core\n";
  for (const auto& in : g.inputs)
    s += "layout(location=" + std::to_string(in.location) + ") in vec4 vIn" + std::to_string(in.reg) + ";\n";
  // GLSL forbids arrays of size zero, hence no declaration without constants.
  if (g.floatConstants) s += "uniform vec4 uVSConst[" + std::to_string(g.floatConstants) + "];\n";
  if (g.readsInt) s += "uniform ivec4 uVSInt[" + std::to_string(kVertexShaderIntConstants) + "];\n";
  if (g.readsBool) s += "uniform int uVSBool[" + std::to_string(kVertexShaderBoolConstants) + "];\n";
  s += "uniform vec2 uHalfPixel;\n";
  if (k.points) s += "uniform vec4 uPoint;\n";
  if (k.clipPlanes) s += "uniform vec4 uClipPlanes[6];\n";
  const std::string interp = k.flat ? "flat " : "";
  s += interp + "out vec4 vDiffuse;\n" + interp + "out vec4 vSpecular;\n";
  if (k.fogEnable) s += "out float vFog;\nout float vFogDepth;\n";
  for (int i = 0; i < k.stageCount; ++i) s += "out vec4 vTex" + std::to_string(i) + ";\n";
  s += VertexShaderHelpers();
  s += g.functions;
  s += "void main() {\n"
       "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oD0 = vec4(1.0), oD1 = vec4(0.0), oFog = vec4(1.0), oPts = vec4(0.0);\n";
  // All eight exist whatever stageCount is, since the body may write more than the stages use; the
  // defaults give unwritten ones a defined value.
  for (int i = 0; i < 8; ++i) s += "  vec4 oT" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
  // The body leaves its position in oPos, which stays untouched afterwards: clip planes and fog
  // depth need it as the shader wrote it. The conversion works on a copy; with w = 1, depth 0
  // becomes -1, 0.5 becomes 0 and 1 stays 1.
  s += g.body;
  // The device's clip space into GL's: rows run downwards on the targets, depth from -w.
  s += "  vec4 clip = oPos;\n"
       "  clip.x += uHalfPixel.x * clip.w;\n"
       "  clip.y = -clip.y + uHalfPixel.y * clip.w;\n"
       "  clip.z = clip.z * 2.0 - clip.w;\n"
       "  gl_Position = clip;\n";
  // With a vertex shader the clip planes are given in clip space.
  for (int i = 0; i < 6; ++i)
    if (k.clipPlanes & (1 << i))
      s += "  gl_ClipDistance[" + std::to_string(i) + "] = dot(oPos, uClipPlanes[" + std::to_string(i) + "]);\n";
  s += "  vDiffuse = clamp(oD0, 0.0, 1.0);\n  vSpecular = clamp(oD1, 0.0, 1.0);\n";
  if (k.fogEnable) {
    // The shader's own fog output counts only without table fog; otherwise the factor is a neutral
    // 1 and the depth is passed along.
    s += k.fogTableMode == D3DFOG_NONE ? "  vFog = clamp(oFog.x, 0.0, 1.0);\n" : "  vFog = 1.0;\n";
    s += "  vFogDepth = oPos.w;\n";
  }
  // Any nonzero byte of shaderId means a pixel shader, which takes coordinate set i for stage i.
  // Without one the stage's texSet chooses: stage 1 with texSet 0 gets vTex1 = oT0.
  bool pixelShader = false;
  for (uint8_t b : k.shaderId) pixelShader = pixelShader || b;
  for (int i = 0; i < k.stageCount; ++i)
    s += "  vTex" + std::to_string(i) + " = oT" + std::to_string(pixelShader ? i : k.stages[i].texSet) + ";\n";
  if (k.points)
    s += std::string("  gl_PointSize = clamp(") + (g.writesPointSize ? "oPts.x" : "uPoint.x") +
         ", uPoint.y, uPoint.z);\n";
  s += "}\n";
  return s;
}

}  // namespace platform
