#include "platform/BytesStream.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace platform {

namespace {

struct BytesCookie {
  std::shared_ptr<const std::string> bytes;
  size_t at = 0;
};

ssize_t ReadBytes(void* cookie, char* buffer, size_t size) {
  auto* c = static_cast<BytesCookie*>(cookie);
  if (c->at >= c->bytes->size()) return 0;
  const size_t left = c->bytes->size() - c->at;
  const size_t n = size < left ? size : left;
  std::memcpy(buffer, c->bytes->data() + c->at, n);
  c->at += n;
  return static_cast<ssize_t>(n);
}

int SeekBytes(void* cookie, off64_t* offset, int whence) {
  auto* c = static_cast<BytesCookie*>(cookie);
  off64_t from = 0;
  if (whence == SEEK_CUR) from = static_cast<off64_t>(c->at);
  else if (whence == SEEK_END) from = static_cast<off64_t>(c->bytes->size());
  else if (whence != SEEK_SET) return errno = EINVAL, -1;
  // A place past the end reads nothing, as a file's does.
  if (*offset < -from || *offset > std::numeric_limits<off64_t>::max() - from) return errno = EINVAL, -1;
  *offset += from;
  c->at = static_cast<size_t>(*offset);
  return 0;
}

int CloseBytes(void* cookie) {
  delete static_cast<BytesCookie*>(cookie);
  return 0;
}

}  // namespace

FILE* OpenBytesStream(std::shared_ptr<const std::string> bytes) {
  if (!bytes) {
    errno = EINVAL;
    return nullptr;
  }
  auto* cookie = new (std::nothrow) BytesCookie{std::move(bytes)};
  if (!cookie) {
    errno = ENOMEM;
    return nullptr;
  }
  FILE* stream = fopencookie(cookie, "r", cookie_io_functions_t{ReadBytes, nullptr, SeekBytes, CloseBytes});
  if (!stream) delete cookie;
  return stream;
}

}  // namespace platform
