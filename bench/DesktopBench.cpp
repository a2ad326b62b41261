// A desktop frame of 500 visible polygon nodes against a bare GL program
// drawing the same quads in one draw call ("ratio", target at most 2).
//
// The bare program draws opaque quads with culling, depth test and blending
// off, onto the same pixels as the desktop (the device keeps its surfaces
// top row first). Before timing, both draws are read back over black: a bare
// draw that drew nothing (culled by the device's state, say) would make any
// ratio look good, so the benchmark stops with an error instead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "core/Core.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "ui/IE_Input.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_desktop.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 500;
constexpr int kColumns = 25, kPitchX = 40, kPitchY = 38, kWidth = 36, kHeight = 34;

// The pixel at a layout point of the device's target, as 0xRRGGBB.
uint32_t TargetRgb(int x, int y) {
  uint8_t p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// What a frame leaves at the middle of the first quad, in the gap right of
// it and in the middle of the last quad.
std::vector<uint32_t> Probes() {
  const int last = kNodes - 1;
  const int lx = last % kColumns * kPitchX, ly = last / kColumns * kPitchY;
  return {TargetRgb(kWidth / 2, kHeight / 2), TargetRgb(kWidth + 2, kHeight / 2),
          TargetRgb(lx + kWidth / 2, ly + kHeight / 2)};
}

void BM_DesktopFrameRatio(benchmark::State& state) {
  static BenchDevice device("desktop bench", 1024, 768);
  if (!device.ok) return state.SkipWithError("no device");
  const BenchGlobals saved;
  device.UseDevice();  // the bare draws below share the device's context
  IDirect3DDevice9* dev = device.dev;
  d3dd = dev;
  StateCacheReset();
  InitInterfaceEngine();
  auto* desk = new TDeskTop();
  desk->drawingEnabled = true;
  desk->startupFraming = false;
  desk->SetMode(1);
  for (int i = 0; i < kNodes; ++i) {
    auto* n = new TPolygonNode();
    n->SetParent(desk);
    desk->AddChild(n);
    n->SetName("p" + std::to_string(i));
    n->SetProperty("LEFT", std::to_string(i % kColumns * kPitchX));
    n->SetProperty("TOP", std::to_string(i / kColumns * kPitchY));
    n->SetProperty("WIDTH", std::to_string(kWidth));
    n->SetProperty("HEIGHT", std::to_string(kHeight));
    n->SetProperty("COLOR", "FF0000");
  }
  // The same quads as two triangles each, in layout pixels.
  struct V {
    float x, y;
  };
  std::vector<V> quads;
  for (int i = 0; i < kNodes; ++i) {
    const float l = float(i % kColumns * kPitchX), t = float(i / kColumns * kPitchY), r = l + kWidth,
                b = t + kHeight;
    for (V v : {V{l, b}, V{r, b}, V{r, t}, V{l, b}, V{r, t}, V{l, t}}) quads.push_back(v);
  }
  // Layout row 0 is the target's first row, which GL keeps at the bottom.
  const GLuint program = BenchProgram(
      "#version 330 core\nlayout(location=0) in vec2 aPos;\n"
      "void main() { gl_Position = vec4(aPos.x / 512.0 - 1.0, aPos.y / 384.0 - 1.0, 0.0, 1.0); }\n",
      "#version 330 core\nout vec4 o; void main() { o = vec4(1.0, 0.0, 0.0, 1.0); }\n");
  GLuint vao = 0, vbo = 0;
  auto desktopFrame = [&] {
    dev->BeginScene();
    desk->Update(16);
    desk->UpdateVisibleGeometry();
    desk->Draw();
    dev->EndScene();
    glFinish();
  };
  auto bareFrame = [&] {
    BareGLDraw bare(vao, vbo, program);
    bare.Set(GL_CULL_FACE, false);
    bare.Set(GL_DEPTH_TEST, false);
    bare.Set(GL_BLEND, false);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(V)), quads.data(), GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads.size()));
    glFinish();
  };
  // Both draw red quads over black and leave the gaps black.
  const std::vector<uint32_t> expected = {0xFF0000, 0x000000, 0xFF0000};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  desktopFrame();
  const std::vector<uint32_t> desktopDrew = Probes();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  bareFrame();
  const std::vector<uint32_t> bareDrew = Probes();
  if (desktopDrew != expected || bareDrew != expected) state.SkipWithError("the two draws do not draw the same quads");

  double deskNs = 0, bareNs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    desktopFrame();
    auto t1 = Clock::now();
    bareFrame();
    auto t2 = Clock::now();
    deskNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  desk->Release();
  DestroyManager().Process();
  if (state.iterations() == 0) return;
  state.counters["desktop_us"] = deskNs / 1000 / double(state.iterations());
  state.counters["bare_us"] = bareNs / 1000 / double(state.iterations());
  state.counters["ratio"] = deskNs / bareNs;
}
BENCHMARK(BM_DesktopFrameRatio)->Unit(benchmark::kMillisecond);
}  // namespace
