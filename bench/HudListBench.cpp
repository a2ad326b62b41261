// The heads-up mission list as a loaded game fills and empties it:
// BM_MissionListRows/N adds N rows (one per objective the load adds), lays
// the list out as the next frame's draw does, clears it (the next load's
// objectives cleared) and lays it out again. Its counter "us_per_row" stays
// flat from 2000 to 50000 rows: a row costs its own making and freeing, and
// the list is laid out once per draw (it was laid out again for every row
// added or released, and a load of 45000 objectives took minutes).
// BM_MissionListFrameOf50000RowsAgainst20 times a whole interface frame
// with a list of 50000 rows against one with a list of 20, and
// BM_MissionListChangeOf50000RowsAgainst20 a frame in which an objective
// comes and the oldest goes, in each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "support/CountingNew.h"
#include "core/LuaAdapter.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "support/TestPaths.h"
#include "ui/IE_Input.h"
#include "ui/IE_Lists.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

namespace {

struct ListScene {
  ListScene() {
    LuaInit();
    InitInterfaceEngine();
    root = new TSimpleNode();
    root->SetName("desktop");
    iTools()->SetTreeRoot(root);
    list = dynamic_cast<TMissionList*>(root->CreateChild("TMissionList", ""));
  }
  ~ListScene() {
    iTools()->SetTreeRoot(nullptr);
    root->Release();
    DestroyManager().Process();
  }
  TSimpleNode* root = nullptr;
  TMissionList* list = nullptr;
};

void BM_MissionListRows(benchmark::State& state) {
  ListScene scene;
  if (!scene.list) return state.SkipWithError("no mission list was made");
  const int64_t rows = state.range(0);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rows; ++i) scene.list->SetProperty("ADD", "o" + std::to_string(i));
    scene.list->LayOut();
    if (static_cast<int64_t>(scene.list->Rows().size()) != rows) state.SkipWithError("rows went missing");
    scene.list->RunMethod("CLEAR");
    scene.list->LayOut();
    DestroyManager().Process();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
    state.SetIterationTime(took.count());
  }
  state.counters["us_per_row"] = 1e6 * seconds / static_cast<double>(state.iterations() * rows);
}
BENCHMARK(BM_MissionListRows)->RangeMultiplier(5)->Range(2'000, 50'000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);


// ---- a frame of the heads-up mission list ----

// Rows as the sample's objectives line makes them: 16 high, text and the
// bar picture, the list at (580, 636), so that the rows from the ninth on lie
// below the screen.
constexpr int kListLeft = 580, kListTop = 636, kRowHeight = 16, kFewRows = 20, kManyRows = 50'000;

// The middle of the left margin of each row on the screen and the point
// right of the list beside it (GL keeps layout row 0 at the bottom, as the
// device does): the pictures and their gaps.
std::vector<std::pair<int, int>> RowProbes() {
  std::vector<std::pair<int, int>> points;
  for (int y = kListTop + kRowHeight / 2; y < 768; y += kRowHeight) points.insert(points.end(), {{kListLeft + 4, y}, {kListLeft + 230, y}});
  return points;
}

