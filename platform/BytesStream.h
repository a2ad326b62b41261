// A stdio stream over bytes held in memory: a reader handed a FILE* reads
// the very bytes it is given, whatever stands at any name meanwhile.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// A stream that reads the bytes from their start, each stream at a place of
// its own (seeking as a file does); it writes nothing. The bytes stay while
// the stream is open, however long that is. Null, with errno set, when the
// system refuses the stream.
FILE* OpenBytesStream(std::shared_ptr<const std::string> bytes);

}  // namespace platform
