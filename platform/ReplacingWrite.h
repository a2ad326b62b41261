// A file written anew at its own name by a writer that opens that name
// itself (a game's saveData), so that a stop at any moment (the process
// killed, the disk full) leaves the old file or the new one whole, and a
// writer that writes nothing never replaces the old file.
//
// Before the writer runs, a copy of the old file (an empty file when there
// was none) is made beside the name, exclusively and without following a
// link, and takes the name, so the writer finds what it wrote last and
// writes a file of the game's own. The old file waits beside it as
// "<name>.before-<n>"; a first write marks its new file with a second name
// "<name>.writing-<n>". n is the hexadecimal number (inode) of the file that
// name holds: the mark is the file's own, so no file of the game's (a
// "<name>.previous", a "<name>.bak") and no copy of a mark is ever taken for
// one. When the writer leaves a non-empty regular file of its own at the
// name, one it wrote, the new file is made durable and the mark goes; else
// the old file is put back. A write stopped before its end is undone by
// RecoverReplacingWrite, which every read of such a file calls first.
//
// The file's folder is opened once, by its resolved path, and every step of
// ours works through that descriptor; no step follows a link. Whatever else
// the writer puts in the folder stays.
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
  // stands at the name (left as it is), or when a step fails; the old file
  // then stays where it was.
  bool Open(const std::string& file, std::string* why);
  // The name the writer writes: the file's own name, as given to Open.
  const std::string& Path() const { return file_; }
  // The writer's file takes the old one's place for good. False, with the
  // reason, when no regular file that only this name names stands there,
  // when it is empty, when the writer left it as it was made (nothing was
  // written), or when the folder reached by the name is no longer the one
  // opened; the old file is then put back.
  bool Commit(std::string* why);
  // The old file put back (or, when there was none, the writer's removed).
  void Abandon();

 private:
  void Close();
  bool MakePlaceholder(int old, unsigned mode, std::string* why);
  int folder_ = -1;
  bool open_ = false;
  bool hadOld_ = false;
  // The old file set aside (hadOld_), or the mark of the first write.
  std::string mark_;
  unsigned long long markIno_ = 0;
  // The file made at the name, and the time it was stamped with: a writer
  // that writes anything changes it.
  unsigned long long madeIno_ = 0;
  long long madeSec_ = 0, madeNsec_ = 0;
  std::string file_, folderPath_, name_;
};

// Puts right what a write stopped before its end left beside the file: the
// old file taken back from its mark, or, for a first write, the file it made
// removed. A file of the game's whose name looks like a mark but is not the
// file that name marks is left alone. The one leftover of an earlier way of
// writing that cannot be a game's own choice is read too: an empty file at
// the name beside a non-empty "<name>.previous" (a write stopped before it
// wrote anything) gets a copy of that file, which stays. Nothing happens when
// nothing is to be put right. False, with the reason, when something stands
// there and cannot be put right.
bool RecoverReplacingWrite(const std::string& file, std::string* why);

// True when a write of the file was stopped before its end and not yet put
// right: a mark of it stands beside the file, or the empty "<name>.previous"
// with which the earlier way of writing marked a first write.
bool WriteStopped(const std::string& file);

// A step of a write, for tests that stop the process there: called, when
// set, after each change a write makes on disk.
using ReplacingWriteStepHook = void (*)(const char* step);
void SetReplacingWriteStepHook(ReplacingWriteStepHook hook);

}  // namespace platform
