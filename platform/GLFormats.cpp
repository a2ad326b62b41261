/*
 * Turns Direct3D 9 vertex and pixel format descriptions into what OpenGL needs: attribute offsets
 * and types, a stride, and internal format, transfer format and swizzle. Both layout functions
 * fill a VertexLayout that starts out invalid and set its valid flag at the end, so an early
 * return for unsupported input leaves it false. Declarations find their attribute location through
 * AttributeOfUsage, while FVF codes have fixed places. The functions share no state and make no GL
 * calls, so they need no current context.
 */
#include "platform/GLFormats.h"

#include <algorithm>

#include "platform/d3d9state.h"

namespace platform {

// Walks the FVF fields in the order they lie in a vertex, with off as the running byte offset, so
// the checks below cannot be reordered. Position, normal, diffuse and one two-float set give 12 +
// 12 + 4 + 8 = 36 bytes.
VertexLayout LayoutFromFVF(DWORD fvf) {
  VertexLayout l;
  UINT off = 0;
  auto floats = [&](int attr, int n) {
    l.attrs[attr] = {int(off), n, GL_FLOAT, GL_FALSE};
    off += 4 * n;
  };
  auto color = [&](int attr) {
    l.attrs[attr] = {int(off), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    off += 4;
  };
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: floats(kAttrPosition, 3); break;
    case D3DFVF_XYZRHW:
      floats(kAttrPosition, 4);
      l.rhw = true;
      break;
    case D3DFVF_XYZW: floats(kAttrPosition, 4); break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5: {
      floats(kAttrPosition, 3);
      // The position codes go up in steps of 2, so XYZB1 (6) less XYZRHW (4) gives one weight, 4
      // bytes, and XYZB5 (14) gives five, 20 bytes. Skipping them keeps later offsets right.
      off += 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);  // blend weights, not blended
      break;
    }
    default: return l;
  }
  if (fvf & D3DFVF_NORMAL) floats(kAttrNormal, 3);
  if (fvf & D3DFVF_PSIZE) floats(kAttrPointSize, 1);
  if (fvf & D3DFVF_DIFFUSE) color(kAttrDiffuse);
  if (fvf & D3DFVF_SPECULAR) color(kAttrSpecular);
  int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The stride is still 0 here, so FVFVertexSize returns 0 for such a code.
  if (sets > 8) return l;
  for (int i = 0; i < sets; ++i) {
    static constexpr int kSize[4] = {2, 3, 4, 1};
    // Two bits per set, from bit 16 up, code the size: 0 means two floats and 3 means one, hence
    // the table's order.
    int n = kSize[(fvf >> (i * 2 + 16)) & 3];
    l.texSize[i] = n;
    floats(kAttrTex0 + i, n);
  }
  l.stride = off;
  l.valid = true;
  return l;
}

UINT FVFVertexSize(DWORD fvf) { return LayoutFromFVF(fvf).stride; }

VertexLayout LayoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
  VertexLayout l;
  UINT end = 0;
  for (const auto& e : elements) {
    if (e.Stream == 0xFF) break;
    if (e.Stream != 0) return l;
    VertexAttr a;
    a.offset = e.Offset;
    UINT bytes = 0;
    switch (e.Type) {
      case D3DDECLTYPE_FLOAT1: case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_FLOAT4:
        a.size = e.Type - D3DDECLTYPE_FLOAT1 + 1;
        bytes = 4 * a.size;
        break;
      case D3DDECLTYPE_D3DCOLOR: a = {e.Offset, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; bytes = 4; break;
      case D3DDECLTYPE_UBYTE4: a = {e.Offset, 4, GL_UNSIGNED_BYTE, GL_FALSE}; bytes = 4; break;
      case D3DDECLTYPE_UBYTE4N: a = {e.Offset, 4, GL_UNSIGNED_BYTE, GL_TRUE}; bytes = 4; break;
      case D3DDECLTYPE_SHORT2: a = {e.Offset, 2, GL_SHORT, GL_FALSE}; bytes = 4; break;
      case D3DDECLTYPE_SHORT4: a = {e.Offset, 4, GL_SHORT, GL_FALSE}; bytes = 8; break;
      default: return l;
    }
    // Elements may come in any order, so the stride is the furthest end, counting elements that
    // get no attribute below. Padding after the last element is not seen.
    end = std::max<UINT>(end, e.Offset + bytes);
    if (e.Usage == D3DDECLUSAGE_POSITIONT) l.rhw = true;
    // GL_BGRA is an enum in the size field, not a count, and stands for four components.
    if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8) l.texSize[e.UsageIndex] = a.size == GL_BGRA ? 4 : a.size;
    int loc = AttributeOfUsage(e.Usage, e.UsageIndex);
    if (loc >= 0) l.attrs[loc] = a;
  }
  l.stride = end;
  l.valid = l.attrs[kAttrPosition].present();
  return l;
}

