// The global operator new and delete of a program that counts its heap
// allocations (see CountingNew.h). Every form is replaced, deletes as well,
// so memory from these news never reaches another allocator's delete.
#include "support/CountingNew.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

// The compiler takes the malloc inside a replaced new for a mismatch with the
// delete that frees it; the pair is this file's own.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

thread_local int64_t allocations = 0;
thread_local int64_t heldBytes = 0, heldPeak = 0;

void Count() { ++allocations; }

void Held(int64_t delta) {
  heldBytes += delta;
  heldPeak = std::max(heldPeak, heldBytes);
}

void* Counted(void* p) {
  if (p) Held(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}

void Give(void* p) noexcept {
  if (p) Held(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

void* Take(std::size_t size) {
  Count();
  if (void* p = Counted(std::malloc(size ? size : 1))) return p;
  throw std::bad_alloc();
}

void* TakeAligned(std::size_t size, std::align_val_t align) {
  Count();
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = size == 0 ? a : (size + a - 1) / a * a;
  if (void* p = Counted(std::aligned_alloc(a, rounded))) return p;
  throw std::bad_alloc();
}

}  // namespace

int64_t vltest::HeapAllocations() { return allocations; }
int64_t vltest::HeapBytes() { return heldBytes; }
int64_t vltest::HeapPeak() { return heldPeak; }
void vltest::ResetHeapPeak() { heldPeak = heldBytes; }
void vltest::CountHeapBytes(int64_t delta) { Held(delta); }

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return Counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return Counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t align) { return TakeAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return TakeAligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return TakeAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return TakeAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
