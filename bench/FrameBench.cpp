// Frames per second of a scene of 2000 sprites and 200 lit, textured crates
// (built by the render unit builder from the sample crate model) through the
// whole frame path of the render root (tree sort, transforms, ticks, the
// render list, the sprite batches, clean-up, present), against a bare GL
// program drawing the same geometry. The bare benchmark, which runs
// second, reports the engine's frame time over its own as the counter
// "engine_x" (goal: within 1.5).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/eClasses.h"
#include "physics/CA_BaseCamera.h"
#include "bench/BenchDevice.h"
#include "render/RE_D3D.h"
#include "render/RE_Light.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "support/SampleScene.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "render/RE_Viewports.h"
#include "scene/RE_Build.h"
#include "scene/RE_Rotator.h"

namespace {

constexpr int kMeshes = 200, kSprites = 2000, kWidth = 320, kHeight = 240;

// Where mesh i and sprite i stand (the same in both programs).
D3DXVECTOR3 MeshPos(int i) { return {float(i / 20) * 30.0f, float(i % 20 - 10) * 30.0f, float((i * 7) % 5 - 2) * 20.0f}; }
D3DXVECTOR3 SpritePos(int i) {
  return {float(i % 40) * 7.5f, float((i / 40) % 50 - 25) * 12.0f, float(i % 13 - 6) * 10.0f + 50.0f};
}
const D3DXVECTOR3 kEye(-250, 0, 120), kTarget(150, 0, 0);
// Depth along the view direction, as the sprites are sorted.
float EyeDistance(const D3DXVECTOR3& p) {
  const D3DXVECTOR3 d = p - kEye, v = kTarget - kEye;
  return std::abs(d.x * v.x + d.y * v.y + d.z * v.z) / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Two families of sprites, each in its own depth band as the particles of one
// effect are: the nearer half is the burst family (mode 1), the farther half
// the lamp family (mode 5); both add their colour.
bool NearHalf(int i) {
  static const float median = [] {
    std::vector<float> d;
    for (int k = 0; k < kSprites; ++k) d.push_back(EyeDistance(SpritePos(k)));
    std::nth_element(d.begin(), d.begin() + kSprites / 2, d.end());
    return d[kSprites / 2];
  }();
  return EyeDistance(SpritePos(i)) < median;
}

struct FrameScene : BenchDevice {
  TEngineClass* root = nullptr;
  double engineSeconds = 0;  // per frame, from the engine benchmark
  FrameScene() : BenchDevice("frame bench", kWidth, kHeight) {
    if (!ok) return;
    // The engine draws on the program-wide device.
    ::d3d = d3d;
    d3dd = dev;
    StateCacheReset();
    auto* camera = new CameraClass();
    camera->SetViewportSize(1024, 768);
    camera->SetFOV(60);
    GameEngineCamera() = camera;
    // The crates come from the sample game's model and materials.
    DataRoot = std::string(VL_GAME_DIR) + "/data/";
    GameFolder = VL_GAME_DIR;
    LuaInit();
    root = new TEngineClass();
    EngineRoot() = root;
    RegisterRenderComponentMakers();
    RegisterSceneMakers();
    root->CreateDrawObjects();
  }
};

FrameScene& TheScene() {
  static FrameScene s;
  return s;
}

// The benchmark's scene: the crates turning slowly, the sprites, one sun.
void BuildBenchScene(TEngineClass* root) {
  static TBRUEnvironmentView environment;
  environment.ambient = 0x00303038;
  BRUMakers().environment = [] { return static_cast<const TBRUEnvironmentView*>(&environment); };
  root->hasEnvironment = true;
  root->Viewports().SetCamera(root->EngineViewport(), GameEngineCamera());
  GameEngineCamera()->SetPosAndTarget(kEye, kTarget);
  D3DCOLORVALUE sun{1.0f, 0.95f, 0.85f, 1.0f};
  root->Viewports().GetLightManager().AddDirectionalLight(1, D3DXVECTOR3(0.6f, -0.3f, -0.75f), sun);
  DeviceSetRenderState(D3DRS_AMBIENT, environment.ambient);
  LuaMachine()->RunScript("Scripts/materials.lua");
  LuaMachine()->RunCommand("mesh = mesh or {} mesh.crate = {path = 'data/models', name = 'crate'}");
  for (int i = 0; i < kMeshes; ++i) {
    TBaseRenderUnit* crate = root->CreateMeshBRU("crate", "crate" + std::to_string(i));
    if (!crate) std::abort();
    D3DXMATRIX m;
    const D3DXVECTOR3 p = MeshPos(i);
    D3DXMatrixTranslation(&m, p.x, p.y, p.z);
    crate->SetBaseMatrix(m);
    if (RotatorClass* r = RotatorOf(crate)) r->SetMode(ROT_Z)->SetSpeedZ(0.1f);
  }
  IDirect3DTexture9* glow = MakeGlowTexture(32);
  ITextureNode* glowNode = nullptr;
  TextureManager().AddTexture("bench_glow", glow, glowNode);
  glow->Release();
  auto* sprites = TBaseRenderUnit::Create<SampleSpritesUnit>(root);
  sprites->SetName("sample_sprites");
  sprites->_Include(BRU_OPAQUE);
  sprites->texture = glowNode;
  for (int i = 0; i < kSprites; ++i)
    sprites->sprites.emplace_back(SpritePos(i), 3.0f, 0xFF80C0FF, NearHalf(i) ? 1 : 5, glowNode);
  root->AddChild(sprites);
  // The renderers join the tree now, so the first frame lists them.
  if (IRenderOps* ops = root->GetRenderOps()) ops->GetSpritesRendererDR();
}

void BM_FrameEngine(benchmark::State& state) {
  FrameScene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL device");
    return;
  }
  if (!s.root->FindChildBRU("sample_sprites")) BuildBenchScene(s.root);
  TEngineClass* root = s.root;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    root->SortChilds();
    root->SmartTransform(nullptr);
    root->MakeTicks(16.0f);
    root->BeginScene();
    root->RenderScene();
    root->EndScene();
    glFinish();
    root->Present();
    DestroyManager().Process();
  }
  const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     double(state.iterations());
  s.engineSeconds = per;
  state.counters["fps"] = 1.0 / per;
}

