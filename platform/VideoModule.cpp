#include "platform/VideoModule.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/LibraryOrder.h"
#include "platform/Platform.h"

namespace platform {

namespace {
std::atomic<bool> started{false};

// Where the module is looked for, in turn: next to the program, then in the
// build's output.
std::vector<std::string> ModulePaths() { return {ProgramFolder() + "/libvl_video.so", std::string(VL_VIDEO_MODULE)}; }
}  // namespace

const VideoModuleApi* VideoModule(std::string* error) {
  started.store(true);
  static std::once_flag once;
  static const VideoModuleApi* api = nullptr;
  static std::string reason;
  std::call_once(once, [] {
    void* lib = nullptr;
    for (const std::string& path : ModulePaths()) {
      lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (lib) break;
      reason = dlerror();
    }
    if (!lib) return;
    auto entry = reinterpret_cast<const VideoModuleApi* (*)()>(dlsym(lib, "VlVideoModule"));
    if (!entry) {
      reason = "libvl_video.so: no VlVideoModule";
      return;
    }
    api = entry();
  });
  if (!api && error) *error = reason;
  return api;
}

void LoadVideoModuleInBackground() {
  // The thread only loads the library; the first VideoModule() on another
  // thread waits for it through the same once flag. FFmpeg's libraries come
  // in first, one at a time, so that the loader's lock, which the caller's
  // own lookups and new threads wait for, is never held for long.
  if (started.exchange(true)) return;
  std::thread([] {
    for (const std::string& path : ModulePaths()) {
      if (!std::filesystem::exists(path)) continue;
      for (const std::string& library : LibrariesInLoadOrder(path)) dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      break;
    }
    VideoModule();
  }).detach();
}

bool VideoModuleStarted() { return started.load(); }

ITextureRendererAbstractClass* CreateTexRen() {
  const VideoModuleApi* m = VideoModule();
  return m ? m->createTexRen() : nullptr;
}

void SetVideoClock(std::function<double()> clock) {
  if (const VideoModuleApi* m = VideoModule()) m->setClock(std::move(clock));
}

bool WriteVideoFile(const std::string& path, const VideoWriteDesc& desc, const VideoPainter& paint,
                    std::string* error) {
  const VideoModuleApi* m = VideoModule(error);
  return m && m->writeVideoFile(path, desc, paint, error);
}

}  // namespace platform
