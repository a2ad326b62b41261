// Costs of the engine object model on the frame's hot paths.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Handles.h"
#include "core/eClasses.h"

namespace {
class Sink : public TEngineObject {
 public:
  void Message(IEngineObject*, int32_t code, int32_t) override { hits += code; }
  long hits = 0;
};

void BM_NotifyAllSubscribers(benchmark::State& state) {
  auto* src = new Sink;
  std::vector<Sink*> subs;
  for (int i = 0; i < state.range(0); ++i) {
    subs.push_back(new Sink);
    src->AddSubscriber(subs.back());
  }
  for (auto _ : state) src->NotifyAllSubscribers(2, 0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The source goes first: its last notice still reaches every subscriber.
  src->Free();
  for (auto* s : subs) s->Free();
}
BENCHMARK(BM_NotifyAllSubscribers)->Arg(1)->Arg(16)->Arg(256);

// N links to one object (a long list of linking nodes) go one by one, the
// last first, each dropped from the object's list as it goes: the cost per
// link stays flat as N grows.
void BM_ManyLinksToOneObjectGo(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    auto* hub = new TEngineObject;  // drops each link that tells it it goes
    std::vector<Sink*> links;
    for (int64_t i = 0; i < n; ++i) {
      links.push_back(new Sink);
      hub->AddMutualSubscriber(links.back());
    }
    for (auto it = links.rbegin(); it != links.rend(); ++it) (*it)->Free();
    hub->Free();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ManyLinksToOneObjectGo)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReleaseAndProcess(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) (new Sink)->Release();
    benchmark::DoNotOptimize(DestroyManager().Process());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReleaseAndProcess)->Arg(1000);

// A script's handle lookup beside a block of 20,000 long-lived handles (a
// pool's units, a fleet) after handles given since have wrapped round the
// table several times, as in a long game: each iteration gives a new object
// its handle and resolves it twice.
void BM_HandleLookupBesideALongLivedBlock(benchmark::State& state) {
  std::vector<Sink*> block;
  for (int i = 0; i < 20000; ++i) {
    block.push_back(new Sink);
    HandleRegistry().HandleOf(block.back());
  }
  for (int i = 0; i < 300000; ++i) {
    auto* s = new Sink;
    HandleRegistry().HandleOf(s);
    s->Free();
  }
  for (auto _ : state) {
    auto* s = new Sink;
    const uint32_t h = HandleRegistry().HandleOf(s);
    benchmark::DoNotOptimize(HandleRegistry().Resolve(h));
    benchmark::DoNotOptimize(HandleRegistry().Resolve(h));
    s->Free();
  }
  for (Sink* s : block) s->Free();
}
BENCHMARK(BM_HandleLookupBesideALongLivedBlock);
}  // namespace
