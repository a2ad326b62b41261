/*
 * Stands in for a Direct3D 9 object and device by appending call text to a shared log and
 * answering from a script and from stored state. CreateRecordingDirect3D makes the Direct3D
 * object, whose CreateDevice passes the same log and a copy of the script on to the device it
 * builds. The device then creates surfaces, textures, buffers and shaders backed by vectors, and
 * keeps counted references to whatever is bound. A logged call is recorded before its arguments
 * are checked, unless a pointer must be read to form the text, so refused calls show up too. Some
 * queries are answered without a log entry.
 */
#include "platform/RecordingDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ShaderVertexGLSL.h"
#include "platform/d3d9ref.h"
#include "platform/d3d9state.h"

namespace platform {

// Tests the start of each call in the order it was made; a call shorter than the prefix cannot
// match, and an empty prefix matches them all. Include the opening parenthesis to name one method:
// "SetTexture" also finds "SetTextureStageState(0,1,4)", while "SetTexture(" does not.
std::vector<std::string> RecordingLog::Matching(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

// Needs the whole text to be equal, arguments included, so "SetTexture(0,1)" is found but
// "SetTexture(0" is not.
bool RecordingLog::Contains(const std::string& call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Gives the script's caps their initial value; both GetDeviceCaps methods hand that field out
// unchanged, so a test can alter single caps before it passes the script on.
D3DCAPS9 RecordingScript::DefaultCaps() {
  return LayerCaps(4096, 64.0f);
}

namespace {

class RecDevice;

// Memory of one surface, rows top to bottom.
class RecSurface : public D3DRefCounted<IDirect3DSurface9> {
 public:
  // The cast to size_t comes first so that pitch times rows is multiplied in that type. The resize
  // zero-fills the memory, so a new surface reads as zeros until something is written through
  // LockRect.
  RecSurface(IDirect3DDevice9* dev, const D3DSURFACE_DESC& d) : dev_(dev), desc_(d) {
    bits_.resize(size_t(FormatPitch(d.Format, d.Width)) * FormatRows(d.Format, d.Height));
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it, although the surface itself
    // holds none on the device.
    dev_->AddRef();
    *device = dev_;
    return D3D_OK;
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* d) override {
    if (!d) return D3DERR_INVALIDCALL;
    *d = desc_;
    return D3D_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    // One lock at a time: a second LockRect fails until UnlockRect is called. A surface without
    // storage cannot be locked either, as there would be no address to return.
    if (!locked || locked_ || bits_.empty()) return D3DERR_INVALIDCALL;
    UINT pitch = FormatPitch(desc_.Format, desc_.Width);
    size_t offset = 0;
    if (rect) {
      // Right and bottom are exclusive, so they may equal the width and height. Empty and inverted
      // rectangles are refused, which also keeps the offset below within the surface.
      if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(desc_.Width) ||
          rect->bottom > int32_t(desc_.Height) || rect->left >= rect->right || rect->top >= rect->bottom)
        return D3DERR_INVALIDCALL;
      // With a pitch of 256 and 4 bytes a pixel, a rectangle starting at left 8, top 2 begins at 2
      // * 256 + 8 * 4 = 544.
      offset = size_t(rect->top) * pitch + size_t(rect->left) * FormatBytes(desc_.Format);
    }
    // The pitch is that of the full surface even when a rectangle is locked, so the caller steps
    // from row to row by whole surface rows.
    locked->Pitch = int32_t(pitch);
    locked->pBits = bits_.data() + offset;
    // Set only once the checks have passed; a failed LockRect leaves nothing to unlock.
    locked_ = true;
    return D3D_OK;
  }
  HRESULT UnlockRect() override {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
  }

 private:
  // Not a counted reference: the device owns surfaces such as its back buffer, and counting in
  // both directions would form a cycle that never reaches zero.
  IDirect3DDevice9* dev_;
  D3DSURFACE_DESC desc_;
  std::vector<uint8_t> bits_;
  bool locked_ = false;
};

// A texture is a chain of RecSurface objects, one for each mip level, and its methods forward to
// the level asked for. Each surface has its own lock flag, so different levels can be locked at
// the same time.
class RecTexture : public D3DRefCounted<IDirect3DTexture9> {
 public:
  RecTexture(IDirect3DDevice9* dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool)
      : dev_(dev) {
    // As in Direct3D, a count of 0 asks for the full chain down to 1x1.
    if (levels == 0) levels = FullMipCount(w, h);
    for (UINT i = 0; i < levels; ++i) {
      levels_.push_back(new RecSurface(dev, {f, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h}));
      // Each side halves, rounding down, and stops at 1. A 64x16 texture gets levels of 64x16,
      // 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1.
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  ~RecTexture() override {
    // Gives up only the texture's own reference; a level handed out by GetSurfaceLevel lives on
    // until its holder releases it.
    for (auto* s : levels_) s->Release();
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    dev_->AddRef();
    *device = dev_;
    return D3D_OK;
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return DWORD(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* d) override {
    return level < levels_.size() ? levels_[level]->GetDesc(d) : D3DERR_INVALIDCALL;
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** s) override {
    if (level >= levels_.size() || !s) return D3DERR_INVALIDCALL;
    // Counted for the caller, who must release it apart from the texture.
    levels_[level]->AddRef();
    *s = levels_[level];
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    return level < levels_.size() ? levels_[level]->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
  }
  HRESULT UnlockRect(UINT level) override {
    return level < levels_.size() ? levels_[level]->UnlockRect() : D3DERR_INVALIDCALL;
  }

 private:
  IDirect3DDevice9* dev_;
  std::vector<RecSurface*> levels_;
};

// Serves vertex and index buffers alike. The description type must have Size, which sets the
// length of the storage, and Type, which GetType returns.
template <class Interface, class Desc>
class RecBuffer : public D3DRefCounted<Interface> {
 public:
  RecBuffer(IDirect3DDevice9* dev, Desc d) : dev_(dev), desc_(d), bytes_(d.Size) {}
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    dev_->AddRef();
    *device = dev_;
    return D3D_OK;
  }
  D3DRESOURCETYPE GetType() override { return desc_.Type; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    // The range may end exactly at the end of the buffer: with 100 bytes, offset 60 and size 40
    // pass, size 41 fails. A size of 0 skips the range test and leaves only the offset to be
    // checked.
    if (!data || offset > bytes_.size() || (size && offset + size > bytes_.size())) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  // No lock state is kept here, unlike in RecSurface, so unlocking twice or without a Lock
  // succeeds as well.
  HRESULT Unlock() override { return D3D_OK; }
  HRESULT GetDesc(Desc* d) override {
    if (!d) return D3DERR_INVALIDCALL;
    *d = desc_;
    return D3D_OK;
  }

 private:
  IDirect3DDevice9* dev_;
  Desc desc_;
  std::vector<uint8_t> bytes_;
};

class RecDeclaration : public D3DRefCounted<IDirect3DVertexDeclaration9> {
 public:
  // The array comes without a length and ends with an element whose stream is 0xFF. That end
  // marker must be present, or the loop runs past the array; it is copied too, because
  // GetDeclaration returns it.
  explicit RecDeclaration(const D3DVERTEXELEMENT9* e) {
    for (;; ++e) {
      elements_.push_back(*e);
      if (e->Stream == 0xFF) break;
    }
  }
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    // Passing a null array asks for the count alone. The count includes the end marker, so a
    // declaration of three elements needs room for four; the incoming value of count is not read
    // as a capacity.
    if (out) std::copy(elements_.begin(), elements_.end(), out);
    *count = UINT(elements_.size());
    return D3D_OK;
  }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;
};

template <class Interface>
class RecShader : public D3DRefCounted<Interface> {
 public:
  // Copies the code, so the caller's array need not outlive the shader. Without a token count only
  // the first DWORD is kept, and GetFunction then reports the size of that single token.
  explicit RecShader(const DWORD* code, size_t tokens = 1) : code_(code, code + tokens) {}
  HRESULT GetFunction(void* data, UINT* size) override {
    if (!size) return D3DERR_INVALIDCALL;
    if (data) std::memcpy(data, code_.data(), code_.size() * sizeof(DWORD));
    *size = UINT(code_.size() * sizeof(DWORD));
    return D3D_OK;
  }

 private:
  std::vector<DWORD> code_;
};

// Keeps what the setters are given in state_ and in reference slots, so that the getters can
// answer from them. Nothing is drawn; draw calls are logged and checked only for the buffers or
// pointers they need.
class RecDevice : public D3DRefCounted<IDirect3DDevice9> {
 public:
  // A back buffer size of 0 is taken from the script's display mode, each side by itself: 0x0 with
  // a 1024x768 mode becomes 1024x768. The filled-in size goes into pp_, while passed_ keeps the
  // zeros the caller gave.
  RecDevice(std::shared_ptr<RecordingLog> log, const RecordingScript& script, const D3DPRESENT_PARAMETERS& pp)
      : log_(std::move(log)), script_(script), pp_(pp), passed_(pp) {
    UINT w = pp.BackBufferWidth ? pp.BackBufferWidth : script.displayMode.Width;
    UINT h = pp.BackBufferHeight ? pp.BackBufferHeight : script.displayMode.Height;
    pp_.BackBufferWidth = w;
    pp_.BackBufferHeight = h;
    // An unset format likewise falls back to that of the display mode, but only for the surface;
    // the format in pp_ stays as it was passed.
    backBuffer_ = new RecSurface(this, {pp.BackBufferFormat ? pp.BackBufferFormat : script.displayMode.Format,
                                        D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                        pp.MultiSampleType, 0, w, h});
    // Without an automatic depth buffer the slot stays null, and GetDepthStencilSurface answers
    // D3DERR_NOTFOUND until a surface is set.
    if (pp.EnableAutoDepthStencil)
      depth_ = new RecSurface(this, {pp.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL,
                                     D3DPOOL_DEFAULT, pp.MultiSampleType, 0, w, h});
    target_ = backBuffer_;
    // The back buffer now sits in two slots, each of which is released separately by the
    // destructor, so it needs a second reference.
    target_->AddRef();
    state_.Reset(pp.EnableAutoDepthStencil != 0, w, h);
  }
  ~RecDevice() override {
    // Returns the references that the constructor and the setters left in the slots. A new slot
    // that holds a reference has to be released here as well.
    for (auto*& t : textures_) SafeRelease(t);
    SafeRelease(stream_);
    SafeRelease(indices_);
    SafeRelease(decl_);
    SafeRelease(vs_);
    SafeRelease(ps_);
    SafeRelease(target_);
    SafeRelease(depth_);
    SafeRelease(backBuffer_);
  }
  // The objects hold a plain pointer to their device; the device outlives them in the engine.

  const D3DPRESENT_PARAMETERS& Params() const { return pp_; }
  // Shows the parameters before the zero sizes were filled in, which lets a test tell a size the
  // engine chose from one it left open.
  const D3DPRESENT_PARAMETERS& Passed() const { return passed_; }

  HRESULT TestCooperativeLevel() override { return D3D_OK; }
  // 256 shifted left by 20 bits is 268435456 bytes, or 256 MiB.
  UINT GetAvailableTextureMem() override { return 256u << 20; }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    Log(CallText("GetDeviceCaps"));
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = script_.caps;
    return D3D_OK;
  }
  HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = script_.displayMode;
    return D3D_OK;
  }
  HRESULT GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** s) override {
    // There is a single back buffer, so index 0 is the only valid one.
    if (index != 0 || !s) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *s = backBuffer_;
    return D3D_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    Log("Present()");
    // A failure code in the script makes every Present fail, which lets a test run the engine's
    // handling of a failed present.
    return script_.present;
  }
  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                        IDirect3DTexture9** out, void*) override {
    Log(CallText("CreateTexture", w, h, levels, usage, f, pool));
    // FormatBytes gives 0 for a format it has no size for; such textures are refused before any
    // storage is worked out from the format.
    if (!out || !w || !h || !FormatBytes(f)) return D3DERR_INVALIDCALL;
    *out = new RecTexture(this, w, h, levels, usage, f, pool);
    return D3D_OK;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                             void*) override {
    Log(CallText("CreateVertexBuffer", length, usage, fvf, pool));
    if (!out || !length) return D3DERR_INVALIDCALL;
    *out = new RecBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(
        this, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                            void*) override {
    Log(CallText("CreateIndexBuffer", length, usage, f, pool));
    if (!out || !length || (f != D3DFMT_INDEX16 && f != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    *out = new RecBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(
        this, {f, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return D3D_OK;
  }
  HRESULT CreateRenderTarget(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD, BOOL,
                             IDirect3DSurface9** out, void*) override {
    Log(CallText("CreateRenderTarget", w, h, f, ms));
    return NewSurface(w, h, f, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ms, out);
  }
  HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD, BOOL,
                                    IDirect3DSurface9** out, void*) override {
    Log(CallText("CreateDepthStencilSurface", w, h, f, ms));
    return NewSurface(w, h, f, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ms, out);
  }
  HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool, IDirect3DSurface9** out,
                                      void*) override {
    Log(CallText("CreateOffscreenPlainSurface", w, h, f, pool));
    return NewSurface(w, h, f, 0, pool, D3DMULTISAMPLE_NONE, out);
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** out) override {
    Log("CreateVertexDeclaration()");
    if (!e || !out) return D3DERR_INVALIDCALL;
    *out = new RecDeclaration(e);
    return D3D_OK;
  }
  HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** out) override {
    Log("CreateVertexShader()");
    if (!code || !out) return D3DERR_INVALIDCALL;
    // Code the OpenGL back end cannot run is refused here too.
    VertexShaderGLSL glsl;
    *out = nullptr;
    // The code carries no length, so the translation serves twice: it decides whether the shader
    // is accepted, and it supplies the token count for the copy. A refused shader leaves the
    // caller's pointer null.
    if (!TranslateVertexShader(code, glsl, nullptr)) return D3DERR_INVALIDCALL;
    *out = new RecShader<IDirect3DVertexShader9>(code, glsl.tokens);
    return D3D_OK;
  }
  HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** out) override {
    Log("CreatePixelShader()");
    // Pixel shader code is not translated or checked; any non-null code is accepted, and only its
    // first token is stored.
    if (!code || !out) return D3DERR_INVALIDCALL;
    *out = new RecShader<IDirect3DPixelShader9>(code);
    return D3D_OK;
  }
  HRESULT StretchRect(IDirect3DSurface9* s, const RECT*, IDirect3DSurface9* d, const RECT*,
                      D3DTEXTUREFILTERTYPE filter) override {
    // No pixels are copied and the rectangles are ignored; the log shows only the filter.
    Log(CallText("StretchRect", filter));
    return s && d ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT ColorFill(IDirect3DSurface9* s, const RECT*, D3DCOLOR color) override {
    // The colour appears in decimal, so opaque black, 0xFF000000, is logged as 4278190080.
    Log(CallText("ColorFill", color));
    return s ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* d) override {
    Log("GetRenderTargetData()");
    return rt && d ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* s) override {
    // Pointers differ from run to run, so the log records only whether the surface is the back
    // buffer: 0 if it is, 1 for any other, null included.
    Log(CallText("SetRenderTarget", index, s == backBuffer_ ? 0 : 1));
    if (index != 0 || !s) return D3DERR_INVALIDCALL;
    AssignRef(target_, s);
    return D3D_OK;
  }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** s) override {
    Log(CallText("GetRenderTarget", index));
    // A scripted failure wins over the argument checks and leaves the output pointer untouched.
    if (FAILED(script_.getRenderTarget)) return script_.getRenderTarget;
    if (index != 0 || !s) return D3DERR_INVALIDCALL;
    target_->AddRef();
    *s = target_;
    return D3D_OK;
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override {
    Log("SetDepthStencilSurface()");
    // Null is allowed and detaches the depth surface.
    AssignRef(depth_, s);
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** s) override {
    if (!s) return D3DERR_INVALIDCALL;
    if (!depth_) return D3DERR_NOTFOUND;
    depth_->AddRef();
    *s = depth_;
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    Log("BeginScene()");
    // Scenes do not nest: a second BeginScene fails until EndScene, and an EndScene without an
    // open scene fails as well. Both are logged all the same.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    Log("EndScene()");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
    // CallText turns arguments into integers, which would log a depth of 0.5 as 0, so z is scaled
    // to thousandths first. Clearing target and depth to opaque black at z 1 gives
    // "Clear(0,3,4278190080,1000,0)".
    Log(CallText("Clear", count, flags, color, int64_t(z * 1000), stencil));
    return D3D_OK;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
    Log(CallText("SetTransform", t));
    // The state returns null for a transform it has no slot for, and the call is then refused.
    // Only the transform's number is logged; the matrix itself can be read back with GetTransform.
    D3DMATRIX* slot = state_.Transform(t);
    if (!slot || !m) return D3DERR_INVALIDCALL;
    *slot = *m;
    return D3D_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override {
    D3DMATRIX* slot = state_.Transform(t);
    if (!slot || !m) return D3DERR_INVALIDCALL;
    *m = *slot;
    return D3D_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT9* v) override {
    // Checked before the log because the text reads the viewport's fields; a null viewport
    // therefore leaves no entry.
    if (!v) return D3DERR_INVALIDCALL;
    Log(CallText("SetViewport", v->X, v->Y, v->Width, v->Height));
    state_.viewport = *v;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT9* v) override {
    if (!v) return D3DERR_INVALIDCALL;
    *v = state_.viewport;
    return D3D_OK;
  }
  HRESULT SetMaterial(const D3DMATERIAL9* m) override {
    Log("SetMaterial()");
    if (!m) return D3DERR_INVALIDCALL;
    state_.material = *m;
    return D3D_OK;
  }
  HRESULT GetMaterial(D3DMATERIAL9* m) override {
    if (!m) return D3DERR_INVALIDCALL;
    *m = state_.material;
    return D3D_OK;
  }
  HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override {
    Log(CallText("SetLight", i));
    if (!l) return D3DERR_INVALIDCALL;
    // Lights are stored by index, and setting one does not switch it on; that takes LightEnable.
    state_.lights[i] = *l;
    return D3D_OK;
  }
  HRESULT GetLight(DWORD i, D3DLIGHT9* l) override {
    auto it = state_.lights.find(i);
    if (!l || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *l = it->second;
    return D3D_OK;
  }
  HRESULT LightEnable(DWORD i, BOOL on) override {
    Log(CallText("LightEnable", i, on));
    // Like Direct3D, enabling a light that was never set creates it with default values. GetLight
    // and GetLightEnable succeed for that index from then on.
    if (!state_.lights.count(i)) state_.lights[i] = DefaultLight();
    state_.lightEnabled[i] = on != 0;
    return D3D_OK;
  }
  HRESULT GetLightEnable(DWORD i, BOOL* on) override {
    if (!on || !state_.lights.count(i)) return D3DERR_INVALIDCALL;
    *on = state_.lightEnabled[i] ? TRUE : FALSE;
    return D3D_OK;
  }
  HRESULT SetClipPlane(DWORD i, const float* p) override {
    Log(CallText("SetClipPlane", i));
    if (i >= DWORD(kMaxClipPlanes) || !p) return D3DERR_INVALIDCALL;
    // Copies as many bytes as the stored plane holds, so p must point to all of its coefficients.
    std::memcpy(state_.clipPlanes[i], p, sizeof state_.clipPlanes[i]);
    return D3D_OK;
  }
  HRESULT GetClipPlane(DWORD i, float* p) override {
    if (i >= DWORD(kMaxClipPlanes) || !p) return D3DERR_INVALIDCALL;
    std::memcpy(p, state_.clipPlanes[i], sizeof state_.clipPlanes[i]);
    return D3D_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    Log(CallText("SetRenderState", s, v));
    auto it = script_.renderStateResults.find(s);
    // A scripted failure returns before the value is stored, so GetRenderState still gives the old
    // one, though the attempt is in the log. A scripted success has no effect of its own and takes
    // the normal path.
    if (it != script_.renderStateResults.end() && FAILED(it->second)) return it->second;
    // The state number indexes an array of D3DRS_COUNT entries, so the bound must be tested before
    // the write.
    if (s >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    state_.rs[s] = v;
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
    if (s >= D3DRS_COUNT || !v) return D3DERR_INVALIDCALL;
    *v = state_.rs[s];
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override {
    // Logs whether a texture is bound, not which one: "SetTexture(0,1)" binds to stage 0 and
    // "SetTexture(0,0)" clears it.
    Log(CallText("SetTexture", stage, t ? 1 : 0));
    if (stage >= DWORD(kMaxSamplers)) return D3DERR_INVALIDCALL;
    AssignRef(textures_[stage], t);
    return D3D_OK;
  }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** t) override {
    if (stage >= DWORD(kMaxSamplers) || !t) return D3DERR_INVALIDCALL;
    *t = textures_[stage];
    // An empty stage is no error: the caller gets null and D3D_OK. Otherwise the caller owns the
    // added reference.
    if (*t) (*t)->AddRef();
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD v) override {
    Log(CallText("SetTextureStageState", stage, type, v));
    // Stage and type each index one dimension of the table, so both are bounded before the write.
    if (stage >= DWORD(kMaxTextureStages) || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    state_.tss[stage][type] = v;
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* v) override {
    if (stage >= DWORD(kMaxTextureStages) || type >= D3DTSS_COUNT || !v) return D3DERR_INVALIDCALL;
    *v = state_.tss[stage][type];
    return D3D_OK;
  }
  HRESULT SetSamplerState(DWORD smp, D3DSAMPLERSTATETYPE type, DWORD v) override {
    Log(CallText("SetSamplerState", smp, type, v));
    if (smp >= DWORD(kMaxSamplers) || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    state_.samp[smp][type] = v;
    return D3D_OK;
  }
  HRESULT GetSamplerState(DWORD smp, D3DSAMPLERSTATETYPE type, DWORD* v) override {
    if (smp >= DWORD(kMaxSamplers) || type >= D3DSAMP_COUNT || !v) return D3DERR_INVALIDCALL;
    *v = state_.samp[smp][type];
    return D3D_OK;
  }
  HRESULT SetScissorRect(const RECT* r) override {
    if (!r) return D3DERR_INVALIDCALL;
    // The rectangle goes into the log and is not kept in the state.
    Log(CallText("SetScissorRect", r->left, r->top, r->right, r->bottom));
    return D3D_OK;
  }
  HRESULT SetFVF(DWORD fvf) override {
    Log(CallText("SetFVF", fvf));
    state_.fvf = fvf;
    return D3D_OK;
  }
  HRESULT GetFVF(DWORD* fvf) override {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* d) override {
    Log(CallText("SetVertexDeclaration", d ? 1 : 0));
    AssignRef(decl_, d);
    return D3D_OK;
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* b, UINT offset, UINT stride) override {
    Log(CallText("SetStreamSource", stream, b ? 1 : 0, offset, stride));
    // Only stream 0 has a slot; another stream is logged and then refused. Offset and stride are
    // found in the log alone.
    if (stream != 0) return D3DERR_INVALIDCALL;
    AssignRef(stream_, b);
    return D3D_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* b) override {
    Log(CallText("SetIndices", b ? 1 : 0));
    AssignRef(indices_, b);
    return D3D_OK;
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
    Log(CallText("SetVertexShader", s ? 1 : 0));
    AssignRef(vs_, s);
    return D3D_OK;
  }
  HRESULT SetVertexShaderConstantF(UINT start, const float*, UINT count) override {
    // Only the register range is recorded, not the values: four registers from 0 give
    // "SetVertexShaderConstantF(0,4)".
    Log(CallText("SetVertexShaderConstantF", start, count));
    return D3D_OK;
  }
  HRESULT SetVertexShaderConstantI(UINT start, const int*, UINT count) override {
    Log(CallText("SetVertexShaderConstantI", start, count));
    return D3D_OK;
  }
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL*, UINT count) override {
    Log(CallText("SetVertexShaderConstantB", start, count));
    return D3D_OK;
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
    Log(CallText("SetPixelShader", s ? 1 : 0));
    AssignRef(ps_, s);
    return D3D_OK;
  }
  HRESULT SetPixelShaderConstantF(UINT start, const float*, UINT count) override {
    Log(CallText("SetPixelShaderConstantF", start, count));
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, UINT start, UINT count) override {
    Log(CallText("DrawPrimitive", t, start, count));
    // Fails when no vertex buffer is bound, but the attempt has been logged by then, so counting
    // log entries also counts failed draws.
    return stream_ ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, int32_t base, UINT minIndex, UINT numVertices, UINT start,
                               UINT count) override {
    Log(CallText("DrawIndexedPrimitive", t, base, minIndex, numVertices, start, count));
    return stream_ && indices_ ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT count, const void* data, UINT stride) override {
    Log(CallText("DrawPrimitiveUP", t, count, stride));
    // Like the real device, drawing from user memory unsets stream 0.
    SafeRelease(stream_);
    // The null check comes after the stream is unset, so a refused call still leaves stream 0
    // empty.
    return data ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE t, UINT minIndex, UINT numVertices, UINT count,
                                 const void* indices, D3DFORMAT, const void* data, UINT stride) override {
    Log(CallText("DrawIndexedPrimitiveUP", t, minIndex, numVertices, count, stride));
    SafeRelease(stream_);
    // The indices came from user memory too, so the bound index buffer goes with the stream. A
    // later DrawIndexedPrimitive fails until both are set again.
    SafeRelease(indices_);
    return data && indices ? D3D_OK : D3DERR_INVALIDCALL;
  }

 private:
  void Log(std::string s) { log_->calls.push_back(std::move(s)); }
  // Shared by the three surface creators, which log for themselves because their names and
  // arguments differ. On failure the output pointer is not written.
  HRESULT NewSurface(UINT w, UINT h, D3DFORMAT f, DWORD usage, D3DPOOL pool, D3DMULTISAMPLE_TYPE ms,
                     IDirect3DSurface9** out) {
    if (!out || !w || !h || !FormatBytes(f)) return D3DERR_INVALIDCALL;
    *out = new RecSurface(this, {f, D3DRTYPE_SURFACE, usage, pool, ms, 0, w, h});
    return D3D_OK;
  }

  // Shared with the Direct3D object and the test, so the calls can still be read after the device
  // is gone.
  std::shared_ptr<RecordingLog> log_;
  // A copy taken at creation; later changes to the script a test holds do not reach the device.
  RecordingScript script_;
  // pp_ has the back buffer size filled in, passed_ is exactly what CreateDevice was given.
  D3DPRESENT_PARAMETERS pp_, passed_;
  D3DDeviceState state_;
  IDirect3DSurface9* backBuffer_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
  IDirect3DSurface9* target_ = nullptr;
  // Each non-null slot here and below owns one reference.
  IDirect3DBaseTexture9* textures_[kMaxSamplers] = {};
  IDirect3DVertexBuffer9* stream_ = nullptr;
  IDirect3DIndexBuffer9* indices_ = nullptr;
  IDirect3DVertexDeclaration9* decl_ = nullptr;
  IDirect3DVertexShader9* vs_ = nullptr;
  IDirect3DPixelShader9* ps_ = nullptr;
  bool inScene_ = false;
};

class RecDirect3D : public D3DRefCounted<IDirect3D9> {
 public:
  RecDirect3D(std::shared_ptr<RecordingLog> log, RecordingScript script)
      : log_(std::move(log)), script_(std::move(script)) {}

  // The length of this list also bounds the adapter index in the other methods; with one adapter,
  // index 1 is refused.
  UINT GetAdapterCount() override { return UINT(script_.adapters.size()); }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override {
    Log(CallText("GetAdapterIdentifier", adapter, flags));
    if (adapter >= script_.adapters.size() || !id) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    // Cuts a long name to fit the field and always ends it with a zero. The name is an argument,
    // not the format, so a percent sign in it is copied as it is.
    std::snprintf(id->Description, sizeof id->Description, "%s", script_.adapters[adapter].c_str());
    std::snprintf(id->Driver, sizeof id->Driver, "recording");
    return D3D_OK;
  }
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT) override {
    return adapter < script_.adapters.size() ? UINT(script_.modes.size()) : 0;
  }
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT f, UINT mode, D3DDISPLAYMODE* out) override {
    if (adapter >= script_.adapters.size() || mode >= script_.modes.size() || !out) return D3DERR_INVALIDCALL;
    *out = script_.modes[mode];
    // The same mode list serves every format, so the requested one replaces that in the script.
    // With the default list, mode 1 asked for in D3DFMT_R5G6B5 is 800x600 in that format.
    out->Format = f;
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    Log(CallText("GetAdapterDisplayMode", adapter));
    if (FAILED(script_.getAdapterDisplayMode)) return script_.getAdapterDisplayMode;
    if (adapter >= script_.adapters.size() || !mode) return D3DERR_INVALIDCALL;
    *mode = script_.displayMode;
    return D3D_OK;
  }
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT af, D3DFORMAT bf, BOOL windowed) override {
    Log(CallText("CheckDeviceType", adapter, type, af, bf, windowed));
    if (adapter >= script_.adapters.size()) return D3DERR_INVALIDCALL;
    // For a valid adapter the answer does not depend on the formats or on windowed mode; they can
    // be checked in the log.
    return script_.checkDeviceType;
  }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT f) override {
    if (adapter >= script_.adapters.size()) return D3DERR_INVALIDCALL;
    // Usage and resource type are ignored; a format counts as supported when FormatBytes has a
    // size for it.
    return FormatBytes(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT f, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE ms, DWORD* quality) override {
    Log(CallText("CheckDeviceMultiSampleType", adapter, type, f, windowed, ms));
    if (adapter >= script_.adapters.size()) return D3DERR_INVALIDCALL;
    // No multisampling is accepted even if the script's list is empty. With the default list, 2
    // and 4 samples pass and 8 gives D3DERR_NOTAVAILABLE with a quality of 0.
    bool ok = ms == D3DMULTISAMPLE_NONE || std::find(script_.multiSampleTypes.begin(),
                                                     script_.multiSampleTypes.end(),
                                                     ms) != script_.multiSampleTypes.end();
    if (quality) *quality = ok ? 1 : 0;
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) override {
    if (adapter >= script_.adapters.size()) return D3DERR_INVALIDCALL;
    // Only the depth format is looked at; any display and target format goes with it.
    return IsDepthFormat(ds) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps) override {
    if (adapter >= script_.adapters.size() || !caps) return D3DERR_INVALIDCALL;
    *caps = script_.caps;
    return D3D_OK;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** out) override {
    Log(CallText("CreateDevice", adapter, type, flags));
    if (adapter >= script_.adapters.size() || !pp || !out) return D3DERR_INVALIDCALL;
    // Calling an empty std::function would throw, so it is tested first. The function sees the
    // behaviour flags and can, for instance, refuse hardware vertex processing and accept
    // software. A failure returns before pp or out is written.
    if (script_.createDevice) {
      HRESULT hr = script_.createDevice(flags);
      if (FAILED(hr)) return hr;
    }
    auto* dev = new RecDevice(log_, script_, *pp);
    // Reports the chosen size to the caller as Direct3D does. The device copied the parameters
    // before this write, so Passed() still shows the original zeros.
    pp->BackBufferWidth = dev->Params().BackBufferWidth;
    pp->BackBufferHeight = dev->Params().BackBufferHeight;
    *out = dev;
    return D3D_OK;
  }

 private:
  void Log(std::string s) { log_->calls.push_back(std::move(s)); }
  std::shared_ptr<RecordingLog> log_;
  RecordingScript script_;
};

}  // namespace

// The log must not be null, since recording a call dereferences it. The caller owns the returned
// object and releases it when done.
IDirect3D9* CreateRecordingDirect3D(std::shared_ptr<RecordingLog> log, RecordingScript script) {
  return new RecDirect3D(std::move(log), std::move(script));
}

const D3DPRESENT_PARAMETERS* RecordedPresentParameters(IDirect3DDevice9* device) {
  // The cast gives null for a null pointer and for a device of another class. The result points
  // into the device and is valid only while that lives.
  auto* d = dynamic_cast<RecDevice*>(device);
  return d ? &d->Passed() : nullptr;
}

}  // namespace platform
