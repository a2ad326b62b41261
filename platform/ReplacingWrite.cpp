#include "platform/ReplacingWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

constexpr const char* kNoLink = "the game writes no file through a link";
// The old file while its replacement is written.
constexpr const char* kBefore = ".before-";
// The second name of a first write's new file.
constexpr const char* kWriting = ".writing-";
// The file made for the name before it takes it: no file is numbered 0, so
// this name is never a mark of a file, only of a place being made.
constexpr const char* kPlaceholder = ".writing-0";
// Where the earlier way of writing kept the old file.
constexpr const char* kEarlierAside = ".previous";
// The time the file made at the name is stamped with: a writer that opens it
// to write, or writes anything, leaves its own time.
constexpr struct timespec kMadeStamp = {1, 0};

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

// The mark of the file numbered ino under the tag: "<name><tag><ino in hex>".
std::string MarkName(const std::string& name, const char* tag, unsigned long long ino) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, ino, 16).ptr;
  return name + tag + std::string(digits, end);
}

// Whether the entry is a regular file that its own name marks under the tag.
bool IsMark(int folder, const std::string& entry, const std::string& name, const char* tag, struct stat& st) {
  const std::string prefix = name + tag;
  return entry.compare(0, prefix.size(), prefix) == 0 && Regular(folder, entry, st) &&
         entry == MarkName(name, tag, st.st_ino);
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

// What a stopped write left beside the file, put right through the folder's descriptor.
bool RecoverAt(int folder, const std::string& name, std::string* why) {
  bool changed = false;
  struct stat st {}, at {};
  for (const std::string& entry : NamesStarting(folder, name + ".")) {
    if (entry == name + kPlaceholder) {
      // A place made for the name that never took it.
      if (Regular(folder, entry, st) && unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT)
        return Fail(why, entry + " cannot be removed: " + Errno());
      changed = true;
    } else if (IsMark(folder, entry, name, kBefore, st)) {
      // The old file, whole: it takes back its name.
      if (!TakeBack(folder, entry, name, why)) return false;
      changed = true;
    } else if (IsMark(folder, entry, name, kWriting, st)) {
      // A first write's new file goes with its mark; a file that took the name since stays.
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

// A write the earlier way of writing stopped before anything was written
// (an empty file at the name, the old one whole in "<name>.previous"): the
// name gets a copy of the old file, written as any file is, and
// "<name>.previous" stays.
bool RestoreEarlier(int folder, const std::string& file, const std::string& name, std::string* why) {
  struct stat st {}, at {};
  const std::string earlier = name + kEarlierAside;
  if (!Regular(folder, name, st) || st.st_size != 0 || !Regular(folder, earlier, at) || at.st_size == 0) return true;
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
    stopped = stopped || (entry == name + kPlaceholder && Regular(folder, entry, st)) ||
              IsMark(folder, entry, name, kBefore, st) || IsMark(folder, entry, name, kWriting, st) ||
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

// A file of our own beside the name (at its placeholder name), holding what
// the open old file holds (nothing without one), stamped so that a writer's
// write shows.
bool ReplacingWrite::MakePlaceholder(int old, unsigned mode, std::string* why) {
  const std::string place = name_ + kPlaceholder;
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(folder_, place.c_str(), flags, mode);
  struct stat st {};
  // A place an earlier write left there is ours to make again.
  if (fd < 0 && errno == EEXIST && Regular(folder_, place, st) && unlinkat(folder_, place.c_str(), 0) == 0)
    fd = openat(folder_, place.c_str(), flags, mode);
  if (fd < 0) return Fail(why, place + " beside it cannot be made: " + Errno());
  const struct timespec times[2] = {{0, UTIME_OMIT}, kMadeStamp};
  bool ok = old < 0 || CopyBytes(old, fd);
  std::string reason = ok ? "" : "the old file cannot be copied: " + Errno();
  if (ok && (futimens(fd, times) != 0 || fstat(fd, &st) != 0)) {
    ok = false;
    reason = place + " beside it cannot be stamped: " + Errno();
  }
  close(fd);
  if (!ok) {
    unlinkat(folder_, place.c_str(), 0);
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
  // 1. The file for the name, beside it: the old one's copy, or empty.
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
  const bool placed = MakePlaceholder(oldFd, hadOld_ ? old.st_mode & 0666 : 0666, why);
  if (oldFd >= 0) close(oldFd);
  if (!placed) return Close(), false;
  Step("placed");
  const std::string place = name_ + kPlaceholder;
  auto undo = [&](const std::string& text) {
    const std::string reason = Errno();
    Abandon();
    return Fail(why, text + reason);
  };
  if (hadOld_) {
    // 2. The old file aside under its mark, 3. ours at the name.
    mark_ = MarkName(name_, kBefore, old.st_ino);
    if (renameat2(folder_, name_.c_str(), folder_, mark_.c_str(), RENAME_NOREPLACE) != 0) {
      const std::string reason = Errno();
      unlinkat(folder_, place.c_str(), 0);
      Close();
      return Fail(why, "the old file cannot be set aside: " + reason);
    }
    // What the rename moved is the file read: a file that took the name meanwhile goes back.
    if (!Regular(folder_, mark_, st) || st.st_ino != old.st_ino || st.st_dev != old.st_dev) {
      renameat2(folder_, mark_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
      unlinkat(folder_, place.c_str(), 0);
      Close();
      return Fail(why, "the old file changed as it was set aside");
    }
    markIno_ = old.st_ino;
    open_ = true;
    Step("aside");
  } else {
    // 2. Ours marked as a first write's, 3. at the name too.
    mark_ = MarkName(name_, kWriting, madeIno_);
    if (renameat2(folder_, place.c_str(), folder_, mark_.c_str(), RENAME_NOREPLACE) != 0) {
      const std::string reason = Errno();
      unlinkat(folder_, place.c_str(), 0);
      Close();
      return Fail(why, "it cannot be made: " + reason);
    }
    markIno_ = madeIno_;
    open_ = true;
    Step("marked");
  }
  const bool made = hadOld_ ? renameat2(folder_, place.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0
                            : linkat(folder_, mark_.c_str(), folder_, name_.c_str(), 0) == 0;
  if (!made) return undo("it cannot be made: ");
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
  // A first write's file has its mark for a second name.
  const nlink_t names = !hadOld_ && st.st_ino == markIno_ ? 2 : 1;
  if (!S_ISREG(st.st_mode) || st.st_nlink != names) return refuse("the new file is not a file of its own");
  // On the disk before the old one goes.
  const int fd = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat synced {};
  if (fd < 0) return refuse("the new file cannot be opened: " + Errno());
  const bool same = fstat(fd, &synced) == 0 && synced.st_dev == st.st_dev && synced.st_ino == st.st_ino;
  const bool untouched = same && synced.st_ino == madeIno_ && synced.st_mtim.tv_sec == madeSec_ &&
                         synced.st_mtim.tv_nsec == madeNsec_;
  const bool durable = same && synced.st_size > 0 && !untouched && fsync(fd) == 0;
  const std::string reason = Errno();
  close(fd);
  if (!same) return refuse("the new file was replaced while it was checked");
  if (untouched) return refuse("nothing was written to it");
  if (synced.st_size == 0) return refuse("it was left empty");
  if (!durable) return refuse("the new file cannot be made durable: " + reason);
  Step("synced");
  // Only the mark of this write goes: whatever took its name since stays.
  if (StatAt(folder_, mark_, st) && st.st_ino == markIno_) unlinkat(folder_, mark_.c_str(), 0);
  SyncFolder(folder_);
  Step("done");
  Close();
  return true;
}

void ReplacingWrite::Abandon() {
  if (!open_) return Close();
  struct stat st {}, at {};
  const bool ours = Regular(folder_, mark_, st) && st.st_ino == markIno_;
  if (ours && hadOld_) {
    TakeBack(folder_, mark_, name_, nullptr);
  } else if (ours) {
    if (StatAt(folder_, name_, at) && !S_ISDIR(at.st_mode)) unlinkat(folder_, name_.c_str(), 0);
    unlinkat(folder_, mark_.c_str(), 0);
  }
  const std::string place = name_ + kPlaceholder;
  if (Regular(folder_, place, st)) unlinkat(folder_, place.c_str(), 0);
  SyncFolder(folder_);
  Step("put back");
  Close();
}

}  // namespace platform
