// Load time of a 100k-triangle model from a warm file cache, against a plain
// read of the same file into fresh memory, both measured in one run on a
// warm heap set up as the running engine has it (its device is made before
// any model loads). Through the pair harness: both must have taken in the
// whole file (the load its every triangle, the read its every byte);
// "engine_x" is load time / read time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPair.h"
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

constexpr size_t kIndices = 224 * 224 * 6;

// The whole file into fresh memory; the bytes read.
size_t ReadAll(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const size_t size = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  auto buf = std::make_unique_for_overwrite<char[]>(size);  // not cleared first: only the read writes it
  size_t got = std::fread(buf.get(), 1, size, f);
  std::fclose(f);
  benchmark::DoNotOptimize(buf.get());
  return got;
}

double PlainRead(const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  ReadAll(path);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The model loaded; the indices of its triangles.
size_t LoadIndices(const std::string& path) {
  CMTreeClass tree;
  std::string error;
  if (!tree.TryLoadFromFile(path, error)) return 0;
  size_t indices = 0;
  for (const GeomObjStruct& g : tree.GeomObjects()) indices += g.indices.size();
  return indices;
}

// The heap as the engine sets it before anything loads, the model file, and
// the file cache and the heap warmed by a few rounds of both.
const std::string& WarmModel() {
  platform::SetUpHeapForDrawing();
  const std::string& path = BigModel();
  for (int i = 0; i < 3; ++i) {
    PlainRead(path);
    LoadIndices(path);
  }
  return path;
}

void BM_CMPlainRead100k(benchmark::State& state) {
  const std::string& path = WarmModel();
  for (auto _ : state) state.SetIterationTime(PlainRead(path));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_CMPlainRead100k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CMLoad100k(benchmark::State& state) {
  const std::string& path = WarmModel();
  const size_t fileBytes = std::filesystem::file_size(path);
  size_t indices = 0, bytes = 0;
  // Each proves it took in the whole model: every index, every byte.
  vlbench::RunPair(state, {[&] { indices = LoadIndices(path); }, [&] { return vlbench::Proof(indices == kIndices); }},
                   {[&] { bytes = ReadAll(path); }, [&] { return vlbench::Proof(bytes == fileBytes); }});
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fileBytes));
}
BENCHMARK(BM_CMLoad100k)->Iterations(101)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
