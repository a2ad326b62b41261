// Reference counting shared by the implementations of the device interfaces.
#pragma once
#include <atomic>

#include "platform/d3d9.h"

namespace platform {

template <class Interface>
class D3DRefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return refs_; }

 private:
  std::atomic<ULONG> refs_{1};
};

// Replaces a held reference, taking one on the new object first.
template <class T>
inline void AssignRef(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

}  // namespace platform
