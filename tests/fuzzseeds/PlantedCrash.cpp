// A fuzz target that fails on the planted input and on any input longer than
// the fuzzing makes (64 KiB), and on nothing else. The planted input is
// known by its hash, which the fuzzer cannot work back from: in a second of
// fuzzing it never makes that input itself.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  if (hash == PLANTED_HASH || size > 65536) __builtin_trap();
  return 0;
}
