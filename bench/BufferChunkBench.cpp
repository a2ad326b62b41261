// The buffer pools asked for the small chunks of many interface rows:
// BM_VertexChunksOfRows/N takes N chunks of 4 vertices (each row's picture)
// from fresh pools, gives every second one back and takes as many again,
// which land in the given-back places. Its counter "ns_per_request" stays
// flat from 10000 to 50000 rows: a request looks at the free chunks that
// can hold it, not at every chunk, and passes the full buffers at the front
// once, not each time (it was 8.7 us at 10000 rows and 50 us at 50000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/BenchGlobals.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"

namespace {

void BM_VertexChunksOfRows(benchmark::State& state) {
  BenchDevice& device = InterfaceBenchDevice();
  if (!device.ok) return state.SkipWithError("no device");
  const BenchGlobals saved;
  device.UseDevice();
  d3dd = device.dev;
  const auto rows = static_cast<size_t>(state.range(0));
  double seconds = 0;
  size_t requests = 0;
  for (auto _ : state) {
    BuffersManagerClass pools(2000, 1000);
    std::vector<IVertexBuffer*> chunks(rows, nullptr);
    auto take = [&](IVertexBuffer*& vb) {
      pools.GetVB(4, FVF_XYZRHW_DIFFUSE_SPECULAR_TEX1, D3DPOOL_MANAGED, 0, nullptr, vb);
    };
    const auto start = std::chrono::steady_clock::now();
    for (IVertexBuffer*& vb : chunks) take(vb);
    for (size_t i = 0; i < rows; i += 2) chunks[i]->FreeChunk();
    for (size_t i = 0; i < rows; i += 2) take(chunks[i]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (pools.VertexManagers.size() != (rows * 4 + 1999) / 2000) state.SkipWithError("a given-back place was not reused");
    seconds += took.count();
    requests += rows + (rows + 1) / 2;
    state.SetIterationTime(took.count());
  }
  state.counters["ns_per_request"] = 1e9 * seconds / static_cast<double>(requests);
}
BENCHMARK(BM_VertexChunksOfRows)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
