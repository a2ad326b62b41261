#include "platform/GLDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// ---- Row-major matrix helpers (row vectors, as the device's transforms) ----

void Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

bool Invert(const float* m, float* out) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
  return true;
}

const float* F(const D3DMATRIX& m) { return &m.m[0][0]; }

void ColorOf(D3DCOLOR c, float* out) {
  out[0] = float((c >> 16) & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float(c & 0xFF) / 255.0f;
  out[3] = float((c >> 24) & 0xFF) / 255.0f;
}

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
  return GL_ALWAYS;
}

GLenum GLStencilOp(DWORD op) {
  switch (op) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLint GLAddress(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
  }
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
    case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC:
      return true;
    default:
      return false;
  }
}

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
    case D3DRS_CLIPPLANEENABLE: return kGLClip;
    case D3DRS_MULTISAMPLEANTIALIAS: return kGLMultisample;
    default: return 0;
  }
}

GLTexture* AsGLTexture(IDirect3DBaseTexture9* t) { return static_cast<GLTexture*>(t); }
GLSurface* AsGLSurface(IDirect3DSurface9* s) { return static_cast<GLSurface*>(s); }

}  // namespace

// ---- Creation ----

HRESULT GLDevice::Create(SDL_Window* window, D3DPRESENT_PARAMETERS& params, GLDevice** out) {
  if (!window || !out || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return D3DERR_NOTAVAILABLE;
  if (!params.Windowed) {
    // Full screen: the record's mode, the window covering the display.
    SDL_DisplayMode want{SDL_PIXELFORMAT_RGB888, int(params.BackBufferWidth), int(params.BackBufferHeight),
                         int(params.FullScreen_RefreshRateInHz), nullptr};
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &mode)) SDL_SetWindowDisplayMode(window, &mode);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
  } else {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window, &w, &h);
    if (params.BackBufferWidth == 0) params.BackBufferWidth = UINT(std::max(w, 1));
    if (params.BackBufferHeight == 0) params.BackBufferHeight = UINT(std::max(h, 1));
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
  if (params.BackBufferCount == 0) params.BackBufferCount = 1;
  auto* dev = new GLDevice();
  std::string error;
  if (!dev->Init(window, params, &error)) {
    dev->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *out = dev;
  return D3D_OK;
}

bool GLDevice::Init(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, std::string* error) {
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    if (error) *error = SDL_GetError();
    return false;
  }
  ctx_ = std::make_shared<GLContextLink>();
  ctx_->window = window;
  ctx_->context = context;
  ctx_->device = this;
  if (!ctx_->MakeCurrent() || epoxy_gl_version() < 33) return false;
  pp_ = params;
  SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

  GLint maxSamples = 0, maxTexture = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  D3DMULTISAMPLE_TYPE ms = pp_.MultiSampleType;
  if (ms == D3DMULTISAMPLE_NONMASKABLE) ms = D3DMULTISAMPLE_4_SAMPLES;
  if (int(ms) > maxSamples) return false;

  D3DFORMAT bbFormat = pp_.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : pp_.BackBufferFormat;
  backBuffer_ = new GLSurface(ctx_, GLSurface::kRenderTarget,
                              {bbFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ms, 0,
                               pp_.BackBufferWidth, pp_.BackBufferHeight});
  if (!backBuffer_->valid()) return false;
  if (ms >= D3DMULTISAMPLE_2_SAMPLES) {
    resolve_ = new GLSurface(ctx_, GLSurface::kRenderTarget,
                             {bbFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                              D3DMULTISAMPLE_NONE, 0, pp_.BackBufferWidth, pp_.BackBufferHeight});
  }
  if (pp_.EnableAutoDepthStencil) {
    depth_ = new GLSurface(ctx_, GLSurface::kDepthStencil,
                           {pp_.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                            ms, 0, pp_.BackBufferWidth, pp_.BackBufferHeight});
    if (!depth_->valid()) return false;
  }
  target_ = backBuffer_;
  target_->AddRef();

  glGenFramebuffers(1, &drawFbo_);
  glGenFramebuffers(1, &readFbo_);
  glGenFramebuffers(1, &copyFbo_);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenSamplers(kMaxTextureStages, samplers_);
  for (bool& d : samplerDirty_) d = true;
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Rows are stored top first, so sprite coordinates start at the lower left of GL's view.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (ms >= D3DMULTISAMPLE_2_SAMPLES) glEnable(GL_MULTISAMPLE);

  state_.Reset(pp_.EnableAutoDepthStencil != 0, pp_.BackBufferWidth, pp_.BackBufferHeight);

  GLfloat pointRange[2] = {1, 64};
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
  caps_ = LayerCaps(DWORD(maxTexture), pointRange[1]);
  // Vertex shader code is kept but not run; pixel shaders up to version 2.0 are translated to GLSL.
  caps_.VertexShaderVersion = 0;
  caps_.PixelShaderVersion = D3DPS_VERSION(2, 0);
  return glGetError() == GL_NO_ERROR;
}

