// A desktop frame of 500 visible polygon nodes against a bare GL program
// drawing the same quads in one draw call ("ratio", target at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "core/Core.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_desktop.h"

namespace {
using Clock = std::chrono::steady_clock;

void BM_DesktopFrameRatio(benchmark::State& state) {
  static BenchDevice device("desktop bench", 1024, 768);
  if (!device.ok) return state.SkipWithError("no device");
  IDirect3DDevice9* dev = device.dev;
  d3dd = dev;
  StateCacheReset();
  InitInterfaceEngine();
  auto* desk = new TDeskTop();
  desk->drawingEnabled = true;
  desk->startupFraming = false;
  desk->SetMode(1);
  constexpr int kNodes = 500;
  for (int i = 0; i < kNodes; ++i) {
    auto* n = new TPolygonNode();
    n->SetParent(desk);
    desk->AddChild(n);
    n->SetName("p" + std::to_string(i));
    n->SetProperty("LEFT", std::to_string(i % 25 * 40));
    n->SetProperty("TOP", std::to_string(i / 25 * 38));
    n->SetProperty("WIDTH", "36");
    n->SetProperty("HEIGHT", "34");
    n->SetProperty("COLOR", "FF0000");
  }
  // The same quads as two triangles each, in layout pixels.
  struct V {
    float x, y;
  };
  std::vector<V> quads;
  for (int i = 0; i < kNodes; ++i) {
    const float l = float(i % 25 * 40), t = float(i / 25 * 38), r = l + 36, b = t + 34;
    for (V v : {V{l, b}, V{r, b}, V{r, t}, V{l, b}, V{r, t}, V{l, t}}) quads.push_back(v);
  }
  const GLuint program = BenchProgram(
      "#version 330 core\nlayout(location=0) in vec2 aPos;\n"
      "void main() { gl_Position = vec4(aPos.x / 512.0 - 1.0, 1.0 - aPos.y / 384.0, 0.0, 1.0); }\n",
      "#version 330 core\nout vec4 o; void main() { o = vec4(1.0, 0.0, 0.0, 1.0); }\n");
  GLuint vao = 0, vbo = 0;
  double deskNs = 0, bareNs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    dev->BeginScene();
    desk->Update(16);
    desk->UpdateVisibleGeometry();
    desk->Draw();
    dev->EndScene();
    glFinish();
    auto t1 = Clock::now();
    {
      BareGLDraw bare(vao, vbo, program);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(V)), quads.data(), GL_STREAM_DRAW);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), nullptr);
      glEnableVertexAttribArray(0);
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads.size()));
      glFinish();
    }
    auto t2 = Clock::now();
    deskNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  desk->Release();
  DestroyManager().Process();
  state.counters["desktop_us"] = deskNs / 1000 / double(state.iterations());
  state.counters["bare_us"] = bareNs / 1000 / double(state.iterations());
  state.counters["ratio"] = deskNs / bareNs;
}
BENCHMARK(BM_DesktopFrameRatio)->Unit(benchmark::kMillisecond);
}  // namespace
