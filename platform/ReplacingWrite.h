// A file written anew at its own name by a writer that opens that name
// itself (a game's saveData), so that a stop at any moment (the process
// killed, the disk full) leaves the old file or the new one whole, and a
// writer that writes nothing leaves the old file as it was.
//
// Before the writer runs, a copy of the old file (an empty file when there
// was none) is made beside the name, exclusively and without following a
// link, and takes the name, so the writer finds what it wrote last and
// writes a file of the game's own. The old file waits beside it as
// "<name>.before-<n>-<r>"; the new file is named "<name>.writing-<n>-<r>"
// until it takes the name (a first write keeps that second name until the
// write is done). n is the hexadecimal number (inode) of the file so named,
// and r is drawn at random when the name is made, so no one can make
// or block the name before the write does (a name found taken is drawn
// again), and no file of the game's (a "<name>.writing-0", a
// "<name>.previous", a copy of a mark) is ever taken for one. When the
// writer leaves a regular file of its own at the name that it wrote (empty
// or not: its format is the game's), the new file is made durable and the
// mark goes; when it leaves the file as it was made, the old file is put
// back and the write has nothing to take. A write stopped before its end is
// undone by RecoverReplacingWrite, which every read of such a file calls
// first; it knows the marks of the earlier way too ("<name>.before-<n>",
// "<name>.writing-<n>").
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
  // The writer's file takes the old one's place for good. True too when the
  // writer left the file as it was made (it wrote nothing): the old file is
  // put back, or, without one, no file stands there. False, with the
  // reason, when no regular file that only this name names stands there, or
  // when the folder reached by the name is no longer the one opened; the old
  // file is then put back.
  bool Commit(std::string* why);
  // The old file put back (or, when there was none, the writer's removed).
  void Abandon();

 private:
  void Close();
  bool MakeNew(int old, unsigned mode, std::string* why);
  int folder_ = -1;
  bool open_ = false;
  bool hadOld_ = false;
  // The old file's name while it waits beside the name, and its number.
  std::string beforeMark_;
  unsigned long long beforeIno_ = 0;
  // The new file's name beside the name.
  std::string newMark_;
  // The new file, and the time it was stamped with: a writer that writes
  // anything changes it.
  unsigned long long madeIno_ = 0;
  long long madeSec_ = 0, madeNsec_ = 0;
  std::string file_, folderPath_, name_;
};

// Puts right what a write stopped before its end left beside the file: the
// old file taken back from its mark, the new file removed with its mark. It
// runs whether the file itself stands or not. A file of the game's whose name
// looks like a mark but is not the file that name marks is left alone. The
// leftover of an earlier way of writing is read too: an empty file at the
// name beside a non-empty "<name>.previous" that was renamed there after it
// was written (a write stopped before it wrote anything) gets a copy of that
// file, which stays. Nothing happens when nothing is to be put right. False,
// with the reason, when something stands there and cannot be put right.
bool RecoverReplacingWrite(const std::string& file, std::string* why);

// True when a write of the file was stopped before its end and not yet put
// right: a mark of it stands beside the file, or the empty "<name>.previous"
// with which the earlier way of writing marked a first write.
bool WriteStopped(const std::string& file);

// 16 hexadecimal digits drawn from the system's random source, for a name
// no one can make or block before it is used (never the game's chance).
std::string RandomName();

// A step of a write, for tests that stop the process there: called, when
// set, after each change a write makes on disk.
using ReplacingWriteStepHook = void (*)(const char* step);
void SetReplacingWriteStepHook(ReplacingWriteStepHook hook);
// Tells the hook, when set, of a step made on disk by a write built of
// several such writes (a saved game's folder renames).
void ReplacingWriteStep(const char* step);

}  // namespace platform
