// stdio streams over bytes held in memory or over a file opened before: a
// reader handed a FILE* reads the very bytes it is given, whatever stands at
// any name meanwhile.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// A stream that reads the bytes from their start, each stream at a place of
// its own (seeking as a file does); it writes nothing. The bytes stay while
// the stream is open, however long that is. Null, with errno set, when the
// system refuses the stream.
FILE* OpenBytesStream(std::shared_ptr<const std::string> bytes);

// A stream that reads the open file from its start, at most size bytes of
// it, through a descriptor of its own (a duplicate of the borrowed one,
// closed with the stream): it keeps no copy of the bytes, reads the file the
// descriptor names whatever takes its name later, and seeks as BytesStream
// does. Null, with errno set, when the system refuses the stream.
FILE* OpenFileStream(int descriptor, size_t size);

}  // namespace platform
