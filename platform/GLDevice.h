// The device of the OpenGL back end. The back buffer and every render target
// are framebuffer objects stored top row first, as the device's surfaces
// are; Present flips the back buffer once onto the window.
//
// Draws of DrawPrimitive with nothing changed between them (program,
// GL state, uniforms, textures, vertex source and primitive type the same)
// are queued and go to GL as one multi-draw. The queue is drawn before any
// GL call that would change what the queued draws see, before every
// resource's GL work (GLContextLink::MakeCurrent), at EndScene and Present,
// and before anything reads or copies the framebuffer.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/GLFixedFunction.h"
#include "platform/GLPixelShader.h"
#include "platform/GLResources.h"
#include "platform/GLVertexShader.h"

namespace platform {

// The context the adapter probe made on the window, handed over once; null when there is none.
void* TakeProbeContext(SDL_Window* window);

// Where Present puts a picture in a window, in pixels from the window's
// bottom left (GL's way).
struct PresentRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The picture of width x height scaled to fit the window of intoWidth x
// intoHeight whole, keeping its shape, centred; the whole window for a
// picture of its size (or of its shape).
PresentRect FitPicture(int width, int height, int intoWidth, int intoHeight);

class GLDevice : public D3DRefCounted<IDirect3DDevice9> {
 public:
  // Creates the GL context on the window and the device's buffers.
  static HRESULT Create(SDL_Window* window, D3DPRESENT_PARAMETERS& params, GLDevice** out);
  ~GLDevice() override;

  // Calls from the resources as they go.
  void ForgetSurface(GLSurface* s);
  void ForgetTexture(GLTexture* t);
  void ForgetBuffer(GLuint buffer);
  void ForgetArrayBinding() { boundArrayBuffer_ = ~0u; }

  // Sends the queued draws to GL.
  void DrawQueued();

  // Number of compiled fixed-function programs (tests).
  size_t ProgramCount() const { return programs_.Size(); }
  // Test hooks: draw calls sent to GL so far, and queueing switched off
  // (each DrawPrimitive is then one GL draw at once).
  uint64_t GLDrawCalls() const { return glDrawCalls_; }
  void SetDrawQueueing(bool on);
  const std::string& LastShaderError() const { return shaderError_; }

  HRESULT TestCooperativeLevel() override { return D3D_OK; }
  UINT GetAvailableTextureMem() override { return 512u << 20; }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND override, const void* dirtyRegion) override;

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             void* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, void* sharedHandle) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface, void* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                    void* sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, void* sharedHandle) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;

  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetClipPlane(DWORD index, const float* plane) override;
  HRESULT GetClipPlane(DWORD index, float* plane) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetScissorRect(const RECT* rect) override;

  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* data,
                                 UINT stride) override;

 private:
  GLDevice() = default;
  bool Init(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, std::string* error);

  // Uniform groups, re-sent to a program when their version moves.
  enum Group {
    kGTransform,
    kGViewport,
    kGMaterial,
    kGLights,
    kGFog,
    kGPoint,
    kGClip,
    kGTexMatrix,
    kGPixel,
    kGShaderConst,
    kGVertexConst,
    kGroupCount
  };
  void Touch(Group g) { ++versions_[g]; }

  void BindTargetFramebuffer();
  void ApplyGLState();
  void ApplyRaster();
  void ApplyViewport();
  void UpdateLayout();
  bool PrepareDraw(bool points);
  void UploadUniforms(FFProgram& p);
  void BindTextures();
  void SetupAttributes(GLuint buffer, UINT stride, UINT base);
  UINT StreamUpload(GLuint& buffer, size_t& capacity, size_t& pos, const void* data, size_t bytes, UINT align);
  // Appends a draw to the queue (a different primitive type draws the queue first).
  void QueueArrays(GLenum mode, GLint first, GLsizei count);
  // Called before every GL call that changes what a queued draw would see.
  void BeforeGLChange() {
    if (!queuedCounts_.empty()) DrawQueued();
  }
  const VertexLayout& CurrentLayout() const;

  ContextRef ctx_;
  D3DPRESENT_PARAMETERS pp_{};
  D3DCAPS9 caps_{};
  D3DDeviceState state_{};
  GLSurface* backBuffer_ = nullptr;
  GLSurface* resolve_ = nullptr;  // single-sample copy of a multisampled back buffer
  GLSurface* target_ = nullptr;
  GLSurface* depth_ = nullptr;
  GLuint drawFbo_ = 0, readFbo_ = 0, copyFbo_ = 0, vao_ = 0;
  GLuint samplers_[kMaxTextureStages] = {};
  bool samplerDirty_[kMaxTextureStages] = {};
  IDirect3DBaseTexture9* textures_[kMaxSamplers] = {};
  GLuint boundTextures_[kMaxTextureStages] = {};
  GLuint whiteTexture_ = 0;  // what stages without a texture read
  GLVertexBuffer* stream_ = nullptr;
  UINT streamOffset_ = 0, streamStride_ = 0;
  GLIndexBuffer* indices_ = nullptr;
  GLVertexDeclaration* decl_ = nullptr;
  bool useDecl_ = false;
  IDirect3DVertexShader9* vertexShader_ = nullptr;
  IDirect3DPixelShader9* pixelShader_ = nullptr;
  float pixelConst_[4 * 32] = {};
  // Vertex shader constants of the three kinds.
  float vertexConstF_[4 * kMaxVertexShaderConstants] = {};
  int vertexConstI_[4 * kVertexShaderIntConstants] = {};
  int vertexConstB_[kVertexShaderBoolConstants] = {};
  VertexLayout fvfLayout_;
  uint64_t layoutVersion_ = 1;

  // Streaming buffers of the draws from user memory.
  GLuint upVertices_ = 0, upIndices_ = 0;
  size_t upVertexCap_ = 0, upVertexPos_ = 0, upIndexCap_ = 0, upIndexPos_ = 0;

  FFProgramCache programs_;
  FFKey key_{};
  FFProgram* program_ = nullptr;
  bool keyDirty_ = true;
  bool lastPoints_ = false;
  std::string shaderError_;
  uint64_t versions_[kGroupCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

  // Derived matrices (row-major, row vectors).
  bool matricesDirty_ = true, normalDirty_ = true, viewInverseDirty_ = true;
  float worldViewProj_[16], worldView_[16], normalMatrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, viewInverse_[16];

  // The draw queue.
  bool queueDraws_ = true;
  GLenum queuedMode_ = 0;
  std::vector<GLint> queuedFirsts_;
  std::vector<GLsizei> queuedCounts_;
  uint64_t glDrawCalls_ = 0;

  // What GL was last told. Render states set since then mark their groups in
  // rsDirty_; the groups are sent only if the states differ from glRs_, so
  // states set for one object and restored after it cost no GL call.
  uint32_t glDirty_ = ~0u;
  uint32_t rsDirty_ = 0;
  DWORD glRs_[D3DRS_COUNT] = {};
  bool viewportDirty_ = true;
  bool fboDirty_ = true;
  GLuint boundArrayBuffer_ = ~0u;
  GLuint boundElementBuffer_ = ~0u;
  GLuint currentProgram_ = 0;
  uint64_t attribLayout_ = 0;
  GLuint attribBuffer_ = ~0u;
  UINT attribStride_ = 0, attribOffset_ = ~0u;
  uint32_t attribEnabled_ = 0;
  RECT scissor_{0, 0, 0, 0};
  bool inScene_ = false;
};

}  // namespace platform