struct Lit {
  float x, y, z, nx, ny, nz, u, v;
};
struct Quad {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The same cubes (one draw each, lit per vertex, textured) and the same
// sprites (quads rebuilt each frame, one draw) with bare GL calls.
void BM_FrameBareGL(benchmark::State& state) {
  FrameScene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL device");
    return;
  }
  std::vector<Lit> cube;
  std::vector<uint16_t> idx;
  const float faces[6][9] = {{1, 0, 0, 0, 0, 1, 0, 1, 0},  {-1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 1},
                             {0, -1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},   {0, 0, -1, -1, 0, 0, 0, 1, 0}};
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int f = 0; f < 6; ++f) {
    for (int c = 0; c < 4; ++c) {
      const float* n = faces[f];
      const float a = corner[c][0], b = corner[c][1];
      cube.push_back({6 * (n[0] + a * n[3] + b * n[6]), 6 * (n[1] + a * n[4] + b * n[7]), 6 * (n[2] + a * n[5] + b * n[8]),
                      n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2});
    }
    for (int k : {0, 1, 2, 2, 3, 0}) idx.push_back(static_cast<uint16_t>(f * 4 + k));
  }
  GLuint fbo, color, depth, vao[2], vbo[3], tex;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  glGenVertexArrays(2, vao);
  glGenBuffers(3, vbo);
  glBindVertexArray(vao[0]);
  glBindBuffer(GL_ARRAY_BUFFER, vbo[0]);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cube.size() * sizeof(Lit)), cube.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Lit), nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Lit), reinterpret_cast<void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Lit), reinterpret_cast<void*>(24));
  for (GLuint a : {0u, 1u, 2u}) glEnableVertexAttribArray(a);
  glBindVertexArray(vao[1]);
  glBindBuffer(GL_ARRAY_BUFFER, vbo[2]);
  glBufferData(GL_ARRAY_BUFFER, kSprites * 6 * sizeof(Quad), nullptr, GL_STREAM_DRAW);
  BenchColouredVertexLayout(sizeof(Quad));
  tex = BenchSolidTexture(64, 0xFFD8A040);
  GLuint lit = BenchProgram(
      "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n; layout(location=2) in vec2 t;\n"
      "uniform mat4 uWVP; uniform mat4 uWorld; out vec4 c; out vec2 vt;\n"
      "void main() { gl_Position = uWVP * vec4(p, 1.0); vec3 wn = normalize(mat3(uWorld) * n);\n"
      "  c = vec4(vec3(0.19) + vec3(1.0, 0.95, 0.85) * max(dot(wn, -normalize(vec3(0.6, -0.3, -0.75))), 0.0), 1.0);"
      " vt = t; }\n",
      "#version 330 core\nin vec4 c; in vec2 vt; uniform sampler2D s; out vec4 o; void main() { o = c * texture(s, vt); }\n");
  GLuint sprite = BenchProgram(
      "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 col; layout(location=2) in vec2 t;\n"
      "uniform mat4 uVP; out vec4 c; out vec2 vt; void main() { gl_Position = uVP * vec4(p, 1.0); c = col; vt = t; }\n",
      "#version 330 core\nin vec4 c; in vec2 vt; uniform sampler2D s; out vec4 o; void main() { o = c * texture(s, vt); }\n");
  const GLint wvp = glGetUniformLocation(lit, "uWVP"), world = glGetUniformLocation(lit, "uWorld");
  const GLint vp = glGetUniformLocation(sprite, "uVP");
  D3DXMATRIX view, proj, vpm;
  D3DXVECTOR3 up(0, 0, 1);
  D3DXMatrixLookAtLH(&view, &kEye, &kTarget, &up);
  D3DXMatrixPerspectiveFovLH(&proj, 1.0f, float(kWidth) / kHeight, 3.0f, 150000.0f);
  D3DXMatrixMultiply(&vpm, &view, &proj);
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_SCISSOR_TEST);
  std::vector<Quad> quads(kSprites * 6);
  float angle = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glClearColor(0.05f, 0.1f, 0.15f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glUseProgram(lit);
    glBindVertexArray(vao[0]);
    angle += 0.1f * 16 * 6.2831853f * 0.001f;
    for (int i = 0; i < kMeshes; ++i) {
      D3DXMATRIX r, t, w, full;
      D3DXMatrixRotationZ(&r, angle);
      const D3DXVECTOR3 p = MeshPos(i);
      D3DXMatrixTranslation(&t, p.x, p.y, p.z);
      D3DXMatrixMultiply(&w, &r, &t);
      D3DXMatrixMultiply(&full, &w, &vpm);
      glUniformMatrix4fv(wvp, 1, GL_FALSE, &full.m[0][0]);
      glUniformMatrix4fv(world, 1, GL_FALSE, &w.m[0][0]);
      glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    // The far band first, then the near one: one draw each, as the engine's two families.
    int q = 0;
    for (bool nearBand : {false, true})
      for (int i = 0; i < kSprites; ++i) {
        if (NearHalf(i) != nearBand) continue;
        const D3DXVECTOR3 p = SpritePos(i);
        const float c[4][3] = {{0, -3, 3}, {0, 3, 3}, {0, 3, -3}, {0, -3, -3}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int j : {0, 1, 2, 2, 3, 0})
          quads[size_t(q++)] = {p.x + c[j][0], p.y + c[j][1], p.z + c[j][2], 0xFF80C0FF, uv[j][0], uv[j][1]};
      }
    glUseProgram(sprite);
    glUniformMatrix4fv(vp, 1, GL_FALSE, &vpm.m[0][0]);
    glBindVertexArray(vao[1]);
    glBindBuffer(GL_ARRAY_BUFFER, vbo[2]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(quads.size() * sizeof(Quad)), quads.data());
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const GLsizei farVertices = GLsizei((kSprites - kSprites / 2) * 6);  // the median's side holds the rest
    glDrawArrays(GL_TRIANGLES, 0, farVertices);
    glDrawArrays(GL_TRIANGLES, farVertices, kSprites * 6 - farVertices);
    glFinish();
  }
  const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     double(state.iterations());
  state.counters["fps"] = 1.0 / per;
  if (s.engineSeconds > 0) state.counters["engine_x"] = s.engineSeconds / per;
  glDeleteProgram(lit);
  glDeleteProgram(sprite);
  glDeleteTextures(1, &tex);
  glDeleteBuffers(3, vbo);
  glDeleteVertexArrays(2, vao);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &color);
  glDeleteRenderbuffers(1, &depth);
  glDeleteFramebuffers(1, &fbo);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glUseProgram(0);
  glBindVertexArray(0);
  // The device's own bindings are unknown to its caches now.
  StateCacheForget();
}

}  // namespace

// The engine first: the bare program then reports the ratio.
BENCHMARK(BM_FrameEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBareGL)->Unit(benchmark::kMillisecond);
