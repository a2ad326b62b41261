#include "platform/OpenBelow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iconv.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/ReplacingWrite.h"

namespace platform {

namespace {

constexpr const char* kThroughLink = "reached through a link";
constexpr const char* kHardLinked = "has another hard link";
constexpr const char* kFolder = "not a regular file (a folder)";
// The links one walk follows at most, as the system follows them.
constexpr int kMostLinks = 40;

// Why an entry of this kind is refused; null for a regular file.
const char* KindRefused(mode_t kind) {
  if (S_ISREG(kind)) return nullptr;
  if (S_ISLNK(kind)) return kThroughLink;
  if (S_ISFIFO(kind)) return "not a regular file (a FIFO)";
  if (S_ISSOCK(kind)) return "not a regular file (a socket)";
  if (S_ISCHR(kind)) return "not a regular file (a character device)";
  if (S_ISBLK(kind)) return "not a regular file (a block device)";
  if (S_ISDIR(kind)) return kFolder;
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

// The stream of the open file fd as fopen makes it with the mode: fdopen
// reads fewer letters of a mode than fopen, so it is handed the mode's sense
// alone; a character set named is set up as fopen sets it.
FILE* StreamOf(int fd, const StreamMode& m, const char** why) {
  const char fdMode[] = {m.first, m.update ? '+' : m.mapped ? 'm' : '\0', '\0'};
  FILE* stream = ::fdopen(fd, fdMode);
  if (!stream) return Failed(fd, errno, why);
  if (!m.charsetNamed) return stream;
  const iconv_t conversion = m.charset.empty() ? iconv_t(-1) : ::iconv_open(m.charset.c_str(), "WCHAR_T");
  if (conversion == iconv_t(-1)) {
    std::fclose(stream);
    return Failed(-1, EINVAL, why);
  }
  ::iconv_close(conversion);
  std::fwide(stream, 1);
  return stream;
}

// The flags fopen opens a file with for the mode, less O_TRUNC: a "w" open
// empties the file once it is judged (StreamReached).
int OpenFlags(const StreamMode& m) {
  const bool creates = m.first != 'r';
  const int access = m.update ? O_RDWR : creates ? O_WRONLY : O_RDONLY;
  return access | (m.closeOnExec ? O_CLOEXEC : 0) | (creates ? O_CREAT : 0) | (m.exclusive ? O_EXCL : 0) |
         (m.first == 'a' ? O_APPEND : 0);
}

// The stream of the file fd an open reached: handed to reached, then
// emptied for a "w" mode and set at its end for an append, as fopen does.
FILE* StreamReached(int fd, const StreamMode& m, const ReachedFile& reached, const char** why) {
  if (reached) reached(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failed(fd, errno, why);
  if (m.first == 'w' && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return Failed(fd, errno, why);
  //    (fopen starts an append that does not read at the end; fdopen does not.)
  if (m.first == 'a' && !m.update && S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_END) < 0) return Failed(fd, errno, why);
  return StreamOf(fd, m, why);
}

// A refusal of the entry as it stands; a folder opened to write answers as
// the system answers (EISDIR), since the system refuses it too.
FILE* EntryRefusedAs(int fd, const char* refused, const StreamMode& m, const char** why) {
  if (refused == kFolder && m.Writes()) return Failed(fd, EISDIR, why);
  return Refused(fd, refused, why);
}

// A walk of a path as the system walks it, each step inside the guarded
// folder held to its rules. Paths are real: no link, "." or ".." in them.
struct Walk {
  std::string folder;  // the guarded folder
  std::string dir;     // the folder the walk stands in
  bool touched = false;  // a step was taken inside the guarded folder
  int links = 0;         // links followed
  bool creates = false;  // the open makes a file where none stands
  int error = 0;
  const char* refused = nullptr;  // the rule that stopped the walk, if one did
};

bool AtOrBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && AtOrBelow(path, folder);
}

// The path below folder (AtOrBelow); empty for the folder itself.
std::string RelativeTo(const std::string& folder, const std::string& path) {
  return path.size() == folder.size() ? std::string() : path.substr(folder == "/" ? 1 : folder.size() + 1);
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

void MoveTo(Walk& w, std::string dir) {
  w.dir = std::move(dir);
  if (AtOrBelow(w.dir, w.folder)) w.touched = true;
}

bool FailWalk(Walk& w, int error, const char* refused = nullptr) {
  w.error = error;
  w.refused = refused;
  return false;
}

// The guarded folder's real path, and the walk's start for a relative path
// (the working folder); false when the folder cannot be found (no step can
// be in it).
bool StartWalk(Walk& w, const std::string& folder, const std::string& path) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return false;
  w.folder = real;
  std::free(real);
  if (!path.empty() && path[0] == '/') return true;
  char* working = ::getcwd(nullptr, 0);
  if (!working) return false;
  MoveTo(w, working);
  std::free(working);
  return true;
}

// What the link at path names, counted against the walk's bound.
bool ReadLink(Walk& w, const std::string& path, std::string& target) {
  if (++w.links > kMostLinks) return FailWalk(w, ELOOP);
  target.resize(PATH_MAX);
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return FailWalk(w, errno);
  if (static_cast<size_t>(n) == target.size()) return FailWalk(w, ENAMETOOLONG);
  target.resize(static_cast<size_t>(n));
  return true;
}

bool WalkFolders(Walk& w, const std::string& path, std::string& last);

// The step into the folder name of the walk's folder: inside the guarded
// folder never through a link; outside it a link is followed, unless it
// leads below the guarded folder.
bool EnterFolder(Walk& w, const std::string& name) {
  const std::string entry = Join(w.dir, name);
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return FailWalk(w, errno);
  if (S_ISLNK(st.st_mode)) {
    if (AtOrBelow(w.dir, w.folder)) return FailWalk(w, ELOOP, kThroughLink);
    std::string target, last;
    if (!ReadLink(w, entry, target) || !WalkFolders(w, target, last)) return false;
    if (!last.empty() && !EnterFolder(w, last)) return false;
    return !Below(w.dir, w.folder) || FailWalk(w, ELOOP, kThroughLink);
  }
  if (!S_ISDIR(st.st_mode)) return FailWalk(w, ENOTDIR);
  MoveTo(w, entry);
  return true;
}

// Walks the folders of path from the walk's folder (from the root when the
// path is absolute), leaving the walk at the folder its last part lies in,
// that part in last; last is empty when the path names a folder (it ends in
// "/", "." or "..").
bool WalkFolders(Walk& w, const std::string& path, std::string& last) {
  last.clear();
  if (path.empty()) return FailWalk(w, ENOENT);
  if (path[0] == '/') MoveTo(w, "/");
  for (size_t from = 0; from < path.size();) {
    const size_t slash = std::min(path.find('/', from), path.size());
    const std::string part = path.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      MoveTo(w, w.dir.substr(0, std::max<size_t>(w.dir.rfind('/'), 1)));
      continue;
    }
    if (slash == path.size()) {
      last = part;
      return true;
    }
    // A name the path ends in with a "/" is a folder's: an open that makes
    // a file finds no folder there (as the system answers, EISDIR).
    if (w.creates && path.find_first_not_of('/', slash) == std::string::npos) {
      struct stat st {};
      if (::lstat(Join(w.dir, part).c_str(), &st) != 0) return FailWalk(w, errno == ENOENT ? EISDIR : errno);
      if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return FailWalk(w, EISDIR);
    }
    if (!EnterFolder(w, part)) return false;
  }
  return true;
}

}  // namespace

StreamMode ReadStreamMode(const char* mode) {
  StreamMode m;
  if (*mode != 'r' && *mode != 'w' && *mode != 'a') return m;
  m.taken = true;
  m.first = *mode;
  const char* recognised = mode;  // the last of the first letter, "+", "x" and "b"
  const char* p = mode;
  for (int i = 1; i < 7 && *++p; ++i) {
    switch (*p) {
      case '+': m.update = true; recognised = p; break;
      case 'x': m.exclusive = true; recognised = p; break;
      case 'b': recognised = p; break;
      case 'm': m.mapped = true; break;
      case 'e': m.closeOnExec = true; break;
      default: break;  // ignored, as the library ignores it
    }
  }
  if (const char* named = std::strstr(recognised + 1, ",ccs=")) {
    m.charsetNamed = true;
    m.charset.assign(named + 5, std::strcspn(named + 5, ","));
  }
  return m;
}

FILE* OpenStreamBelow(const std::string& folder, const std::string& relative, const char* mode, const char** why,
                      const ReachedFile& reached) {
  const StreamMode m = ReadStreamMode(mode);
  if (!m.taken) return Failed(-1, EINVAL, why);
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
  if (name.empty()) return EntryRefusedAs(dir, KindRefused(S_IFDIR), m, why);
  // 2. The file, refused by what stands there before it is opened at all,
  //    then opened without waiting (a FIFO put there meanwhile) and without
  //    truncating (a file refused below keeps its bytes).
  if (const char* refused = EntryRefused(dir, name.c_str())) return EntryRefusedAs(dir, refused, m, why);
  const int fd = ::openat(dir, name.c_str(), OpenFlags(m) | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int error = errno;
    const char* refused = EntryRefused(dir, name.c_str());
    return refused ? EntryRefusedAs(dir, refused, m, why) : Failed(dir, error, why);
  }
  ::close(dir);
  // 3. What was opened: a regular file, written only where no other name
  //    reaches it.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failed(fd, errno, why);
  if (const char* refused = KindRefused(st.st_mode)) return EntryRefusedAs(fd, refused, m, why);
  //    (A first write the engine readied names its new file twice till it
  //    is done: the writer writes it through its name.)
  const nlink_t names = ReadiedForWriter(st.st_dev, st.st_ino) ? 2 : 1;
  if (m.Writes() && st.st_nlink > names) return Refused(fd, kHardLinked, why);
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return Failed(fd, errno, why);
  return StreamReached(fd, m, reached, why);
}

FILE* OpenStream(const std::string& path, const char* mode, const char** why, const ReachedFile& reached) {
  const StreamMode m = ReadStreamMode(mode);
  if (!m.taken) return Failed(-1, EINVAL, why);
  const int fd = ::open(path.c_str(), OpenFlags(m), 0666);
  if (fd < 0) return Failed(-1, errno, why);
  return StreamReached(fd, m, reached, why);
}

bool OpenStreamWalked(const std::string& folder, const std::string& path, const char* mode, FILE** file,
                      const char** why, const ReachedFile& reached) {
  // A path the system will not take is never walked.
  if (path.size() >= PATH_MAX) return false;
  Walk w;
  if (!StartWalk(w, folder, path)) return false;
  const StreamMode m = ReadStreamMode(mode);
  w.creates = m.taken && m.first != 'r';
  // 1. The folders on the way; then the last part, a link outside the folder
  //    followed as the system follows it (an exclusive create follows none).
  std::string last;
  bool walked = WalkFolders(w, path, last);
  bool viaLink = false;
  std::string target;
  while (walked) {
    target = last.empty() ? w.dir : Join(w.dir, last);
    if (AtOrBelow(target, w.folder)) {
      w.touched = true;
      if (viaLink) walked = FailWalk(w, ELOOP, kThroughLink);
      break;
    }
    struct stat st {};
    if (last.empty() || ::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link;
    if (m.exclusive && m.first != 'r') walked = FailWalk(w, EEXIST);
    else walked = ReadLink(w, target, link) && WalkFolders(w, link, last);
    viaLink = true;
  }
  // 2. A path the folder has no part in is the library's.
  if (!w.touched && !w.refused) return false;
  if (!walked) {
    *file = w.refused ? Refused(-1, w.refused, w.error, why) : Failed(-1, w.error, why);
    return true;
  }
  // 3. The file in the folder, by its rules; one a walk through it reaches
  //    outside, by the real path the walk took.
  if (AtOrBelow(target, w.folder)) {
    const std::string relative = RelativeTo(w.folder, target) + (last.empty() && target != w.folder ? "/" : "");
    *file = OpenStreamBelow(w.folder, relative, mode, why, reached);
    return true;
  }
  if (reached) {
    *file = OpenStream(target, mode, why, reached);
    return true;
  }
  *file = std::fopen(target.c_str(), mode);
  if (!*file) *why = std::strerror(errno);
  return true;
}

}  // namespace platform
