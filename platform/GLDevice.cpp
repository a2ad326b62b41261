/*
 * Runs a Direct3D 9 style device on an OpenGL context: creation, clears, presenting, resources and
 * surface copies. Create prepares the window, then Init makes the context, the back buffer and the
 * GL objects the device keeps. Drawing goes to target_ and depth_ through drawFbo_; copies use
 * readFbo_ and copyFbo_ and bind drawFbo_ again before they return. Calls that disturb GL state
 * mark it in glDirty_, to be set again from the render states, and changed attachments wait in
 * fboDirty_ for BindTargetFramebuffer. Pictures are stored top row first, and Present turns them
 * over for the window.
 */
#include "platform/GLDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/GLEntryPoints.h"
#include "platform/GLMatrix.h"
#include "platform/Platform.h"
#include "platform/GLStates.h"
#include "platform/Platform.h"

namespace platform {

// ---- Creation ----

PresentRect FitPicture(int width, int height, int intoWidth, int intoHeight) {
  // A picture or window without area has no scale; the whole target is returned, which also keeps
  // the divisions below from dividing by zero.
  if (width <= 0 || height <= 0 || intoWidth <= 0 || intoHeight <= 0) return {0, 0, intoWidth, intoHeight};
  // The smaller of the two scales, in whole pixels: the wider picture fills
  // the width, the taller one the height.
  const int64_t byWidth = int64_t(intoWidth) * height, byHeight = int64_t(intoHeight) * width;
  // An 800x600 picture into 1920x1080 compares 1920*600 = 1152000 with 1080*800 = 864000. The
  // height is the tighter side, so w is 864000/600 = 1440, h is 1080, and the picture starts at x
  // 240, y 0. The products are 64-bit so that large sizes do not overflow.
  const int w = byWidth <= byHeight ? intoWidth : int(byHeight / height);
  const int h = byWidth <= byHeight ? int(byWidth / width) : intoHeight;
  return {(intoWidth - w) / 2, (intoHeight - h) / 2, w, h};
}

// In windowed mode the caller's params are filled in where they hold zero or an unknown format, so
// the caller can read back the size chosen. The device is written to out only when Init has
// succeeded.
HRESULT GLDevice::Create(SDL_Window* window, D3DPRESENT_PARAMETERS& params, GLDevice** out) {
  if (!window || !out || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return D3DERR_NOTAVAILABLE;
  if (!params.Windowed) {
    // Full screen: the record's mode when the display has one of its size.
    // Otherwise the window covers the display as it is, and Present scales
    // the picture to fit it whole (a mode of another size would show a part
    // of the picture, or the picture out of shape).
    SDL_DisplayMode want{SDL_PIXELFORMAT_RGB888, int(params.BackBufferWidth), int(params.BackBufferHeight),
                         int(params.FullScreen_RefreshRateInHz), nullptr};
    SDL_DisplayMode mode;
    // SDL gives a negative index when it cannot tell the display; the first display is used then.
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    // SDL's closest mode may be larger than the one asked for, so the size is compared before the
    // mode is taken.
    if (SDL_GetClosestDisplayMode(display, &want, &mode) && mode.w == want.w && mode.h == want.h) {
      SDL_SetWindowDisplayMode(window, &mode);
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    } else {
      // The window covers the display before it asks for full screen: a
      // desktop without a window manager grants no full screen of its own.
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
      }
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
  } else {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // The drawable size is in pixels, which can differ from the window's own units on a
    // high-density display; the window size only stands in when there is no drawable size yet.
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window, &w, &h);
    if (params.BackBufferWidth == 0) params.BackBufferWidth = UINT(std::max(w, 1));
    if (params.BackBufferHeight == 0) params.BackBufferHeight = UINT(std::max(h, 1));
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  // Windowed sizes are at least 1 by now, so this turns away full-screen requests that name no
  // size.
  if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
  if (params.BackBufferCount == 0) params.BackBufferCount = 1;
  SetUpHeapForDrawing();
  auto* dev = new GLDevice();
  std::string error;
  if (!dev->Init(window, params, &error)) {
    platform::LogFailure("GL device: " + error);
    // Init returns at its first failure without undoing anything; what it had made by then is left
    // for the destructor.
    dev->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *out = dev;
  return D3D_OK;
}

bool GLDevice::Init(SDL_Window* window, const D3DPRESENT_PARAMETERS& params, std::string* error) {
  // A context already made for this window is taken over before a new one is created.
  auto context = static_cast<SDL_GLContext>(TakeProbeContext(window));
  if (!context) context = SDL_GL_CreateContext(window);
  if (!context) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // The link is filled in before the next step that can fail, so that the destructor finds the
  // context and deletes it on every later failure.
  ctx_ = std::make_shared<GLContextLink>();
  ctx_->window = window;
  ctx_->context = context;
  ctx_->device = this;
  ctx_->thread = std::this_thread::get_id();
  if (!ctx_->MakeCurrent()) {
    if (error) *error = std::string("cannot make the GL context current: ") + SDL_GetError();
    return false;
  }
  // epoxy gives the version as ten times the major number plus the minor: 33 is OpenGL 3.3, and
  // 4.6 is reported as 46.
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is needed, the driver gives " + std::to_string(epoxy_gl_version() / 10) + "." +
                        std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  BindGLEntryPoints();
  ctx_->s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  // Clearing a texture without a framebuffer is core from OpenGL 4.4; older drivers may still
  // offer it as an extension.
  ctx_->clearTexture = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_clear_texture");
  pp_ = params;
  // Immediate presentation turns the wait for the vertical blank off; every other interval becomes
  // a wait for one blank.
  SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

  GLint maxSamples = 0, maxTexture = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  D3DMULTISAMPLE_TYPE ms = pp_.MultiSampleType;
  // The enumeration's values from 2 upwards are the sample counts themselves, but NONMASKABLE has
  // the value 1, so it is given a real count before it is compared with the driver's limit.
  if (ms == D3DMULTISAMPLE_NONMASKABLE) ms = D3DMULTISAMPLE_4_SAMPLES;
  if (int(ms) > maxSamples) {
    if (error) *error = std::to_string(int(ms)) + " samples asked, the driver gives at most " + std::to_string(maxSamples);
    return false;
  }

  D3DFORMAT bbFormat = pp_.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : pp_.BackBufferFormat;
  backBuffer_ = new GLSurface(ctx_, GLSurface::kRenderTarget,
                              {bbFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ms, 0,
                               pp_.BackBufferWidth, pp_.BackBufferHeight});
  if (!backBuffer_->valid()) {
    if (error) *error = "the back buffer could not be made";
    return false;
  }
  // GL does not scale or flip while it resolves samples, so a multisampled back buffer needs a
  // single-sample copy of the same size, which Present resolves into and then blits to the window.
  if (ms >= D3DMULTISAMPLE_2_SAMPLES) {
    resolve_ = new GLSurface(ctx_, GLSurface::kRenderTarget,
                             {bbFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                              D3DMULTISAMPLE_NONE, 0, pp_.BackBufferWidth, pp_.BackBufferHeight});
  }
  if (pp_.EnableAutoDepthStencil) {
    // The depth buffer takes the back buffer's sample count: GL calls a framebuffer incomplete
    // when its attachments differ in samples.
    depth_ = new GLSurface(ctx_, GLSurface::kDepthStencil,
                           {pp_.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                            ms, 0, pp_.BackBufferWidth, pp_.BackBufferHeight});
    if (!depth_->valid()) {
      if (error) *error = "the depth buffer could not be made";
      return false;
    }
  }
  target_ = backBuffer_;
  // target_ and backBuffer_ now point to one surface and are released separately, so target_ needs
  // a reference of its own.
  target_->AddRef();

  glGenFramebuffers(1, &drawFbo_);
  glGenFramebuffers(1, &readFbo_);
  glGenFramebuffers(1, &copyFbo_);
  glGenVertexArrays(1, &vao_);
  // A core-profile context draws only with a vertex array bound.
  glBindVertexArray(vao_);
  glGenSamplers(kMaxTextureStages, samplers_);
  const uint32_t white = 0xFFFFFFFFu;
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  // GL expects a full chain of mip levels unless told otherwise; without this limit the texture
  // would be incomplete under a mipmapping filter and would not read as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The new samplers hold GL's defaults, so each of them counts as out of date from the start.
  for (bool& d : samplerDirty_) d = true;
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Rows are stored top first, so sprite coordinates start at the lower left of GL's view.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  // Direct3D takes a flat-shaded primitive's colour from its first vertex, GL by default from its
  // last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // GL's default alignment of 4 would pad rows: five pixels of two bytes would be taken as 12
  // bytes instead of 10.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (ms >= D3DMULTISAMPLE_2_SAMPLES) glEnable(GL_MULTISAMPLE);

  state_.Reset(pp_.EnableAutoDepthStencil != 0, pp_.BackBufferWidth, pp_.BackBufferHeight);

  // The starting values stand if the query writes nothing; the upper one goes into the caps as the
  // largest point size.
  GLfloat pointRange[2] = {1, 64};
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
  caps_ = LayerCaps(DWORD(maxTexture), pointRange[1]);
  // An error flag still raised at this point makes the whole creation fail.
  return glGetError() == GL_NO_ERROR;
}

GLDevice::~GLDevice() {
  // GL names can only be deleted with their context current, so everything that owns one goes
  // first and the context last. When it cannot be made current, these releases are skipped and
  // only the context is deleted.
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
    glDeleteTextures(1, &whiteTexture_);
    if (upVertices_) glDeleteBuffers(1, &upVertices_);
    if (upIndices_) glDeleteBuffers(1, &upIndices_);
  }
  if (ctx_) {
    // Resources made by this device share the link and may outlive it; the cleared fields tell
    // them that the context and the device are gone.
    ctx_->alive = false;
    ctx_->device = nullptr;
    if (ctx_->context) {
      SDL_GL_MakeCurrent(ctx_->window, nullptr);
      SDL_GL_DeleteContext(static_cast<SDL_GLContext>(ctx_->context));
    }
  }
}

void GLDevice::ForgetSurface(GLSurface* s) {
  // Only a surface attached at the moment matters; the framebuffer is then put together anew
  // before its next use.
  if (target_ == s || depth_ == s) fboDirty_ = true;
}

void GLDevice::ForgetTexture(GLTexture* t) {
  // GL hands deleted names out again. Without this, a new texture given the old name would be
  // taken for one already bound.
  for (int i = 0; i < kMaxTextureStages; ++i)
    if (boundTextures_[i] == t->Name()) boundTextures_[i] = 0;
}

void GLDevice::ForgetBuffer(GLuint buffer) {
  // Zero is a real binding (no buffer), so ~0u stands for "not known": a new buffer that gets the
  // deleted one's name does not compare as bound.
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
  // The caller gets a reference of its own and must release it, as COM's rules ask;
  // GetRenderTarget and GetDepthStencilSurface do the same.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

// ---- Frames ----

HRESULT GLDevice::BeginScene() {
  // Scenes do not nest: a second BeginScene before EndScene is refused, and so is an EndScene
  // without a scene.
  if (inScene_) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  inScene_ = true;
  return D3D_OK;
}

HRESULT GLDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();  // draws the queue
  inScene_ = false;
  return D3D_OK;
}

// The device's framebuffer stays bound between calls; it is rebound when its attachments change.
void GLDevice::BindTargetFramebuffer() {
  // Returning early relies on drawFbo_ still being bound, which is why every call that binds
  // another framebuffer puts it back.
  if (!fboDirty_) return;
  BeforeGLChange();
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  target_->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  // Depth and stencil are both detached first. A new buffer with depth alone replaces only the
  // depth attachment, and the old buffer's stencil would otherwise stay attached.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (depth_) {
    GLPixelFormat pf;
    GLFormatFor(depth_->desc().Format, pf);
    depth_->Attach(GL_FRAMEBUFFER, pf.format == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
  }
  fboDirty_ = false;
}

HRESULT GLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  // A count without rectangles, flags that name nothing to clear, and a depth or stencil clear
  // without a depth buffer are all refused before GL is touched.
  if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
  // This draws the queue, as in EndScene, so draws made before the clear reach GL before it.
  ctx_->MakeCurrent();
  BindTargetFramebuffer();
  // Depth alone on a buffer with a stencil that holds one value everywhere: clearing the stencil
  // to that value with the depth leaves it as it was, and drivers clear depth and stencil together
  // much faster than depth alone, which reads and keeps each pixel's stencil.
  if ((flags & D3DCLEAR_ZBUFFER) && !(flags & D3DCLEAR_STENCIL) && HasStencil(depth_->desc().Format)) {
    DWORD held = 0;
    if (depth_->StencilHoldsOneValue(held)) {
      // From here on the call is a stencil clear too, so the stencil mask is opened and the
      // bookkeeping below records the held value again.
      flags |= D3DCLEAR_STENCIL;
      stencil = held;
    }
  }
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorOf(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // glClear obeys the write masks, while a Direct3D clear ignores the render states behind them.
    // Each buffer's mask is therefore opened before it is cleared.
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
  // Only a clear without rectangles whose viewport starts at the corner and reaches both far edges
  // can skip the scissor.
  if (count == 0 && v.X == 0 && v.Y == 0 && v.Width >= td.Width && v.Height >= td.Height) {
    // The whole target: a clear without scissoring, which drivers do fastest.
    glDisable(GL_SCISSOR_TEST);
    glClear(mask);
    // A depth buffer larger than the target keeps what it held beyond it.
    if (flags & D3DCLEAR_STENCIL)
      depth_->StencilCleared(depth_->desc().Width <= td.Width && depth_->desc().Height <= td.Height, stencil);
    glDirty_ |= kGLColorMask | kGLDepth | kGLStencil | kGLScissor;
    return D3D_OK;
  }
  // A clear of a part can leave two stencil values in the buffer, so it is recorded as not
  // covering the whole.
  if (flags & D3DCLEAR_STENCIL) depth_->StencilCleared(false, stencil);
  glEnable(GL_SCISSOR_TEST);
  // With a viewport at (100, 100) of 200x200, a rectangle from (50, 50) to (150, 150) becomes a
  // scissor at (100, 100) of 50x50. Rows are stored top first, so y needs no turning over. A
  // rectangle wholly outside clears nothing.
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

// The source and target rectangles, the window and the dirty region are ignored: the whole back
// buffer goes to the device's own window.
HRESULT GLDevice::Present(const RECT*, const RECT*, HWND, const void*) {
  if (!ctx_->MakeCurrent()) return D3DERR_DEVICELOST;
  GLsizei w = GLsizei(pp_.BackBufferWidth), h = GLsizei(pp_.BackBufferHeight);
  // The scissor test also cuts blits and clears, so one left over from drawing would cut the
  // picture.
  glDisable(GL_SCISSOR_TEST);
  GLSurface* source = backBuffer_;
  if (resolve_) {
    // Samples are resolved at equal size first; the scaling and the flip follow in a second blit
    // from the single-sample copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    backBuffer_->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_);
    resolve_->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolve_;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  source->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  // Framebuffer 0 is the window itself.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(ctx_->window, &dw, &dh);
  // A window of another size than the picture (full screen on a display
  // without the picture's mode) shows it whole, scaled to fit, with black
  // bars on the sides it does not fill.
  const PresentRect to = FitPicture(w, h, dw, dh);
  // An 800x600 picture in a 1920x1080 window leaves 240 columns on each side. The whole window is
  // cleared to black, and the picture is then drawn over the middle.
  if (to.width != dw || to.height != dh) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The one flip: the back buffer's top row goes to the top of the window.
  glBlitFramebuffer(0, 0, w, h, to.x, to.y + to.height, to.x + to.width, to.y, GL_COLOR_BUFFER_BIT,
                    (to.width == w && to.height == h) ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(ctx_->window);
  // fboDirty_ may be clear here, and BindTargetFramebuffer would then bind nothing, so the
  // device's framebuffer is put back by hand.
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glDirty_ |= kGLScissor | kGLColorMask;
  return D3D_OK;
}

// ---- Resources ----

HRESULT GLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, void*) {
  // Sizes past the limit told in the caps are refused here, before a texture is made.
  if (!texture || !width || !height || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight)
    return D3DERR_INVALIDCALL;
  // Direct3D allows render-target textures in the default pool only.
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  auto* t = new GLTexture(ctx_, width, height, levels, usage, format, pool);
  if (!t->valid()) {
    // A texture that could not be made is dropped here, and the caller's pointer is left as it
    // was.
    t->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *texture = t;
  return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void*) {
  if (!buffer || !length) return D3DERR_INVALIDCALL;
  auto* b = new GLVertexBuffer(ctx_, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
  if (!b->valid()) {
    b->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *buffer = b;
  return D3D_OK;
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void*) {
  // Indices are either 16 or 32 bits wide; any other format is refused.
  if (!buffer || !length || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  auto* b = new GLIndexBuffer(ctx_, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
  if (!b->valid()) {
    b->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *buffer = b;
  return D3D_OK;
}

namespace {
// A device-pool surface of the kind; D3DERR_NOTAVAILABLE when GL cannot make it.
HRESULT MakeDeviceSurface(const ContextRef& ctx, GLSurface::Kind kind, const D3DSURFACE_DESC& desc,
                          IDirect3DSurface9** surface) {
  // The surface is made first and then asked whether it is valid; an invalid one is released, and
  // the caller's pointer is not written.
  auto* s = new GLSurface(ctx, kind, desc);
  if (!s->valid()) {
    s->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *surface = s;
  return D3D_OK;
}
}  // namespace

// The quality level, the lockable flag and the shared handle are ignored; the surface's
// description records quality 0.
HRESULT GLDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD,
                                     BOOL, IDirect3DSurface9** surface, void*) {
  if (!surface || !width || !height) return D3DERR_INVALIDCALL;
  return MakeDeviceSurface(ctx_, GLSurface::kRenderTarget,
                           {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ms, 0, width, height},
                           surface);
}

HRESULT GLDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                            DWORD, BOOL, IDirect3DSurface9** surface, void*) {
  if (!surface || !width || !height || !IsDepthFormat(format)) return D3DERR_INVALIDCALL;
  return MakeDeviceSurface(ctx_, GLSurface::kDepthStencil,
                           {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ms, 0, width, height},
                           surface);
}

HRESULT GLDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void*) {
  // A format for which FormatBytes gives zero is refused. The surface is of the memory kind
  // whatever pool is asked for, and the pool is only noted in its description.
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

// When the shader cannot be made, the caller's pointer is set to null and the reason stays in
// shaderError_.
HRESULT GLDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  if (!function || !shader) return D3DERR_INVALIDCALL;
  *shader = GLVertexShader::Create(function, &shaderError_);
  return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  if (!function || !shader) return D3DERR_INVALIDCALL;
  *shader = GLPixelShader::Create(function, &shaderError_);
  // A failed pixel shader is also logged, besides the error returned.
  if (!*shader) platform::LogFailure("CreatePixelShader: " + shaderError_);
  return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Surfaces ----

HRESULT GLDevice::StretchRect(IDirect3DSurface9* source, const RECT* sr, IDirect3DSurface9* dest, const RECT* dr,
                              D3DTEXTUREFILTERTYPE filter) {
  if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
  GLSurface* s = AsGLSurface(source);
  GLSurface* d = AsGLSurface(dest);
  // The source may be multisampled, which makes this a resolve; a multisampled destination is
  // refused, and so is a surface without GL storage on either side.
  if (!s->HasGLStorage() || !d->HasGLStorage() || d->IsMultisampled()) return D3DERR_INVALIDCALL;
  bool depth = s->kind() == GLSurface::kDepthStencil;
  // Depth copies only to depth, and colour only to colour.
  if (depth != (d->kind() == GLSurface::kDepthStencil)) return D3DERR_INVALIDCALL;
  RECT a = sr ? *sr : RECT{0, 0, int32_t(s->desc().Width), int32_t(s->desc().Height)};
  RECT b = dr ? *dr : RECT{0, 0, int32_t(d->desc().Width), int32_t(d->desc().Height)};
  ctx_->MakeCurrent();
  // Errors left from earlier calls are dropped, so the check at the end answers for this copy
  // alone. A pair of rectangles that GL refuses, such as a scaled resolve, comes back as
  // D3DERR_INVALIDCALL through that check.
  ClearGLErrors();
  glDisable(GL_SCISSOR_TEST);
  GLenum att = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  s->Attach(GL_READ_FRAMEBUFFER, att);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFbo_);
  d->Attach(GL_DRAW_FRAMEBUFFER, att);
  // The copy can bring in differing stencil values, so the destination no longer counts as holding
  // one value, which Clear relies on when it clears depth alone.
  if (depth) d->StencilWritten();
  // GL accepts only nearest filtering for depth and stencil, so a linear filter is honoured for
  // colour alone.
  glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                    depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                    (filter == D3DTEXF_LINEAR && !depth) ? GL_LINEAR : GL_NEAREST);
  // copyFbo_ serves colour and depth copies in turn. A depth image left attached would join the
  // next colour copy and could make the framebuffer incomplete.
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
  // A rectangle that reaches outside the surface is refused, not cut to fit.
  if (r.left < 0 || r.top < 0 || r.right > int32_t(d.Width) || r.bottom > int32_t(d.Height)) return D3DERR_INVALIDCALL;
  if (s->kind() == GLSurface::kMemory) {
    // The colour's four bytes are copied as they stand, so only formats of four bytes a pixel are
    // filled. With a pitch of 1024, pixel (3, 2) lies at byte 2*1024 + 3*4 = 2060.
    if (FormatBytes(d.Format) != 4 || !s->Bits()) return D3DERR_INVALIDCALL;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) std::memcpy(s->Bits() + size_t(y) * s->Pitch() + size_t(x) * 4, &color, 4);
    return D3D_OK;
  }
  if (s->kind() == GLSurface::kDepthStencil) return D3DERR_INVALIDCALL;
  // A new render target filled with zero whole: it reads zero until first used, storage or not.
  const bool whole = r.left == 0 && r.top == 0 && r.right == int32_t(d.Width) && r.bottom == int32_t(d.Height);
  // Returning here leaves GL untouched, so the queue is not drawn and no framebuffer is switched.
  if (color == 0 && whole && s->StillZero()) return D3D_OK;
  ctx_->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, copyFbo_);
  s->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  float c[4];
  ColorOf(color, c);
  // glClear fills the whole attachment; the scissor holds it to the rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  // Detached for the same reason as in StretchRect, before drawFbo_ is bound again.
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
  // The destination is memory: a plain surface or a level of a texture with a memory copy.
  if (!s->HasGLStorage() || s->kind() == GLSurface::kDepthStencil || !d->Bits() ||
      sd.Width != dd.Width || sd.Height != dd.Height || !GLFormatFor(dd.Format, pf) || pf.compressed)
    return D3DERR_INVALIDCALL;
  ctx_->MakeCurrent();
  ClearGLErrors();
  glDisable(GL_SCISSOR_TEST);
  GLsizei w = GLsizei(sd.Width), h = GLsizei(sd.Height);
  // Only a multisampled source needs this surface; it stays null otherwise.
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
    // The read below then takes the resolved copy, since GL refuses glReadPixels on a multisampled
    // framebuffer.
    s = temp;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  s->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The layout comes from the destination's format, so GL converts the pixels where the two
  // formats differ. Compressed formats were refused above because glReadPixels cannot write them.
  glReadPixels(0, 0, w, h, pf.format, pf.type, d->Bits());
  d->MemoryChanged();
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  // Released only after the read, because s still points to it until then.
  if (temp) temp->Release();
  glDirty_ |= kGLScissor | kGLColorMask;
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  // There is one render target, at index 0, and it cannot be taken away: a null surface is
  // refused.
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  GLSurface* s = AsGLSurface(surface);
  if (!(s->desc().Usage & D3DUSAGE_RENDERTARGET) || !s->HasGLStorage()) return D3DERR_INVALIDCALL;
  AssignRef(target_, s);
  // The attachment is only marked here, so several changes of target or depth between two draws
  // cost one rebinding.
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
  // Null is allowed and takes the depth buffer away; Clear then refuses depth and stencil flags.
  if (s && s->kind() != GLSurface::kDepthStencil) return D3DERR_INVALIDCALL;
  AssignRef(depth_, s);
  fboDirty_ = true;
  glDirty_ |= kGLDepth | kGLStencil;
  return D3D_OK;
}

HRESULT GLDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  // Having no depth buffer is a normal state and has its own answer, apart from the one for a
  // wrong call.
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->AddRef();
  *surface = depth_;
  return D3D_OK;
}

}  // namespace platform
