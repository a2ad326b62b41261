// Engine objects cross into scripts as 32-bit handles, never as addresses.
// Handles are written as decimal text or as "$" followed by 8 hexadecimal
// digits and are checked on every use; a handle is never reused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>


class TEngineObject;

class THandleRegistry {
 public:
  // The object's handle; assigned on first request.
  uint32_t HandleOf(TEngineObject* obj);
  // The live object of a handle, or null for 0, unknown or freed handles.
  // Scripts resolve a handle on every use: the lookup is inline.
  TEngineObject* Resolve(uint32_t handle) const {
    const size_t i = Find(handle);
    return i == slots_.size() ? nullptr : slots_[i].object;
  }
  void Forget(TEngineObject* obj);
  size_t LiveCount() const { return live_; }
  // How many handles have been forgotten so far. A handle resolves to the
  // same object for as long as this count stays: a caller that resolves the
  // same handle again and again may keep the object with the count.
  uint64_t ForgottenCount() const { return forgotten_; }

 private:
  // An open-addressed table by handle, a power of two long and at most half
  // full; handle 0 marks a free slot. A handle's home slot is the top bits of
  // its product with the golden ratio's fraction: handles are given in turn,
  // and consecutive handles land far apart, so a long-lived block of them
  // never forms the long run that later handles, wrapping round the table
  // by their low bits, would have to search through.
  struct Slot {
    uint32_t handle = 0;
    TEngineObject* object = nullptr;
  };
  size_t Home(uint32_t handle) const { return (handle * 2654435769u) >> shift_; }
  // The slot of the handle, or the table's size.
  size_t Find(uint32_t handle) const {
    if (handle == 0 || slots_.empty()) return slots_.size();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(handle);; i = (i + 1) & mask) {
      if (slots_[i].handle == handle) return i;
      if (slots_[i].handle == 0) return slots_.size();
    }
  }
  void Insert(uint32_t handle, TEngineObject* obj);
  void Erase(size_t slot);

  std::vector<Slot> slots_;
  unsigned shift_ = 32;  // 32 - log2 of the table's length
  size_t live_ = 0;
  uint64_t forgotten_ = 0;
  uint32_t next_ = 1;
};

// The one registry, never destroyed (objects freed at exit still forget
// their handles).
inline THandleRegistry& HandleRegistry() {
  static auto* r = new THandleRegistry();
  return *r;
}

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
