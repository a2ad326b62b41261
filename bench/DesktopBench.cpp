// A desktop frame of 500 visible polygon nodes against a bare GL program
// drawing the same quads in one draw call, in a GL context of its own.
// Through the pair harness: each side draws over black, and after each frame
// the middle of every quad and the gap beside it are read back: both must
// show the same (a draw that drew nothing would make any ratio look good).
// "engine_x" is desktop / bare (goal: at most 2).
//
// The bare program draws opaque quads with culling, depth test and blending
// off, onto the same pixels as the desktop (the device keeps its surfaces
// top row first).
#include <benchmark/benchmark.h>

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

constexpr int kNodes = 500;
constexpr int kColumns = 25, kPitchX = 40, kPitchY = 38, kWidth = 36, kHeight = 34;
constexpr int kTargetWidth = 1024, kTargetHeight = 768;

// The middle of every quad and the gap right of it, in layout pixels (GL
// keeps layout row 0 at the bottom, as the device does).
std::vector<std::pair<int, int>> ProbePoints() {
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < kNodes; ++i) {
    const int x = i % kColumns * kPitchX, y = i / kColumns * kPitchY;
    points.push_back({x + kWidth / 2, y + kHeight / 2});
    points.push_back({x + kWidth + 2, y + kHeight / 2});
  }
  return points;
}

// The same quads as two triangles each, in layout pixels, drawn by a bare
// program in its own context onto a target of its own.
class BareQuads : public BareScreenDraw {
 public:
  BareQuads()
      : BareScreenDraw(
            kTargetWidth, kTargetHeight,
            BenchProgram(
                "#version 330 core\nlayout(location=0) in vec2 aPos;\n"
                "void main() { gl_Position = vec4(aPos.x / 512.0 - 1.0, aPos.y / 384.0 - 1.0, 0.0, 1.0); }\n",
                "#version 330 core\nout vec4 o; void main() { o = vec4(1.0, 0.0, 0.0, 1.0); }\n")) {
    for (int i = 0; i < kNodes; ++i) {
      const float l = float(i % kColumns * kPitchX), t = float(i / kColumns * kPitchY), r = l + kWidth,
                  b = t + kHeight;
      for (float v : {l, b, r, b, r, t, l, b, r, t, l, t}) vertices_.push_back(v);
    }
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
  }
  void Frame() {
    Draw(GL_TRIANGLES, vertices_.data(), vertices_.size() * sizeof(float), GLsizei(vertices_.size() / 2));
  }

 private:
  std::vector<float> vertices_;
};

void BM_DesktopFrameRatio(benchmark::State& state) {
  BenchDevice& device = InterfaceBenchDevice();
  if (!device.ok) return state.SkipWithError("no device");
  const BenchGlobals saved;
  device.UseDevice();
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
  auto desktopFrame = [&] { InterfaceFrame(dev, desk, 16); };
  const std::vector<std::pair<int, int>> probes = ProbePoints();
  BareSide<BareQuads> bare;
  bare.proof = [&](BareQuads&) { return ProbeProof(probes); };
  bare.before = [](BareQuads& quads) { quads.Clear(); };
  vlbench::Proof drew = 0;
  const bool ran = RunGLPair<BareQuads>(state, device,
                                        {desktopFrame, [&] { return drew = ProbeProof(probes); },
                                         [&] { dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0); }},
                                        bare, {.unit = "us"});
  // Both drew alike; and what they drew is red quads with black gaps.
  std::vector<uint32_t> expected;
  for (int i = 0; i < kNodes; ++i) expected.insert(expected.end(), {0xFF0000u, 0x000000u});
  if (ran && drew != FoldColours(expected)) state.SkipWithError("neither side drew the red quads over black");
  desk->Release();
  DestroyManager().Process();
}
BENCHMARK(BM_DesktopFrameRatio)->Iterations(301)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
