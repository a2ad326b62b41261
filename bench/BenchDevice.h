// An offscreen window with a GL device for the benchmarks (SDL's offscreen
// driver unless another is chosen), and a second GL context on the same
// window for the bare programs. The bare programs never draw in the
// device's context: what they bind, delete or leave in error would be
// unknown to the device's caches. Every benchmark file has its own window,
// so each side makes its context current before it runs (UseDevice,
// UseBare): the device itself only switches contexts in its resources'
// calls and at BeginScene, EndScene and Present.
#pragma once
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "bench/BenchPair.h"
#include "platform/Window.h"
#include "platform/d3d9.h"

struct BenchDevice {
  std::unique_ptr<platform::Window> window;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  bool ok = false;
  SDL_GLContext deviceContext = nullptr, bareContext = nullptr;
  BenchDevice(const char* caption, int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::WindowDesc desc;
    desc.caption = caption;
    desc.width = width;
    desc.height = height;
    window.reset(platform::Window::Create(desc, nullptr));
    if (!window) return;
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return;
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window->Handle();
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ok = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Handle(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) ==
         D3D_OK;
    if (ok) deviceContext = SDL_GL_GetCurrentContext();
  }
  ~BenchDevice() {
    if (bareContext) SDL_GL_DeleteContext(bareContext);
  }
  BenchDevice(const BenchDevice&) = delete;
  BenchDevice& operator=(const BenchDevice&) = delete;

  // The device's context, for the engine's side.
  void UseDevice() const {
    if (SDL_GL_GetCurrentContext() != deviceContext) SDL_GL_MakeCurrent(window->Handle(), deviceContext);
  }
  // The bare programs' own context (made on first use); false when GL cannot make it.
  bool UseBare() {
    if (!ok) return false;
    if (!bareContext) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      bareContext = SDL_GL_CreateContext(window->Handle());  // current once made
      if (!bareContext) return false;
      SDL_GL_SetSwapInterval(0);
    }
    return SDL_GL_GetCurrentContext() == bareContext || SDL_GL_MakeCurrent(window->Handle(), bareContext) == 0;
  }
};

// A linked program of the two shader sources.
inline GLuint BenchProgram(const char* vs, const char* fs) {
  GLuint p = glCreateProgram();
  for (auto [type, src] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
    GLuint sh = glCreateShader(type);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    glAttachShader(p, sh);
    glDeleteShader(sh);
  }
  glLinkProgram(p);
  return p;
}

// A size x size texture of one colour (0xAARRGGBB), linearly filtered, bound
// to unit 0 with no sampler object over it.
inline GLuint BenchSolidTexture(int size, uint32_t argb) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  std::vector<uint32_t> texels(size_t(size) * size, argb);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindSampler(0, 0);
  return tex;
}

// A bare program's draw target: a framebuffer of a colour renderbuffer and,
// when asked, a depth-stencil one, bound from its making; deleted with it.
class BareTarget {
 public:
  BareTarget(int width, int height, bool depth) {
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(depth ? 2 : 1, buffers_);
    for (int i = 0; i < (depth ? 2 : 1); ++i) {
      glBindRenderbuffer(GL_RENDERBUFFER, buffers_[i]);
      glRenderbufferStorage(GL_RENDERBUFFER, i ? GL_DEPTH24_STENCIL8 : GL_RGBA8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, i ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                GL_RENDERBUFFER, buffers_[i]);
    }
  }
  ~BareTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, buffers_);
    glDeleteFramebuffers(1, &fbo_);
  }
  BareTarget(const BareTarget&) = delete;
  BareTarget& operator=(const BareTarget&) = delete;

 private:
  GLuint fbo_ = 0, buffers_[2] = {};
};

// Attributes 0-2 of the bound vertex array over the bound buffer, for
// vertices of a position (3 floats), a colour (BGRA bytes) and a texture
// coordinate (2 floats) in that order.
inline void BenchColouredVertexLayout(GLsizei stride) {
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
  for (GLuint a : {0u, 1u, 2u}) glEnableVertexAttribArray(a);
}

// A bare GL draw between device frames: binds its own vertex array, buffer
// and program, and puts the device's bindings back when it ends, so the
// device's caches stay true. Other GL state is the device's last draw's
// (culling, blending, depth) unless the draw sets it with Set.
class BareGLDraw {
 public:
  BareGLDraw(GLuint& vao, GLuint& vbo, GLuint program) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer_);
    if (!vao) {
      glGenVertexArrays(1, &vao);
      glGenBuffers(1, &vbo);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glUseProgram(program);
  }
  ~BareGLDraw() {
    for (int i = capCount_; i-- > 0;) (caps_[i].wasOn ? glEnable : glDisable)(caps_[i].cap);
    glBindVertexArray(static_cast<GLuint>(vao_));
    glUseProgram(static_cast<GLuint>(program_));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer_));
  }
  BareGLDraw(const BareGLDraw&) = delete;
  BareGLDraw& operator=(const BareGLDraw&) = delete;

  // Turns a capability on or off for this draw; the device's setting comes back at the end.
  void Set(GLenum cap, bool on) {
    if (capCount_ == kMaxCaps) return;
    caps_[capCount_++] = {cap, glIsEnabled(cap) == GL_TRUE};
    (on ? glEnable : glDisable)(cap);
  }

 private:
  static constexpr int kMaxCaps = 8;
  struct SavedCap {
    GLenum cap;
    bool wasOn;
  };
  GLint vao_ = 0, program_ = 0, buffer_ = 0;
  SavedCap caps_[kMaxCaps] = {};
  int capCount_ = 0;
};

// A pair of GL sides: a Bare made (and deleted) in the device's bare context,
// engine() in the device's context against bareSide(bare) in the bare one;
// beforeEngine() and beforeBare(bare) run outside the timed spans. The
// device's context is current at the end. False when there is no bare context.
template <class Bare, class Engine, class BareSide, class BeforeEngine, class BeforeBare>
bool RunGLPair(benchmark::State& state, BenchDevice& device, Engine&& engine, BareSide&& bareSide,
               BeforeEngine&& beforeEngine, BeforeBare&& beforeBare, const std::string& unit = "ms") {
  if (!device.UseBare()) {
    device.UseDevice();
    state.SkipWithError("no GL context for the bare program");
    return false;
  }
  {
    Bare bare;
    vlbench::RunPair(
        state, engine, [&] { bareSide(bare); },
        [&] {
          device.UseDevice();
          beforeEngine();
        },
        [&] {
          device.UseBare();
          beforeBare(bare);
        },
        unit);
    device.UseBare();
  }
  device.UseDevice();
  return true;
}

template <class Bare, class Engine>
bool RunGLPair(benchmark::State& state, BenchDevice& device, Engine&& engine, const std::string& unit = "ms") {
  return RunGLPair<Bare>(
      state, device, engine, [](Bare& bare) { bare.Frame(); }, [] {}, [](Bare&) {}, unit);
}
