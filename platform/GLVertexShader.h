// Vertex shaders of the OpenGL back end: the token stream translated to GLSL
// once at creation; a draw with the shader set runs it as the vertex stage,
// before the fixed-function pixel stage or a pixel shader.
#pragma once
#include <string>
#include <vector>

#include "platform/GLFixedFunction.h"
#include "platform/ShaderVertexGLSL.h"
#include "platform/d3d9ref.h"

namespace platform {

class GLVertexShader : public D3DRefCounted<IDirect3DVertexShader9> {
 public:
  // Null with a message when the code cannot be translated.
  static GLVertexShader* Create(const DWORD* code, std::string* error);
  HRESULT GetFunction(void* data, UINT* size) override;

  const VertexShaderGLSL& Translation() const { return glsl_; }
  // Marks the key with the shader and clears what the fixed-function vertex
  // stage alone reads (lighting, generated coordinates, vertex fog modes).
  void PrepareKey(FFKey& key) const;
  // The vertex stage for a prepared key: the outputs the pixel stage of the
  // key reads (texture stage n reads oT of its coordinate index, a pixel
  // shader oT n).
  std::string VertexSource(const FFKey& key) const;

 private:
  GLVertexShader() = default;
  std::vector<DWORD> code_;
  VertexShaderGLSL glsl_;
  uint32_t id_ = 0;
};

}  // namespace platform
