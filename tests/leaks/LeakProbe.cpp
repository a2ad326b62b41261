// A program of the sanitizer build that leaks one block of 128 bytes, from
// the engine's side or through a call into a driver it loads at run time and
// unloads again, as the video subsystem loads and unloads the GL driver:
//   leak_probe engine        the program's own code loses the block
//   leak_probe driver-lost   the driver loses the block
//   leak_probe driver-held   the driver holds the block in its state
// The driver is the file named by the second argument.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* volatile lost;

// Out of line, so that the block's stack names this program.
__attribute__((noinline)) void LoseABlock() {
  lost = std::malloc(128);
  lost = nullptr;
}

int CallDriver(const char* path, const char* entry) {
  void* driver = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!driver) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto call = reinterpret_cast<void (*)()>(dlsym(driver, entry));
  if (!call) {
    std::fprintf(stderr, "%s: no %s\n", path, entry);
    return 2;
  }
  call();
  dlclose(driver);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "engine") == 0) {
    LoseABlock();
    return 0;
  }
  if (argc > 2 && std::strcmp(mode, "driver-lost") == 0) return CallDriver(argv[2], "ProbeDriverLose");
  if (argc > 2 && std::strcmp(mode, "driver-held") == 0) return CallDriver(argv[2], "ProbeDriverHold");
  std::fprintf(stderr, "usage: leak_probe engine | driver-lost <driver> | driver-held <driver>\n");
  return 2;
}
