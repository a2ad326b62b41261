// Translation of pixel shader tokens (versions 1.1 to 1.4 and 2.0) into the
// body of a GLSL fragment stage that follows the fixed-function vertex stage.
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3d9types.h"

namespace platform {

// Texture stages and constant registers a translated shader may use.
constexpr int kPixelShaderStages = 8;
constexpr int kPixelShaderConstants = 32;

struct PixelShaderGLSL {
  int major = 0, minor = 0;
  // Statements of main(). They read vDiffuse, vSpecular, vTex<n>,
  // uPSConst[<n>] and call psSample<n>(vec4 coord) for texture stage n;
  // they leave the shader's colour in `vec4 current` (declared by the caller).
  std::string body;
  int texCoords = 0;      // vTex0 .. vTex<texCoords - 1> are read
  uint8_t samplers = 0;   // bit n: stage n is sampled
  size_t tokens = 0;      // tokens of the code, end token included
};

// Reads the token stream (ended by the end token) and translates it; false
// with a message for code that is damaged or uses what this layer lacks.
bool TranslatePixelShader(const DWORD* code, PixelShaderGLSL& out, std::string* error);

// A float as a GLSL literal that reads back exactly.
std::string GLSLFloat(float f);

}  // namespace platform
