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

#include <cstdint>
#include <cstdlib>
#include <functional>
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

// The device of the interface benchmarks (desktop, text layer), 1024 x 768:
// the interface draws on the one device of the game, whose resources (the
// glyph points, the programs it caches) the interface keeps from frame to
// frame; two devices in turn would hand one the other's.
inline BenchDevice& InterfaceBenchDevice() {
  static auto* device = new BenchDevice("interface bench", 1024, 768);
  return *device;
}

// The interface's part of an engine frame on the device: the desktop's
// nodes ticked, their geometry built, the desktop drawn, finished on the GL side.
template <class Desktop>
void InterfaceFrame(IDirect3DDevice9* dev, Desktop* desk, int frameMs) {
  dev->BeginScene();
  desk->Update(frameMs);
  desk->UpdateVisibleGeometry();
  desk->Draw();
  dev->EndScene();
  glFinish();
}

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

// A bare program drawing onto a target of its own, cleared to black
// between frames: its program, a vertex array and a buffer, bound from its
// making (the attributes are the maker's to lay out) and deleted with it.
class BareScreenDraw {
 public:
  BareScreenDraw(int width, int height, GLuint program) : target_(width, height, false), program_(program) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
  }
  ~BareScreenDraw() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
  }
  BareScreenDraw(const BareScreenDraw&) = delete;
  BareScreenDraw& operator=(const BareScreenDraw&) = delete;

  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The vertices sent as a frame of a program sends them, drawn, and the drawing finished.
  void Draw(GLenum mode, const void* vertices, size_t bytes, GLsizei count) {
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    glDrawArrays(mode, 0, count);
    glFinish();
  }

 private:
  BareTarget target_;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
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

// The bare side of a GL pair: its Bare object, made (and deleted) in the
// device's bare context, runs (by default its Frame()), proves and is reset
// in that context.
template <class Bare>
struct BareSide {
  std::function<void(Bare&)> run = {};
  std::function<vlbench::Proof(Bare&)> proof = {};
  std::function<void(Bare&)> before = {};
};

// A pair of GL sides through RunPair: the engine's in the device's context,
// the bare one in the bare context. The device's context is current at the
// end. False when there is no bare context or the pair stopped with an error.
template <class Bare>
bool RunGLPair(benchmark::State& state, BenchDevice& device, vlbench::Side engine, BareSide<Bare> bareSide = {},
               const vlbench::PairOptions& options = {}) {
  if (!device.UseBare()) {
    device.UseDevice();
    state.SkipWithError("no GL context for the bare program");
    return false;
  }
  bool ran = false;
  {
    Bare bare;
    vlbench::Side engineSide = engine;
    engineSide.before = [&] {
      device.UseDevice();
      if (engine.before) engine.before();
    };
    vlbench::Side bareRun{[&] {
                            if constexpr (requires { bare.Frame(); }) {
                              if (!bareSide.run) return bare.Frame();
                            }
                            bareSide.run(bare);
                          },
                          {},
                          [&] {
                            device.UseBare();
                            if (bareSide.before) bareSide.before(bare);
                          }};
    if (bareSide.proof) bareRun.proof = [&] { return bareSide.proof(bare); };
    ran = vlbench::RunPair(state, engineSide, bareRun, options);
    device.UseBare();
  }
  device.UseDevice();
  return ran;
}

// Colours (0xRRGGBB) folded into one number.
inline vlbench::Proof FoldColours(const std::vector<uint32_t>& rgb) {
  vlbench::Proof h = 14695981039346656037ull;
  for (uint32_t c : rgb) h = (h ^ c) * 1099511628211ull;
  return h;
}

// What the current GL context's read framebuffer shows at the points (GL
// window coordinates), as 0xRRGGBB each.
inline std::vector<uint32_t> ProbeColours(const std::vector<std::pair<int, int>>& points) {
  std::vector<uint32_t> rgb;
  rgb.reserve(points.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto [x, y] : points) {
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    rgb.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  return rgb;
}

// The colours at the points folded: probing the middles of what was drawn,
// and the gaps, proves that two programs drew the same shapes in the same
// colours without asking them to agree on the pixels of the edges.
inline vlbench::Proof ProbeProof(const std::vector<std::pair<int, int>>& points) {
  return FoldColours(ProbeColours(points));
}
