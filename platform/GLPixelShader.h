// Pixel shaders of the OpenGL back end: the token stream translated to GLSL
// once at creation; a draw with the shader set runs the fixed-function
// vertex stage and the translated fragment stage.
#pragma once
#include <string>
#include <vector>

#include "platform/GLFixedFunction.h"
#include "platform/ShaderGLSL.h"
#include "platform/d3d9ref.h"

namespace platform {

class GLPixelShader : public D3DRefCounted<IDirect3DPixelShader9> {
 public:
  // Null with a message when the code cannot be translated.
  static GLPixelShader* Create(const DWORD* code, std::string* error);
  // A shader whose fragment body is GLSL already (the techniques of effect
  // files); it has no token stream.
  static GLPixelShader* FromGLSL(PixelShaderGLSL glsl);
  HRESULT GetFunction(void* data, UINT* size) override;

  uint32_t Id() const { return id_; }
  const PixelShaderGLSL& Translation() const { return glsl_; }
  // Marks the key with the shader and gives it the stages whose
  // coordinates and textures the shader reads.
  void PrepareKey(const D3DDeviceState& s, const VertexLayout& layout, const bool stageHasTexture[],
                  FFKey& key) const;
  // The fragment stage for a prepared key.
  std::string FragmentSource(const FFKey& key) const;

 private:
  GLPixelShader() = default;
  std::vector<DWORD> code_;
  PixelShaderGLSL glsl_;
  uint32_t id_ = 0;
};

}  // namespace platform
