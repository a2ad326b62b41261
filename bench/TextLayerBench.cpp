// The text layer on the installed fonts, through the pair harness
// ("engine_x" counters):
// - AddText wrapping 1000 label texts of 60 characters against a plain loop
//   summing the same glyph widths (goal: at most 3);
// - a text frame (Flush) of 500 lines of 40 characters against a bare GL
//   program, in a GL context of its own, drawing the frame's glyph points
//   (taken from the layer's first frame) in one draw call; both must leave
//   the same pixels (goal: at most 2).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "core/Core.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_PixelFonts.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"

namespace {
constexpr int kTargetWidth = 1024, kTargetHeight = 768;

std::string Text(int i, size_t length) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta ", "eta "};
  std::string s;
  for (int k = i; s.size() < length; ++k) s += kWords[k % 7];
  s.resize(length);
  return s;
}

// The device, the font library and the layer, once for the process.
struct TextBench {
  TextBench() : device(InterfaceBenchDevice()) {
    if (!device.ok) return;
    const BenchGlobals saved;
    Use();
    layer = TTextLayer::Create(tlGDI);
    ok = gGDIFontLib() && layer->Font();
  }
  // The layer draws on the program-wide device.
  void Use() {
    device.UseDevice();
    d3dd = device.dev;
    StateCacheReset();
  }
  BenchDevice& device;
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
  vlbench::Side addText{[&] {
                          for (const std::string& t : texts)
                            benchmark::DoNotOptimize(layer.AddText({0, 0, 200, 768}, t, false, 0));
                        },
                        {},
                        [&] { layer.Clear(); }};
  vlbench::Side widths{[&] {
    float total = 0;
    for (const std::u16string& t : wide)
      for (char16_t c : t) total += font->GetWidth(c);
    benchmark::DoNotOptimize(total);
  }};
  vlbench::RunPair(state, addText, widths);
  layer.Clear();
}
BENCHMARK(BM_AddTextRatio)->Iterations(101)->UseManualTime()->Unit(benchmark::kMillisecond);

// One text frame as the desktop draws it.
void TextFrame(TTextLayer& layer, const std::vector<std::string>& lines) {
  layer.Clear();
  layer.SetFont(0xFFFFFFFF, 12);
  for (size_t i = 0; i < lines.size(); ++i)
    layer.AddLine(static_cast<int32_t>(i % 4) * 250, static_cast<int32_t>(i / 4) * 6, 0, 0, lines[i]);
  layer.Flush();
}

// The points of the layer's frame, as it sent them to the device.
std::vector<TVertexXyzrhwDiffuseTex1> gFramePoints;

// The whole target read back, folded into one number.
vlbench::Proof TargetProof() {
  std::vector<uint8_t> px(size_t(kTargetWidth) * kTargetHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  std::vector<uint32_t> rgb(px.size() / 4);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint32_t(px[i * 4]) << 16 | uint32_t(px[i * 4 + 1]) << 8 | px[i * 4 + 2];
  return FoldColours(rgb);
}

// The frame's glyph points drawn by a bare program in its own context, onto
// the same pixels (the device keeps screen row 0 as GL's first row; a
// point's pixel centre lies half a pixel in), blended over what is there as
// the layer's glyph points are.
class BarePoints : public BareScreenDraw {
 public:
  BarePoints()
      : BareScreenDraw(kTargetWidth, kTargetHeight,
                       BenchProgram("#version 330 core\nlayout(location=0) in vec4 aPos; layout(location=3) in vec4 "
                                    "aColor; out vec4 vColor;\n"
                                    "void main() { gl_Position = vec4((aPos.x + 0.5) / 512.0 - 1.0, (aPos.y + 0.5) / "
                                    "384.0 - 1.0, 0.0, 1.0); vColor = aColor; }\n",
                                    "#version 330 core\nin vec4 vColor; out vec4 o; void main() { o = vColor; }\n")) {
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TVertexXyzrhwDiffuseTex1), nullptr);
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TVertexXyzrhwDiffuseTex1),
                          reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(3);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  void Frame() {
    Draw(GL_POINTS, gFramePoints.data(), gFramePoints.size() * sizeof(TVertexXyzrhwDiffuseTex1),
         GLsizei(gFramePoints.size()));
  }
};

void BM_FlushRatio(benchmark::State& state) {
  TextBench& b = Bench();
  if (!b.ok) return state.SkipWithError("no fonts or device");
  const BenchGlobals saved;
  b.Use();
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) lines.push_back(Text(i, 40));
  IDirect3DDevice9* dev = b.device.dev;
  PixelFontsContainer& container = PixelFontsContainer::Get();
  // The points of one frame, for the bare program.
  dev->BeginScene();
  TextFrame(*b.layer, lines);
  dev->EndScene();
  gFramePoints.assign(container.Written(), {});
  void* data = nullptr;
  if (gFramePoints.empty() || !container.PointObject() ||
      container.PointObject()->LockVertices(data, 0, UINT(gFramePoints.size()), D3DLOCK_READONLY) != D3D_OK || !data)
    return state.SkipWithError("the text frame drew no points");
  std::memcpy(gFramePoints.data(), data, gFramePoints.size() * sizeof(TVertexXyzrhwDiffuseTex1));
  container.PointObject()->UnlockVertices();

  auto textFrame = [&] {
    dev->BeginScene();
    TextFrame(*b.layer, lines);
    dev->EndScene();
    glFinish();
  };
  BareSide<BarePoints> bare;
  bare.proof = [](BarePoints&) { return TargetProof(); };
  bare.before = [](BarePoints& points) { points.Clear(); };
  if (RunGLPair<BarePoints>(state, b.device,
                            {textFrame, TargetProof, [&] { dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0); }},
                            bare, {.unit = "us"}))
    state.counters["points"] = double(gFramePoints.size());
}
BENCHMARK(BM_FlushRatio)->Iterations(31)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
