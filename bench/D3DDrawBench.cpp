// Per-draw cost of the device layer's OpenGL back end against the same
// triangles drawn with bare GL calls. Each frame draws 200 small quads with
// the state changes a real frame has: a world matrix per draw, and every
// fourth draw a texture and alpha blending switched.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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

void BM_DrawLayer(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL device");
    return;
  }
  IDirect3DDevice9* dev = s.dev;
  IDirect3DVertexBuffer9* vb = nullptr;
  void* p = nullptr;
  if (dev->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_MANAGED, &vb, nullptr) != D3D_OK ||
      vb->Lock(0, 0, &p, 0) != D3D_OK) {
    if (vb) vb->Release();
    state.SkipWithError("no vertex buffer");
    return;
  }
  std::memcpy(p, kQuad, sizeof kQuad);
  vb->Unlock();
  IDirect3DTexture9* tex = nullptr;
  if (dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr) != D3D_OK) {
    vb->Release();
    state.SkipWithError("no texture");
    return;
  }
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  dev->SetFVF(kFVF);
  dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
  for (auto _ : state) {
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    for (int i = 0; i < kDraws; ++i) {
      D3DMATRIX m;
      WorldOf(i, &m.m[0][0]);
      dev->SetTransform(D3DTS_WORLD, &m);
      if (i % 4 == 0) {
        bool odd = (i / 4) % 2 != 0;
        dev->SetTexture(0, odd ? tex : nullptr);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, odd ? TRUE : FALSE);
      }
      dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    }
    dev->EndScene();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  dev->SetTexture(0, nullptr);
  dev->SetStreamSource(0, nullptr, 0, 0);
  tex->Release();
  vb->Release();
}
BENCHMARK(BM_DrawLayer)->Unit(benchmark::kMicrosecond);

GLuint Program(const char* fragment) {
  const char* vs =
      "#version 330 core\n"
      "layout(location=0) in vec3 aPos; layout(location=3) in vec4 aColor; layout(location=5) in vec2 aTex;\n"
      "uniform mat4 uWorld; out vec4 vColor; out vec2 vTex;\n"
      "void main() { gl_Position = uWorld * vec4(aPos, 1.0); vColor = aColor; vTex = aTex; }\n";
  return BenchProgram(vs, fragment);
}

void BM_DrawBareGL(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL device");
    return;
  }
  // The device's context is current; the bare program owns its objects.
  GLuint fbo = 0, color = 0, depth = 0, vao = 0, vbo = 0, tex = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 256, 256);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 256, 256);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
  glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
  for (GLuint a : {0u, 3u, 5u}) glEnableVertexAttribArray(a);
  glGenTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  uint32_t texels[16];
  std::memset(texels, 0xFF, sizeof texels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindSampler(0, 0);
  GLuint plain = Program("#version 330 core\nin vec4 vColor; in vec2 vTex; out vec4 o; void main() { o = vColor; }\n");
  GLuint textured = Program(
      "#version 330 core\nin vec4 vColor; in vec2 vTex; uniform sampler2D uTex; out vec4 o;\n"
      "void main() { o = vColor * texture(uTex, vTex); }\n");
  GLint worldPlain = glGetUniformLocation(plain, "uWorld");
  GLint worldTextured = glGetUniformLocation(textured, "uWorld");
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, 256, 256);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint world = worldPlain;
    for (int i = 0; i < kDraws; ++i) {
      if (i % 4 == 0) {
        bool odd = (i / 4) % 2 != 0;
        glUseProgram(odd ? textured : plain);
        world = odd ? worldTextured : worldPlain;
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
  state.SetItemsProcessed(state.iterations() * kDraws);
  glDeleteProgram(plain);
  glDeleteProgram(textured);
  glDeleteTextures(1, &tex);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteRenderbuffers(1, &color);
  glDeleteRenderbuffers(1, &depth);
  glDeleteFramebuffers(1, &fbo);
  glDisable(GL_BLEND);
}
BENCHMARK(BM_DrawBareGL)->Unit(benchmark::kMicrosecond);

}  // namespace
