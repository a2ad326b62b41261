/*
 * Records the device state that later draws use and marks what depends on it. Touch marks a group
 * of uniforms for upload, keyDirty_ has the program key rebuilt, and rsDirty_, glDirty_,
 * samplerDirty_ and layoutVersion_ cover GL states, samplers and vertex layout. PrepareDraw and
 * its helpers act on these marks at the next draw. A setter that stores a value without the
 * matching mark would leave draws using the old one. Several setters return early on an equal
 * value to spare that work.
 */
#include "platform/GLDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/GLMatrix.h"
#include "platform/GLStates.h"

namespace platform {

// ---- States ----

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
  D3DMATRIX* slot = state_.Transform(t);
  if (!slot || !m) return D3DERR_INVALIDCALL;
  *slot = *m;
  // Texture matrices are sent as they are; the others feed the cached world-view products, which
  // have to be rebuilt.
  if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
    Touch(kGTexMatrix);
  } else {
    matricesDirty_ = true;
    Touch(kGTransform);
    // Lights and clip planes are sent in eye space, so a new view changes them although their own
    // values stay the same.
    if (t == D3DTS_VIEW) {
      viewInverseDirty_ = true;
      Touch(kGLights);
      Touch(kGClip);
    }
  }
  return D3D_OK;
}

HRESULT GLDevice::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) {
  D3DMATRIX* slot = state_.Transform(t);
  if (!slot || !m) return D3DERR_INVALIDCALL;
  *m = *slot;
  return D3D_OK;
}

HRESULT GLDevice::SetViewport(const D3DVIEWPORT9* v) {
  // The viewport must have a size and lie within the current render target: on a target 800 wide,
  // X 400 with Width 401 is refused.
  if (!v || v->Width == 0 || v->Height == 0 || v->X + v->Width > target_->desc().Width ||
      v->Y + v->Height > target_->desc().Height)
    return D3DERR_INVALIDCALL;
  state_.viewport = *v;
  viewportDirty_ = true;
  Touch(kGViewport);
  return D3D_OK;
}

HRESULT GLDevice::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = state_.viewport;
  return D3D_OK;
}

HRESULT GLDevice::SetMaterial(const D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  if (std::memcmp(&state_.material, m, sizeof *m) == 0) return D3D_OK;  // each object sets its own, often equal
  state_.material = *m;
  Touch(kGMaterial);
  return D3D_OK;
}

HRESULT GLDevice::GetMaterial(D3DMATERIAL9* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = state_.material;
  return D3D_OK;
}

HRESULT GLDevice::SetLight(DWORD index, const D3DLIGHT9* l) {
  if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(index);
  // The program depends on a light's type, not on its colours or position, which are uniforms. So
  // only a new light or a changed type marks the key.
  if (it == state_.lights.end() || it->second.Type != l->Type) keyDirty_ = true;
  state_.lights[index] = *l;
  Touch(kGLights);
  return D3D_OK;
}

HRESULT GLDevice::GetLight(DWORD index, D3DLIGHT9* l) {
  auto it = state_.lights.find(index);
  if (!l || it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *l = it->second;
  return D3D_OK;
}

HRESULT GLDevice::LightEnable(DWORD index, BOOL enable) {
  // Enabling or disabling an index that was never set creates a default light there, after which
  // GetLight and GetLightEnable accept it.
  if (!state_.lights.count(index)) state_.lights[index] = DefaultLight();
  bool on = enable != 0;
  // A missing entry is created as false, so disabling a light that was never enabled marks
  // nothing.
  if (state_.lightEnabled[index] != on) {
    state_.lightEnabled[index] = on;
    keyDirty_ = true;
    Touch(kGLights);
  }
  return D3D_OK;
}

HRESULT GLDevice::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable || !state_.lights.count(index)) return D3DERR_INVALIDCALL;
  *enable = state_.lightEnabled[index] ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT GLDevice::SetClipPlane(DWORD index, const float* plane) {
  if (index >= DWORD(kMaxClipPlanes) || !plane) return D3DERR_INVALIDCALL;
  // Kept as given; the move to eye space happens in UploadUniforms, because it depends on the view
  // at the time of the draw.
  std::memcpy(state_.clipPlanes[index], plane, sizeof state_.clipPlanes[index]);
  Touch(kGClip);
  return D3D_OK;
}

