// A file written anew beside the old one and renamed over it, where nothing
// but the writer can stand in the new copy's place.
//
// The new copy is written into a private folder "<name>.new" made afresh
// beside the file: it is created exclusively (mkdir fails on anything that
// stands there, a dangling link too) and only its owner may enter it, so the
// name handed to the writer names no link and no file of anyone else's when
// the writer opens it, even one that follows links (io.open). The file's
// folder is opened once, by its resolved path, and every step of ours (the
// leftover removed, the private folder made, the checks and the rename)
// works through that descriptor, so a link put in place of the folder while
// the copy is written leads none of them elsewhere. Before the rename the copy
// must be a regular file that only the private folder names.
#pragma once
#include <string>

namespace platform {

class ReplacingWrite {
 public:
  ReplacingWrite() = default;
  ReplacingWrite(const ReplacingWrite&) = delete;
  ReplacingWrite& operator=(const ReplacingWrite&) = delete;
  // Removes the private folder with whatever is left in it.
  ~ReplacingWrite();

  // Readies the place of a new copy of the file. False, with the reason, when
  // the file's folder is missing, when a link or a folder stands at the file's
  // place, when "<name>.new" is a link (it is left as it is: nothing is written
  // through it) or when the private folder cannot be made. What an earlier
  // write left at "<name>.new" (a file or a folder) is removed first.
  bool Open(const std::string& file, std::string* why);
  // Where the new copy is to be written: "<folder>/<name>.new/<name>", the
  // folder as resolved (no link in it).
  const std::string& Path() const { return path_; }
  // The copy written at Path() takes the file's place. False, with the
  // reason, when no regular file that only the private folder names stands
  // there, or when the rename fails.
  bool Commit(std::string* why);

 private:
  void Close();
  int folder_ = -1, temp_ = -1;
  std::string name_, tempName_, tempPath_, path_;
};

}  // namespace platform
