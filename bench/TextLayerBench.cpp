// The text layer on the installed fonts. "ratio" counters compare:
// - AddText wrapping 1000 label texts of 60 characters against a plain loop
//   summing the same glyph widths (target at most 3);
// - a text frame (Flush) of 500 lines of 40 characters against a bare GL
//   program drawing the same points in one draw call (target at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "core/Core.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_PixelFonts.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string Text(int i, size_t length) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta "};
  std::string s;
  for (int k = i; s.size() < length; ++k) s += kWords[k % 7];
  s.resize(length);
  return s;
}

// The device, the font library and the layer, once for the process.
struct TextBench {
  TextBench() : device("text bench", 1024, 768) {
    if (!device.ok) return;
    const BenchGlobals saved;
    Use();
    layer = TTextLayer::Create(tlGDI);
    ok = gGDIFontLib() && layer->Font();
  }
  // The layer draws on the program-wide device; the bare draws share its context.
  void Use() {
    device.UseDevice();
    d3dd = device.dev;
    StateCacheReset();
  }
  BenchDevice device;
  TTextLayer* layer = nullptr;
  bool ok = false;
};

TextBench& Bench() {
  static auto* b = new TextBench();
  return *b;
}

void BM_AddTextRatio(benchmark::State& state) {
  TextBench& b = Bench();
  if (!b.ok) return state.SkipWithError("no fonts or device");
  const BenchGlobals saved;
  b.Use();
  std::vector<std::string> texts;
  std::vector<std::u16string> wide;
  for (int i = 0; i < 1000; ++i) {
    texts.push_back(Text(i, 60));
    wide.push_back(std::u16string(texts.back().begin(), texts.back().end()));
  }
  TTextLayer& layer = *b.layer;
  layer.SetFont(0xFFFFFFFF, 12);
  IFontInterface* font = layer.Font();
  double layerNs = 0, sumNs = 0;
  for (auto _ : state) {
    layer.Clear();
    auto t0 = Clock::now();
    for (const std::string& t : texts) benchmark::DoNotOptimize(layer.AddText({0, 0, 200, 768}, t, false, 0));
    auto t1 = Clock::now();
    float total = 0;
    for (const std::u16string& t : wide)
      for (char16_t c : t) total += font->GetWidth(c);
    benchmark::DoNotOptimize(total);
    auto t2 = Clock::now();
    layerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    sumNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  layer.Clear();
  state.counters["addtext_us"] = layerNs / 1000 / static_cast<double>(state.iterations());
  state.counters["widths_us"] = sumNs / 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = layerNs / sumNs;
}
BENCHMARK(BM_AddTextRatio)->Unit(benchmark::kMillisecond);

// One text frame as the desktop draws it.
void TextFrame(TTextLayer& layer, const std::vector<std::string>& lines) {
  layer.Clear();
  layer.SetFont(0xFFFFFFFF, 12);
  for (size_t i = 0; i < lines.size(); ++i)
    layer.AddLine(static_cast<int32_t>(i % 4) * 250, static_cast<int32_t>(i / 4) * 6, 0, 0, lines[i]);
  layer.Flush();
}

void BM_FlushRatio(benchmark::State& state) {
  TextBench& b = Bench();
  if (!b.ok) return state.SkipWithError("no fonts or device");
  const BenchGlobals saved;
  b.Use();
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) lines.push_back(Text(i, 40));
  IDirect3DDevice9* dev = b.device.dev;
  // The points of one frame, for the bare program.
  dev->BeginScene();
  TextFrame(*b.layer, lines);
  dev->EndScene();
  const uint32_t count = PixelFontsContainer::Get().Written();
  std::vector<TVertexXyzrhwDiffuseTex1> points(count);
  for (uint32_t i = 0; i < count; ++i)
    points[i] = {static_cast<float>(i % 1024), static_cast<float>(i / 1024 % 768), 0.9f, 1, 0xFFFFFFFF, 0, 0};

  GLuint vao = 0, vbo = 0;
  const GLuint program = BenchProgram(
      "#version 330 core\nlayout(location=0) in vec4 aPos; layout(location=3) in vec4 aColor; out vec4 vColor;\n"
      "void main() { gl_Position = vec4(aPos.x / 512.0 - 1.0, 1.0 - aPos.y / 384.0, 0.0, 1.0); vColor = aColor; }\n",
      "#version 330 core\nin vec4 vColor; out vec4 o; void main() { o = vColor; }\n");
  double layerNs = 0, bareNs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    dev->BeginScene();
    TextFrame(*b.layer, lines);
    dev->EndScene();
    glFinish();
    auto t1 = Clock::now();
    {
      BareGLDraw bare(vao, vbo, program);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(TVertexXyzrhwDiffuseTex1)), points.data(),
                   GL_STREAM_DRAW);
      glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TVertexXyzrhwDiffuseTex1), nullptr);
      glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TVertexXyzrhwDiffuseTex1),
                            reinterpret_cast<void*>(16));
      glEnableVertexAttribArray(0);
      glEnableVertexAttribArray(3);
      glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
      glFinish();
    }
    auto t2 = Clock::now();
    layerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  state.counters["points"] = count;
  state.counters["flush_us"] = layerNs / 1000 / static_cast<double>(state.iterations());
  state.counters["bare_us"] = bareNs / 1000 / static_cast<double>(state.iterations());
  state.counters["ratio"] = layerNs / bareNs;
}
BENCHMARK(BM_FlushRatio)->Unit(benchmark::kMillisecond);
}  // namespace
