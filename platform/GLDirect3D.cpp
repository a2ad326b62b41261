// The Direct3D object of the OpenGL back end: adapters are SDL's displays,
// devices are GL contexts on SDL windows.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/GLDevice.h"
#include "platform/GLEntryPoints.h"
#include "platform/Window.h"
#include "platform/d3d9ref.h"

namespace platform {
namespace {

Direct3DFactory& Factory() {
  static Direct3DFactory f;
  return f;
}

// What a GL context of the kind the devices use can do, probed once.
struct GLProbe {
  bool done = false;
  bool ok = false;
  std::string renderer;
  int maxSamples = 0;
  // The largest target the context draws, each way: a texture, a
  // renderbuffer and a viewport all hold it.
  int maxTargetWidth = 0, maxTargetHeight = 0;
};

// The context the probe made on the game's window, kept for the first device made on that window.
struct SpareContext {
  Uint32 windowId = 0;
  SDL_GLContext context = nullptr;
};

SpareContext& Spare() {
  static SpareContext s;
  return s;
}

// Whether Direct3DCreate9 holds the GL library loaded (until CloseVideo).
bool& GLLibraryHeld() {
  static bool held = false;
  return held;
}

void DropSpareContext() {
  if (Spare().context) SDL_GL_DeleteContext(Spare().context);
  Spare() = {};
}

GLProbe& Probe() {
  static GLProbe p;
  if (p.done) return p;
  p.done = true;
  SDL_Window* prevWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext prevContext = SDL_GL_GetCurrentContext();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  // On the game's window when it has one: its device then takes the context
  // instead of making its own. Otherwise on a hidden window made for this.
  SDL_Window* game = OpenGLWindow();
  SDL_Window* w = game ? game : SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (w) {
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (c) {
      const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      p.renderer = r ? r : "";
      glGetIntegerv(GL_MAX_SAMPLES, &p.maxSamples);
      GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
      glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
      p.maxTargetWidth = std::min({texture, renderbuffer, viewport[0]});
      p.maxTargetHeight = std::min({texture, renderbuffer, viewport[1]});
      p.ok = epoxy_gl_version() >= 33;
      if (p.ok) BindGLEntryPoints();
      SDL_GL_MakeCurrent(w, nullptr);
      if (game && p.ok) {
        DropSpareContext();
        Spare() = {SDL_GetWindowID(game), c};
      } else {
        SDL_GL_DeleteContext(c);
      }
    }
    if (!game) SDL_DestroyWindow(w);
  }
  if (prevContext) SDL_GL_MakeCurrent(prevWindow, prevContext);
  return p;
}

D3DFORMAT FormatOfSDL(Uint32 f) {
  switch (SDL_BITSPERPIXEL(f)) {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    default: return D3DFMT_X8R8G8B8;
  }
}

bool IsDisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

bool IsBackBufferFormat(D3DFORMAT f) {
  return IsDisplayFormat(f) || f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_UNKNOWN;
}

class GLDirect3D : public D3DRefCounted<IDirect3D9> {
 public:
  // A context no device took is not kept past the object that probed.
  ~GLDirect3D() override { DropSpareContext(); }