GLDevice::~GLDevice() {
  if (ctx_ && ctx_->MakeCurrent()) {
    for (auto*& t : textures_) SafeRelease(t);
    if (stream_) stream_->Release();
    if (indices_) indices_->Release();
    if (decl_) decl_->Release();
    SafeRelease(vertexShader_);
    SafeRelease(pixelShader_);
    stream_ = nullptr;
    indices_ = nullptr;
    decl_ = nullptr;
    SafeRelease(target_);
    SafeRelease(depth_);
    SafeRelease(resolve_);
    SafeRelease(backBuffer_);
    programs_.Clear();
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteFramebuffers(1, &copyFbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteSamplers(kMaxTextureStages, samplers_);
    if (upVertices_) glDeleteBuffers(1, &upVertices_);
    if (upIndices_) glDeleteBuffers(1, &upIndices_);
  }
  if (ctx_) {
    ctx_->alive = false;
    ctx_->device = nullptr;
    if (ctx_->context) {
      SDL_GL_MakeCurrent(ctx_->window, nullptr);
      SDL_GL_DeleteContext(static_cast<SDL_GLContext>(ctx_->context));
    }
  }
}

void GLDevice::ForgetSurface(GLSurface* s) {
  if (target_ == s || depth_ == s) fboDirty_ = true;
}

void GLDevice::ForgetTexture(GLTexture* t) {
  for (int i = 0; i < kMaxTextureStages; ++i)
    if (boundTextures_[i] == t->Name()) boundTextures_[i] = 0;
}

void GLDevice::ForgetBuffer(GLuint buffer) {
  if (boundArrayBuffer_ == buffer) boundArrayBuffer_ = ~0u;
  if (boundElementBuffer_ == buffer) boundElementBuffer_ = ~0u;
  if (attribBuffer_ == buffer) attribBuffer_ = ~0u;
}

// ---- Device information ----

HRESULT GLDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

HRESULT GLDevice::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  SDL_DisplayMode m;
  int display = SDL_GetWindowDisplayIndex(ctx_->window);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &m) != 0) return D3DERR_NOTAVAILABLE;
  *mode = {UINT(m.w), UINT(m.h), UINT(m.refresh_rate), D3DFMT_X8R8G8B8};
  return D3D_OK;
}

HRESULT GLDevice::GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

// ---- Frames ----

HRESULT GLDevice::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  inScene_ = true;
  return D3D_OK;
}

