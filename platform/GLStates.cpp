/*
 * Translates Direct3D 9 enum values into their OpenGL counterparts and sorts render states by what
 * a change to them affects. The translations are plain switches that end in a fallback, so a value
 * outside the listed cases still yields a usable GL constant. The two classifiers are independent
 * of each other: a state can change the program, belong to a GL group, do both or do neither.
 * Nothing here calls GL or keeps state, so the order of calls is free.
 */
#include "platform/GLStates.h"

namespace platform {

GLenum GLPrimitive(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// Sets useConstant but never clears it: start it at false, and one flag can then gather the answer
// for both the source and the destination factor.
GLenum GLBlend(DWORD b, bool& useConstant) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: useConstant = true; return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: useConstant = true; return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum GLBlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
  }
  // D3DBLENDOP_ADD has no case of its own and arrives here.
  return GL_FUNC_ADD;
}

GLenum GLCompare(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
  }
  // D3DCMP_ALWAYS lands here, so an unknown function lets everything pass instead of rejecting it.
  return GL_ALWAYS;
}

GLenum GLStencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    // GL_INCR and GL_DECR stop at the ends of the range, the _WRAP forms below go round: in an
    // 8-bit stencil, 255 stays 255 here and becomes 0 with D3DSTENCILOP_INCR.
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLint GLAddress(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
  }
  // D3DTADDRESS_WRAP takes this path.
  return GL_REPEAT;
}

// Render states that change the generated program.
bool ChangesProgram(D3DRENDERSTATETYPE s) {
  switch (s) {
    case D3DRS_SPECULARENABLE: case D3DRS_LIGHTING: case D3DRS_NORMALIZENORMALS: case D3DRS_LOCALVIEWER:
    case D3DRS_COLORVERTEX: case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE: case D3DRS_CLIPPLANEENABLE:
    case D3DRS_RANGEFOGENABLE: case D3DRS_FOGENABLE: case D3DRS_FOGVERTEXMODE: case D3DRS_FOGTABLEMODE:
    case D3DRS_POINTSPRITEENABLE: case D3DRS_POINTSCALEENABLE: case D3DRS_SHADEMODE:
    // Core-profile GL has no fixed alpha test, so the comparison has to be part of the program.
    // D3DRS_ALPHAREF is not listed: a new reference value alone keeps the program.
    case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC:
      return true;
    default:
      return false;
  }
}

// Each group is a single bit, so the results for several changed states can be ORed into one mask.
uint32_t GLGroupOf(D3DRENDERSTATETYPE s) {
  switch (s) {
    case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
      return kGLBlend;
    case D3DRS_ZENABLE: case D3DRS_ZFUNC: case D3DRS_ZWRITEENABLE: return kGLDepth;
    case D3DRS_CULLMODE: case D3DRS_FILLMODE: case D3DRS_DEPTHBIAS: case D3DRS_SLOPESCALEDEPTHBIAS:
      return kGLRaster;
    case D3DRS_COLORWRITEENABLE: return kGLColorMask;
    case D3DRS_SCISSORTESTENABLE: return kGLScissor;
    case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
      return kGLStencil;
    // This state is in ChangesProgram as well: the enabled planes decide both GL's clip switches
    // and which distances the vertex shader writes.
    case D3DRS_CLIPPLANEENABLE: return kGLClip;
    case D3DRS_MULTISAMPLEANTIALIAS: return kGLMultisample;
    default: return 0;
  }
}

}  // namespace platform
