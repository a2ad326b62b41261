#include "script/IE_iTools.h"

#include "core/Errors.h"

#ifndef VL_VERSION
#define VL_VERSION "0.1.0.0"
#endif

TiTools*& iTools() {
  static TiTools* t = nullptr;
  return t;
}

void TiTools::UpdateFrameStats(float& frameMs) {
  ++frames_;
  gathered_ += frameMs;
  if (gathered_ > 1000.0) {
    lastFps = frames_;
    frames_ = 0;
    gathered_ = 0.0;
  }
  if (capOn && frameMs > capMs) {
    cutTotalMs += frameMs - capMs;
    frameMs = capMs;
  }
}

void TiTools::ReadBuildVersion() { buildVersion_ = VL_VERSION; }

void TiTools::SoundLog(const std::string& message) { ReportError(message, ""); }