HRESULT GLDevice::GetClipPlane(DWORD index, float* plane) {
  if (index >= DWORD(kMaxClipPlanes) || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(plane, state_.clipPlanes[index], sizeof state_.clipPlanes[index]);
  return D3D_OK;
}

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD v) {
  if (s >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  if (state_.rs[s] == v) return D3D_OK;
  state_.rs[s] = v;
  // Tested apart from the switch, since one state can affect both the program and a uniform or GL
  // group.
  if (ChangesProgram(s)) keyDirty_ = true;
  switch (s) {
    case D3DRS_AMBIENT: Touch(kGMaterial); break;
    // The distances and density are sent with kGFog and the colour with kGPixel; the four states
    // share one case, so both groups are marked.
    case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY:
      Touch(kGFog);
      Touch(kGPixel);
      break;
    case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN: case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
      Touch(kGPoint);
      break;
    case D3DRS_TEXTUREFACTOR: case D3DRS_ALPHAREF: Touch(kGPixel); break;
    // Goes to rsDirty_ rather than glDirty_, so that PrepareDraw can first check whether the
    // states have returned to what GL already has.
    default: rsDirty_ |= GLGroupOf(s); break;
  }
  return D3D_OK;
}

HRESULT GLDevice::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) {
  if (s >= D3DRS_COUNT || !v) return D3DERR_INVALIDCALL;
  *v = state_.rs[s];
  return D3D_OK;
}

HRESULT GLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= DWORD(kMaxSamplers)) return D3DERR_INVALIDCALL;
  if (textures_[stage] == texture) return D3D_OK;
  // A pixel shader's program knows which of its samplers have a texture (the others read black).
  if (pixelShader_ && (textures_[stage] == nullptr) != (texture == nullptr)) keyDirty_ = true;
  // The texture itself needs no mark, because BindTextures compares the bound names at each draw.
  AssignRef(textures_[stage], texture);
  return D3D_OK;
}

HRESULT GLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (stage >= DWORD(kMaxSamplers) || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  // The caller receives its own reference and has to release it.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD v) {
  if (stage >= DWORD(kMaxTextureStages) || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  if (state_.tss[stage][type] == v) return D3D_OK;
  state_.tss[stage][type] = v;
  // The stage constant is a uniform; a change to another stage state has the program key rebuilt.
  if (type == D3DTSS_CONSTANT) Touch(kGPixel);
  else keyDirty_ = true;
  return D3D_OK;
}

HRESULT GLDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* v) {
  if (stage >= DWORD(kMaxTextureStages) || type >= D3DTSS_COUNT || !v) return D3DERR_INVALIDCALL;
  *v = state_.tss[stage][type];
  return D3D_OK;
}

HRESULT GLDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD v) {
  if (sampler >= DWORD(kMaxSamplers) || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
  if (state_.samp[sampler][type] == v) return D3D_OK;
  state_.samp[sampler][type] = v;
  // Only texture stages have a dirty flag; values for samplers above them are stored and can be
  // read back.
  if (sampler < DWORD(kMaxTextureStages)) samplerDirty_[sampler] = true;
  return D3D_OK;
}

HRESULT GLDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* v) {
  if (sampler >= DWORD(kMaxSamplers) || type >= D3DSAMP_COUNT || !v) return D3DERR_INVALIDCALL;
  *v = state_.samp[sampler][type];
  return D3D_OK;
}

HRESULT GLDevice::SetScissorRect(const RECT* r) {
  if (!r) return D3DERR_INVALIDCALL;
  scissor_ = *r;
  // The rectangle is not a render state, so it goes straight to glDirty_; a comparison with glRs_
  // would not notice it.
  glDirty_ |= kGLScissor;
  return D3D_OK;
}

// ---- Vertex input and shaders ----

