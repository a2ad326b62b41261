// Engine objects cross into scripts as 32-bit handles, never as addresses.
// Handles are written as decimal text or as "$" followed by 8 hexadecimal
// digits and are checked on every use; a handle is never reused.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/RecycledNodes.h"

class TEngineObject;

class THandleRegistry {
 public:
  // The object's handle; assigned on first request.
  uint32_t HandleOf(TEngineObject* obj);
  // The live object of a handle, or null for 0, unknown or freed handles.
  TEngineObject* Resolve(uint32_t handle) const;
  void Forget(TEngineObject* obj);
  size_t LiveCount() const { return objects_.size(); }

 private:
  std::unordered_map<uint32_t, TEngineObject*, std::hash<uint32_t>, std::equal_to<uint32_t>,
                     TRecycledNodes<std::pair<const uint32_t, TEngineObject*>>>
      objects_;
  uint32_t next_ = 1;
};

THandleRegistry& HandleRegistry();

// The handle text the scripts get as hexadecimal: "$" + 8 upper-case
// hexadecimal digits, the one form ParseHandleText reads back as hexadecimal
// without being told to.
std::string HandleToScriptHex(uint32_t handle);
// 8 upper-case hexadecimal digits without "$": the id of log lines and
// generated names (GetHexID). Read as a handle it would be decimal text.
std::string HandleToHex(uint32_t handle);
// Decimal text.
std::string HandleToText(uint32_t handle);
// Parses decimal text, "$"-prefixed hexadecimal or bare hexadecimal (when
// allowBareHex); false for anything else or a value outside 32 bits.
bool ParseHandleText(const std::string& text, uint32_t& handle, bool allowBareHex = false);

// Resolves a handle text to a live object of type T; null when the text is
// malformed, the handle unknown or stale, or the object of another type.
template <class T>
T* ObjectFromHandleText(const std::string& text, bool allowBareHex = false) {
  uint32_t h = 0;
  if (!ParseHandleText(text, h, allowBareHex)) return nullptr;
  return dynamic_cast<T*>(HandleRegistry().Resolve(h));
}
