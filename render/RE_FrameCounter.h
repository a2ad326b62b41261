// The render frame number: a 64-bit count that stamps every per-frame cache.
#pragma once
#include <cstdint>

#include "core/eClasses.h"

class IRenderFrameCounter {
 public:
  virtual uint64_t GetFrame() = 0;
  virtual void Increment() = 0;

 protected:
  ~IRenderFrameCounter() = default;
};

class RenderFrameCounterClass : public TEngineObject, public IRenderFrameCounter {
 public:
  const char* ClassName() const override { return "RenderFrameCounterClass"; }
  uint64_t GetFrame() override { return frame_; }
  void Increment() override { ++frame_; }
  uint64_t& Frame() { return frame_; }

 private:
  uint64_t frame_ = 0;
};

RenderFrameCounterClass*& RenderFrameCounter();
// The global counter's frame number; the core increments it once per presented frame.
uint64_t& RenderFrameNumber();
