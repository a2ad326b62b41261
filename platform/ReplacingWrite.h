// A file written anew at its own name by a writer that opens that name
// itself (a game's saveData), so that a stop at any moment (the process
// killed, the disk full) leaves the old file or the new one whole, and a
// writer that writes nothing leaves the old file as it was.
//
// Before the writer runs, a copy of the old file (an empty file when there
// was none) is made beside the name, exclusively and without following a
// link, and takes the name, so the writer finds what it wrote last and
// writes a file of the game's own. The old file waits beside it as
// "<name>.before-<r>"; the new file is named "<name>.writing-<r>" until it
// takes the name (a first write keeps that second name until the write is
// done). r is drawn at random when the name is made, so no one can make or
// block the name before the write does (a name found taken is drawn again).
// These marks are the engine's because the record of written files says so
// (platform/FileRecord.h, WriteMark), never because of their names: each is
// recorded, with the number (inode) of the file it names, before it is made
// and dropped after it is gone, so a kill at any step leaves every mark the
// write made recorded, and a file, link or folder that anyone else put at
// any name (one named like a mark, numbered like the file) is never taken
// for one. When the writer leaves a regular file of its own at the name
// that it wrote (empty or not: its format is the game's), the new file is
// made durable and the mark goes; when it leaves the file as it was made,
// the old file is put back and the write has nothing to take. A write
// stopped before its end is undone by RecoverReplacingWrite, which every
// read of such a file calls first. Without the record open (a tool), marks
// are not recorded and recovery touches nothing.
//
// The file's folder is opened once, by its resolved path, and every step of
// ours works through that descriptor; no step follows a link. Whatever else
// the writer puts in the folder stays.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/FileRecord.h"

namespace platform {

class WriteTransaction;

// Whether the file (its device and inode numbers) is the new file of a write
// readied now: a first write's new file has a second name, its mark, until
// the write is done, and the writer may write it through its name.
bool ReadiedForWriter(unsigned long long device, unsigned long long inode);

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
  // Within a transaction, the old file waits aside after Commit until the
  // transaction ends (it is put back when the transaction fails).
  bool Open(const std::string& file, std::string* why, WriteTransaction* within = nullptr);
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
  // The record holds this write's marks as newNote_ and beforeNote_ say
  // (an empty suffix: none); true at once without a record.
  bool Note(std::string* why);
  std::string NewMark() const { return name_ + newNote_.suffix; }
  std::string BeforeMark() const { return name_ + beforeNote_.suffix; }
  friend class WriteTransaction;
  int folder_ = -1;
  WriteTransaction* within_ = nullptr;
  bool open_ = false;
  bool hadOld_ = false;
  // Whether the record of written files keeps this write's marks, and holds some now.
  bool recorded_ = false;
  bool noted_ = false;
  // The old file's mark while it waits beside the name, and the new file's.
  WriteMark beforeNote_, newNote_;
  // The new file, and the time it was stamped with: a writer that writes
  // anything changes it.
  unsigned long long madeIno_ = 0, madeDev_ = 0;
  // Whether the new file is listed as readied for the writer (ReadiedForWriter).
  bool listed_ = false;
  long long madeSec_ = 0, madeNsec_ = 0;
  std::string file_, folderPath_, name_;
  // The file's path in its resolved folder: the name its marks are recorded under.
  std::string recordName_;
};

// A saved game written as one transaction in its folder, with nothing
// copied: each file the engine writes there sets its old version aside by a
// rename the record holds (ReplacingWrite within the transaction) until
// every file is written; Finish then drops the asides at once, and Abandon,
// or the next recovery after a kill (RecoverTransaction), puts every one
// back and removes the files made where none stood, and the folder when the
// transaction made it. Every other entry of the folder stays as it is, and
// is never looked at: what the folder holds costs the transaction nothing.
// No write follows a link: Begin sets aside, told, a link (or anything but
// a folder) at the folder's name and a link (or anything but a file) at the
// name of a file it writes. A link at any other name reaches nothing: the
// game's own io opens no link.
class WriteTransaction {
 public:
  // What is told to the player (one line each: a link set aside).
  using Tell = std::function<void(const std::string&)>;
  WriteTransaction() = default;
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  // A transaction begun and never finished is abandoned.
  ~WriteTransaction();

