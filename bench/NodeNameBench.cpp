// Finding interface nodes by name: the name cache against the depth-first
// search of a 1000-node tree. BM_NameCacheRatio runs 200 look-ups of each
// through the pair harness (both must find the same node); its "engine_x" is
// cache hit / full search (goal: at most 0.05).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchPair.h"
#include "ui/IE_SimpleNode.h"

namespace {
// A root with 10 groups of 99 children: 1000 nodes; the last one is found last.
struct Tree {
  Tree() {
    root = new TSimpleNode();
    root->SetName("desktop");
    for (int g = 0; g < 10; ++g) {
      TSimpleNode* group = Add(root, "group" + std::to_string(g));
      for (int i = 0; i < 99; ++i) last = Add(group, "node" + std::to_string(g) + "_" + std::to_string(i));
    }
  }
  ~Tree() {
    root->Release();
    DestroyManager().Process();
  }
  static TSimpleNode* Add(TSimpleNode* parent, const std::string& name) {
    auto* n = new TSimpleNode();
    n->SetName(name);
    n->SetParent(parent);
    parent->AddChild(n);
    return n;
  }
  TSimpleNode* root = nullptr;
  TSimpleNode* last = nullptr;
};

// A full cache whose names are looked up in turn, as a few controls are.
void FillCache(THashEngine& cache, Tree& tree) {
  for (int i = 0; i < 20; ++i) cache.Add(tree.root->GetChild(i % 10)->GetChild(i));
  cache.Add(tree.last);
}

void BM_ChildByNameFullSearch(benchmark::State& state) {
  Tree tree;
  const std::string name = tree.last->Name();
  uint8_t fault = 0;
  for (auto _ : state) benchmark::DoNotOptimize(tree.root->ChildByName(fault, name, false));
}
BENCHMARK(BM_ChildByNameFullSearch);

void BM_NameCacheHit(benchmark::State& state) {
  Tree tree;
  THashEngine cache;
  FillCache(cache, tree);
  const std::string names[] = {tree.last->Name(), cache.Entries()[1]->Name(), cache.Entries()[2]->Name()};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(cache.Find(names[i++ % 3]));
}
BENCHMARK(BM_NameCacheHit);

// Both look-ups through the pair harness; "engine_x" = cache hit / full search.
void BM_NameCacheRatio(benchmark::State& state) {
  Tree tree;
  THashEngine cache;
  FillCache(cache, tree);
  const std::string name = tree.last->Name();
  constexpr int kRepeats = 200;
  uint8_t fault = 0;
  const void *hit = nullptr, *searched = nullptr;
  vlbench::RunPair(
      state,
      {[&] {
         for (int i = 0; i < kRepeats; ++i) benchmark::DoNotOptimize(hit = cache.Find(name));
       },
       [&] { return vlbench::Proof(reinterpret_cast<uintptr_t>(hit)); }},
      {[&] {
         for (int i = 0; i < kRepeats; ++i) benchmark::DoNotOptimize(searched = tree.root->ChildByName(fault, name, false));
       },
       [&] { return vlbench::Proof(reinterpret_cast<uintptr_t>(searched)); }},
      {.unit = "us", .calls = kRepeats});
}
BENCHMARK(BM_NameCacheRatio)->Iterations(2001)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