HRESULT GLDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// The device's framebuffer stays bound between calls; it is rebound when its attachments change.
void GLDevice::BindTargetFramebuffer() {
  if (!fboDirty_) return;
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  target_->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (depth_) {
    GLPixelFormat pf;
    GLFormatFor(depth_->desc().Format, pf);
    depth_->Attach(GL_FRAMEBUFFER, pf.format == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
  }
  fboDirty_ = false;
}

HRESULT GLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  BindTargetFramebuffer();
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorOf(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(GLint(stencil));
    glStencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // A clear covers the viewport, or the parts of the given rectangles inside it.
  const D3DVIEWPORT9& v = state_.viewport;
  const D3DSURFACE_DESC& td = target_->desc();
  if (count == 0 && v.X == 0 && v.Y == 0 && v.Width >= td.Width && v.Height >= td.Height) {
    // The whole target: a clear without scissoring, which drivers do fastest.
    glDisable(GL_SCISSOR_TEST);
    glClear(mask);
    glDirty_ |= kGLColorMask | kGLDepth | kGLStencil | kGLScissor;
    return D3D_OK;
  }
  glEnable(GL_SCISSOR_TEST);
  auto clearRect = [&](int x1, int y1, int x2, int y2) {
    x1 = std::max(x1, int(v.X));
    y1 = std::max(y1, int(v.Y));
    x2 = std::min(x2, int(v.X + v.Width));
    y2 = std::min(y2, int(v.Y + v.Height));
    if (x2 <= x1 || y2 <= y1) return;
    glScissor(x1, y1, x2 - x1, y2 - y1);
    glClear(mask);
  };
  if (count == 0) clearRect(int(v.X), int(v.Y), int(v.X + v.Width), int(v.Y + v.Height));
  for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  glDirty_ |= kGLColorMask | kGLDepth | kGLStencil | kGLScissor;  // restored from the render states
  return D3D_OK;
}

HRESULT GLDevice::Present(const RECT*, const RECT*, HWND, const void*) {
  if (!ctx_->MakeCurrent()) return D3DERR_DEVICELOST;
  GLsizei w = GLsizei(pp_.BackBufferWidth), h = GLsizei(pp_.BackBufferHeight);
  glDisable(GL_SCISSOR_TEST);
  GLSurface* source = backBuffer_;
  if (resolve_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    backBuffer_->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_);
    resolve_->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolve_;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  source->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(ctx_->window, &dw, &dh);
  // The one flip: the back buffer's top row goes to the top of the window.
  glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(ctx_->window);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glDirty_ |= kGLScissor | kGLColorMask;
  return D3D_OK;
}

// ---- Resources ----

HRESULT GLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, void*) {
  if (!texture || !width || !height || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight)
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  auto* t = new GLTexture(ctx_, width, height, levels, usage, format, pool);
  if (!t->valid()) {
    t->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *texture = t;
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void*) {
  if (!buffer || !length) return D3DERR_INVALIDCALL;
  auto* b = new GLVertexBuffer(ctx_, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf},
                               GL_ARRAY_BUFFER);
  if (!b->valid()) {
    b->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *buffer = b;
  return D3D_OK;
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void*) {
  if (!buffer || !length || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  auto* b = new GLIndexBuffer(ctx_, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length}, GL_ELEMENT_ARRAY_BUFFER);
  if (!b->valid()) {
    b->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *buffer = b;
  return D3D_OK;
}

HRESULT GLDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD,
                                     BOOL, IDirect3DSurface9** surface, void*) {
  if (!surface || !width || !height) return D3DERR_INVALIDCALL;
  auto* s = new GLSurface(ctx_, GLSurface::kRenderTarget,
                          {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ms, 0, width, height});
  if (!s->valid()) {
    s->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *surface = s;
  return D3D_OK;
}

HRESULT GLDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                            DWORD, BOOL, IDirect3DSurface9** surface, void*) {
  if (!surface || !width || !height || !IsDepthFormat(format)) return D3DERR_INVALIDCALL;
  auto* s = new GLSurface(ctx_, GLSurface::kDepthStencil,
                          {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ms, 0, width, height});
  if (!s->valid()) {
    s->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *surface = s;
  return D3D_OK;
}

HRESULT GLDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void*) {
  if (!surface || !width || !height || !FormatBytes(format)) return D3DERR_INVALIDCALL;
  auto* s = new GLSurface(ctx_, GLSurface::kMemory,
                          {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height});
  *surface = s;
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) {
  if (!elements || !decl) return D3DERR_INVALIDCALL;
  *decl = new GLVertexDeclaration(elements);
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  if (!function || !shader) return D3DERR_INVALIDCALL;
  *shader = new GLShaderCode<IDirect3DVertexShader9>(function);
  return D3D_OK;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  if (!function || !shader) return D3DERR_INVALIDCALL;
  *shader = GLPixelShader::Create(function, &shaderError_);
  return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Surfaces ----

HRESULT GLDevice::StretchRect(IDirect3DSurface9* source, const RECT* sr, IDirect3DSurface9* dest, const RECT* dr,
                              D3DTEXTUREFILTERTYPE filter) {
  if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
  GLSurface* s = AsGLSurface(source);
  GLSurface* d = AsGLSurface(dest);
  if (!s->HasGLStorage() || !d->HasGLStorage() || d->IsMultisampled()) return D3DERR_INVALIDCALL;
  bool depth = s->kind() == GLSurface::kDepthStencil;
  if (depth != (d->kind() == GLSurface::kDepthStencil)) return D3DERR_INVALIDCALL;
  RECT a = sr ? *sr : RECT{0, 0, int32_t(s->desc().Width), int32_t(s->desc().Height)};
  RECT b = dr ? *dr : RECT{0, 0, int32_t(d->desc().Width), int32_t(d->desc().Height)};
  ctx_->MakeCurrent();
  glDisable(GL_SCISSOR_TEST);
  GLenum att = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  s->Attach(GL_READ_FRAMEBUFFER, att);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_);
  d->Attach(GL_DRAW_FRAMEBUFFER, att);
  glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                    depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                    (filter == D3DTEXF_LINEAR && !depth) ? GL_LINEAR : GL_NEAREST);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, att, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glDirty_ |= kGLScissor | kGLColorMask;
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  if (!surface) return D3DERR_INVALIDCALL;
  GLSurface* s = AsGLSurface(surface);
  const D3DSURFACE_DESC& d = s->desc();
  RECT r = rect ? *rect : RECT{0, 0, int32_t(d.Width), int32_t(d.Height)};
  if (r.left < 0 || r.top < 0 || r.right > int32_t(d.Width) || r.bottom > int32_t(d.Height)) return D3DERR_INVALIDCALL;
  if (s->kind() == GLSurface::kMemory) {
    if (FormatBytes(d.Format) != 4) return D3DERR_INVALIDCALL;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) std::memcpy(s->Bits() + size_t(y) * s->Pitch() + size_t(x) * 4, &color, 4);
    return D3D_OK;
  }
  if (s->kind() == GLSurface::kDepthStencil) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, copyFbo_);
  s->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  float c[4];
  ColorOf(color, c);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glDirty_ |= kGLScissor | kGLColorMask;
  return D3D_OK;
}

