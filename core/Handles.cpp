/*
 * HandleOf numbers an object on first request and stores the number both in the object and in the
 * table that Resolve searches. Forget must run while the object still exists, because it reads and
 * clears the object's own handle. The text functions write handles for scripts and read them back.
 */
#include "core/Handles.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>

#include "core/eClasses.h"

uint32_t THandleRegistry::HandleOf(TEngineObject* obj) {
  if (!obj) return 0;
  if (obj->handle_ == 0) {
    if (next_ == 0) next_ = 1;  // after 4 billion handles: wrap, skipping 0
    while (Find(next_) != slots_.size()) ++next_;
    obj->handle_ = next_++;
    Insert(obj->handle_, obj);
  }
  return obj->handle_;
}

void THandleRegistry::Insert(uint32_t handle, TEngineObject* obj) {
  // Growing before the table is over half full keeps free slots, which end every search. The first
  // insert makes 1024 slots; the 513th live handle doubles them. Since shift_ changes the home
  // slots, each entry is inserted anew.
  if ((live_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
    shift_ = 32 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    live_ = 0;
    for (const Slot& s : old)
      if (s.handle) Insert(s.handle, s.object);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = Home(handle);
  while (slots_[i].handle != 0) i = (i + 1) & mask;
  slots_[i] = {handle, obj};
  ++live_;
}

void THandleRegistry::Erase(size_t slot) {
  // Later entries of the run move back into the hole when their own slot
  // does not lie between the hole and them, so every search still finds them.
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t j = (hole + 1) & mask; slots_[j].handle != 0; j = (j + 1) & mask) {
    const size_t home = Home(slots_[j].handle);
    // The second form covers a run that wraps past the table's end. With the hole at 5 and an
    // entry at 7, home 6 stays but home 4 moves.
    const bool homeInRange = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (homeInRange) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = Slot{};
  --live_;
}

void THandleRegistry::Forget(TEngineObject* obj) {
  if (obj && obj->handle_) {
    const size_t i = Find(obj->handle_);
    if (i != slots_.size() && slots_[i].object == obj) Erase(i);
    obj->handle_ = 0;
    // Tells callers that cached a resolved object to look it up again.
    ++forgotten_;
  }
}

std::string HandleToHex(uint32_t handle) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", handle);
  return buf;
}

std::string HandleToScriptHex(uint32_t handle) { return "$" + HandleToHex(handle); }

std::string HandleToText(uint32_t handle) { return std::to_string(handle); }

bool ParseHandleText(const std::string& text, uint32_t& handle, bool allowBareHex) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return false;
  bool hex = allowBareHex;
  if (text[b] == '$') {
    hex = true;
    ++b;
  } else if (e - b > 2 && text[b] == '0' && (text[b + 1] == 'x' || text[b + 1] == 'X')) {
    hex = true;
    b += 2;
  }
  if (b == e) return false;
  uint64_t v = 0;
  for (size_t i = b; i < e; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int d;
    if (std::isdigit(c)) d = c - '0';
    else if (hex && std::isxdigit(c)) d = std::tolower(c) - 'a' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + d;
    // Testing after each digit keeps v far below 64-bit overflow; handle is left untouched on
    // failure.
    if (v > 0xFFFFFFFFull) return false;
  }
  handle = static_cast<uint32_t>(v);
  return true;
}
