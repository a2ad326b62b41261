// A reference for plain classes that cannot subscribe to the engine object
// they point at: it holds the object's handle, so it answers null once the
// object is freed.
#pragma once
#include <cstdint>

#include "core/Handles.h"

class TObjectRef {
 public:
  void Set(TEngineObject* obj) { handle_ = HandleRegistry().HandleOf(obj); }
  TEngineObject* Get() const { return HandleRegistry().Resolve(handle_); }

 private:
  uint32_t handle_ = 0;
};
