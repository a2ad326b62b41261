#include "render/RE_TEngine.h"

TEngineClass*& EngineRoot() {
  static TEngineClass* e = nullptr;
  return e;
}

uint64_t& RenderFrameNumber() {
  static uint64_t n = 0;
  return n;
}
