#include "platform/ReplacingWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr const char* kNoLink = "the game writes no file through a link";

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

ReplacingWrite::~ReplacingWrite() { Close(); }

void ReplacingWrite::Close() {
  if (temp_ >= 0) {
    // Only the folder made by Open is removed: whatever took its name since is left.
    struct stat mine {}, there {};
    if (fstat(temp_, &mine) == 0 && fstatat(folder_, tempName_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(mine, there) && S_ISDIR(there.st_mode)) {
      std::error_code ec;
      std::filesystem::remove_all(tempPath_, ec);  // never follows a link
    }
    close(temp_);
    temp_ = -1;
  }
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

bool ReplacingWrite::Open(const std::string& file, std::string* why) {
  Close();
  const std::filesystem::path given(file);
  name_ = given.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") return Fail(why, "not a file name");
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::canonical(given.has_parent_path() ? given.parent_path() : std::filesystem::path("."), ec);
  if (ec) return Fail(why, "its folder cannot be used: " + ec.message());
  folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_ < 0) return Fail(why, std::string("its folder cannot be used: ") + std::strerror(errno));
  struct stat st {};
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Fail(why, std::string("it is a link, and ") + kNoLink);
    if (S_ISDIR(st.st_mode)) return Fail(why, "a folder stands in its place");
  }
  tempName_ = name_ + ".new";
  tempPath_ = (folder / tempName_).string();
  if (fstatat(folder_, tempName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return Fail(why, tempName_ + " beside it is a link, and " + kNoLink);
    // What an earlier write left (it was stopped before its end).
    std::filesystem::remove_all(tempPath_, ec);
  }
  if (mkdirat(folder_, tempName_.c_str(), 0700) != 0)
    return Fail(why, tempName_ + " beside it cannot be made: " + std::strerror(errno));
  temp_ = openat(folder_, tempName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (temp_ < 0) return Fail(why, tempName_ + " beside it cannot be opened: " + std::strerror(errno));
  path_ = tempPath_ + "/" + name_;
  return true;
}

bool ReplacingWrite::Commit(std::string* why) {
  if (temp_ < 0) return Fail(why, "no place was readied");
  struct stat st {};
  if (fstatat(temp_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(why, std::string("the new copy is not there: ") + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return Fail(why, std::string("the new copy is a link, and ") + kNoLink);
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return Fail(why, "the new copy is not a file of its own");
  if (renameat(temp_, name_.c_str(), folder_, name_.c_str()) != 0) return Fail(why, std::strerror(errno));
  Close();
  return true;
}

}  // namespace platform