int AttributeOfUsage(DWORD usage, DWORD index) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION: case D3DDECLUSAGE_POSITIONT: return index == 0 ? kAttrPosition : -1;
    case D3DDECLUSAGE_NORMAL: return index == 0 ? kAttrNormal : -1;
    case D3DDECLUSAGE_PSIZE: return index == 0 ? kAttrPointSize : -1;
    case D3DDECLUSAGE_COLOR: return index == 0 ? kAttrDiffuse : index == 1 ? kAttrSpecular : -1;
    // Sets 0 to 7 take locations 5 to 12, right below the blend weights at 13.
    case D3DDECLUSAGE_TEXCOORD: return index < 8 ? kAttrTex0 + int(index) : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return index == 0 ? kAttrBlendWeight : -1;
    case D3DDECLUSAGE_BLENDINDICES: return index == 0 ? kAttrBlendIndices : -1;
    case D3DDECLUSAGE_TANGENT: return index == 0 ? kAttrTangent : -1;
  }
  return -1;
}

bool GLFormatFor(D3DFORMAT f, GLPixelFormat& o) {
  o = GLPixelFormat{};
  // Call this after assigning o: the brace assignments put the swizzle back to its default.
  auto noAlpha = [&] { o.swizzle[3] = GL_ONE; };
  switch (f) {
    // Little-endian ARGB words lie in memory as B, G, R, A bytes, which is GL_BGRA with unsigned
    // bytes.
    case D3DFMT_A8R8G8B8: o = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; break;
    case D3DFMT_X8R8G8B8: o = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; noAlpha(); break;
    case D3DFMT_A8B8G8R8: o = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; break;
    case D3DFMT_X8B8G8R8: o = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; noAlpha(); break;
    case D3DFMT_R8G8B8: o = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; break;
    case D3DFMT_R5G6B5: o = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; break;
    case D3DFMT_A1R5G5B5: o = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; break;
    case D3DFMT_X1R5G5B5: o = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; noAlpha(); break;
    case D3DFMT_A4R4G4B4: o = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; break;
    case D3DFMT_X4R4G4B4: o = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; noAlpha(); break;
    case D3DFMT_A2R10G10B10: o = {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV}; break;
    case D3DFMT_A2B10G10R10: o = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}; break;
    // The value is stored in red, and the swizzle moves it to alpha and makes the colour black.
    case D3DFMT_A8:
      o = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
      o.swizzle[0] = o.swizzle[1] = o.swizzle[2] = GL_ZERO;
      o.swizzle[3] = GL_RED;
      break;
    case D3DFMT_L8:
      o = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
      o.swizzle[1] = o.swizzle[2] = GL_RED;
      o.swizzle[3] = GL_ONE;
      break;
    case D3DFMT_A8L8:
      o = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
      o.swizzle[1] = o.swizzle[2] = GL_RED;
      o.swizzle[3] = GL_GREEN;
      break;
    case D3DFMT_R16F: o = {GL_R16F, GL_RED, GL_HALF_FLOAT}; break;
    case D3DFMT_R32F: o = {GL_R32F, GL_RED, GL_FLOAT}; break;
    case D3DFMT_A16B16G16R16F: o = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}; break;
    case D3DFMT_A32B32G32R32F: o = {GL_RGBA32F, GL_RGBA, GL_FLOAT}; break;
    // Compressed uploads name the internal format only, so format and type stay 0.
    case D3DFMT_DXT1: o = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true}; break;
    case D3DFMT_DXT3: o = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true}; break;
    case D3DFMT_DXT5: o = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true}; break;
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: o = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}; break;
    case D3DFMT_D24X8: case D3DFMT_D32: o = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}; break;
    case D3DFMT_D24S8: case D3DFMT_D24X4S4: case D3DFMT_D15S1:
      o = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
      break;
    default: return false;
  }
  return true;
}

}  // namespace platform
