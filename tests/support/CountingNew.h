// Heap allocations counted: a program that links tests/support/CountingNew.cpp
// has its global operator new replaced by one that counts each allocation
// (then takes the memory from malloc as usual). Programs without it must not
// call these.
#pragma once
#include <cstdint>

namespace vltest {

// Allocations through the global operator new (every form) made by this
// thread since it started; the difference of two reads is what ran between.
int64_t HeapAllocations();

// The bytes this thread holds from the global operator new (as malloc sized
// them), with the bytes another allocator reports through CountHeapBytes
// (a Lua state's), and the most it held since ResetHeapPeak.
int64_t HeapBytes();
int64_t HeapPeak();
void ResetHeapPeak();
void CountHeapBytes(int64_t delta);

}  // namespace vltest
