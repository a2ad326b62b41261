// The heap set up for drawing, in a program with the C library's own
// allocator: built without the sanitizers, whose allocator keeps a heap of its
// own, for the process tests of every build. Sets the heap up (twice: the
// second call changes nothing), asks for a block of the size the GL driver
// takes for its bins and textures, and prints the flags of the mapping that
// holds its middle (a line of /proc/self/smaps: "VmFlags: ..."). Exits 0, or 2
// when the mapping is not found.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/Platform.h"

int main() {
  platform::SetUpHeapForDrawing();
  platform::SetUpHeapForDrawing();
  std::unique_ptr<char[]> block(new char[8 << 20]);
  const auto at = reinterpret_cast<uintptr_t>(block.get() + (4 << 20));
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find('-') < line.find(' ')) {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::printf("%s \n", line.c_str());
      return 0;
    }
  }
  return 2;
}