// Two mission lists at one place on one desktop, of 20 and of 50000 rows,
// their add flashes over; ShowOnly(list) shows and ticks that one alone.
struct ListFrameScene {
  explicit ListFrameScene(BenchDevice& device, int fewRows = kFewRows, int manyRows = kManyRows) : dev(device.dev) {
    device.UseDevice();
    d3dd = dev;
    StateCacheReset();
    DataRoot = vltest::GameDir() + "/data/";
    LuaInit();
    InitInterfaceEngine();
    desk = new TDeskTop();
    desk->drawingEnabled = true;
    desk->startupFraming = false;
    desk->SetMode(1);
    // The pattern under a hidden node, as the sample keeps it (a row takes the pattern's own switches).
    TSimpleNode* patterns = desk->CreateChild("TMegaButton", "");
    patterns->SetName("HudPatterns");
    patterns->AsSens()->SetVisible(false);
    auto* pattern = dynamic_cast<TLabelNode*>(patterns->CreateChild("TLabelNode", ""));
    pattern->SetName("MissionRowPattern");
    for (auto [k, v] : {std::pair{"WIDTH", "218"}, {"HEIGHT", "16"}, {"TEXTLEFT", "8"}, {"TEXTTOP", "0"},
                        {"TEXTWIDTH", "210"}, {"TEXTHEIGHT", "16"}, {"FONTSIZE", "14"}, {"TEXTCOLOR", "FFFFE080"},
                        {"IMAGEWIDTH", "218"}, {"IMAGECOLOR", "F0281E08"}, {"FLASHFREQUENCY", "250"}})
      pattern->SetProperty(k, v);
    few = MakeList("Few", fewRows);
    many = MakeList("Many", manyRows);
    // The add flashes end.
    for (TMissionList* list : {few, many}) {
      ShowOnly(list);
      for (int i = 0; i < 3; ++i) Frame();
    }
  }
  ~ListFrameScene() {
    desk->Release();
    DestroyManager().Process();
  }
  TMissionList* MakeList(const std::string& name, int rows) {
    auto* list = dynamic_cast<TMissionList*>(desk->CreateChild("TMissionList", ""));
    list->SetName(name);
    for (auto [k, v] : {std::pair{"LEFT", "580"}, {"TOP", "636"}, {"WIDTH", "218"}, {"HEIGHT", "0"},
                        {"CHILDCLASS", "TLabelNode"}, {"CHILDPATTERN", "MissionRowPattern"}, {"PREFIX", "mission_"},
                        {"BODYIMAGE", "interface/hud_bar.tga"}, {"FOOTIMAGE", "interface/hud_bar.tga"},
                        {"FOOTIMAGEHEIGHT", "16"}, {"ADDTIME", "1"}, {"COMPLETETIME", "1"},
                        {"MISSIONTEXT", "Reach the station"}})
      list->SetProperty(k, v);
    for (int i = 0; i < rows; ++i) list->SetProperty("ADD", "o" + std::to_string(i));
    listed[list] = {0, rows};
    return list;
  }
  // An objective comes at the end of the list and its oldest is completed:
  // the completed row flashes for a millisecond and goes in the next frame's tick.
  void Churn(TMissionList* list) {
    auto& [oldest, next] = listed[list];
    list->SetProperty("ADD", "o" + std::to_string(next++));
    list->SetProperty("MISSIONCOMPLETE", "o" + std::to_string(oldest++));
  }
  void ShowOnly(TMissionList* shown) {
    for (TMissionList* list : {few, many}) {
      list->SetVisible(list == shown);
      list->SetTicked(list == shown);
    }
  }
  // The interface's part of an engine frame over black.
  void Frame() {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    InterfaceFrame(dev, desk, 16);
  }
  IDirect3DDevice9* dev;
  TDeskTop* desk = nullptr;
  TMissionList* few = nullptr;
  TMissionList* many = nullptr;
  // Each list's oldest objective and its next one.
  std::map<TMissionList*, std::pair<int, int>> listed;
};

// One side of a pair: a frame with the list shown (after an objective came
// to it and its oldest was completed, when churn), proven by the pixels of
// the rows on the screen.
vlbench::Side FrameSide(ListFrameScene& scene, TMissionList* list, bool churn,
                        const std::vector<std::pair<int, int>>& probes) {
  return {[&scene, list, churn] {
            if (churn) scene.Churn(list);
            scene.Frame();
          },
          [&probes] { return ProbeProof(probes); },
          [&scene, list] {
            InterfaceBenchDevice().UseDevice();
            scene.ShowOnly(list);
          }};
}

// Frames of the list of 50000 rows (the "engine" side) against frames of
// the list of 20 (the "bare" side), through the pair harness: the eight
// rows on the screen are the same in both, and so must be the pixels they
// draw; and they must be drawn.
void RunListFrames(benchmark::State& state, bool churn) {
  BenchDevice& device = InterfaceBenchDevice();
  if (!device.ok) return state.SkipWithError("no device");
  const BenchGlobals saved;
  ListFrameScene scene(device);
  const std::vector<std::pair<int, int>> probes = RowProbes();
  if (!vlbench::RunPair(state, FrameSide(scene, scene.many, churn, probes), FrameSide(scene, scene.few, churn, probes),
                        {.unit = "us"}))
    return;
  // The lists hold what they held, from their oldest objective on (each
  // frame of a change took one in and the oldest out).
  for (auto [list, rows] : {std::pair{scene.many, kManyRows}, {scene.few, kFewRows}}) {
    const auto& [oldest, next] = scene.listed[list];
    if (static_cast<int>(list->Rows().size()) != rows || !list->Row("o" + std::to_string(oldest)) ||
        list->Row("o" + std::to_string(oldest - 1)) || next - oldest != rows)
      return state.SkipWithError("a frame did not take its objective in and the oldest out");
  }
  scene.ShowOnly(scene.many);
  scene.Frame();
  if (ProbeProof(probes) == FoldColours(std::vector<uint32_t>(probes.size(), 0)))
    state.SkipWithError("neither list drew its rows");
}

