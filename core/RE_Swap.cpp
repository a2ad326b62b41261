/*
 * Hands out stored pointers in rotation and frees them as a group, where an object whose Free
 * throws is reported and the rest are still freed.
 */
#include "core/RE_Swap.h"

#include "core/Errors.h"
#include "core/eClasses.h"

TEngineObject* SwapManagerClass::GetNextObj() {
  // With three objects, next_ is 3 after the last one, so this call starts again at 0.
  if (next_ >= static_cast<int32_t>(ring_.size())) next_ = 0;
  if (ring_.empty()) {
    ReportError("SwapManagerClass.GetNextObj: list.Count=0: " + name_, "mhl");
    return nullptr;
  }
  return ring_[static_cast<size_t>(next_++)];
}

void SwapManagerClass::FreeObjects() {
  // The ring is emptied before the first Free, so code called from there finds no freed entries.
  auto objs = std::move(ring_);
  ring_.clear();
  next_ = 0;
  for (TEngineObject* obj : objs) {
    // The name is taken first: after a failed free the object cannot be asked.
    const std::string cls = obj ? obj->ClassName() : "nil";
    try {
      if (obj) obj->Free();
    } catch (...) {
      ReportError("SwapManagerClass.FreeObjects: TEngineObject( obj ).Free", "m");
      ReportError("SwapManagerClass.FreeObjects: obj.ClassName: " + cls, "m");
    }
  }
}
