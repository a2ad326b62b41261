/*
 * Opens a path for reading, accepts it only if it is a regular file, and reads the contents whole
 * up to a limit. Open stores the descriptor and size that ReadAll works from, and Close resets
 * both.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace platform {

bool RegularFile::Open(const std::string& path, std::string* error) {
  Close();
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could reject it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  const char* why = nullptr;
  if (fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  if (why) {
    if (error) *error = why;
    close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<size_t>(st.st_size);
  return true;
}

bool RegularFile::ReadAll(std::string& bytes, size_t most, std::string* error) const {
  bytes.clear();
  if (fd_ < 0) {
    if (error) *error = "not open";
    return false;
  }
  // The size at the open is the first guess; a file that grew since is read
  // on, up to most, and one byte past it tells that it holds more.
  std::string read(std::min(size_, most), '\0');
  size_t got = 0;
  for (;;) {
    if (got == read.size()) {
      if (got == most) {
        char past;
        ssize_t n;
        while ((n = ::pread(fd_, &past, 1, static_cast<off_t>(got))) < 0 && errno == EINTR) {
        }
        if (n == 0) break;
        if (error) *error = n < 0 ? std::strerror(errno) : "larger than " + std::to_string(most) + " bytes";
        return false;
      }
      // Doubles the buffer, by at least 65536 bytes but never past most: 100000 bytes read grow it
      // to 200000.
      read.resize(std::min(most, got + std::max<size_t>(got, size_t{1} << 16)));
    }
    const ssize_t n = ::pread(fd_, read.data() + got, read.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Drops the unread tail if the file shrank. Until here bytes stays empty, so a failure returns
  // no partial data.
  read.resize(got);
  bytes = std::move(read);
  return true;
}

void RegularFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace platform
