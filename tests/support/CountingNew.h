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

}  // namespace vltest
