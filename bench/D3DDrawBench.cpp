// Per-draw cost of the device layer's OpenGL back end against the same
// triangles drawn with bare GL calls. Each frame draws 200 small quads with
// the state changes a real frame has: a world matrix per draw, and every
// fourth draw a texture and alpha blending switched. Through the pair
// harness, frame by frame: after each frame the middle of every quad and the
// gap beside it are read back, and both must show the same, orange quads over
// black; "engine_x" is the device's frame time over the bare one's.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/BenchDevice.h"
#include "platform/d3d9.h"

namespace {

constexpr int kDraws = 200;

struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

const Vertex kQuad[6] = {{-0.02f, -0.02f, 0.5f, 0xFFFF8040, 0, 1}, {-0.02f, 0.02f, 0.5f, 0xFFFF8040, 0, 0},
                         {0.02f, 0.02f, 0.5f, 0xFFFF8040, 1, 0},   {-0.02f, -0.02f, 0.5f, 0xFFFF8040, 0, 1},
                         {0.02f, 0.02f, 0.5f, 0xFFFF8040, 1, 0},   {0.02f, -0.02f, 0.5f, 0xFFFF8040, 1, 1}};

void WorldOf(int i, float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
  m[12] = -0.9f + 0.09f * float(i % 20);
  m[13] = -0.9f + 0.18f * float(i / 20);
}

// A window with a GL device, shared by both benchmarks so they see the same context kind.
struct Scene : BenchDevice {
  Scene() : BenchDevice("draw bench", 256, 256) {}
};

Scene& TheScene() {
  static Scene s;
  return s;
}

// The device's resources for the frame, and one frame of its draws.
class LayerDraws {
 public:
  explicit LayerDraws(IDirect3DDevice9* dev) : dev_(dev) {
    void* p = nullptr;
    if (dev->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_MANAGED, &vb_, nullptr) != D3D_OK ||
        vb_->Lock(0, 0, &p, 0) != D3D_OK)
      return;
    std::memcpy(p, kQuad, sizeof kQuad);
    vb_->Unlock();
    // White and opaque, as the bare program's texture.
    D3DLOCKED_RECT r{};
    if (dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_, nullptr) != D3D_OK ||
        tex_->LockRect(0, &r, nullptr, 0) != D3D_OK)
      return;
    for (int y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, 0xFF, 16);
    tex_->UnlockRect(0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetFVF(kFVF);
    dev->SetStreamSource(0, vb_, 0, sizeof(Vertex));
    ok_ = true;
  }
  ~LayerDraws() {
    dev_->SetTexture(0, nullptr);
    dev_->SetStreamSource(0, nullptr, 0, 0);
    if (tex_) tex_->Release();
    if (vb_) vb_->Release();
  }
  LayerDraws(const LayerDraws&) = delete;
  LayerDraws& operator=(const LayerDraws&) = delete;
  bool ok() const { return ok_; }

  void Frame() {
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    for (int i = 0; i < kDraws; ++i) {
      D3DMATRIX m;
      WorldOf(i, &m.m[0][0]);
      dev_->SetTransform(D3DTS_WORLD, &m);
      if (i % 4 == 0) {
        bool odd = (i / 4) % 2 != 0;
        dev_->SetTexture(0, odd ? tex_ : nullptr);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, odd ? TRUE : FALSE);
      }
      dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }
    dev_->EndScene();
    glFinish();
  }

 private:
  IDirect3DDevice9* dev_;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DTexture9* tex_ = nullptr;
  bool ok_ = false;
};

// The middle of every quad and of the gap right of it, in GL window
// coordinates of the device's target (which keeps the screen's top row as
// GL's first row: the bare program flips y to match).
std::vector<std::pair<int, int>> ProbePoints() {
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < kDraws; ++i) {
    float m[16];
    WorldOf(i, m);
    const int row = int((1 - m[13]) * 128);
    points.push_back({int((m[12] + 1) * 128), row});
    points.push_back({int((m[12] + 0.045f + 1) * 128), row});
  }
  return points;
}

GLuint Program(const char* fragment) {
  const char* vs =
      "#version 330 core\n"
      "layout(location=0) in vec3 aPos; layout(location=3) in vec4 aColor; layout(location=5) in vec2 aTex;\n"
      "uniform mat4 uWorld; out vec4 vColor; out vec2 vTex;\n"
      "void main() { gl_Position = uWorld * vec4(aPos, 1.0); gl_Position.y = -gl_Position.y; vColor = aColor;"
      " vTex = aTex; }\n";
  return BenchProgram(vs, fragment);
}

// The same frame with bare GL calls, made, drawn and deleted in the bare context.
class BareDraws {
 public:
  BareDraws() {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    for (GLuint a : {0u, 3u, 5u}) glEnableVertexAttribArray(a);
    glGenTextures(1, &tex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex_);
    uint32_t texels[16];
    std::memset(texels, 0xFF, sizeof texels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    plain_ = Program("#version 330 core\nin vec4 vColor; in vec2 vTex; out vec4 o; void main() { o = vColor; }\n");
    textured_ = Program(
        "#version 330 core\nin vec4 vColor; in vec2 vTex; uniform sampler2D uTex; out vec4 o;\n"
        "void main() { o = vColor * texture(uTex, vTex); }\n");
    worldPlain_ = glGetUniformLocation(plain_, "uWorld");
    worldTextured_ = glGetUniformLocation(textured_, "uWorld");
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 256, 256);
  }
  ~BareDraws() {
    glDeleteProgram(plain_);
    glDeleteProgram(textured_);
    glDeleteTextures(1, &tex_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }
  BareDraws(const BareDraws&) = delete;
  BareDraws& operator=(const BareDraws&) = delete;

  void Frame() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint world = worldPlain_;
    for (int i = 0; i < kDraws; ++i) {
      if (i % 4 == 0) {
        bool odd = (i / 4) % 2 != 0;
        glUseProgram(odd ? textured_ : plain_);
        world = odd ? worldTextured_ : worldPlain_;
        if (odd) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
      }
      float m[16];
      WorldOf(i, m);
      glUniformMatrix4fv(world, 1, GL_FALSE, m);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glFinish();
  }

 private:
  BareTarget target_{256, 256, true};
  GLuint vao_ = 0, vbo_ = 0, tex_ = 0, plain_ = 0, textured_ = 0;
  GLint worldPlain_ = -1, worldTextured_ = -1;
};

// Device and bare frames alternate; "engine_x" is the device's median frame time over the bare one's.
void BM_DrawLayer(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("no GL device");
  s.UseDevice();
  {
    LayerDraws layer(s.dev);
    if (!layer.ok()) return state.SkipWithError("no vertex buffer or texture");
    const std::vector<std::pair<int, int>> probes = ProbePoints();
    vlbench::Proof drew = 0;
    BareSide<BareDraws> bare;
    bare.proof = [&](BareDraws&) { return ProbeProof(probes); };
    const bool ran = RunGLPair<BareDraws>(
        state, s, {[&] { layer.Frame(); }, [&] { return drew = ProbeProof(probes); }}, bare, {.unit = "us"});
    std::vector<uint32_t> expected;
    for (int i = 0; i < kDraws; ++i) expected.insert(expected.end(), {0xFF8040u, 0x000000u});
    if (ran && drew != FoldColours(expected)) state.SkipWithError("neither side drew the orange quads over black");
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawLayer)->Iterations(1001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