  // The folder readied: what a stopped transaction left is put right; a
  // link or anything but a folder at its name is set aside; the folder is
  // made, recorded, when none stands; anything but a file at the names of
  // the files to be written (a link too) is set aside.
  // False, with the reason, when the folder cannot be had (nothing is left).
  bool Begin(const std::string& folder, const std::vector<std::string>& files, const Tell& tell, std::string* why);
  // Every file written within it stands: the old versions go. False, with
  // the reason, when the record cannot say so (the transaction is then
  // abandoned).
  bool Finish(std::string* why);
  // Everything put back as it stood before Begin (links set aside stay aside).
  void Abandon();

 private:
  friend class ReplacingWrite;
  // A file written within the transaction, its marks kept until the end.
  struct Written {
    int folder = -1;
    std::string name, recordName;
    bool hadOld = false;
    WriteMark before, made;
    unsigned long long madeIno = 0;
  };
  void Keep(Written written);
  void Close();
  std::string folder_, recordName_;
  bool open_ = false, recorded_ = false;
  // The folder's number when the transaction made it (0: it stood before).
  unsigned long long madeFolder_ = 0;
  std::vector<Written> written_;
};

// Puts right what a transaction stopped before its end left in the folder,
// by the marks the record holds: each file's write put right
// (RecoverReplacingWrite), then the folder, when the transaction made it and
// did not finish, removed with everything in it. False, with the reason,
// when something could not be put right (its marks stay).
bool RecoverTransaction(const std::string& folder, std::string* why);

// Moves whatever stands at the path (never followed) to the first free
// "<path>.aside", "<path>.aside1" ... "<path>.aside99", then to a free
// "<path>.aside-<r>" with r drawn at random, so no number of leftovers
// blocks it; where gets its new name. False with the reason.
bool SetAside(const std::string& path, std::string& where, std::string& why);

// Puts right what a write stopped before its end left beside the file, by
// the marks the record holds for it: the old file taken back from its mark,
// the new file removed with its mark, the mark of a write that was done
// removed. It runs whether the file itself stands or not. A recorded mark's
// name where no file or another file stands now is dropped and what stands
// there is left alone; so is every name the record does not hold. Nothing
// happens when nothing is to be put right. False, with the reason, when a
// mark cannot be put right (it stays recorded).
bool RecoverReplacingWrite(const std::string& file, std::string* why);

// True when a write of the file was stopped before its end and not yet put
// right: a recorded mark of its old or new file stands beside it.
bool WriteStopped(const std::string& file);

// 16 hexadecimal digits drawn from the system's random source, for a name
// no one can make or block before it is used (never the game's chance).
std::string RandomName();

// The random part of a name a write draws: RandomName, or what the tests'
// source (SetDrawnNameSource) hands out.
std::string DrawnName();

// A step of a write, for tests that stop the process there: called, when
// set, after each change a write makes on disk.
using ReplacingWriteStepHook = void (*)(const char* step);
void SetReplacingWriteStepHook(ReplacingWriteStepHook hook);
// Tells the hook, when set, of a step made on disk by a write built of
// several such writes (a saved game's folder renames).
void ReplacingWriteStep(const char* step);
// For tests: writes as on a file system that makes no file without a name
// (true), or as the system allows (false, the default).
void SetUnnamedFilesRefused(bool refused);
// For tests: where the random parts of the writes' names come from (null:
// RandomName), so that a test can hand out names that are taken.
using DrawnNameSource = std::string (*)();
void SetDrawnNameSource(DrawnNameSource source);

}  // namespace platform
