#include "platform/ReplacingWrite.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kNoLink = "the game writes no file through a link";
// The old file while its replacement is written.
constexpr const char* kBefore = ".before-";
// The new file beside the name until it takes the name (a first write's
// file keeps it as a second name until the write is done).
constexpr const char* kWriting = ".writing-";
// The time the file made at the name is stamped with: a writer that opens it
// to write, or writes anything, leaves its own time.
constexpr struct timespec kMadeStamp = {1, 0};
// How many fresh names a step tries when each one it drew is taken.
constexpr int kNameTries = 100;

ReplacingWriteStepHook stepHook = nullptr;
// The files written within a transaction of this process that has not
// ended: their marks are the transaction's, and no recovery takes them.
std::set<std::string>& LiveTransactionFiles() {
  static std::set<std::string> files;
  return files;
}
// Test hooks: no file made without a name, and where drawn names come from.
bool unnamedRefused = false;
DrawnNameSource drawnNames = nullptr;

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

// Whether the recorded mark names the file it was recorded for: a regular
// file of that number, or, while its number is not known, a file that no
// other name shares (it was made at the mark and nothing was linked to it).
bool MarkStands(int folder, const std::string& mark, const WriteMark& m, struct stat& st) {
  return Regular(folder, mark, st) && (m.ino != 0 ? st.st_ino == m.ino : st.st_nlink == 1);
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
// descriptor by the marks the record holds for it: the old file takes back
// its name; a new file goes, and the file at the name with it when that is
// the same file (a first write's); the mark of a write that was done goes.
// A recorded name where its file no longer stands is dropped, and whatever
// stands there stays. The marks are dropped once they are gone.
bool RecoverAt(int folder, const std::string& recordName, const std::string& name, std::string* why) {
  FileRecord& record = WrittenFiles();
  if (!record.IsOpen() || LiveTransactionFiles().count(recordName)) return true;
  const std::vector<WriteMark> marks = record.MarksOf(recordName);
  if (marks.empty()) return true;
  bool changed = false;
  struct stat st {}, at {};
  for (const WriteMark& m : marks) {
    const std::string mark = name + m.suffix;
    // A folder a save made is put right by the save's own recovery.
    if (m.kind == WriteMark::Kind::kFolder || !MarkStands(folder, mark, m, st)) continue;
    if (m.kind == WriteMark::Kind::kAside) {
      if (!TakeBack(folder, mark, name, why)) return false;
    } else {
      if (m.kind == WriteMark::Kind::kMade && StatAt(folder, name, at) && at.st_ino == st.st_ino &&
          at.st_dev == st.st_dev && unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
        return Fail(why, "the file a stopped write left cannot be removed: " + Errno());
      if (unlinkat(folder, mark.c_str(), 0) != 0 && errno != ENOENT)
        return Fail(why, mark + " cannot be removed: " + Errno());
    }
    changed = true;
  }
  if (changed) SyncFolder(folder);
  std::vector<WriteMark> kept;
  for (const WriteMark& m : marks)
    if (m.kind == WriteMark::Kind::kFolder) kept.push_back(m);
  if (std::string reason; !record.SetMarks(recordName, kept, &reason))
    return Fail(why, "the record of written files cannot be kept: " + reason);
  if (changed) Step("put right");
  return true;
}

// The folder of the file as the writer reaches it by name.
std::string GivenFolder(const std::string& file) {
  const std::filesystem::path given(file);
  return given.has_parent_path() ? given.parent_path().string() : std::string(".");
}

// The resolved folder of the file, opened without following a link at its
// end; recordName gets the file's path in it.
int OpenFolder(const std::string& file, std::string& recordName, std::string* why) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(GivenFolder(file), ec);
  if (ec) {
    Fail(why, "its folder cannot be used: " + ec.message());
    return -1;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail(why, "its folder cannot be used: " + Errno());
  recordName = RecordName((folder / std::filesystem::path(file).filename()).string());
  return fd;
}

bool PlainFileName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

void SetReplacingWriteStepHook(ReplacingWriteStepHook hook) { stepHook = hook; }

void ReplacingWriteStep(const char* step) { Step(step); }

void SetUnnamedFilesRefused(bool refused) { unnamedRefused = refused; }

void SetDrawnNameSource(DrawnNameSource source) { drawnNames = source; }

std::string DrawnName() { return drawnNames ? drawnNames() : RandomName(); }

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
  // No write left a mark: nothing to put right, and the folder is not resolved.
  if (!WrittenFiles().IsOpen() || !WrittenFiles().HasMarks()) return true;
  // A folder that cannot be opened holds nothing to put right; its reader says why it cannot read.
  std::string recordName;
  const int folder = OpenFolder(file, recordName, nullptr);
  if (folder < 0) return true;
  const bool ok = RecoverAt(folder, recordName, name, why);
  close(folder);
  return ok;
}

bool WriteStopped(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  if (!PlainFileName(name) || !WrittenFiles().IsOpen() || !WrittenFiles().HasMarks()) return false;
  std::string recordName;
  const int folder = OpenFolder(file, recordName, nullptr);
  if (folder < 0) return false;
  bool stopped = false;
  struct stat st {};
  for (const WriteMark& m : WrittenFiles().MarksOf(recordName))
    stopped = stopped || (m.kind != WriteMark::Kind::kDone && MarkStands(folder, name + m.suffix, m, st));
  close(folder);
  return stopped;
}

ReplacingWrite::~ReplacingWrite() { Abandon(); }

namespace {
// The new files of the writes readied now, as (device, inode).
std::vector<std::pair<unsigned long long, unsigned long long>>& ReadiedFiles() {
  static std::vector<std::pair<unsigned long long, unsigned long long>> files;
  return files;
}
}  // namespace

bool ReadiedForWriter(unsigned long long device, unsigned long long inode) {
  const auto& files = ReadiedFiles();
  return std::find(files.begin(), files.end(), std::make_pair(device, inode)) != files.end();
}

void ReplacingWrite::Close() {
  if (std::exchange(listed_, false)) {
    auto& files = ReadiedFiles();
    const auto at = std::find(files.begin(), files.end(), std::make_pair(madeDev_, madeIno_));
    if (at != files.end()) files.erase(at);
  }
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  open_ = false;
}

bool ReplacingWrite::Note(std::string* why) {
  if (!recorded_) return true;
  std::vector<WriteMark> marks;
  for (const WriteMark* m : {&newNote_, &beforeNote_})
    if (!m->suffix.empty()) marks.push_back(*m);
  if (marks.empty() && !noted_) return true;
  if (std::string reason; !WrittenFiles().SetMarks(recordName_, marks, &reason))
    return Fail(why, "the record of written files cannot be kept: " + reason);
  noted_ = !marks.empty();
  Step("noted");
  return true;
}

// The new file, beside the name under its own mark, holding what the open
// old file holds (nothing without one), stamped so that a writer's write
// shows. It is made without a name and given its mark only once whole and
// recorded with its number; where the file system cannot make a file
// without a name, it is made at its mark, recorded first with its number not
// yet known and then with it, before anything is written into it.
bool ReplacingWrite::MakeNew(int old, unsigned mode, std::string* why) {
  int fd = unnamedRefused ? -1 : openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  const bool unnamed = fd >= 0;
  std::string reason;
  for (int n = 0; !unnamed && fd < 0 && n < kNameTries; ++n) {
    newNote_ = {WriteMark::Kind::kMade, kWriting + DrawnName(), 0};
    if (!Note(&reason)) break;
    fd = openat(folder_, NewMark().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0 && reason.empty()) reason = "the new file beside it cannot be made: " + Errno();
  struct stat st {};
  bool ok = fd >= 0;
  if (ok && fstat(fd, &st) != 0) {
    ok = false;
    reason = "the new file beside it cannot be made: " + Errno();
  }
  if (ok && !unnamed) {
    newNote_.ino = st.st_ino;
    ok = Note(&reason);
  }
  if (ok && old >= 0 && !CopyBytes(old, fd)) {
    ok = false;
    reason = "the old file cannot be copied: " + Errno();
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, kMadeStamp};
  if (ok && (futimens(fd, times) != 0 || fstat(fd, &st) != 0)) {
    ok = false;
    reason = "the new file beside it cannot be stamped: " + Errno();
  }
  bool named = !unnamed;
  for (int n = 0; ok && !named && n < kNameTries; ++n) {
    newNote_ = {WriteMark::Kind::kMade, kWriting + DrawnName(), static_cast<unsigned long long>(st.st_ino)};
    if (!Note(&reason)) break;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    named = linkat(AT_FDCWD, self.c_str(), folder_, NewMark().c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!named && errno != EEXIST) break;
  }
  if (ok && !named && reason.empty()) reason = "the new file beside it cannot be named: " + Errno();
  if (fd >= 0) close(fd);
  if (!ok || !named) {
    // Only a file this write made at its mark goes; a name found taken stays.
    struct stat at {};
    if (!unnamed && fd >= 0 && MarkStands(folder_, NewMark(), newNote_, at) && at.st_ino == st.st_ino)
      unlinkat(folder_, NewMark().c_str(), 0);
    newNote_ = {};
    Note(nullptr);
    return Fail(why, reason);
  }
  madeIno_ = st.st_ino;
  madeDev_ = st.st_dev;
  if (!std::exchange(listed_, true)) ReadiedFiles().emplace_back(madeDev_, madeIno_);
  madeSec_ = st.st_mtim.tv_sec;
  madeNsec_ = st.st_mtim.tv_nsec;
  return true;
}

bool ReplacingWrite::Open(const std::string& file, std::string* why, WriteTransaction* within) {
  Abandon();
  within_ = within;
  file_ = file;
  name_ = std::filesystem::path(file).filename().string();
  newNote_ = beforeNote_ = {};
  noted_ = false;
  if (!PlainFileName(name_)) return Fail(why, "not a file name");
  folderPath_ = GivenFolder(file);
  folder_ = OpenFolder(file, recordName_, why);
  if (folder_ < 0) return false;
  recorded_ = WrittenFiles().IsOpen();
  if (std::string recovery; !RecoverAt(folder_, recordName_, name_, &recovery)) {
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
    std::string reason;
    for (int n = 0; !aside && n < kNameTries; ++n) {
      beforeNote_ = {WriteMark::Kind::kAside, kBefore + DrawnName(), static_cast<unsigned long long>(old.st_ino)};
      if (!Note(&reason)) break;
      aside = renameat2(folder_, name_.c_str(), folder_, BeforeMark().c_str(), RENAME_NOREPLACE) == 0;
      if (!aside && errno != EEXIST) break;
    }
    if (!aside) {
      beforeNote_ = {};
      if (!reason.empty()) {
        Abandon();
        return Fail(why, reason);
      }
      return undo("the old file cannot be set aside: ");
    }
    // What the rename moved is the file read: a file that took the name meanwhile goes back.
    if (!Regular(folder_, BeforeMark(), st) || st.st_ino != old.st_ino || st.st_dev != old.st_dev) {
      renameat2(folder_, BeforeMark().c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
      beforeNote_ = {};
      Abandon();
      return Fail(why, "the old file changed as it was set aside");
    }
    Step("aside");
    if (renameat2(folder_, NewMark().c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) != 0)
      return undo("it cannot be made: ");
  } else if (linkat(folder_, NewMark().c_str(), folder_, name_.c_str(), 0) != 0) {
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
  // Within a transaction the old file waits aside, recorded, until the
  // transaction ends; so does a first write's second name.
  if (within_) {
    within_->Keep({dup(folder_), name_, recordName_, hadOld_, beforeNote_, newNote_, madeIno_});
    beforeNote_ = newNote_ = {};
    noted_ = false;
    Close();
    return true;
  }
  // The record says the write is done before its mark goes, so that a kill
  // from here on only leaves the mark's name to remove (the new file of a
  // write with an old one took the name: its mark is gone).
  WriteMark& done = hadOld_ ? beforeNote_ : newNote_;
  done.kind = WriteMark::Kind::kDone;
  if (hadOld_) newNote_ = {};
  if (std::string record; !Note(&record)) return refuse(record);
  // Only the mark of this write goes: whatever took its name since stays.
  const std::string mark = name_ + done.suffix;
  if (StatAt(folder_, mark, st) && st.st_ino == done.ino) unlinkat(folder_, mark.c_str(), 0);
  SyncFolder(folder_);
  Step("done");
  // A mark that cannot be dropped from the record is gone: the next recovery drops it.
  beforeNote_ = newNote_ = {};
  Note(nullptr);
  Close();
  return true;
}

void ReplacingWrite::Abandon() {
  if (!open_) return Close();
  struct stat st {}, at {};
  // The old file takes back its name; without one, what the failed write
  // left at the name goes (a folder stays); the new file goes by its mark.
  bool oldWaits = false;
  if (!beforeNote_.suffix.empty() && Regular(folder_, BeforeMark(), st) && st.st_ino == beforeNote_.ino)
    oldWaits = !TakeBack(folder_, BeforeMark(), name_, nullptr);
  else if (!hadOld_ && StatAt(folder_, name_, at) && !S_ISDIR(at.st_mode))
    unlinkat(folder_, name_.c_str(), 0);
  if (!newNote_.suffix.empty() && Regular(folder_, NewMark(), st) && st.st_ino == madeIno_)
    unlinkat(folder_, NewMark().c_str(), 0);
  SyncFolder(folder_);
  // The marks that are gone leave the record; an old file that could not be put back stays recorded.
  newNote_ = {};
  if (!oldWaits) beforeNote_ = {};
  Note(nullptr);
  Step("put back");
  Close();
}

}  // namespace platform

namespace platform {

namespace {

// How many numbered names SetAside tries (".aside", ".aside1" ...), and how
// many drawn at random after them.
constexpr int kAsideNumbered = 100;
constexpr int kAsideDrawn = 100;

// Whether a folder of the number stands at the path (never a link).
bool FolderStands(const std::string& path, unsigned long long ino) {
  struct stat st {};
  return ino != 0 && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == ino;
}

// The folder's path as its marks are recorded: in its resolved parent.
std::string FolderRecordName(const std::string& folder) {
  const std::filesystem::path given = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path path = given.has_filename() ? given : given.parent_path();
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::weakly_canonical(path.parent_path(), ec);
  return RecordName(((ec ? path.parent_path() : parent) / path.filename()).string());
}

}  // namespace

bool SetAside(const std::string& path, std::string& where, std::string& why) {
  // The numbered names first; past them, names drawn at random, which no
  // number of leftovers takes.
  for (int n = 0; n < kAsideNumbered + kAsideDrawn; ++n) {
    where = path + ".aside" + (n >= kAsideNumbered ? "-" + RandomName() : n ? std::to_string(n) : "");
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, where.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) break;
  }
  why = path + " cannot be moved aside: " + std::strerror(errno);
  where.clear();
  return false;
}

WriteTransaction::~WriteTransaction() { Abandon(); }

void WriteTransaction::Keep(Written written) {
  LiveTransactionFiles().insert(written.recordName);
  written_.push_back(std::move(written));
}

void WriteTransaction::Close() {
  for (Written& w : written_) {
    if (w.folder >= 0) close(w.folder);
    LiveTransactionFiles().erase(w.recordName);
  }
  written_.clear();
  open_ = false;
  madeFolder_ = 0;
}

bool WriteTransaction::Begin(const std::string& folder, const std::vector<std::string>& files, const Tell& tell,
                             std::string* why) {
  Abandon();
  folder_ = std::filesystem::path(folder).lexically_normal().string();
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  recordName_ = FolderRecordName(folder_);
  FileRecord& record = WrittenFiles();
  recorded_ = record.IsOpen();
  if (std::string reason; !RecoverTransaction(folder_, &reason))
    return Fail(why, "a save of it stopped earlier could not be put right: " + reason);
  // 1. Its name: a folder the game can write into stays; a link, anything
  //    else, or a folder closed to the game (a shared profile's) goes aside,
  //    whole, and the save is written into a folder of its own.
  struct stat st {};
  std::string where, reason;
  if (lstat(folder_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (!SetAside(folder_, where, reason)) return Fail(why, reason);
    tell(folder_ + (S_ISLNK(st.st_mode) ? " was a link" : " was not a folder") + " and was moved to " + where);
  } else if (S_ISDIR(st.st_mode) && faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (!SetAside(folder_, where, reason)) return Fail(why, reason);
    tell(folder_ + " cannot be written into and was moved to " + where);
  }
  // 2. A folder made where none stood is recorded before it is made (its
  // number not yet known: a kill then leaves an empty folder at most).
  if (lstat(folder_.c_str(), &st) != 0) {
    using Kind = WriteMark::Kind;
    if (recorded_) {
      if (!record.SetMarks(recordName_, {{Kind::kFolder, "-", 0}}, &reason))
        return Fail(why, "the record of written files cannot be kept: " + reason);
      Step("folder noted");
    }
    if (mkdir(folder_.c_str(), 0777) != 0 || lstat(folder_.c_str(), &st) != 0) {
      reason = folder_ + " cannot be made: " + Errno();
      if (recorded_) record.SetMarks(recordName_, {}, nullptr);
      return Fail(why, reason);
    }
    Step("folder made");
    madeFolder_ = st.st_ino;
    if (recorded_ && !record.SetMarks(recordName_, {{Kind::kFolder, "-", madeFolder_}}, &reason)) {
      rmdir(folder_.c_str());
      record.SetMarks(recordName_, {}, nullptr);
      madeFolder_ = 0;
      return Fail(why, "the record of written files cannot be kept: " + reason);
    }
  }
  open_ = true;
  // 3. A link, a folder or anything else but a file where a file is
  //    written goes aside, told. Nothing else in the folder is looked at:
  //    the game's own io opens no link, so a link at any other name leads
  //    no write out, and what the folder holds costs the save nothing.
  for (const std::string& name : files) {
    const std::string path = folder_ + "/" + name;
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    if (!SetAside(path, where, reason)) {
      Abandon();
      return Fail(why, reason);
    }
    const char* shape = S_ISLNK(st.st_mode) ? " was a link" : S_ISDIR(st.st_mode) ? " was a folder" : " was not a file";
    tell(path + shape + " and was moved to " + where);
  }
  return true;
}

bool WriteTransaction::Finish(std::string* why) {
  if (!open_) return Fail(why, "no transaction was begun");
  using Kind = WriteMark::Kind;
  FileRecord& record = WrittenFiles();
  // 1. The record says the transaction is done, for every file at once: a
  //    kill from here on only leaves the old versions to remove.
  FileRecord::MarksChange done, dropped;
  for (Written& w : written_) {
    WriteMark& mark = w.hadOld ? w.before : w.made;
    mark.kind = Kind::kDone;
    done.push_back({w.recordName, {mark}});
    dropped.push_back({w.recordName, {}});
  }
  done.push_back({recordName_, {}});
  if (std::string reason; recorded_ && !record.SetMarks(done, &reason)) {
    Abandon();
    return Fail(why, "the record of written files cannot be kept: " + reason);
  }
  Step("transaction done");
  // 2. The old versions and the first writes' second names go (only the
  //    files the marks name: whatever took a mark's name since stays).
  for (Written& w : written_) {
    const WriteMark& mark = w.hadOld ? w.before : w.made;
    const std::string name = w.name + mark.suffix;
    struct stat st {};
    if (fstatat(w.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_ino == mark.ino)
      unlinkat(w.folder, name.c_str(), 0);
    SyncFolder(w.folder);
  }
  Step("asides removed");
  if (recorded_) record.SetMarks(dropped, nullptr);  // one left is dropped by the next recovery
  Close();
  return true;
}

void WriteTransaction::Abandon() {
  if (!open_) return Close();
  FileRecord::MarksChange dropped;
  bool left = false;
  for (auto w = written_.rbegin(); w != written_.rend(); ++w) {
    struct stat st {}, at {};
    bool back = true;
    if (w->hadOld) {
      const std::string aside = w->name + w->before.suffix;
      if (Regular(w->folder, aside, st) && st.st_ino == w->before.ino)
        back = TakeBack(w->folder, aside, w->name, nullptr);
    } else {
      const std::string second = w->name + w->made.suffix;
      if (Regular(w->folder, second, st) && st.st_ino == w->madeIno) {
        if (StatAt(w->folder, w->name, at) && at.st_ino == st.st_ino) unlinkat(w->folder, w->name.c_str(), 0);
        unlinkat(w->folder, second.c_str(), 0);
      }
    }
    SyncFolder(w->folder);
    left = left || !back;
    if (back) dropped.push_back({w->recordName, {}});
  }
  // The folder the transaction made goes with what was written into it.
  if (madeFolder_ && FolderStands(folder_, madeFolder_)) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);  // never follows a link
    left = left || ec;
  }
  if (!left) dropped.push_back({recordName_, {}});
  if (recorded_) WrittenFiles().SetMarks(dropped, nullptr);
  Step("transaction put back");
  Close();
}

bool RecoverTransaction(const std::string& folder, std::string* why) {
  FileRecord& record = WrittenFiles();
  if (!record.IsOpen() || !record.HasMarks()) return true;
  const std::string recordName = FolderRecordName(folder);
  for (const std::string& file : record.MarkedBelow(recordName))
    if (!RecoverReplacingWrite(file, why)) return false;
  std::vector<WriteMark> marks = record.MarksOf(recordName);
  if (marks.empty()) return true;
  // A folder still marked was made by a transaction that did not finish.
  for (const WriteMark& m : marks) {
    if (m.kind != WriteMark::Kind::kFolder) continue;
    std::error_code ec;
    if (m.ino != 0 && FolderStands(folder, m.ino))
      std::filesystem::remove_all(folder, ec);
    else if (m.ino == 0)
      std::filesystem::remove(folder, ec);  // only an empty one: nothing was written into it
    if (ec && ec != std::errc::directory_not_empty) return Fail(why, folder + " cannot be removed: " + ec.message());
    Step("folder removed");
  }
  // The marks of files whose folder went with it go too.
  FileRecord::MarksChange dropped = {{recordName, {}}};
  for (const std::string& file : record.MarkedBelow(recordName)) {
    struct stat st {};
    if (lstat(std::filesystem::path(file).parent_path().c_str(), &st) != 0) dropped.push_back({file, {}});
  }
  std::string reason;
  if (!record.SetMarks(dropped, &reason)) return Fail(why, "the record of written files cannot be kept: " + reason);
  return true;
}

}  // namespace platform
