// Vertex layouts (from FVF codes and vertex declarations) and pixel formats
// of the OpenGL back end.
#pragma once
#include <epoxy/gl.h>

#include <vector>

#include "platform/d3d9types.h"

namespace platform {

// Attribute locations of the generated programs.
enum VertexAttrib : int {
  kAttrPosition = 0,
  kAttrNormal = 1,
  kAttrPointSize = 2,
  kAttrDiffuse = 3,
  kAttrSpecular = 4,
  kAttrTex0 = 5,
  // Read by vertex shaders only.
  kAttrBlendWeight = 13,
  kAttrBlendIndices = 14,
  kAttrTangent = 15,
  kAttrCount = 16,
};

// The attribute location of a declaration usage and its index, -1 when the
// layer has none (pre-transformed positions read the position's).
int AttributeOfUsage(DWORD usage, DWORD index);

struct VertexAttr {
  int offset = -1;  // -1: absent
  GLint size = 0;   // components, or GL_BGRA for packed colours
  GLenum type = GL_FLOAT;
  GLboolean normalized = GL_FALSE;
  bool present() const { return offset >= 0; }
};

struct VertexLayout {
  bool valid = false;
  bool rhw = false;  // pre-transformed screen positions
  VertexAttr attrs[kAttrCount];
  UINT stride = 0;
  // Float count of each texture coordinate set (0 when absent).
  int texSize[8] = {};
};

// Decodes an FVF code as Direct3D 9 lays its vertices out.
VertexLayout LayoutFromFVF(DWORD fvf);
// The layout of stream 0 of a vertex declaration; other streams are not supported.
VertexLayout LayoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements);
// Vertex size of an FVF code in bytes.
UINT FVFVertexSize(DWORD fvf);

struct GLPixelFormat {
  GLenum internalFormat = 0;
  GLenum format = 0;
  GLenum type = 0;
  bool compressed = false;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};
// False when the format has no GL counterpart.
bool GLFormatFor(D3DFORMAT f, GLPixelFormat& out);

}  // namespace platform
