/*
 * Builds read-only stdio streams with fopencookie, over a shared string or a duplicated file
 * descriptor. Each stream owns a heap cookie that pairs its source with a place; stdio hands the
 * cookie back to the read, seek and close callbacks. Both sources share the place arithmetic, and
 * the close callback frees the cookie.
 */
#include "platform/BytesStream.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace platform {

namespace {

// The place of a read-only stream over size bytes.
struct StreamPlace {
  size_t size = 0;
  // May lie beyond size after a seek, so Readable compares before it subtracts: size - at would
  // wrap.
  size_t at = 0;
  // The count a read of up to wanted bytes takes from the place on.
  size_t Readable(size_t wanted) const { return at >= size ? 0 : wanted < size - at ? wanted : size - at; }
};

// Range checks come before the addition, so it cannot overflow and a refused seek leaves the place
// alone. With size 100, SEEK_END and -10 give 90, while -101 fails.
int SeekStreamPlace(StreamPlace& p, off64_t* offset, int whence) {
  off64_t from = 0;
  if (whence == SEEK_CUR) from = static_cast<off64_t>(p.at);
  else if (whence == SEEK_END) from = static_cast<off64_t>(p.size);
  else if (whence != SEEK_SET) return errno = EINVAL, -1;
  // A place past the end reads nothing, as a file's does.
  if (*offset < -from || *offset > std::numeric_limits<off64_t>::max() - from) return errno = EINVAL, -1;
  *offset += from;
  p.at = static_cast<size_t>(*offset);
  return 0;
}

struct BytesCookie {
  // A share in the ownership: the string lives until CloseBytes deletes the cookie.
  std::shared_ptr<const std::string> bytes;
  StreamPlace place;
};

ssize_t ReadBytes(void* cookie, char* buffer, size_t size) {
  auto* c = static_cast<BytesCookie*>(cookie);
  const size_t n = c->place.Readable(size);
  std::memcpy(buffer, c->bytes->data() + c->place.at, n);
  c->place.at += n;
  return static_cast<ssize_t>(n);
}

int SeekBytes(void* cookie, off64_t* offset, int whence) {
  return SeekStreamPlace(static_cast<BytesCookie*>(cookie)->place, offset, whence);
}

int CloseBytes(void* cookie) {
  delete static_cast<BytesCookie*>(cookie);
  return 0;
}

struct FileCookie {
  int fd;
  StreamPlace place;
};

ssize_t ReadFileCookie(void* cookie, char* buffer, size_t size) {
  auto* c = static_cast<FileCookie*>(cookie);
  const size_t wanted = c->place.Readable(size);
  if (wanted == 0) return 0;
  ssize_t n;
  // pread leaves the file offset alone, which the duplicate shares with the caller's descriptor. A
  // signal only repeats the call.
  while ((n = ::pread(c->fd, buffer, wanted, static_cast<off_t>(c->place.at))) < 0 && errno == EINTR) {
  }
  if (n > 0) c->place.at += static_cast<size_t>(n);
  return n;
}

int SeekFileCookie(void* cookie, off64_t* offset, int whence) {
  return SeekStreamPlace(static_cast<FileCookie*>(cookie)->place, offset, whence);
}

int CloseFileCookie(void* cookie) {
  auto* c = static_cast<FileCookie*>(cookie);
  const int rc = ::close(c->fd);
  delete c;
  return rc;
}

// The stream over the cookie; the cookie is closed when the system refuses it.
template <typename Cookie>
FILE* CookieStream(Cookie* cookie, cookie_io_functions_t functions) {
  if (!cookie) {
    errno = ENOMEM;
    return nullptr;
  }
  FILE* stream = fopencookie(cookie, "r", functions);
  if (!stream) {
    // Closing may change errno, so the cause of the refusal is kept across it.
    const int error = errno;
    functions.close(cookie);
    errno = error;
  }
  return stream;
}

}  // namespace

FILE* OpenBytesStream(std::shared_ptr<const std::string> bytes) {
  if (!bytes) {
    errno = EINVAL;
    return nullptr;
  }
  // Taken before the move below empties the pointer.
  const size_t size = bytes->size();
  return CookieStream(new (std::nothrow) BytesCookie{std::move(bytes), StreamPlace{size, 0}},
                      cookie_io_functions_t{ReadBytes, nullptr, SeekBytes, CloseBytes});
}

FILE* OpenFileStream(int descriptor, size_t size) {
  const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto* cookie = new (std::nothrow) FileCookie{fd, StreamPlace{size, 0}};
  // Without a cookie no close callback would release the duplicate; CookieStream then reports
  // ENOMEM.
  if (!cookie) ::close(fd);
  return CookieStream(cookie, cookie_io_functions_t{ReadFileCookie, nullptr, SeekFileCookie, CloseFileCookie});
}

}  // namespace platform
