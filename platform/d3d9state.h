// The fixed-function state of a device with Direct3D 9's default values,
// shared by the OpenGL back end and the recording device.
#pragma once
#include <bit>
#include <cstring>
#include <map>

#include "platform/d3d9types.h"

namespace platform {

constexpr int kMaxTextureStages = 8;
constexpr int kMaxSamplers = 16;
constexpr int kMaxActiveLights = 8;
constexpr int kMaxClipPlanes = 6;
// Float constant registers of vertex shaders (the count version 2.0 names).
constexpr int kMaxVertexShaderConstants = 256;
// Pixel shader 2.0 instruction slots: the largest count the capability may report.
constexpr DWORD kPS20InstructionSlots = 512;

inline DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }
inline float BitsFloat(DWORD d) { return std::bit_cast<float>(d); }

inline D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

struct D3DDeviceState {
  DWORD rs[D3DRS_COUNT];
  DWORD tss[kMaxTextureStages][D3DTSS_COUNT];
  DWORD samp[kMaxSamplers][D3DSAMP_COUNT];
  D3DMATRIX world, view, projection, texture[kMaxTextureStages];
  D3DMATERIAL9 material;
  std::map<DWORD, D3DLIGHT9> lights;
  std::map<DWORD, bool> lightEnabled;
  float clipPlanes[kMaxClipPlanes][4];
  D3DVIEWPORT9 viewport;
  DWORD fvf;

  // The state of a freshly created device whose back buffer is width x height.
  void Reset(bool autoDepthStencil, UINT width, UINT height) {
    std::memset(rs, 0, sizeof rs);
    rs[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = 1;  // keep
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (int s = 0; s < kMaxTextureStages; ++s) {
      DWORD* t = tss[s];
      std::memset(t, 0, sizeof tss[s]);
      t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
      t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
      t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& smp : samp) {
      std::memset(smp, 0, sizeof smp);
      smp[D3DSAMP_ADDRESSU] = smp[D3DSAMP_ADDRESSV] = smp[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
      smp[D3DSAMP_MAGFILTER] = smp[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
      smp[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
      smp[D3DSAMP_MAXANISOTROPY] = 1;
    }
    world = view = projection = IdentityMatrix();
    for (auto& t : texture) t = IdentityMatrix();
    material = D3DMATERIAL9{};
    lights.clear();
    lightEnabled.clear();
    std::memset(clipPlanes, 0, sizeof clipPlanes);
    viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
    fvf = 0;
  }

  D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE t) {
    if (t == D3DTS_WORLD) return &world;
    if (t == D3DTS_VIEW) return &view;
    if (t == D3DTS_PROJECTION) return &projection;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &texture[t - D3DTS_TEXTURE0];
    return nullptr;
  }
};

// Bytes of one pixel (of one 4x4 block for the compressed formats); 0 when unknown.
inline UINT FormatBytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
    case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: case D3DFMT_D32: case D3DFMT_D24S8:
    case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_R32F: case D3DFMT_INDEX32:
      return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8L8: case D3DFMT_D16: case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1: case D3DFMT_R16F: case D3DFMT_INDEX16:
      return 2;
    case D3DFMT_A8: case D3DFMT_L8: return 1;
    case D3DFMT_A16B16G16R16F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    case D3DFMT_DXT1: return 8;
    case D3DFMT_DXT3: case D3DFMT_DXT5: return 16;
    default: return 0;
  }
}
inline bool IsCompressed(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }
// Bytes between rows (of 4x4 blocks for the compressed formats) and the number of rows.
inline UINT FormatPitch(D3DFORMAT f, UINT width) {
  return IsCompressed(f) ? ((width + 3) / 4) * FormatBytes(f) : width * FormatBytes(f);
}
inline UINT FormatRows(D3DFORMAT f, UINT height) { return IsCompressed(f) ? (height + 3) / 4 : height; }
inline bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D32 || f == D3DFMT_D15S1 ||
         f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D24X4S4;
}
// Depth formats that hold a stencil too.
inline bool HasStencil(D3DFORMAT f) { return f == D3DFMT_D15S1 || f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4; }
// The number of mip levels of a full chain down to 1 x 1.
inline UINT FullMipCount(UINT w, UINT h) {
  UINT n = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    ++n;
  }
  return n;
}
// Vertices drawn for a number of primitives.
inline UINT VertexCount(D3DPRIMITIVETYPE t, UINT primitives) {
  switch (t) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return primitives + 2;
  }
  return 0;
}

// The capabilities of the layer's devices: the fixed-function limits both
// devices share, with the texture and point sizes of the one at hand.
inline D3DCAPS9 LayerCaps(DWORD maxTextureSize, float maxPointSize) {
  D3DCAPS9 c{};
  c.DeviceType = D3DDEVTYPE_HAL;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  c.MaxTextureWidth = c.MaxTextureHeight = maxTextureSize;
  c.MaxAnisotropy = 1;
  c.MaxActiveLights = kMaxActiveLights;
  c.MaxUserClipPlanes = kMaxClipPlanes;
  c.MaxTextureBlendStages = c.MaxSimultaneousTextures = kMaxTextureStages;
  c.FVFCaps = D3DFVFCAPS_PSIZE | kMaxTextureStages;
  c.MaxPointSize = maxPointSize;
  c.MaxPrimitiveCount = 0xFFFFFF;
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxStreams = 1;
  c.MaxStreamStride = 255;
  c.NumSimultaneousRTs = 1;
  // Shaders are assembled and translated to GLSL, which bounds neither
  // program length nor constants below the largest counts version 2.0 names.
  c.VertexShaderVersion = D3DVS_VERSION(2, 0);
  c.MaxVertexShaderConst = kMaxVertexShaderConstants;
  c.PixelShaderVersion = D3DPS_VERSION(2, 0);
  c.PS20NumInstructionSlots = kPS20InstructionSlots;
  return c;
}

// The default light SetLight falls back on for GetLight of an unset index.
inline D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 0};
  l.Direction = {0, 0, 1};
  return l;
}

}  // namespace platform
