// A file written anew at its own name by a writer that opens that name
// itself (a game's saveData), so that a stop at any moment (the process
// killed, the disk full) leaves the old file or the new one whole.
//
// Before the writer runs, the old file is moved aside to "<name>.previous"
// beside it (an empty "<name>.previous" made afresh marks that there was no
// old file), and an empty file is made at the name, exclusively and without
// following a link, so the writer opens a file of the game's own. When the
// write ends well the new file is made durable and the old one removed; when
// it fails the old one is put back. A write stopped before its end is undone
// by RecoverReplacingWrite, which every read of such a file calls first.
//
// The file's folder is opened once, by its resolved path, and every step of
// ours works through that descriptor; no step follows a link at the file or
// at "<name>.previous", and the writer's result is taken only when it is a
// regular file that only this name names. Whatever else the writer puts in
// the folder stays.
#pragma once
#include <string>

namespace platform {

class ReplacingWrite {
 public:
  ReplacingWrite() = default;
  ReplacingWrite(const ReplacingWrite&) = delete;
  ReplacingWrite& operator=(const ReplacingWrite&) = delete;
  // A write opened and never committed puts the old file back (Abandon).
  ~ReplacingWrite();

  // Readies the name for the writer. An earlier write's leftover is put right
  // first (RecoverReplacingWrite). False, with the reason, when the file's
  // folder is missing, when a link, a folder or anything but a regular file
  // stands at the name or at "<name>.previous" (left as it is), or when a
  // step fails; the old file then stays where it was.
  bool Open(const std::string& file, std::string* why);
  // The name the writer writes: the file's own name, as given to Open.
  const std::string& Path() const { return file_; }
  // The writer's file takes the old one's place for good. False, with the
  // reason, when no regular file that only this name names stands there, or
  // when the folder reached by the name is no longer the one opened; the old
  // file is then put back.
  bool Commit(std::string* why);
  // The old file put back (or, when there was none, the writer's removed).
  void Abandon();

 private:
  void Close();
  int folder_ = -1;
  bool open_ = false;
  bool hadOld_ = false;
  unsigned long long asideDev_ = 0, asideIno_ = 0;
  std::string file_, folderPath_, name_, aside_;
};

// Puts right what a write stopped before its end left beside the file: the
// old file taken back from "<name>.previous", or, when that marks that there
// was none, the half-written file removed. Nothing happens when no regular
// "<name>.previous" stands there. False, with the reason, when one stands
// there and cannot be put back.
bool RecoverReplacingWrite(const std::string& file, std::string* why);

// A step of a write, for tests that stop the process there: called, when
// set, after each change a write makes on disk.
using ReplacingWriteStepHook = void (*)(const char* step);
void SetReplacingWriteStepHook(ReplacingWriteStepHook hook);

}  // namespace platform
