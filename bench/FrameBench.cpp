// A frame of a scene of 2000 sprites and 200 lit, textured crates (built by
// the render unit builder from the sample crate model) through the whole
// frame path of the render root (tree sort, transforms, ticks, the render
// list, the sprite batches, clean-up, present), against a bare GL program
// drawing the same geometry in a GL context of its own, through the pair
// harness frame by frame: "engine_x" is the engine's median frame time over
// the bare one's (goal: within 1.5). The bare cubes and sprites are shaded
// and textured more simply, so the two are not asked for the same pixels.
#include "support/TestPaths.h"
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
#include "bench/BenchGlobals.h"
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
  CameraClass* camera = nullptr;
  FrameScene() : BenchDevice("frame bench", kWidth, kHeight) {}
  // The engine draws on the program-wide device and reads the sample game's folder.
  void Use() {
    ::d3d = d3d;
    d3dd = dev;
    StateCacheReset();
    DataRoot = vltest::GameDir() + "/data/";
    GameFolder = vltest::GameDir();
    if (!camera) {
      camera = new CameraClass();
      camera->SetViewportSize(1024, 768);
      camera->SetFOV(60);
    }
    GameEngineCamera() = camera;
    if (!root) {
      // The crates come from the sample game's model and materials.
      LuaInit();
      root = new TEngineClass();
      EngineRoot() = root;
      RegisterRenderComponentMakers();
      RegisterSceneMakers();
      root->CreateDrawObjects();
    }
    EngineRoot() = root;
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

// One frame through the whole frame path of the render root.
void EngineFrame(TEngineClass* root) {
  root->SortChilds();
  root->SmartTransform(nullptr);
  root->MakeTicks(16.0f);
  RenderAndPresent(root);
  DestroyManager().Process();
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
// sprites (quads rebuilt each frame, one draw per family) with bare GL calls,
// made, drawn and deleted in the bare context.
class BareFrame {
 public:
  BareFrame() {
    std::vector<Lit> cube;
    std::vector<uint16_t> idx;
    const float faces[6][9] = {{1, 0, 0, 0, 0, 1, 0, 1, 0},   {-1, 0, 0, 0, 0, -1, 0, 1, 0},
                               {0, 1, 0, 1, 0, 0, 0, 0, 1},   {0, -1, 0, -1, 0, 0, 0, 0, 1},
                               {0, 0, 1, 1, 0, 0, 0, 1, 0},   {0, 0, -1, -1, 0, 0, 0, 1, 0}};
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f) {
      for (int c = 0; c < 4; ++c) {
        const float* n = faces[f];
        const float a = corner[c][0], b = corner[c][1];
        cube.push_back({6 * (n[0] + a * n[3] + b * n[6]), 6 * (n[1] + a * n[4] + b * n[7]),
                        6 * (n[2] + a * n[5] + b * n[8]), n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2});
      }
      for (int k : {0, 1, 2, 2, 3, 0}) idx.push_back(static_cast<uint16_t>(f * 4 + k));
    }
    glGenVertexArrays(2, vao_);
    glGenBuffers(3, vbo_);
    glBindVertexArray(vao_[0]);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cube.size() * sizeof(Lit)), cube.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Lit), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Lit), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Lit), reinterpret_cast<void*>(24));
    for (GLuint a : {0u, 1u, 2u}) glEnableVertexAttribArray(a);
    glBindVertexArray(vao_[1]);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[2]);
    glBufferData(GL_ARRAY_BUFFER, kSprites * 6 * sizeof(Quad), nullptr, GL_STREAM_DRAW);
    BenchColouredVertexLayout(sizeof(Quad));
    tex_ = BenchSolidTexture(64, 0xFFD8A040);
    lit_ = BenchProgram(
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n; layout(location=2) in vec2 t;\n"
        "uniform mat4 uWVP; uniform mat4 uWorld; out vec4 c; out vec2 vt;\n"
        "void main() { gl_Position = uWVP * vec4(p, 1.0); vec3 wn = normalize(mat3(uWorld) * n);\n"
        "  c = vec4(vec3(0.19) + vec3(1.0, 0.95, 0.85) * max(dot(wn, -normalize(vec3(0.6, -0.3, -0.75))), 0.0), 1.0);"
        " vt = t; }\n",
        "#version 330 core\nin vec4 c; in vec2 vt; uniform sampler2D s; out vec4 o; void main() { o = c * texture(s, vt); }\n");
    sprite_ = BenchProgram(
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 col; layout(location=2) in vec2 t;\n"
        "uniform mat4 uVP; out vec4 c; out vec2 vt; void main() { gl_Position = uVP * vec4(p, 1.0); c = col; vt = t; }\n",
        "#version 330 core\nin vec4 c; in vec2 vt; uniform sampler2D s; out vec4 o; void main() { o = c * texture(s, vt); }\n");
    wvp_ = glGetUniformLocation(lit_, "uWVP");
    world_ = glGetUniformLocation(lit_, "uWorld");
    vp_ = glGetUniformLocation(sprite_, "uVP");
    D3DXMATRIX view, proj;
    D3DXVECTOR3 up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &kEye, &kTarget, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 1.0f, float(kWidth) / kHeight, 3.0f, 150000.0f);
    D3DXMatrixMultiply(&vpm_, &view, &proj);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    quads_.resize(kSprites * 6);
  }
  ~BareFrame() {
    glDeleteProgram(lit_);
    glDeleteProgram(sprite_);
    glDeleteTextures(1, &tex_);
    glDeleteBuffers(3, vbo_);
    glDeleteVertexArrays(2, vao_);
  }
  BareFrame(const BareFrame&) = delete;
  BareFrame& operator=(const BareFrame&) = delete;

  void Frame() {
    glClearColor(0.05f, 0.1f, 0.15f, 0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(lit_);
    glBindVertexArray(vao_[0]);
    angle_ += 0.1f * 16 * 6.2831853f * 0.001f;
    for (int i = 0; i < kMeshes; ++i) {
      D3DXMATRIX r, t, w, full;
      D3DXMatrixRotationZ(&r, angle_);
      const D3DXVECTOR3 p = MeshPos(i);
      D3DXMatrixTranslation(&t, p.x, p.y, p.z);
      D3DXMatrixMultiply(&w, &r, &t);
      D3DXMatrixMultiply(&full, &w, &vpm_);
      glUniformMatrix4fv(wvp_, 1, GL_FALSE, &full.m[0][0]);
      glUniformMatrix4fv(world_, 1, GL_FALSE, &w.m[0][0]);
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
          quads_[size_t(q++)] = {p.x + c[j][0], p.y + c[j][1], p.z + c[j][2], 0xFF80C0FF, uv[j][0], uv[j][1]};
      }
    glUseProgram(sprite_);
    glUniformMatrix4fv(vp_, 1, GL_FALSE, &vpm_.m[0][0]);
    glBindVertexArray(vao_[1]);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[2]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(quads_.size() * sizeof(Quad)), quads_.data());
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const GLsizei farVertices = GLsizei((kSprites - kSprites / 2) * 6);  // the median's side holds the rest
    glDrawArrays(GL_TRIANGLES, 0, farVertices);
    glDrawArrays(GL_TRIANGLES, farVertices, kSprites * 6 - farVertices);
    glFinish();
  }

 private:
  BareTarget target_{kWidth, kHeight, true};
  GLuint vao_[2] = {}, vbo_[3] = {}, tex_ = 0, lit_ = 0, sprite_ = 0;
  GLint wvp_ = -1, world_ = -1, vp_ = -1;
  D3DXMATRIX vpm_;
  std::vector<Quad> quads_;
  float angle_ = 0;
};

// Engine and bare frames alternate; "engine_x" is the engine's median frame time over the bare one's.
void BM_Frame(benchmark::State& state) {
  FrameScene& s = TheScene();
  if (!s.ok) return state.SkipWithError("no GL device");
  const BenchGlobals saved;
  s.UseDevice();
  s.Use();
  if (!s.root->FindChildBRU("sample_sprites")) BuildBenchScene(s.root);
  RunGLPair<BareFrame>(state, s, {[&] { EngineFrame(s.root); }});
}

}  // namespace

BENCHMARK(BM_Frame)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);
