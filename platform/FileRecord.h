// The record of the files the engine wrote for the game: a file whose bytes
// the record holds is the game's own (it comes back whole); any other file
// the game reads from its data folders came from elsewhere.
//
// Each entry is a name and a keyed digest of the bytes the engine wrote
// there. The key is drawn once for the record from the system's random
// source and kept with it, so a file copied in from another game folder or
// machine, or changed by a single byte, matches no entry. A file's bytes
// match when any entry holds their digest: an own file copied or restored
// inside the same game folder stays the game's own.
//
// A write adds the new digest before the new file takes its name and drops
// the old one after, so whatever file a kill leaves at a name is recorded.
// The record lives in a folder of the engine's own, outside every folder
// players share; each change is written beside the record and renamed over
// it. A record that is missing its key or cannot be read holds nothing.
// Beside the digests, in a list of its own, it keeps the names the engine's
// writes give a file's copies while it is written, and a saved game's folder
// its copies while it is saved (WriteMark).
#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/RegularFile.h"

namespace platform {

// A name an engine's write gives a copy of a file beside it while the file
// is written (platform/ReplacingWrite.h), or a copy of a folder the engine
// writes anew as a whole (a saved game's) beside it while it is written. It
// is recorded before the copy takes it and dropped after it is gone, so the
// write's recovery touches only names the engine made, whatever stands at
// any other name.
struct WriteMark {
  enum class Kind {
    kAside,  // the old file, waiting to be put back
    kMade,   // the new file, to be removed (a first write's is the file's second name)
    kDone,   // the write is done: only the mark's name is left to remove
  };
  Kind kind = Kind::kMade;
  // The mark is named "<the file's name><suffix>" in the file's folder; the
  // suffix holds no space and no "/".
  std::string suffix;
  // The number (inode) of the file the mark names; 0 while it is not known.
  unsigned long long ino = 0;
};

class FileRecord {
 public:
  // Life cycle.
  // Opens the record kept in folder, made with a fresh key when the folder
  // holds none. False, with the reason, when the record there cannot be read
  // (damaged, or its key gone): a new record with a new key is then kept
  // there from now on, holding nothing (IsOpen); or when no record can be
  // made at all (not IsOpen: every file is then from elsewhere).
  bool Open(const std::string& folder, std::string* why);
  // Forgets the record (nothing on disk changes).
  void Close();
  bool IsOpen() const { return !folder_.empty(); }

  // Questions.
  // Whether the file's present bytes are bytes the engine wrote.
  bool Holds(const std::string& file) const;
  // The same for the open file's bytes, from its start: a reader that
  // checked the file it opened asks about the bytes it reads.
  bool Holds(const RegularFile& file) const;
  // How many names the record holds.
  size_t Size() const { return entries_.size(); }

  // Changes; each is on disk when it returns true. False with the reason.
  // Adds the file's present bytes under its name (an earlier digest of the
  // name stays until Settle); nothing when no file stands there.
  bool Add(const std::string& file, std::string* why);
  // Every name below the folder from gets a copy below to (before the
  // folder is renamed there), and so do the marks of writes below it (the
  // folder's own marks name things beside it, which stay: they do not).
  bool Alias(const std::string& from, const std::string& to, std::string* why);
  // Drops every name at or below the path, and the marks of writes below it
  // (after it was renamed or removed; its own marks name things beside it).
  bool Forget(const std::string& path, std::string* why);
  // Each name at or below the path keeps only its present bytes' digest
  // (DropOthers for each; a name whose file is gone goes).
  bool Settle(const std::string& path, std::string* why);

  // Marks of writes, by the file written (its path in its resolved folder).
  // They are kept apart from the digests: a record's new key keeps them.
  std::vector<WriteMark> MarksOf(const std::string& file) const;
  // Whether any file has marks (a write under way, or one a kill stopped).
  bool HasMarks() const { return !marks_.empty(); }
  // The file's marks are these from now on (none: its marks are dropped).
  bool SetMarks(const std::string& file, const std::vector<WriteMark>& marks, std::string* why);
  // The names of the files (or folders) directly in the folder that have
  // marks, sorted.
  std::vector<std::string> MarkedIn(const std::string& folder) const;

 private:
  // The keyed digest of the file's bytes in hexadecimal; empty when unread.
  std::string DigestOf(const std::string& file) const;
  std::string DigestOf(const RegularFile& file) const;
  // Reads the record in folder (a new one when the folder holds none);
  // false with the reason when what stands there cannot be read.
  bool Load(const std::string& folder, std::string* damage);
  bool Save(std::string* why);
  // Drops, for each name at or below name, its digests (all, or all but its
  // present bytes' when keepPresent); true when anything went.
  bool DropDigests(const std::string& name, bool keepPresent);
  bool SaveMarks(std::string* why);
  std::string folder_;
  std::string key_;
  // name -> its digests; and each digest with the number of names holding it.
  std::map<std::string, std::set<std::string>> entries_;
  std::map<std::string, int> digests_;
  // file -> the marks of its write.
  std::map<std::string, std::vector<WriteMark>> marks_;
};

// The folder of the running game's record, beside the program.
inline constexpr const char* kWrittenFilesFolder = "record";

// The record of the running game (opened at start-up).
FileRecord& WrittenFiles();

// The name a path is recorded under: absolute, with "." and ".." resolved.
std::string RecordName(const std::string& path);

}  // namespace platform