HRESULT GLDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
  if (!renderTarget || !dest) return D3DERR_INVALIDCALL;
  GLSurface* s = AsGLSurface(renderTarget);
  GLSurface* d = AsGLSurface(dest);
  const D3DSURFACE_DESC& sd = s->desc();
  const D3DSURFACE_DESC& dd = d->desc();
  GLPixelFormat pf;
  if (!s->HasGLStorage() || s->kind() == GLSurface::kDepthStencil || d->kind() != GLSurface::kMemory ||
      sd.Width != dd.Width || sd.Height != dd.Height || !GLFormatFor(dd.Format, pf) || pf.compressed)
    return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  glDisable(GL_SCISSOR_TEST);
  GLsizei w = GLsizei(sd.Width), h = GLsizei(sd.Height);
  GLSurface* temp = nullptr;
  if (s->IsMultisampled()) {
    // Resolve into a single-sample copy first.
    temp = new GLSurface(ctx_, GLSurface::kRenderTarget,
                         {sd.Format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                          sd.Width, sd.Height});
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    s->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_);
    temp->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    s = temp;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  s->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, pf.format, pf.type, d->Bits());
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  if (temp) temp->Release();
  glDirty_ |= kGLScissor | kGLColorMask;
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  GLSurface* s = AsGLSurface(surface);
  if (!(s->desc().Usage & D3DUSAGE_RENDERTARGET) || !s->HasGLStorage()) return D3DERR_INVALIDCALL;
  AssignRef(target_, s);
  fboDirty_ = true;
  // As on the real device, the viewport becomes the whole new target.
  state_.viewport = {0, 0, s->desc().Width, s->desc().Height, 0.0f, 1.0f};
  viewportDirty_ = true;
  Touch(kGViewport);
  return D3D_OK;
}

HRESULT GLDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  target_->AddRef();
  *surface = target_;
  return D3D_OK;
}

HRESULT GLDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  GLSurface* s = AsGLSurface(surface);
  if (s && s->kind() != GLSurface::kDepthStencil) return D3DERR_INVALIDCALL;
  AssignRef(depth_, s);
  fboDirty_ = true;
  glDirty_ |= kGLDepth | kGLStencil;
  return D3D_OK;
}

HRESULT GLDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->AddRef();
  *surface = depth_;
  return D3D_OK;
}

// ---- States ----

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
  D3DMATRIX* slot = state_.Transform(t);
  if (!slot || !m) return D3DERR_INVALIDCALL;
  *slot = *m;
  if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
    Touch(kGTexMatrix);
  } else {
    matricesDirty_ = true;
    Touch(kGTransform);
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
  if (!state_.lights.count(index)) state_.lights[index] = DefaultLight();
  bool on = enable != 0;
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
  if (ChangesProgram(s)) keyDirty_ = true;
  switch (s) {
    case D3DRS_AMBIENT: Touch(kGMaterial); break;
    case D3DRS_FOGCOLOR: case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY:
      Touch(kGFog);
      Touch(kGPixel);
      break;
    case D3DRS_POINTSIZE: case D3DRS_POINTSIZE_MIN: case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
      Touch(kGPoint);
      break;
    case D3DRS_TEXTUREFACTOR: case D3DRS_ALPHAREF: Touch(kGPixel); break;
    default: glDirty_ |= GLGroupOf(s); break;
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
  if ((textures_[stage] == nullptr) != (texture == nullptr)) keyDirty_ = true;
  AssignRef(textures_[stage], texture);
  return D3D_OK;
}

HRESULT GLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (stage >= DWORD(kMaxSamplers) || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT GLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD v) {
  if (stage >= DWORD(kMaxTextureStages) || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  if (state_.tss[stage][type] == v) return D3D_OK;
  state_.tss[stage][type] = v;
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
  state_.samp[sampler][type] = v;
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
  glDirty_ |= kGLScissor;
  return D3D_OK;
}

// ---- Vertex input and shaders ----

HRESULT GLDevice::SetFVF(DWORD fvf) {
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
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = useDecl_ ? 0 : state_.fvf;
  return D3D_OK;
}

HRESULT GLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  AssignRef(decl_, static_cast<GLVertexDeclaration*>(decl));
  useDecl_ = decl_ != nullptr;
  ++layoutVersion_;
  keyDirty_ = true;
  return D3D_OK;
}

const VertexLayout& GLDevice::CurrentLayout() const { return useDecl_ ? decl_->Layout() : fvfLayout_; }

HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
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
  AssignRef(vertexShader_, shader);
  return D3D_OK;
}
HRESULT GLDevice::SetVertexShaderConstantF(UINT, const float* data, UINT) { return data ? D3D_OK : D3DERR_INVALIDCALL; }
HRESULT GLDevice::SetVertexShaderConstantI(UINT, const int* data, UINT) { return data ? D3D_OK : D3DERR_INVALIDCALL; }
HRESULT GLDevice::SetVertexShaderConstantB(UINT, const BOOL* data, UINT) { return data ? D3D_OK : D3DERR_INVALIDCALL; }
HRESULT GLDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (shader != pixelShader_) keyDirty_ = true;
  AssignRef(pixelShader_, shader);
  return D3D_OK;
}
HRESULT GLDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (!data || start > UINT(kPixelShaderConstants) || count > UINT(kPixelShaderConstants) - start)
    return D3DERR_INVALIDCALL;
  std::memcpy(pixelConst_ + 4 * start, data, count * 4 * sizeof(float));
  Touch(kGShaderConst);
  return D3D_OK;
}

