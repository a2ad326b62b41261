#include "platform/OpenBelow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ReplacingWrite.h"

namespace platform {

namespace {

constexpr const char* kThroughLink = "reached through a link";
constexpr const char* kHardLinked = "has another hard link";

struct OpenMode {
  int access = O_RDONLY;
  bool create = false;
  bool truncate = false;
  bool append = false;
  bool Writes() const { return access != O_RDONLY; }
};

// The mode as fopen reads it; false for one it refuses.
bool ReadMode(const char* mode, OpenMode& m) {
  switch (mode[0]) {
    case 'r': m = {}; break;
    case 'w': m = {O_WRONLY, true, true, false}; break;
    case 'a': m = {O_WRONLY, true, false, true}; break;
    default: return false;
  }
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == '+') m.access = O_RDWR;
    else if (*p != 'b') return false;
  }
  return true;
}

// Why an entry of this kind is refused; null for a regular file.
const char* KindRefused(mode_t kind) {
  if (S_ISREG(kind)) return nullptr;
  if (S_ISLNK(kind)) return kThroughLink;
  if (S_ISFIFO(kind)) return "not a regular file (a FIFO)";
  if (S_ISSOCK(kind)) return "not a regular file (a socket)";
  if (S_ISCHR(kind)) return "not a regular file (a character device)";
  if (S_ISBLK(kind)) return "not a regular file (a block device)";
  if (S_ISDIR(kind)) return "not a regular file (a folder)";
  return "not a regular file";
}

// The error number a refusal gives, as the system would name it.
int RefusalError(const char* reason) {
  if (reason == kThroughLink) return ELOOP;
  if (reason == kHardLinked) return EMLINK;
  return EINVAL;
}

FILE* Refused(int fd, const char* reason, int error, const char** why) {
  if (fd >= 0) ::close(fd);
  *why = reason;
  errno = error;
  return nullptr;
}

FILE* Refused(int fd, const char* reason, const char** why) { return Refused(fd, reason, RefusalError(reason), why); }

FILE* Failed(int fd, int error, const char** why) { return Refused(fd, std::strerror(error), error, why); }

// Why the entry name of the folder is refused as it stands: a link or
// anything but a regular file; null for a regular file or none at all.
const char* EntryRefused(int folder, const char* name) {
  struct stat st {};
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? KindRefused(st.st_mode) : nullptr;
}

}  // namespace

FILE* OpenStreamBelow(const std::string& folder, const std::string& relative, const char* mode, const char** why) {
  OpenMode m;
  if (!ReadMode(mode, m)) return Failed(-1, EINVAL, why);
  // 1. Each folder on the way, as it stands.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Failed(-1, errno, why);
  size_t from = 0;
  for (size_t slash; (slash = relative.find('/', from)) != std::string::npos; from = slash + 1) {
    if (slash == from) continue;
    const std::string part = relative.substr(from, slash - from);
    const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      const bool link = EntryRefused(dir, part.c_str()) == kThroughLink;
      return link ? Refused(dir, kThroughLink, why) : Failed(dir, error, why);
    }
    ::close(dir);
    dir = next;
  }
  const std::string name = relative.substr(from);
  if (name.empty()) return Refused(dir, KindRefused(S_IFDIR), why);
  // 2. The file, refused by what stands there before it is opened at all,
  //    then opened without waiting (a FIFO put there meanwhile) and without
  //    truncating (a file refused below keeps its bytes).
  if (const char* refused = EntryRefused(dir, name.c_str())) return Refused(dir, refused, why);
  const int flags = m.access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (m.create ? O_CREAT : 0) | (m.append ? O_APPEND : 0);
  const int fd = ::openat(dir, name.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    const char* refused = EntryRefused(dir, name.c_str());
    return refused ? Refused(dir, refused, why) : Failed(dir, error, why);
  }
  ::close(dir);
  // 3. What was opened: a regular file, written only where no other name
  //    reaches it.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failed(fd, errno, why);
  if (const char* refused = KindRefused(st.st_mode)) return Refused(fd, refused, why);
  //    (A first write the engine readied names its new file twice till it
  //    is done: the writer writes it through its name.)
  const nlink_t names = ReadiedForWriter(st.st_dev, st.st_ino) ? 2 : 1;
  if (m.Writes() && st.st_nlink > names) return Refused(fd, kHardLinked, why);
  if (m.truncate && ::ftruncate(fd, 0) != 0) return Failed(fd, errno, why);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return Failed(fd, errno, why);
  FILE* stream = ::fdopen(fd, mode);
  if (!stream) return Failed(fd, errno, why);
  return stream;
}

}  // namespace platform
