// The video library: clips decoded and written with FFmpeg live in a module
// of their own (libvl_video.so, built from platform/video/), loaded at run
// time on first use like the outside library it stands for, so that programs
// which show no clip never load FFmpeg and its many libraries.
#pragma once
#include <functional>
#include <string>

#include "platform/VideoFile.h"
#include "platform/dshow.h"

namespace platform {

// The module's entry points.
struct VideoModuleApi {
  ITextureRendererAbstractClass* (*createTexRen)();
  void (*setClock)(std::function<double()> clock);
  bool (*writeVideoFile)(const std::string& path, const VideoWriteDesc& desc, const VideoPainter& paint,
                         std::string* error);
};

// The module, loaded on first use from the program's folder (or the build's
// output); null, with the reason, when it cannot be loaded.
const VideoModuleApi* VideoModule(std::string* error = nullptr);

// Starts loading the module on a thread of its own, for a program that will
// show a clip soon: the loading (FFmpeg's many libraries) overlaps the
// caller's work, and the first VideoModule() waits only for what is left.
// Reports nothing itself: a failure is told by VideoModule() as before.
// Does nothing once loading has begun.
void LoadVideoModuleInBackground();
// Whether loading the module has begun, on any thread (for tests).
bool VideoModuleStarted();

}  // namespace platform

// The module's export.
extern "C" const platform::VideoModuleApi* VlVideoModule();
