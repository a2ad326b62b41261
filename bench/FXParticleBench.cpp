// A frame of 20,000 live particles: their ticks (motion with friction,
// colour and size fades) and their drawing through the distance-sorted
// sprite renderer and the family renderers, against a bare GL program that
// moves and draws the same particles as billboards in a GL context of its
// own, through the pair harness frame by frame (three warm-up frames each:
// the engine's first frames are slower than the rest): "engine_x" is the
// engine's median frame time over the bare one's (goal: at most 1.5). The
// bare billboards and the engine's sprites differ in their texture and
// shading, so the two are not asked for the same pixels.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "core/eClasses.h"
#include "fx/FX_Particles.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "support/SampleScene.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"

namespace {

constexpr int kParticles = 20000, kBands = 10, kWidth = 320, kHeight = 240;
constexpr float kFriction = 5, kSize = 1.5f;
const D3DXVECTOR3 kEye(-120, 0, 0), kAt(0, 0, 0);

// Where particle i starts and how it moves: ten depth bands of 2000, the
// bands alternating between two sprite families, as the particles of
// neighbouring effects do.
D3DXVECTOR3 StartOf(int i) {
  const int band = i / (kParticles / kBands), k = i % (kParticles / kBands);
  return {float(band) * 12.0f, float(k % 50 - 25) * 1.6f, float(k / 50 - 20) * 1.2f};
}
D3DXVECTOR3 VelocityOf(int i) { return {0, float(i % 7 - 3) * 0.5f, float(i % 5 - 2) * 0.5f}; }
int32_t ModeOf(int i) { return (i / (kParticles / kBands)) % 2 ? kParticleBlend : kParticleNormal; }

struct ParticleScene : BenchDevice {
  TEngineClass* root = nullptr;
  CameraClass* camera = nullptr;
  std::vector<FXParticleClass*> particles;
  ParticleScene() : BenchDevice("particle bench", kWidth, kHeight) {}
  void Use() {
    ::d3d = d3d;
    d3dd = dev;
    StateCacheReset();
    if (!camera) camera = new CameraClass();
    GameEngineCamera() = camera;
    if (!root) Build();
    EngineRoot() = root;
  }
  void Build() {
    RegisterRenderComponentMakers();
    root = new TEngineClass();
    EngineRoot() = root;
    root->CreateDrawObjects();
    root->hasEnvironment = true;
    camera->SetPosAndTarget(kEye, kAt);
    CreateBRUMan();
    IDirect3DTexture9* glow = MakeGlowTexture(16);
    ITextureNode* node = nullptr;
    TextureManager().AddTexture("bench_particle", glow, node);
    glow->Release();
    // One template per family, then the particles as their copies.
    FXParticleClass* templ[2] = {};
    for (int m = 0; m < 2; ++m) {
      templ[m] = static_cast<FXParticleClass*>(BRUMan()->CreateUnit(&FXParticleClass::NewUnit, nullptr));
      templ[m]->SetRenderMode(m ? kParticleBlend : kParticleNormal);
      templ[m]->SetTextureNode(node);
      templ[m]->SetSizes(1.0f, 1.2f);
    }
    FXDescrStruct d;
    for (int i = 0; i < kParticles; ++i) {
      d.particle.position = StartOf(i);
      auto* p = static_cast<FXParticleClass*>(root->SpawnEffect(templ[ModeOf(i) == kParticleBlend], &d));
      p->SetVelocity(VelocityOf(i));
      p->SetFriction(kFriction);
      p->SetLifeTime(1.0e6f);
      p->SetSizeFactor(kSize);
      p->SetColor(0xFFFFC080);
      p->SetEndColor(0x00804020);
      particles.push_back(p);
    }
    root->SpriteOps()->GetSpritesRendererDR();
  }
};

ParticleScene& TheScene() {
  static ParticleScene s;
  return s;
}

// One frame: the particles' ticks and their drawing.
void EngineFrame(TEngineClass* root) {
  root->MakeTicks(16.0f);
  RenderAndPresent(root);
}

struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The same particles: moved with friction, coloured by their life, sorted
// back to front by band and drawn as camera-facing quads in one draw per band,
// made, drawn and deleted in the bare context.
class BareParticles {
 public:
  BareParticles() : pos_(kParticles), vel_(kParticles), quads_(kParticles * 6) {
    for (int i = 0; i < kParticles; ++i) pos_[size_t(i)] = StartOf(i), vel_[size_t(i)] = VelocityOf(i);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, kParticles * 6 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    BenchColouredVertexLayout(sizeof(Vertex));
    tex_ = BenchSolidTexture(16, 0xFFFFFFFF);
    program_ = BenchProgram(
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 col; layout(location=2) in vec2 t;\n"
        "uniform mat4 uVP; out vec4 c; out vec2 vt; void main() { gl_Position = uVP * vec4(p, 1.0); c = col; vt = t; }\n",
        "#version 330 core\nin vec4 c; in vec2 vt; uniform sampler2D s; out vec4 o; void main() { o = c * texture(s, vt); }\n");
    vp_ = glGetUniformLocation(program_, "uVP");
    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye = kEye, at = kAt, up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 1.0f, float(kWidth) / kHeight, 3.0f, 150000.0f);
    D3DXMatrixMultiply(&vpm_, &view, &proj);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
  }
  ~BareParticles() {
    glDeleteProgram(program_);
    glDeleteTextures(1, &tex_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }
  BareParticles(const BareParticles&) = delete;
  BareParticles& operator=(const BareParticles&) = delete;

  void Frame() {
    // The camera's right and up axes span the quads.
    const D3DXVECTOR3 right(0, -1, 0), upAxis(0, 0, 1);
    const float dt = 0.016f;
    life_ -= dt;
    const float f = life_ / 1.0e6f;
    const uint32_t color = LerpColor(0xFFFFC080, 0x00804020, 1 - f);
    const float size = (1.0f + (1 - f) * 0.2f) * kSize;
    glClearColor(0.05f, 0.1f, 0.15f, 0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kParticles; ++i) {
      D3DXVECTOR3& v = vel_[size_t(i)];
      v -= v * (dt * kFriction * 0.01f);
      D3DXVECTOR3& p = pos_[size_t(i)];
      p += v * dt;
      const D3DXVECTOR3 r = right * size, u = upAxis * size;
      const D3DXVECTOR3 c[4] = {p - r + u, p + r + u, p + r - u, p - r - u};
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // Bands far to near: the last band (farthest) first.
      const int band = i / (kParticles / kBands),
                slot = (kBands - 1 - band) * (kParticles / kBands) + i % (kParticles / kBands);
      int k = 0;
      for (int j : {0, 1, 2, 2, 3, 0})
        quads_[size_t(slot * 6 + k++)] = {c[j].x, c[j].y, c[j].z, color, uv[j][0], uv[j][1]};
    }
    glUseProgram(program_);
    glUniformMatrix4fv(vp_, 1, GL_FALSE, &vpm_.m[0][0]);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(quads_.size() * sizeof(Vertex)), quads_.data());
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (int b = 0; b < kBands; ++b)
      glDrawArrays(GL_TRIANGLES, b * (kParticles / kBands) * 6, (kParticles / kBands) * 6);
    glFinish();
  }

 private:
  std::vector<D3DXVECTOR3> pos_, vel_;
  std::vector<Vertex> quads_;
  float life_ = 1.0e6f;
  BareTarget target_{kWidth, kHeight, true};
  GLuint vao_ = 0, vbo_ = 0, tex_ = 0, program_ = 0;
  GLint vp_ = -1;
  D3DXMATRIX vpm_;
};

// Engine and bare frames alternate; "engine_x" is the engine's median frame time over the bare one's.
void BM_Particles(benchmark::State& state) {
  ParticleScene& s = TheScene();
  if (!s.ok) return state.SkipWithError("no GL device");
  const BenchGlobals saved;
  s.UseDevice();
  s.Use();
  if (RunGLPair<BareParticles>(state, s, {[&] { EngineFrame(s.root); }}))
    state.counters["particles"] = double(s.particles.size());
}

}  // namespace

BENCHMARK(BM_Particles)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);