// A frame of each list: "engine_x" is the cost of the long list's frame
// over the short one's (goal: about 1).
void BM_MissionListFrameOf50000RowsAgainst20(benchmark::State& state) { RunListFrames(state, false); }
BENCHMARK(BM_MissionListFrameOf50000RowsAgainst20)->Iterations(15)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A frame in which an objective is added to each list and its oldest
// completed: the new row comes at the end, the oldest goes from the top and
// every row after it moves up (its top alone changes). "engine_x" is the
// cost of the long list's change over the short one's.
void BM_MissionListChangeOf50000RowsAgainst20(benchmark::State& state) { RunListFrames(state, true); }
BENCHMARK(BM_MissionListChangeOf50000RowsAgainst20)->Iterations(15)->UseManualTime()->Unit(benchmark::kMicrosecond);


// ---- a frame with a long objective ----

// An objective's text of 16 MiB: words, a colour code now and then.
std::string SixteenMebibytesOf(const std::string& piece) {
  std::string s;
  s.reserve((16u << 20) + piece.size());
  while (s.size() < (16u << 20)) s += piece;
  return s;
}

// The bottom 200 rows of the screen, where the objectives line stands, folded.
vlbench::Proof LowerScreenProof() {
  std::vector<uint8_t> rgba(1024 * 200 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 1024, 200, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> rgb(rgba.size() / 4);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  return FoldColours(rgb);
}

// Frames of an objectives line of five rows whose first objective's text
// is 16 MiB long (the "engine" side) against frames of one whose first
// objective is that text cut to 4 KiB, more than the row shows on the
// screen (the "bare" side): both must draw the same pixels. "engine_x" is
// the long text's frame over the short one's (goal: within 1.1).
void BM_MissionListFrameWithSixteenMebibyteObjectiveAgainstShort(benchmark::State& state) {
  BenchDevice& device = InterfaceBenchDevice();
  if (!device.ok) return state.SkipWithError("no device");
  const BenchGlobals saved;
  ListFrameScene scene(device, 5, 5);
  const std::string text = SixteenMebibytesOf("Escort the #3convoy#0 to the gate and wait ");
  scene.many->Row("o0")->SetProperty("TEXT", text);
  scene.few->Row("o0")->SetProperty("TEXT", text.substr(0, 4096));
  auto side = [&scene](TMissionList* list) {
    return vlbench::Side{[&scene] { scene.Frame(); }, [] { return LowerScreenProof(); },
                         [&scene, list] {
                           InterfaceBenchDevice().UseDevice();
                           scene.ShowOnly(list);
                         }};
  };
  vlbench::RunPair(state, side(scene.many), side(scene.few), {.unit = "us"});
}
BENCHMARK(BM_MissionListFrameWithSixteenMebibyteObjectiveAgainstShort)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Nineteen objectives of 16 MiB each come to the objectives line and are
// drawn: "peak_x" is how far the heap rose at its peak (the texts held by
// the rows, their layouts and all that passed on the way) over the texts'
// own bytes (goal: within 2).
void BM_MissionListOf19SixteenMebibyteObjectives(benchmark::State& state) {
  BenchDevice& device = InterfaceBenchDevice();
  if (!device.ok) return state.SkipWithError("no device");
  const BenchGlobals saved;
  constexpr int kRows = 19;
  ListFrameScene scene(device, kRows, 1);
  scene.ShowOnly(scene.few);
  std::vector<std::string> texts;
  int64_t textBytes = 0;
  for (int i = 0; i < kRows; ++i) {
    texts.push_back(SixteenMebibytesOf("Objective " + std::to_string(i) + ": hold the #2line#0 at the beacon "));
    textBytes += static_cast<int64_t>(texts.back().size());
  }
  double rise = 0;
  for (auto _ : state) {
    const int64_t before = vltest::HeapBytes();
    vltest::ResetHeapPeak();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) scene.few->Row("o" + std::to_string(i))->SetProperty("TEXT", texts[size_t(i)]);
    scene.Frame();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    rise = static_cast<double>(vltest::HeapPeak() - before);
    // The short texts back, for the next round.
    for (int i = 0; i < kRows; ++i) scene.few->Row("o" + std::to_string(i))->SetProperty("TEXT", "Reach the station");
  }
  state.counters["peak_x"] = rise / static_cast<double>(textBytes);
  state.counters["text_bytes"] = static_cast<double>(textBytes);
}
BENCHMARK(BM_MissionListOf19SixteenMebibyteObjectives)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