// ---- Drawing ----

void GLDevice::ApplyViewport() {
  const D3DVIEWPORT9& v = state_.viewport;
  glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
  glDepthRange(v.MinZ, v.MaxZ);
  viewportDirty_ = false;
}

void GLDevice::ApplyGLState() {
  const DWORD* rs = state_.rs;
  uint32_t dirty = glDirty_;
  glDirty_ = 0;
  // Blending.
  if (!(dirty & kGLBlend)) {
  } else if (rs[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    bool constant = false;
    GLenum src = GLBlend(rs[D3DRS_SRCBLEND], constant), dst = GLBlend(rs[D3DRS_DESTBLEND], constant);
    // The both-alpha factors set source and destination together.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
      GLenum sa = GLBlend(rs[D3DRS_SRCBLENDALPHA], constant), da = GLBlend(rs[D3DRS_DESTBLENDALPHA], constant);
      glBlendFuncSeparate(src, dst, sa, da);
      glBlendEquationSeparate(GLBlendOp(rs[D3DRS_BLENDOP]), GLBlendOp(rs[D3DRS_BLENDOPALPHA]));
    } else {
      glBlendFunc(src, dst);
      glBlendEquation(GLBlendOp(rs[D3DRS_BLENDOP]));
    }
    if (constant) {
      float c[4];
      ColorOf(rs[D3DRS_BLENDFACTOR], c);
      glBlendColor(c[0], c[1], c[2], c[3]);
    }
  } else {
    glDisable(GL_BLEND);
  }
  // Depth.
  if (dirty & kGLDepth) {
    if (depth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GLCompare(rs[D3DRS_ZFUNC]));
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  }
  if (dirty & kGLRaster) ApplyRaster();
  if (dirty & kGLColorMask) {
    DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    glColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                cw & 8 ? GL_TRUE : GL_FALSE);
  }
  if (!(dirty & kGLScissor)) {
  } else if (rs[D3DRS_SCISSORTESTENABLE]) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
              std::max(0, scissor_.bottom - scissor_.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (!(dirty & kGLStencil)) {
  } else if (rs[D3DRS_STENCILENABLE] && depth_) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GLCompare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    glStencilOp(GLStencilOp(rs[D3DRS_STENCILFAIL]), GLStencilOp(rs[D3DRS_STENCILZFAIL]),
                GLStencilOp(rs[D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  if (dirty & kGLClip) {
    for (int i = 0; i < kMaxClipPlanes; ++i) {
      if (rs[D3DRS_CLIPPLANEENABLE] & (1u << i)) glEnable(GL_CLIP_DISTANCE0 + i);
      else glDisable(GL_CLIP_DISTANCE0 + i);
    }
  }
  if (dirty & kGLMultisample) {
    if (rs[D3DRS_MULTISAMPLEANTIALIAS] && backBuffer_->IsMultisampled()) glEnable(GL_MULTISAMPLE);
    else glDisable(GL_MULTISAMPLE);
  }
}

void GLDevice::ApplyRaster() {
  const DWORD* rs = state_.rs;
  float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]), slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  if (bias != 0.0f || slope != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(slope, bias * 16777215.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // Culling: the device culls by the winding on its screen, whose rows run downwards.
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_NONE: glDisable(GL_CULL_FACE); break;
    case D3DCULL_CW:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    default:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
  }
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                   : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                             : GL_FILL);
}

void GLDevice::UploadUniforms(FFProgram& p) {
  const FFUniforms& u = p.u;
  if (matricesDirty_) {
    Multiply(F(state_.world), F(state_.view), worldView_);
    Multiply(worldView_, F(state_.projection), worldViewProj_);
    normalDirty_ = true;
    matricesDirty_ = false;
  }
  // Normals: the inverse transpose of the world-view's upper 3 x 3, only for lit programs.
  if (normalDirty_ && key_.lighting) {
    float inv[16];
    if (!Invert(worldView_, inv)) std::memcpy(inv, F(IdentityMatrix()), sizeof inv);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) normalMatrix_[r * 3 + c] = inv[c * 4 + r];
    normalDirty_ = false;
    Touch(kGTransform);
  }
  if (viewInverseDirty_ && key_.clipPlanes) {
    if (!Invert(F(state_.view), viewInverse_)) std::memcpy(viewInverse_, F(IdentityMatrix()), sizeof viewInverse_);
    viewInverseDirty_ = false;
    Touch(kGClip);
  }
  // The row-major matrices go up untransposed: GLSL's column-major reading makes M * v the row-vector product.
  if (p.versions[kGTransform] != versions_[kGTransform]) {
    glUniformMatrix4fv(u.worldViewProj, 1, GL_FALSE, worldViewProj_);
    if (u.worldView >= 0) glUniformMatrix4fv(u.worldView, 1, GL_FALSE, worldView_);
    if (key_.lighting) glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, normalMatrix_);
    p.versions[kGTransform] = versions_[kGTransform];
  }
  if (p.versions[kGViewport] != versions_[kGViewport]) {
    const D3DVIEWPORT9& v = state_.viewport;
    glUniform4f(u.viewport, float(v.X), float(v.Y), float(v.Width), float(v.Height));
    glUniform2f(u.halfPixel, 1.0f / float(v.Width), 1.0f / float(v.Height));
    p.versions[kGViewport] = versions_[kGViewport];
  }
  if (p.versions[kGMaterial] != versions_[kGMaterial]) {
    const D3DMATERIAL9& m = state_.material;
    glUniform4fv(u.matDiffuse, 1, &m.Diffuse.r);
    glUniform4fv(u.matAmbient, 1, &m.Ambient.r);
    glUniform4fv(u.matSpecular, 1, &m.Specular.r);
    glUniform4fv(u.matEmissive, 1, &m.Emissive.r);
    glUniform1f(u.matPower, m.Power);
    float a[4];
    ColorOf(state_.rs[D3DRS_AMBIENT], a);
    glUniform4fv(u.ambient, 1, a);
    p.versions[kGMaterial] = versions_[kGMaterial];
  }
  if (p.versions[kGLights] != versions_[kGLights] && key_.lightTypes[0]) {
    float dif[32] = {}, spe[32] = {}, amb[32] = {}, att[32] = {}, pos[24] = {}, dir[24] = {}, spot[24] = {};
    const float* v = F(state_.view);
    int n = 0;
    for (const auto& [index, on] : state_.lightEnabled) {
      if (!on || n >= kMaxActiveLights) continue;
      auto it = state_.lights.find(index);
      if (it == state_.lights.end()) continue;
      const D3DLIGHT9& l = it->second;
      std::memcpy(dif + n * 4, &l.Diffuse.r, 16);
      std::memcpy(spe + n * 4, &l.Specular.r, 16);
      std::memcpy(amb + n * 4, &l.Ambient.r, 16);
      att[n * 4] = l.Attenuation0;
      att[n * 4 + 1] = l.Attenuation1;
      att[n * 4 + 2] = l.Attenuation2;
      att[n * 4 + 3] = l.Range > 0 ? l.Range : 3.4e38f;
      const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
      const float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
      for (int c = 0; c < 3; ++c) {
        pos[n * 3 + c] = p[0] * v[c] + p[1] * v[4 + c] + p[2] * v[8 + c] + v[12 + c];
        dir[n * 3 + c] = d[0] * v[c] + d[1] * v[4 + c] + d[2] * v[8 + c];
      }
      spot[n * 3] = std::cos(l.Theta * 0.5f);
      spot[n * 3 + 1] = std::cos(l.Phi * 0.5f);
      spot[n * 3 + 2] = l.Falloff;
      ++n;
    }
    glUniform4fv(u.lightDiffuse, n, dif);
    glUniform4fv(u.lightSpecular, n, spe);
    glUniform4fv(u.lightAmbient, n, amb);
    glUniform4fv(u.lightAttenuation, n, att);
    glUniform3fv(u.lightPosition, n, pos);
    glUniform3fv(u.lightDirection, n, dir);
    glUniform3fv(u.lightSpot, n, spot);
    p.versions[kGLights] = versions_[kGLights];
  }
  if (p.versions[kGFog] != versions_[kGFog]) {
    glUniform4f(u.fogParams, BitsFloat(state_.rs[D3DRS_FOGSTART]), BitsFloat(state_.rs[D3DRS_FOGEND]),
                BitsFloat(state_.rs[D3DRS_FOGDENSITY]), 0.0f);
    p.versions[kGFog] = versions_[kGFog];
  }
  if (p.versions[kGPoint] != versions_[kGPoint]) {
    glUniform4f(u.point, BitsFloat(state_.rs[D3DRS_POINTSIZE]), BitsFloat(state_.rs[D3DRS_POINTSIZE_MIN]),
                std::min(BitsFloat(state_.rs[D3DRS_POINTSIZE_MAX]), caps_.MaxPointSize), 0.0f);
    glUniform3f(u.pointScale, BitsFloat(state_.rs[D3DRS_POINTSCALE_A]), BitsFloat(state_.rs[D3DRS_POINTSCALE_B]),
                BitsFloat(state_.rs[D3DRS_POINTSCALE_C]));
    p.versions[kGPoint] = versions_[kGPoint];
  }
  if (p.versions[kGClip] != versions_[kGClip] && key_.clipPlanes) {
    // World-space planes into eye space: the plane times the view's inverse, as a column.
    float planes[kMaxClipPlanes * 4];
    for (int i = 0; i < kMaxClipPlanes; ++i)
      for (int r = 0; r < 4; ++r) {
        float s = 0;
        for (int c = 0; c < 4; ++c) s += viewInverse_[r * 4 + c] * state_.clipPlanes[i][c];
        planes[i * 4 + r] = s;
      }
    glUniform4fv(u.clipPlanes, kMaxClipPlanes, planes);
    p.versions[kGClip] = versions_[kGClip];
  }
  if (p.versions[kGTexMatrix] != versions_[kGTexMatrix]) {
    float m[16 * kMaxTextureStages];
    for (int i = 0; i < kMaxTextureStages; ++i) std::memcpy(m + 16 * i, F(state_.texture[i]), 64);
    glUniformMatrix4fv(u.texMatrix, kMaxTextureStages, GL_FALSE, m);
    p.versions[kGTexMatrix] = versions_[kGTexMatrix];
  }
  if (p.versions[kGPixel] != versions_[kGPixel]) {
    float c[4];
    ColorOf(state_.rs[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(u.tfactor, 1, c);
    ColorOf(state_.rs[D3DRS_FOGCOLOR], c);
    glUniform4fv(u.fogColor, 1, c);
    glUniform1f(u.alphaRef, float(state_.rs[D3DRS_ALPHAREF] & 0xFF));
    float sc[4 * kMaxTextureStages];
    for (int i = 0; i < kMaxTextureStages; ++i) ColorOf(state_.tss[i][D3DTSS_CONSTANT], sc + 4 * i);
    glUniform4fv(u.stageConst, kMaxTextureStages, sc);
    p.versions[kGPixel] = versions_[kGPixel];
  }
  if (u.psConst >= 0 && p.versions[kGShaderConst] != versions_[kGShaderConst]) {
    glUniform4fv(u.psConst, kPixelShaderConstants, pixelConst_);
    p.versions[kGShaderConst] = versions_[kGShaderConst];
  }
}

void GLDevice::BindTextures() {
  for (int i = 0; i < key_.stageCount; ++i) {
    if (!key_.stages[i].hasTexture) continue;
    GLTexture* t = AsGLTexture(textures_[i]);
    t->UploadIfDirty();
    if (boundTextures_[i] != t->Name()) {
      glActiveTexture(GL_TEXTURE0 + GLenum(i));
      glBindTexture(GL_TEXTURE_2D, t->Name());
      boundTextures_[i] = t->Name();
    }
    if (samplerDirty_[i]) {
      const DWORD* s = state_.samp[i];
      GLuint sm = samplers_[i];
      bool linMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR, linMag = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
      GLint min = linMin ? GL_LINEAR : GL_NEAREST;
      if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) min = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) min = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, min);
      glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, linMag ? GL_LINEAR : GL_NEAREST);
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, GLAddress(s[D3DSAMP_ADDRESSU]));
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, GLAddress(s[D3DSAMP_ADDRESSV]));
      float border[4];
      ColorOf(s[D3DSAMP_BORDERCOLOR], border);
      glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
      glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, BitsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
      glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
      glBindSampler(GLuint(i), sm);
      samplerDirty_[i] = false;
    }
  }
}

