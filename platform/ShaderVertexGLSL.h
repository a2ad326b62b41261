// Translation of vertex shader tokens (versions 1.1 and 2.0) into the body
// of a GLSL vertex stage: input registers bound to the attribute locations of
// their declared usages, constants as uniforms, and the output registers
// left for the caller to hand to the pixel stage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9types.h"

namespace platform {

// Constant registers of the three kinds a translated shader may read.
constexpr int kVertexShaderIntConstants = 16;
constexpr int kVertexShaderBoolConstants = 16;

struct VertexShaderGLSL {
  int major = 0, minor = 0;
  // An input register and the attribute location its declared usage reads.
  struct Input {
    int reg;
    int location;
  };
  std::vector<Input> inputs;
  // Statements of main(). They read vIn<n>, uVSConst[], uVSInt[] and
  // uVSBool[], and write vec4 oPos, oD0, oD1, oT0-oT7, oFog and oPts
  // (declared by the caller; fog and point size in .x).
  std::string body;
  // Functions of the body's relative constant reads, placed before main();
  // the body also calls vsLit, vsExpP and vsLogP (VertexShaderHelpers).
  std::string functions;
  int floatConstants = 0;  // uVSConst is read up to this count
  bool readsInt = false, readsBool = false;
  bool writesFog = false, writesPointSize = false;
  size_t tokens = 0;       // tokens of the code, end token included
};

// Reads the token stream (ended by the end token) and translates it; false
// with a message for code that is damaged or uses what this layer lacks.
bool TranslateVertexShader(const DWORD* code, VertexShaderGLSL& out, std::string* error);

// GLSL of the helpers every translated body may call.
const char* VertexShaderHelpers();

}  // namespace platform
