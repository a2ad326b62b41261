// A reference for plain classes that cannot subscribe to the engine object
// they point at: it holds the object's handle, so it answers null once the
// object is freed.
#pragma once
#include <cstdint>

#include "core/Handles.h"
#include "core/eClasses.h"

class TObjectRef {
 public:
  void Set(TEngineObject* obj) { handle_ = HandleRegistry().HandleOf(obj); }
  TEngineObject* Get() const { return HandleRegistry().Resolve(handle_); }

 private:
  uint32_t handle_ = 0;
};

// The same for an interface of an engine object: it answers the interface
// while its object lives and has not been released (a released object waits
// for the destroy queue and is no longer followed), else null. Borrowed.
template <class I>
class TInterfaceRef {
 public:
  void Set(I* p) {
    p_ = p;
    ref_.Set(p ? p->GetSelf() : nullptr);
  }
  void Clear() { Set(nullptr); }
  I* Get() const {
    const TEngineObject* obj = ref_.Get();
    return obj && !obj->IsReleased() ? p_ : nullptr;
  }
  // True once the object it was set to is released or freed.
  bool Lost() const { return p_ && !Get(); }

 private:
  I* p_ = nullptr;
  TObjectRef ref_;
};