HRESULT GLDevice::SetFVF(DWORD fvf) {
  // The same FVF still counts as a change after a declaration was in use. The new layout version
  // makes SetupAttributes set the pointers again.
  if (useDecl_ || fvf != state_.fvf) {
    state_.fvf = fvf;
    fvfLayout_ = LayoutFromFVF(fvf);
    useDecl_ = false;
    ++layoutVersion_;
    keyDirty_ = true;
  }
  return D3D_OK;
}

HRESULT GLDevice::GetFVF(DWORD* fvf) {
  // While a declaration is in use the FVF reads as 0, though the stored value is kept.
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = useDecl_ ? 0 : state_.fvf;
  return D3D_OK;
}

HRESULT GLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  AssignRef(decl_, static_cast<GLVertexDeclaration*>(decl));
  // Null drops the declaration and brings back the layout of the last FVF. useDecl_ is true only
  // with a declaration held, which CurrentLayout relies on when it dereferences decl_.
  useDecl_ = decl_ != nullptr;
  ++layoutVersion_;
  keyDirty_ = true;
  return D3D_OK;
}

const VertexLayout& GLDevice::CurrentLayout() const { return useDecl_ ? decl_->Layout() : fvfLayout_; }

HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  // One stream is drawn from; clearing another is no fault.
  if (stream != 0) return buffer ? D3DERR_INVALIDCALL : D3D_OK;
  // No mark is needed: SetupAttributes compares buffer, stride and base at the draw. A stride of 0
  // is accepted here and refused when drawing.
  AssignRef(stream_, static_cast<GLVertexBuffer*>(buffer));
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
  AssignRef(indices_, static_cast<GLIndexBuffer*>(buffer));
  return D3D_OK;
}

HRESULT GLDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  // Compared before AssignRef replaces the old pointer; setting the same shader again keeps the
  // program.
  if (shader != vertexShader_) keyDirty_ = true;
  AssignRef(vertexShader_, shader);
  return D3D_OK;
}

namespace {
// Copies count registers of `width` values into the bank when they fit.
template <class T>
bool SetConstants(T* bank, int registers, int width, UINT start, const T* data, UINT count) {
  // Subtracting start avoids a sum that could wrap: with 256 registers, start 250 allows a count
  // of up to 6. The test of start comes first so that the subtraction cannot go below zero.
  if (!data || start > UINT(registers) || count > UINT(registers) - start) return false;
  std::memcpy(bank + size_t(width) * start, data, size_t(width) * count * sizeof(T));
  return true;
}
}  // namespace

HRESULT GLDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  if (!SetConstants(vertexConstF_, kMaxVertexShaderConstants, 4, start, data, count)) return D3DERR_INVALIDCALL;
  Touch(kGVertexConst);
  return D3D_OK;
}
HRESULT GLDevice::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
  if (!SetConstants(vertexConstI_, kVertexShaderIntConstants, 4, start, data, count)) return D3DERR_INVALIDCALL;
  Touch(kGVertexConst);
  return D3D_OK;
}
HRESULT GLDevice::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
  // The array is reinterpreted as ints and copied byte for byte, which needs equal sizes.
  static_assert(sizeof(BOOL) == sizeof(int));
  // A boolean register is a single value, so the width is 1; float and integer registers have
  // four.
  if (!SetConstants(vertexConstB_, kVertexShaderBoolConstants, 1, start, reinterpret_cast<const int*>(data), count))
    return D3DERR_INVALIDCALL;
  Touch(kGVertexConst);
  return D3D_OK;
}
HRESULT GLDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (shader != pixelShader_) keyDirty_ = true;
  AssignRef(pixelShader_, shader);
  return D3D_OK;
}
HRESULT GLDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (!data || start > UINT(kPixelShaderConstants) || count > UINT(kPixelShaderConstants) - start)
    return D3DERR_INVALIDCALL;
  // Each register is four floats, so register 3 starts at element 12.
  std::memcpy(pixelConst_ + 4 * start, data, count * 4 * sizeof(float));
  Touch(kGShaderConst);
  return D3D_OK;
}

}  // namespace platform
