/*
 * Builds one shared frame counter on first use, behind a replaceable pointer.
 */
#include "render/RE_FrameCounter.h"

RenderFrameCounterClass*& RenderFrameCounter() {
  static RenderFrameCounterClass* c = new RenderFrameCounterClass();
  return c;
}

uint64_t& RenderFrameNumber() { return RenderFrameCounter()->Frame(); }