bool GLDevice::PrepareDraw(bool points) {
  const VertexLayout& layout = CurrentLayout();
  if (!layout.valid) return false;
  BindTargetFramebuffer();
  if (viewportDirty_) ApplyViewport();
  if (glDirty_) ApplyGLState();
  if (keyDirty_ || points != lastPoints_) {
    bool hasTexture[kMaxTextureStages];
    for (int i = 0; i < kMaxTextureStages; ++i) hasTexture[i] = textures_[i] != nullptr;
    BuildKey(state_, layout, points, hasTexture, key_);
    if (auto* ps = static_cast<GLPixelShader*>(pixelShader_)) {
      ps->PrepareKey(state_, layout, hasTexture, key_);
      program_ = programs_.Get(key_, &shaderError_, [&] { return ps->FragmentSource(key_); });
    } else {
      program_ = programs_.Get(key_, &shaderError_);
    }
    keyDirty_ = false;
    lastPoints_ = points;
  }
  if (!program_) return false;
  if (currentProgram_ != program_->program) {
    glUseProgram(program_->program);
    currentProgram_ = program_->program;
  }
  UploadUniforms(*program_);
  BindTextures();
  return true;
}

void GLDevice::SetupAttributes(GLuint buffer, UINT stride, UINT base) {
  if (boundArrayBuffer_ != buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    boundArrayBuffer_ = buffer;
  }
  if (attribBuffer_ == buffer && attribLayout_ == layoutVersion_ && attribStride_ == stride && attribOffset_ == base)
    return;
  const VertexLayout& l = CurrentLayout();
  uint32_t enabled = 0;
  for (int a = 0; a < kAttrCount; ++a) {
    const VertexAttr& at = l.attrs[a];
    if (!at.present()) continue;
    enabled |= 1u << a;
    glVertexAttribPointer(GLuint(a), at.size, at.type, at.normalized, GLsizei(stride),
                          reinterpret_cast<const void*>(uintptr_t(base) + uintptr_t(at.offset)));
  }
  for (int a = 0; a < kAttrCount; ++a) {
    uint32_t bit = 1u << a;
    if ((enabled & bit) && !(attribEnabled_ & bit)) glEnableVertexAttribArray(GLuint(a));
    if (!(enabled & bit) && (attribEnabled_ & bit)) glDisableVertexAttribArray(GLuint(a));
  }
  attribEnabled_ = enabled;
  attribBuffer_ = buffer;
  attribLayout_ = layoutVersion_;
  attribStride_ = stride;
  attribOffset_ = base;
}

