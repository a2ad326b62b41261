// Load time of a 100k-triangle model from a warm file cache, against a plain
// read of the same file into fresh memory, both measured in one run on a
// warm heap set up as the running engine has it (its device is made before
// any model loads). The counter "ratio" is load time / read time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "render/CMParser.h"
#include "render/CM_Scene.h"

namespace {

// A grid of 224 x 224 quads: 50625 vertices, 100352 triangles.
const std::string& BigModel() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "vl_bench_100k.cm").string();
    const uint32_t n = 224, side = n + 1;
    CMSceneClass scene;
    auto* o = new CMGeomObjClass;
    o->Init(scene.GetStrings());
    o->SetNames("grid", "", "");
    o->SetVertices(side * side);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x)
        o->SetVertex(y * side + x, D3DXVECTOR3(float(x), float(y), 0), D3DXVECTOR3(0, 0, 1), float(x) / n,
                     float(y) / n);
    o->SetIndices(n * n * 6);
    uint32_t k = 0;
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
        for (uint32_t i : {a, b, d, a, d, c}) o->SetIndex(k++, i);
      }
    scene.AddGeomObj(o);
    scene.SaveToFile(p);
    return p;
  }();
  return path;
}

double PlainRead(const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const size_t size = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  auto buf = std::make_unique_for_overwrite<char[]>(size);  // not cleared first: only the read writes it
  size_t got = std::fread(buf.get(), 1, size, f);
  std::fclose(f);
  benchmark::DoNotOptimize(got);
  benchmark::DoNotOptimize(buf.get());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Load(const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  CMTreeClass tree;
  std::string error;
  if (!tree.TryLoadFromFile(path, error)) std::abort();
  benchmark::DoNotOptimize(tree.GeomObjects().data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The heap as the engine sets it before anything loads, the model file, and
// the file cache and the heap warmed by a few rounds of both.
const std::string& WarmModel() {
  platform::SetUpHeapForDrawing();
  const std::string& path = BigModel();
  for (int i = 0; i < 3; ++i) {
    PlainRead(path);
    Load(path);
  }
  return path;
}

void BM_CMPlainRead100k(benchmark::State& state) {
  const std::string& path = WarmModel();
  for (auto _ : state) state.SetIterationTime(PlainRead(path));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_CMPlainRead100k)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration reads the file plainly and then loads it; the time is the
// load's, the counters give both and their ratio.
void BM_CMLoad100k(benchmark::State& state) {
  const std::string& path = WarmModel();
  double read = 0, load = 0;
  for (auto _ : state) {
    read += PlainRead(path);
    double l = Load(path);
    load += l;
    state.SetIterationTime(l);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000.0 * read / n;
  state.counters["load_ms"] = 1000.0 * load / n;
  state.counters["ratio"] = read > 0 ? load / read : 0;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_CMLoad100k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
