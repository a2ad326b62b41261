#include "platform/ReplacingWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr const char* kNoLink = "the game writes no file through a link";
constexpr const char* kAside = ".previous";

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

void SyncFolder(int folder) { fsync(folder); }

// What a stopped write left beside the file, put right through the folder's descriptor.
bool RecoverAt(int folder, const std::string& name, std::string* why) {
  const std::string aside = name + kAside;
  struct stat st {}, at {};
  // Only a regular file is ours: a link or a folder at that name is left to the checks of a write.
  if (!StatAt(folder, aside, st) || !S_ISREG(st.st_mode)) return true;
  if (st.st_size > 0) {
    // The old file, whole: it takes back its name (a rename never follows a link).
    if (renameat(folder, aside.c_str(), folder, name.c_str()) != 0)
      return Fail(why, "the old file in " + aside + " cannot be put back: " + Errno());
  } else {
    // There was no old file: what the stopped writer left goes.
    if (StatAt(folder, name, at) && !S_ISDIR(at.st_mode) && unlinkat(folder, name.c_str(), 0) != 0)
      return Fail(why, "the file a stopped write left cannot be removed: " + Errno());
    if (unlinkat(folder, aside.c_str(), 0) != 0 && errno != ENOENT)
      return Fail(why, aside + " cannot be removed: " + Errno());
  }
  SyncFolder(folder);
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

}  // namespace

void SetReplacingWriteStepHook(ReplacingWriteStepHook hook) { stepHook = hook; }

bool RecoverReplacingWrite(const std::string& file, std::string* why) {
  const std::string name = std::filesystem::path(file).filename().string();
  if (!PlainFileName(name)) return Fail(why, "not a file name");
  struct stat st {};
  // Most reads find nothing to put right: the folder is not even opened then.
  if (lstat((file + kAside).c_str(), &st) != 0) return true;
  const int folder = OpenFolder(file, why);
  if (folder < 0) return false;
  const bool ok = RecoverAt(folder, name, why);
  close(folder);
  return ok;
}

ReplacingWrite::~ReplacingWrite() { Abandon(); }

void ReplacingWrite::Close() {
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  open_ = false;
}

bool ReplacingWrite::Open(const std::string& file, std::string* why) {
  Abandon();
  file_ = file;
  name_ = std::filesystem::path(file).filename().string();
  if (!PlainFileName(name_)) return Fail(why, "not a file name");
  folderPath_ = GivenFolder(file);
  folder_ = OpenFolder(file, why);
  if (folder_ < 0) return false;
  aside_ = name_ + kAside;
  std::string recovery;
  if (!RecoverAt(folder_, name_, &recovery)) {
    Close();
    return Fail(why, recovery);
  }
  struct stat old {}, st {};
  hadOld_ = StatAt(folder_, name_, old);
  if (hadOld_ && S_ISLNK(old.st_mode)) return Close(), Fail(why, std::string("it is a link, and ") + kNoLink);
  if (hadOld_ && S_ISDIR(old.st_mode)) return Close(), Fail(why, "a folder stands in its place");
  if (hadOld_ && !S_ISREG(old.st_mode)) return Close(), Fail(why, "something other than a file stands in its place");
  if (StatAt(folder_, aside_, st)) {
    Close();
    if (S_ISLNK(st.st_mode)) return Fail(why, aside_ + " beside it is a link, and " + kNoLink);
    return Fail(why, aside_ + " beside it is not a file the game can use");
  }
  // The old file aside (or the mark that there was none), then a file of our own at the name.
  if (hadOld_) {
    if (renameat2(folder_, name_.c_str(), folder_, aside_.c_str(), RENAME_NOREPLACE) != 0)
      return Close(), Fail(why, "the old file cannot be moved aside: " + Errno());
  } else {
    const int mark = openat(folder_, aside_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0) return Close(), Fail(why, aside_ + " beside it cannot be made: " + Errno());
    close(mark);
  }
  if (!StatAt(folder_, aside_, st)) return Close(), Fail(why, aside_ + " beside it is gone: " + Errno());
  asideDev_ = st.st_dev;
  asideIno_ = st.st_ino;
  open_ = true;
  SyncFolder(folder_);
  Step("aside");
  const mode_t mode = hadOld_ ? (old.st_mode & 0666) : 0666;
  const int made = openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (made < 0) {
    const std::string reason = Errno();
    Abandon();
    return Fail(why, "it cannot be made: " + reason);
  }
  close(made);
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
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return refuse("the new file is not a file of its own");
  // On the disk before the old one goes.
  const int fd = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat synced {};
  if (fd < 0) return refuse("the new file cannot be opened: " + Errno());
  const bool same = fstat(fd, &synced) == 0 && synced.st_dev == st.st_dev && synced.st_ino == st.st_ino;
  const bool durable = same && fsync(fd) == 0;
  const std::string reason = Errno();
  close(fd);
  if (!same) return refuse("the new file was replaced while it was checked");
  if (!durable) return refuse("the new file cannot be made durable: " + reason);
  Step("synced");
  // Only the old file we moved aside goes: whatever took its name since stays.
  if (StatAt(folder_, aside_, st) && st.st_dev == asideDev_ && st.st_ino == asideIno_)
    unlinkat(folder_, aside_.c_str(), 0);
  SyncFolder(folder_);
  Step("done");
  Close();
  return true;
}

void ReplacingWrite::Abandon() {
  if (!open_) return Close();
  struct stat st {}, at {};
  const bool ours = StatAt(folder_, aside_, st) && st.st_dev == asideDev_ && st.st_ino == asideIno_;
  if (ours && hadOld_) {
    // The rename takes the name back from whatever the writer left there (a folder keeps it).
    if (renameat(folder_, aside_.c_str(), folder_, name_.c_str()) != 0 && StatAt(folder_, name_, at) &&
        S_ISDIR(at.st_mode) && unlinkat(folder_, name_.c_str(), AT_REMOVEDIR) == 0)
      renameat(folder_, aside_.c_str(), folder_, name_.c_str());
  } else if (ours) {
    if (StatAt(folder_, name_, at) && !S_ISDIR(at.st_mode)) unlinkat(folder_, name_.c_str(), 0);
    unlinkat(folder_, aside_.c_str(), 0);
  }
  SyncFolder(folder_);
  Step("put back");
  Close();
}

}  // namespace platform