// Appends data to a streaming buffer at a multiple of align; returns the byte offset.
UINT GLDevice::StreamUpload(GLuint& buffer, size_t& capacity, size_t& pos, const void* data, size_t bytes,
                            UINT align) {
  if (!buffer) glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  boundArrayBuffer_ = buffer;
  size_t start = (pos + align - 1) / align * align;
  if (start + bytes > capacity) {
    capacity = std::max<size_t>(capacity ? capacity : (1u << 22), bytes * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);  // orphans the old storage
    start = 0;
  }
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(start), GLsizeiptr(bytes), data);
  pos = start + bytes;
  return UINT(start);
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  if (!stream_ || !count || !streamStride_) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  // Offsets of whole vertices become the first vertex; others move the attribute pointers.
  bool whole = streamOffset_ % streamStride_ == 0;
  SetupAttributes(stream_->Name(), streamStride_, whole ? 0 : streamOffset_);
  glDrawArrays(GLPrimitive(type), GLint((whole ? streamOffset_ / streamStride_ : 0) + startVertex),
               GLsizei(VertexCount(type, count)));
  return D3D_OK;
}

HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT, UINT, UINT startIndex,
                                       UINT count) {
  if (!stream_ || !indices_ || !count || !streamStride_) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  bool whole = streamOffset_ % streamStride_ == 0;
  SetupAttributes(stream_->Name(), streamStride_, whole ? 0 : streamOffset_);
  if (boundElementBuffer_ != indices_->Name()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->Name());
    boundElementBuffer_ = indices_->Name();
  }
  D3DINDEXBUFFER_DESC d;
  indices_->GetDesc(&d);
  bool wide = d.Format == D3DFMT_INDEX32;
  glDrawElementsBaseVertex(GLPrimitive(type), GLsizei(VertexCount(type, count)),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2)),
                           GLint(baseVertex + (whole ? int32_t(streamOffset_ / streamStride_) : 0)));
  return D3D_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  // Drawing from user memory leaves stream 0 unset, as on the real device.
  SafeRelease(stream_);
  if (!data || !count || !stride) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  UINT n = VertexCount(type, count);
  UINT start = StreamUpload(upVertices_, upVertexCap_, upVertexPos_, data, size_t(n) * stride, stride);
  SetupAttributes(upVertices_, stride, 0);
  glDrawArrays(GLPrimitive(type), GLint(start / stride), GLsizei(n));
  return D3D_OK;
}

HRESULT GLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                         const void* indices, D3DFORMAT format, const void* data, UINT stride) {
  SafeRelease(stream_);
  SafeRelease(indices_);
  if (!data || !indices || !count || !stride || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type == D3DPT_POINTLIST)) return D3DERR_INVALIDCALL;
  UINT isize = format == D3DFMT_INDEX32 ? 4 : 2;
  UINT n = VertexCount(type, count);
  UINT vstart = StreamUpload(upVertices_, upVertexCap_, upVertexPos_, data, size_t(minIndex + numVertices) * stride,
                             stride);
  SetupAttributes(upVertices_, stride, 0);
  // The element buffer is filled through the array target, then bound where the vertex array reads it.
  UINT istart = StreamUpload(upIndices_, upIndexCap_, upIndexPos_, indices, size_t(n) * isize, isize);
  glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
  boundArrayBuffer_ = upVertices_;
  if (boundElementBuffer_ != upIndices_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, upIndices_);
    boundElementBuffer_ = upIndices_;
  }
  glDrawElementsBaseVertex(GLPrimitive(type), GLsizei(n), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(istart)), GLint(vstart / stride));
  return D3D_OK;
}

}  // namespace platform
