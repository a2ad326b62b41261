#include "platform/ReplacingWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

constexpr const char* kNoLink = "the game writes no file through a link";
// The old file while its replacement is written.
constexpr const char* kBefore = ".before-";
// The new file beside the name until it takes the name (a first write's
// file keeps it as a second name until the write is done).
constexpr const char* kWriting = ".writing-";
// Where the earlier way of writing kept the old file.
constexpr const char* kEarlierAside = ".previous";
// The time the file made at the name is stamped with: a writer that opens it
// to write, or writes anything, leaves its own time.
constexpr struct timespec kMadeStamp = {1, 0};
// How many fresh names a step tries when each one it drew is taken.
constexpr int kNameTries = 100;

ReplacingWriteStepHook stepHook = nullptr;

void Step(const char* step) {
  if (stepHook) stepHook(step);
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

std::string Errno() { return std::strerror(errno); }

// The entry's own status (a link is not followed); false when nothing stands there.
bool StatAt(int folder, const std::string& name, struct stat& st) {
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Regular(int folder, const std::string& name, struct stat& st) {
  return StatAt(folder, name, st) && S_ISREG(st.st_mode);
}

void SyncFolder(int folder) { fsync(folder); }

std::string HexText(unsigned long long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
  return std::string(digits, end);
}

// A mark of the file numbered ino under the tag, with a part drawn at random:
// "<name><tag><ino in hex>-<16 hex digits>".
std::string MarkName(const std::string& name, const char* tag, unsigned long long ino) {
  return name + tag + HexText(ino) + "-" + RandomName();
}

// Whether the entry is a regular file that its own name marks under the tag:
// "<name><tag><its number in hex>", and a random part after a "-" (the
// earlier marks had none).
bool IsMark(int folder, const std::string& entry, const std::string& name, const char* tag, struct stat& st) {
  const std::string prefix = name + tag;
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  const char* first = entry.data() + prefix.size();
  const char* last = entry.data() + entry.size();
  unsigned long long ino = 0;
  const auto [end, ec] = std::from_chars(first, last, ino, 16);
  if (ec != std::errc() || end == first || *first == '0') return false;
  if (end != last) {
    if (*end != '-' || last - end != 17) return false;
    for (const char* c = end + 1; c != last; ++c)
      if (!std::isxdigit(static_cast<unsigned char>(*c)) || std::isupper(static_cast<unsigned char>(*c))) return false;
  }
  return Regular(folder, entry, st) && st.st_ino == ino;
}

// The names in the folder that begin with the prefix.
std::vector<std::string> NamesStarting(int folder, const std::string& prefix) {
  std::vector<std::string> names;
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (const dirent* e = readdir(dir))
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(e->d_name);
  closedir(dir);
  return names;
}

// The bytes of one open file written into another.
bool CopyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// The old file set aside takes back its name from whatever a writer left
// there (a rename never follows a link; an empty folder goes first).
bool TakeBack(int folder, const std::string& aside, const std::string& name, std::string* why) {
  if (renameat(folder, aside.c_str(), folder, name.c_str()) == 0) return true;
  struct stat at {};
  if (StatAt(folder, name, at) && S_ISDIR(at.st_mode) && unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 &&
      renameat(folder, aside.c_str(), folder, name.c_str()) == 0)
    return true;
  return Fail(why, "the old file in " + aside + " cannot be put back: " + Errno());
}

// What a stopped write left beside the file, put right through the folder's
// descriptor: the old file takes back its name; a new file that never became
// the file goes, and one that did with its first write's mark goes too.
bool RecoverAt(int folder, const std::string& name, std::string* why) {
  bool changed = false;
  struct stat st {}, at {};
  for (const std::string& entry : NamesStarting(folder, name + ".")) {
    if (IsMark(folder, entry, name, kBefore, st)) {
      if (!TakeBack(folder, entry, name, why)) return false;
      changed = true;
    } else if (IsMark(folder, entry, name, kWriting, st)) {
      // The new file goes with its mark; a file that took the name since stays.
      if (StatAt(folder, name, at) && at.st_ino == st.st_ino && at.st_dev == st.st_dev &&
          unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
        return Fail(why, "the file a stopped write left cannot be removed: " + Errno());
      if (unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT)
        return Fail(why, entry + " cannot be removed: " + Errno());
      changed = true;
    }
  }
  if (!changed) return true;
  SyncFolder(folder);
  Step("put right");
  return true;
}

// The folder of the file as the writer reaches it by name.
std::string GivenFolder(const std::string& file) {
  const std::filesystem::path given(file);
  return given.has_parent_path() ? given.parent_path().string() : std::string(".");
}

// The resolved folder of the file, opened without following a link at its end.
int OpenFolder(const std::string& file, std::string* why) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(GivenFolder(file), ec);
  if (ec) {
    Fail(why, "its folder cannot be used: " + ec.message());
    return -1;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail(why, "its folder cannot be used: " + Errno());
  return fd;
}

bool PlainFileName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// A write the earlier way of writing stopped before anything was written:
// an empty file at the name, and the old one whole in "<name>.previous",
// renamed there after it was last written (its change time is later than
// its write time; a copy a game writes itself has both at its last write).
// The name gets a copy of the old file, written as any file is, and
// "<name>.previous" stays.
bool RestoreEarlier(int folder, const std::string& file, const std::string& name, std::string* why) {
  struct stat st {}, at {};
  const std::string earlier = name + kEarlierAside;
  if (!Regular(folder, name, st) || st.st_size != 0 || !Regular(folder, earlier, at) || at.st_size == 0) return true;
  const bool renamedAfterWrite = at.st_ctim.tv_sec > at.st_mtim.tv_sec ||
                                 (at.st_ctim.tv_sec == at.st_mtim.tv_sec && at.st_ctim.tv_nsec > at.st_mtim.tv_nsec);
  if (!renamedAfterWrite) return true;
  ReplacingWrite place;
  if (!place.Open(file, why)) return false;
  const int from = openat(folder, earlier.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int to = openat(folder, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  const bool copied = from >= 0 && to >= 0 && CopyBytes(from, to);
  const std::string reason = Errno();
  if (from >= 0) close(from);
  if (to >= 0) close(to);
  if (!copied) return Fail(why, earlier + " cannot be copied: " + reason);
  return place.Commit(why);
}

}  // namespace

void SetReplacingWriteStepHook(ReplacingWriteStepHook hook) { stepHook = hook; }

void ReplacingWriteStep(const char* step) { Step(step); }

std::string RandomName() {
  unsigned long long n = 0;
  if (getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    static unsigned long long counter = 0;
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    n = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^ static_cast<unsigned long long>(now.tv_sec) ^
        (static_cast<unsigned long long>(getpid()) << 40) ^ ++counter;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", n);
  return digits;
}

bool RecoverReplacingWrite(const std::string& file, std::string* why) {
  const std::string name = std::filesystem::path(file).filename().string();
  if (!PlainFileName(name)) return Fail(why, "not a file name");
  // A folder that cannot be opened holds nothing to put right; its reader says why it cannot read.
  const int folder = OpenFolder(file, nullptr);
  if (folder < 0) return true;
  const bool ok = RecoverAt(folder, name, why) && RestoreEarlier(folder, file, name, why);
  close(folder);
  return ok;
}

bool WriteStopped(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  if (!PlainFileName(name)) return false;
  const int folder = OpenFolder(file, nullptr);
  if (folder < 0) return false;
  bool stopped = false;
  struct stat st {};
  for (const std::string& entry : NamesStarting(folder, name + "."))
    stopped = stopped || IsMark(folder, entry, name, kBefore, st) || IsMark(folder, entry, name, kWriting, st) ||
              (entry == name + kEarlierAside && Regular(folder, entry, st) && st.st_size == 0);
  close(folder);
  return stopped;
}

ReplacingWrite::~ReplacingWrite() { Abandon(); }

void ReplacingWrite::Close() {
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  open_ = false;
}

// The new file, beside the name under its own mark, holding what the open
// old file holds (nothing without one), stamped so that a writer's write
// shows. It is made without a name and given its mark only once whole, so a
// kill leaves no file that no mark tells; where the file system cannot make
// a file without a name, it is made at a name drawn at random and renamed.
bool ReplacingWrite::MakeNew(int old, unsigned mode, std::string* why) {
  int fd = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  const bool unnamed = fd >= 0;
  std::string drawn;
  for (int n = 0; fd < 0 && n < kNameTries; ++n) {
    drawn = name_ + kWriting + RandomName();
    fd = openat(folder_, drawn.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(why, "the new file beside it cannot be made: " + Errno());
  struct stat st {};
  const struct timespec times[2] = {{0, UTIME_OMIT}, kMadeStamp};
  bool ok = old < 0 || CopyBytes(old, fd);
  std::string reason = ok ? "" : "the old file cannot be copied: " + Errno();
  if (ok && (futimens(fd, times) != 0 || fstat(fd, &st) != 0)) {
    ok = false;
    reason = "the new file beside it cannot be stamped: " + Errno();
  }
  bool named = false;
  for (int n = 0; ok && !named && n < kNameTries; ++n) {
    newMark_ = MarkName(name_, kWriting, st.st_ino);
    if (unnamed) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      named = linkat(AT_FDCWD, self.c_str(), folder_, newMark_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    } else {
      named = renameat2(folder_, drawn.c_str(), folder_, newMark_.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (!named && errno != EEXIST) break;
  }
  if (ok && !named) reason = "the new file beside it cannot be named: " + Errno();
  close(fd);
  if (!ok || !named) {
    if (!unnamed) unlinkat(folder_, drawn.c_str(), 0);
    newMark_.clear();
    return Fail(why, reason);
  }
  madeIno_ = st.st_ino;
  madeSec_ = st.st_mtim.tv_sec;
  madeNsec_ = st.st_mtim.tv_nsec;
  return true;
}

bool ReplacingWrite::Open(const std::string& file, std::string* why) {
  Abandon();
  file_ = file;
  name_ = std::filesystem::path(file).filename().string();
  newMark_.clear();
  beforeMark_.clear();
  if (!PlainFileName(name_)) return Fail(why, "not a file name");
  folderPath_ = GivenFolder(file);
  folder_ = OpenFolder(file, why);
  if (folder_ < 0) return false;
  if (std::string recovery; !RecoverAt(folder_, name_, &recovery)) {
    Close();
    return Fail(why, recovery);
  }
  struct stat old {}, st {};
  hadOld_ = StatAt(folder_, name_, old);
  if (hadOld_ && S_ISLNK(old.st_mode)) return Close(), Fail(why, std::string("it is a link, and ") + kNoLink);
  if (hadOld_ && S_ISDIR(old.st_mode)) return Close(), Fail(why, "a folder stands in its place");
  if (hadOld_ && !S_ISREG(old.st_mode)) return Close(), Fail(why, "something other than a file stands in its place");
  // 1. The new file beside the name, under its mark: the old one's copy, or empty.
  int oldFd = -1;
  if (hadOld_) {
    oldFd = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (oldFd < 0 || fstat(oldFd, &st) != 0 || st.st_ino != old.st_ino || st.st_dev != old.st_dev) {
      const std::string reason = Errno();
      if (oldFd >= 0) close(oldFd);
      Close();
      return Fail(why, "the old file cannot be read: " + reason);
    }
  }
  const bool placed = MakeNew(oldFd, hadOld_ ? old.st_mode & 0666 : 0666, why);
  if (oldFd >= 0) close(oldFd);
  if (!placed) return Close(), false;
  open_ = true;
  Step("placed");
  auto undo = [&](const std::string& text) {
    const std::string reason = Errno();
    Abandon();
    return Fail(why, text + reason);
  };
  if (hadOld_) {
    // 2. The old file aside under its mark, 3. the new one at the name.
    bool aside = false;
    for (int n = 0; !aside && n < kNameTries; ++n) {
      beforeMark_ = MarkName(name_, kBefore, old.st_ino);
      aside = renameat2(folder_, name_.c_str(), folder_, beforeMark_.c_str(), RENAME_NOREPLACE) == 0;
      if (!aside && errno != EEXIST) break;
    }
    if (!aside) {
      beforeMark_.clear();
      return undo("the old file cannot be set aside: ");
    }
    // What the rename moved is the file read: a file that took the name meanwhile goes back.
    if (!Regular(folder_, beforeMark_, st) || st.st_ino != old.st_ino || st.st_dev != old.st_dev) {
      renameat2(folder_, beforeMark_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
      beforeMark_.clear();
      Abandon();
      return Fail(why, "the old file changed as it was set aside");
    }
    beforeIno_ = old.st_ino;
    Step("aside");
    if (renameat2(folder_, newMark_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) != 0)
      return undo("it cannot be made: ");
  } else if (linkat(folder_, newMark_.c_str(), folder_, name_.c_str(), 0) != 0) {
    // 2. The new file at the name too; its mark stays until the write is done.
    return undo("it cannot be made: ");
  }
  SyncFolder(folder_);
  Step("made");
  return true;
}

bool ReplacingWrite::Commit(std::string* why) {
  if (!open_) return Fail(why, "no place was readied");
  auto refuse = [&](const std::string& text) {
    Abandon();
    return Fail(why, text);
  };
  struct stat here {}, opened {}, st {};
  if (stat(folderPath_.c_str(), &here) != 0 || fstat(folder_, &opened) != 0 || here.st_dev != opened.st_dev ||
      here.st_ino != opened.st_ino)
    return refuse("its folder was replaced while it was written");
  if (!StatAt(folder_, name_, st)) return refuse("the new file is not there: " + Errno());
  if (S_ISLNK(st.st_mode)) return refuse(std::string("the new file is a link, and ") + kNoLink);
  // A first write's own file has its mark for a second name; any other file has one name.
  const nlink_t names = !hadOld_ && st.st_ino == madeIno_ ? 2 : 1;
  if (!S_ISREG(st.st_mode) || st.st_nlink != names) return refuse("the new file is not a file of its own");
  // On the disk before the old one goes.
  const int fd = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat synced {};
  if (fd < 0) return refuse("the new file cannot be opened: " + Errno());
  const bool same = fstat(fd, &synced) == 0 && synced.st_dev == st.st_dev && synced.st_ino == st.st_ino;
  const bool untouched = same && synced.st_ino == madeIno_ && synced.st_mtim.tv_sec == madeSec_ &&
                         synced.st_mtim.tv_nsec == madeNsec_;
  const bool durable = same && !untouched && fsync(fd) == 0;
  const std::string reason = Errno();
  close(fd);
  if (!same) return refuse("the new file was replaced while it was checked");
  // A file the writer left as it was made is not its to write: the old one
  // stays (or none stands), and the write has nothing to take.
  if (untouched) {
    Abandon();
    return true;
  }
  if (!durable) return refuse("the new file cannot be made durable: " + reason);
  Step("synced");
  // Only the mark of this write goes: whatever took its name since stays.
  const std::string& mark = hadOld_ ? beforeMark_ : newMark_;
  const ino_t markIno = hadOld_ ? beforeIno_ : madeIno_;
  if (StatAt(folder_, mark, st) && st.st_ino == markIno) unlinkat(folder_, mark.c_str(), 0);
  SyncFolder(folder_);
  Step("done");
  Close();
  return true;
}

void ReplacingWrite::Abandon() {
  if (!open_) return Close();
  struct stat st {}, at {};
  // The old file takes back its name; without one, what the failed write
  // left at the name goes (a folder stays); the new file goes by its mark.
  if (!beforeMark_.empty() && Regular(folder_, beforeMark_, st) && st.st_ino == beforeIno_)
    TakeBack(folder_, beforeMark_, name_, nullptr);
  else if (!hadOld_ && StatAt(folder_, name_, at) && !S_ISDIR(at.st_mode))
    unlinkat(folder_, name_.c_str(), 0);
  if (!newMark_.empty() && Regular(folder_, newMark_, st) && st.st_ino == madeIno_)
    unlinkat(folder_, newMark_.c_str(), 0);
  SyncFolder(folder_);
  Step("put back");
  Close();
}

}  // namespace platform
