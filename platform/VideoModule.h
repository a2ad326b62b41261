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

}  // namespace platform

// The module's export.
extern "C" const platform::VideoModuleApi* VlVideoModule();
