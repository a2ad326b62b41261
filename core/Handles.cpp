#include "core/Handles.h"

#include <cctype>
#include <cstdio>

#include "core/eClasses.h"

uint32_t THandleRegistry::HandleOf(TEngineObject* obj) {
  if (!obj) return 0;
  if (obj->handle_ == 0) {
    if (next_ == 0) next_ = 1;  // after 4 billion handles: wrap, skipping 0
    while (objects_.count(next_)) ++next_;
    obj->handle_ = next_++;
    objects_[obj->handle_] = obj;
  }
  return obj->handle_;
}

TEngineObject* THandleRegistry::Resolve(uint32_t handle) const {
  if (handle == 0) return nullptr;
  auto it = objects_.find(handle);
  if (it == objects_.end()) return nullptr;
  return it->second;
}

void THandleRegistry::Forget(TEngineObject* obj) {
  if (obj && obj->handle_) {
    objects_.erase(obj->handle_);
    obj->handle_ = 0;
  }
}

THandleRegistry& HandleRegistry() {
  static auto* r = new THandleRegistry();
  return *r;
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
    if (v > 0xFFFFFFFFull) return false;
  }
  handle = static_cast<uint32_t>(v);
  return true;
}