  UINT GetAdapterCount() override {
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? UINT(n) : 0;
  }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter >= GetAdapterCount() || !id) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    const GLProbe& p = Probe();
    const char* display = SDL_GetDisplayName(int(adapter));
    std::string desc = p.renderer.empty() ? "OpenGL" : p.renderer;
    if (adapter > 0) desc += " (" + std::string(display ? display : "display") + " " + std::to_string(adapter + 1) + ")";
    std::snprintf(id->Description, sizeof id->Description, "%s", desc.c_str());
    const char* driver = SDL_GetCurrentVideoDriver();
    std::snprintf(id->Driver, sizeof id->Driver, "%s", driver ? driver : "");
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "%s", display ? display : "");
    return D3D_OK;
  }

  // Modes of a display in the given format, without repeats, in SDL's order.
  std::vector<D3DDISPLAYMODE> Modes(UINT adapter, D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> out;
    if (adapter >= GetAdapterCount()) return out;
    int n = SDL_GetNumDisplayModes(int(adapter));
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(int(adapter), i, &m) != 0 || FormatOfSDL(m.format) != format) continue;
      D3DDISPLAYMODE d{UINT(m.w), UINT(m.h), UINT(m.refresh_rate), format};
      auto same = [&](const D3DDISPLAYMODE& o) {
        return o.Width == d.Width && o.Height == d.Height && o.RefreshRate == d.RefreshRate;
      };
      if (std::none_of(out.begin(), out.end(), same)) out.push_back(d);
    }
    return out;
  }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override { return UINT(Modes(adapter, format).size()); }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
    auto modes = Modes(adapter, format);
    if (mode >= modes.size() || !out) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter >= GetAdapterCount() || !mode) return D3DERR_INVALIDCALL;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(int(adapter), &m) != 0) return D3DERR_NOTAVAILABLE;
    *mode = {UINT(m.w), UINT(m.h), UINT(m.refresh_rate), FormatOfSDL(m.format)};
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL) override {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !Probe().ok) return D3DERR_NOTAVAILABLE;
    return IsDisplayFormat(adapterFormat) && IsBackBufferFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                            D3DFORMAT format) override {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    GLPixelFormat pf;
    if (!GLFormatFor(format, pf)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) && !IsDepthFormat(format)) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pf.compressed || IsDepthFormat(format))) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                     D3DMULTISAMPLE_TYPE ms, DWORD* quality) override {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    if (quality) *quality = 0;
    GLPixelFormat pf;
    if (type != D3DDEVTYPE_HAL || !GLFormatFor(format, pf) || pf.compressed) return D3DERR_NOTAVAILABLE;
    if (ms == D3DMULTISAMPLE_NONE) {
      if (quality) *quality = 1;
      return D3D_OK;
    }
    int samples = ms == D3DMULTISAMPLE_NONMASKABLE ? 4 : int(ms);
    if (samples < 2 || samples > Probe().maxSamples) return D3DERR_NOTAVAILABLE;
    if (quality) *quality = 1;
    return D3D_OK;
  }

  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT depth) override {
    if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
    return IsDepthFormat(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter >= GetAdapterCount() || !caps) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // A device draws into textures as large as its largest target: the
    // texture sizes here are what a texture, a back buffer and a viewport all
    // hold (a render target of the back buffer's size is a texture).
    const GLProbe& p = Probe();
    if (!p.ok) return D3DERR_NOTAVAILABLE;
    *caps = LayerCaps(0, 64.0f);
    caps->MaxTextureWidth = DWORD(p.maxTargetWidth);
    caps->MaxTextureHeight = DWORD(p.maxTargetHeight);
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter >= GetAdapterCount() || !params) return D3DERR_INVALIDCALL;
    // Exactly one kind of vertex processing must be named.
    DWORD vp = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                        D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
      return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!IsBackBufferFormat(params->BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (params->EnableAutoDepthStencil && !IsDepthFormat(params->AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus;
    GLDevice* dev = nullptr;
    HRESULT hr = GLDevice::Create(window, *params, &dev);
    if (FAILED(hr)) return hr;
    *device = dev;
    return D3D_OK;
  }
};

}  // namespace

void CloseVideo() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  DropSpareContext();
  if (GLLibraryHeld()) SDL_GL_UnloadLibrary();
  GLLibraryHeld() = false;
  while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void* TakeProbeContext(SDL_Window* window) {
  SpareContext& s = Spare();
  if (!s.context || !window || SDL_GetWindowID(window) != s.windowId) return nullptr;
  void* c = s.context;
  s = {};
  return c;
}

void SetDirect3DFactory(Direct3DFactory factory) { Factory() = std::move(factory); }

}  // namespace platform

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (platform::Factory()) return platform::Factory()(sdkVersion);
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (!platform::OpenVideo(nullptr)) return nullptr;
  // The GL library stays loaded while the video subsystem is open, so that
  // closing a window does not unload the driver under the device layer.
  bool& held = platform::GLLibraryHeld();
  if (!held) held = SDL_GL_LoadLibrary(nullptr) == 0;
  if (!held) return nullptr;
  return new platform::GLDirect3D();
}
