// A game loaded again and again keeps the memory it had: the sample started
// in a child, saved once with F6 as the ship flies in the fight, then loaded
// with F9 at every frame. Every load mounts the ship's items anew, and with
// them jets whose ribbons hold vertex and index buffers; the units of the
// items left behind go with their jets, and their buffers serve the next ones.
#include <gtest/gtest.h>

#include <malloc.h>

#include <sstream>
#include <string>

#include "apps/GameDrive.h"
#include "apps/SampleGames.h"
#include "render/RE_Buffers.h"
#include "support/TestSupport.h"

// The address sanitizer, as either compiler tells it (clang has no
// __SANITIZE_ADDRESS__): with it, the C library's counts stay at 0.
#if defined(__SANITIZE_ADDRESS__)
#define VL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VL_ADDRESS_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using vltest::Is;
using vltest::kF6;
using vltest::kF9;
using vltest::Press;

// The bytes the process holds from its allocator (the sanitizer's in a build
// with one: the freed blocks it keeps aside are not counted).
long long LiveHeapBytes() {
#ifdef VL_ADDRESS_SANITIZER
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<long long>(mallinfo2().uordblks);
#endif
}

size_t BufferManagers() { return BuffersManager().VertexManagers.size() + BuffersManager().IndexManagers.size(); }

TEST(LoadLoopRun, SixtyF9KeepTheBufferManagersAndTheHeapAsTheyWereAfterTheFirstLoads) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "load-loop");
  vltest::AfterSampleTicks(dir, "");
  constexpr int kLoads = 60, kSettled = 10;
  int loads = -1;
  const std::string text = vltest::RunFramesInChild(
      dir,
      [&](int frame, std::ostream& out) {
        if (loads < 0) {
          if (!Is("fight.started and player.ship ~= nil and not pilot.renewing")) return frame < 2000;
          Press(kF6);
          loads = 0;
          return true;
        }
        if (loads == kSettled || loads == kLoads)
          out << "after" << loads << " " << BufferManagers() << " " << LiveHeapBytes() << "\n";
        if (loads == kLoads) return false;
        Press(kF9);
        ++loads;
        return true;
      },
      3000);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  const std::string settled = vltest::Said(text, "after" + std::to_string(kSettled)),
                    last = vltest::Said(text, "after" + std::to_string(kLoads));
  ASSERT_NE(settled, "") << text;
  ASSERT_NE(last, "") << text;
  std::istringstream a(settled), b(last);
  size_t managersSettled = 0, managersLast = 0;
  long long heapSettled = 0, heapLast = 0;
  a >> managersSettled >> heapSettled;
  b >> managersLast >> heapLast;
  // The jets of the later loads took their buffers from those given back
  // before (each used to make four of its own, some eight managers a load).
  EXPECT_EQ(managersLast, managersSettled) << text;
  // The heap is measured (a count the allocator in use does not keep reads 0).
  EXPECT_GT(heapSettled, 0) << text;
  // Each load used to keep some 370 KB (18 MB over these loads); a few MB
  // are the caches that fill once.
  EXPECT_LT(heapLast - heapSettled, 4ll << 20) << text;
}

}  // namespace
