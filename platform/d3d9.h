// The Direct3D 9 shaped device interfaces of the platform layer. Two
// implementations stand behind them: the OpenGL back end (GLDevice) and the
// recording device for unit tests (RecordingDevice).
#pragma once
#include <functional>

#include "platform/d3d9types.h"

// Declared ahead because the resources below name the device in GetDevice, while the device's own
// methods name every resource type.
class IDirect3DDevice9;

// Reference counting of every object of the layer: created with one
// reference, freed when the last one is released.
class IDirect3DUnknown9 {
 public:
  // D3DRefCounted implements this pair over an atomic count that starts at one; both calls return
  // the count after the change.
  virtual ULONG AddRef() = 0;
  // In D3DRefCounted the call that brings the count to zero deletes the object, so a caller must
  // not use the pointer once it has given up its own reference.
  virtual ULONG Release() = 0;

 protected:
  // Protected, so a holder of an interface pointer cannot delete it and has to go through Release.
  // Virtual, so that the delete in D3DRefCounted runs the destructor of the class derived from it.
  virtual ~IDirect3DUnknown9() = default;
};

// Base of surfaces, textures and buffers. Declarations and shaders derive from IDirect3DUnknown9
// directly and so have neither GetDevice nor GetType.
class IDirect3DResource9 : public IDirect3DUnknown9 {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // Lets code that holds a base pointer, such as one from GetTexture, learn the kind of object
  // before casting it down.
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Rows run top to bottom, Pitch bytes apart.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  // Ends the access LockRect gave; the pointer in D3DLOCKED_RECT must not be used afterwards.
  virtual HRESULT UnlockRect() = 0;
};

// The type SetTexture and GetTexture deal in, so a stage can be bound without naming the kind of
// texture.
class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  // Levels are numbered from 0 to this count minus one. A full chain for 256 x 64 has 9 levels by
  // FullMipCount, since the shorter side stays at 1 while the longer one goes on halving.
  virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // By the Direct3D convention the surface comes back with a reference the caller must release; it
  // is a view of the level, not a copy.
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  // For compressed formats Pitch steps over a row of 4x4 blocks, not a row of pixels: by
  // FormatPitch a DXT1 level 10 wide has (10 + 3) / 4 = 3 blocks of 8 bytes, a pitch of 24.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

// Holds plain bytes. How they divide into vertices comes from the stride of SetStreamSource and
// the layout of SetFVF or SetVertexDeclaration.
class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
 public:
  // size 0 locks the whole buffer from the offset on.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
 public:
  // Offset and size count bytes, not indices: index 6 of a D3DFMT_INDEX16 buffer starts at byte
  // 12.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

class IDirect3DVertexDeclaration9 : public IDirect3DUnknown9 {
 public:
  // With elements null, count receives the number of elements including the end marker.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

class IDirect3DVertexShader9 : public IDirect3DUnknown9 {
 public:
  // Size goes both ways by the Direct3D convention: with data null it receives the bytes needed,
  // so callers ask twice.
  virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

class IDirect3DPixelShader9 : public IDirect3DUnknown9 {
 public:
  virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

// Creates the resources and holds the state that draws read. State stays set until replaced, so
// each draw uses whatever earlier calls left; D3DDeviceState::Reset lists the starting values.
class IDirect3DDevice9 : public IDirect3DUnknown9 {
 public:
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
  // Null rectangles mean the whole back buffer and the whole client area; a null override presents
  // to the device's own window.
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override, const void* dirtyRegion) = 0;

  // Resources.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, void* sharedHandle) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void* sharedHandle) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void* sharedHandle) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surface, void* sharedHandle) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                            IDirect3DSurface9** surface, void* sharedHandle) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void* sharedHandle) = 0;
  // No length is passed: the array must finish with the end marker, or reading runs past it.
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) = 0;
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;

  // Surfaces.
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
  // Copies a render target into a system-memory surface of the same size and format.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) = 0;
  // LayerCaps reports one simultaneous render target, so callers can count on index 0 alone.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

  // Scenes.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 with null rects clears the whole viewport; flags choose which of color, z and
  // stencil are used.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

  // Fixed-function state.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  // D3DDeviceState stores world, view, projection and the eight texture matrices; its Transform
  // gives null for other states.
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  // D3DDeviceState keeps lights in a map, so indices may be sparse; the reported limit of 8
  // concerns lights active together.
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
  virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
  // Float states travel as their bit pattern, not as a converted number: 1.0f is passed as
  // FloatBits(1.0f), 0x3F800000.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  // Stages and samplers are counted apart: the shared state has 8 stages but 16 samplers.
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;

  // Vertex input and shaders.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) = 0;
  // Offset and stride are in bytes. LayerCaps reports a single stream and a largest stride of 255.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  // Start and count are in registers of four floats, so a count of 3 reads 12 floats from data.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
  // Boolean registers hold one value each, so count is also the number of BOOLs read.
  virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;

  // Drawing.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // baseVertex is added to each index after it is read, so minIndex and numVertices describe the
  // range before that addition.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) = 0;
  // Vertices come straight from the caller's memory. A strip of 2 triangles has VertexCount 4, so
  // with a stride of 20 data must hold 80 bytes.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* data, UINT stride) = 0;
};

class IDirect3D9 : public IDirect3DUnknown9 {
 public:
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  // Mode runs from 0 to GetAdapterModeCount minus one, counted for the same format.
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                  BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// Creates the Direct3D object: the OpenGL back end unless a factory is installed.
// Null when the SDK version is not the one this layer implements.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

namespace platform {
// Tests put the recording device (or a failing factory) in place of the OpenGL back end.
using Direct3DFactory = std::function<IDirect3D9*(UINT sdkVersion)>;
// Affects later Direct3DCreate9 calls; objects already created keep their implementation.
void SetDirect3DFactory(Direct3DFactory factory);
}  // namespace platform

// Releases a reference and clears the pointer.
template <class T>
inline void SafeRelease(T*& p) {
  // A null pointer is accepted, and clearing it after the release makes a second call do nothing.
  if (p) {
    p->Release();
    p = nullptr;
  }
}
