/*
 * Checks the render engine's counting tools: the 64-bit frame number, the counter that sums timed
 * intervals, the ordered set of named debug counters, and the list of registered units. The frame
 * number is one shared value, reached both through RenderFrameNumber and through the counter
 * interface, and an interval counter prints it in its log line. The test that changes it therefore
 * puts the old value back. The other tests use counters of their own or only read the shared debug
 * set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/misc.h"
#include "platform/Platform.h"
#include "render/RE_DebugOps.h"
#include "render/RE_FrameCounter.h"
#include "render/RE_ObjCounter.h"

namespace {

TEST(FrameCounter, CarriesIntoTheHighWordWithoutLosingAFrame) {
  const uint64_t saved = RenderFrameNumber();
  RenderFrameNumber() = 0xFFFFFFFEull;
  IRenderFrameCounter* c = RenderFrameCounter();
  c->Increment();
  EXPECT_EQ(c->GetFrame(), 0xFFFFFFFFull);
  c->Increment();
  EXPECT_EQ(c->GetFrame(), 0x100000000ull);
  ++RenderFrameNumber();  // the core's increment goes to the same counter
  EXPECT_EQ(c->GetFrame(), 0x100000001ull);
  RenderFrameNumber() = saved;
}

TEST(PerfomanceCounter, AccumulatesStoppedIntervalsUntilReset) {
  PerfomanceCounterClass pc("ShipsPC");
  const double ticksPerUs = double(platform::QueryPerformanceFrequency()) / 1.0e6;
  const int64_t ticksPerMs = platform::QueryPerformanceFrequency() / 1000;
  // Each interval is its ms plus what passed between Start and Stop, which the
  // test brackets by reading the counter itself: no allowance for a slow machine.
  double least = 0.0, most = 0.0;
  // Start writes its tick stamp into the variable; moving the stamp back lengthens the interval
  // without sleeping. The three rounds add 1 + 2 + 3 = 6 ms, so least comes to about 6000 us and
  // most to that plus the measured overhead.
  for (int ms : {1, 2, 3}) {
    const int64_t before = platform::QueryPerformanceCounter();
    int64_t stamp = 0;
    pc.Start(stamp);
    stamp -= ms * ticksPerMs;  // as if started ms earlier
    pc.Stop(stamp);
    const int64_t after = platform::QueryPerformanceCounter();
    least += double(ms * ticksPerMs) / ticksPerUs;
    most += double(ms * ticksPerMs + (after - before)) / ticksPerUs;
  }
  EXPECT_EQ(pc.GetCount(), 3);
  // The sum is kept as a float: one part in a million either way.
  EXPECT_GE(pc.GetTime(), least * (1 - 1e-6));
  EXPECT_LE(pc.GetTime(), most * (1 + 1e-6));
  const std::string line = pc.LogLine();
  const std::string head = "  ShipsPC[3](" + std::to_string(RenderFrameNumber()) + "):\t";
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_NEAR(std::stod(line.substr(head.size())), pc.GetTime(), 0.01);
  pc.Reset();
  EXPECT_EQ(pc.GetCount(), 0);
  EXPECT_EQ(pc.GetTime(), 0.0f);
}

TEST(DebugOps, HoldsTheNamedCountersInOrder) {
  const std::vector<std::string> names = {
      "BulletsPC", "JetsPC",  "ParticlesPC", "BurstPC", "ShieldsPC", "GlowPC",  "CollisionPC",
      "Smokes",    "Morph",   "Animator",    "JetsLinesPC", "ShipsPC", "TurretsPC", "DustsPC",
      "LampsPC",   "SoundsPC", "User9PC",    "User10PC", "User11PC"};
  DebugOpsClass* d = DebugOps();
  // The names stand in the order of Kind; a kind inserted in the middle shifts the names after it.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(d->Counter(static_cast<DebugOpsClass::Kind>(i))->Name(), names[i]);
  IDebugOps* ops = d;
  EXPECT_EQ(ops->GetBulletsCounter(), d->Counter(DebugOpsClass::Bullets));
  EXPECT_EQ(ops->GetGlowCounter(), d->Counter(DebugOpsClass::Glow));
  EXPECT_EQ(d->GetSoundsCounter(), d->Counter(DebugOpsClass::Sounds));
}

TEST(ObjCounterNodes, IsOffByDefaultAndRemovesTheFirstEntryOfAUnit) {
  EXPECT_EQ(ObjCounterNodes(), nullptr);
  ObjCounterNodesClass reg;
  auto* a = new PerfomanceCounterClass("a");
  auto* b = new PerfomanceCounterClass("b");
  reg.Add(a);
  reg.Add(b);
  reg.Add(a);
  // From a, b, a the first a goes and b, a remain. Remove drops the entry alone: the test still
  // frees both counters below.
  reg.Remove(a);
  ASSERT_EQ(reg.Nodes().size(), 2u);
  EXPECT_EQ(reg.Nodes()[0].unit, b);
  EXPECT_EQ(reg.Nodes()[1].className, "PerfomanceCounterClass");
  a->Free();
  b->Free();
}

}  // namespace
