// How the device's render-state values map onto OpenGL.
#pragma once
#include <epoxy/gl.h>

#include "platform/d3d9types.h"

namespace platform {

// Groups of GL state that the render states feed.
enum GLStateGroup : uint32_t {
  kGLBlend = 1,
  kGLDepth = 2,
  kGLRaster = 4,
  kGLColorMask = 8,
  kGLScissor = 16,
  kGLStencil = 32,
  kGLClip = 64,
  kGLMultisample = 128,
  kGLAll = 255,
};

// The group a render state belongs to (0: none, it feeds the program or uniforms).
uint32_t GLGroupOf(D3DRENDERSTATETYPE s);
// Render states that change the generated program.
bool ChangesProgram(D3DRENDERSTATETYPE s);

GLenum GLPrimitive(D3DPRIMITIVETYPE t);
// Sets useConstant when the factor reads the blend factor colour.
GLenum GLBlend(DWORD b, bool& useConstant);
GLenum GLBlendOp(DWORD op);
GLenum GLCompare(DWORD f);
GLenum GLStencilOp(DWORD op);
GLint GLAddress(DWORD a);

}  // namespace platform
