// The record of the files the engine wrote for the game: a file whose bytes
// the record holds is the game's own (it comes back whole); any other file
// the game reads from its data folders came from elsewhere.
//
// The record answers by content: it holds a keyed digest of every file's
// bytes the engine wrote, whatever name they were written at, so an own
// file copied, restored or replayed anywhere in its game folder stays the
// game's own. The key is drawn once for the record from the system's random
// source and kept with it, so a file copied in from another game folder or
// machine, or changed by a single byte, matches no digest. Every digest
// stays until the record holds more than kKeptDigests; only then are the
// oldest dropped.
//
// A write adds the new digest before the new file takes its name, so
// whatever file a kill leaves at a name is recorded. The record lives in a
// folder of the engine's own, outside every folder players share. A new
// digest is appended to the record's file and its tally (how many digests
// the file holds) is renamed over the old one, so a change costs the same
// whatever the record's size; the file is written anew only when it holds a
// line past a quarter more than it keeps. A record that is missing its key, cannot be
// read, or holds fewer digests than its tally says (its file lost or cut
// short) holds nothing.
// Beside the digests, in a list of its own, it keeps the names the engine's
// writes give a file's copies while it is written (WriteMark). (The list of
// links set aside that earlier versions kept, "links", is left where it
// stands and never read: a save sets aside only what stands at the names it
// writes, and has nothing of it to remember.)
// At start the digests file is read no further than the most it can hold
// (kMostDigestLines and a line a kill cut short); what stands past it is
// cut off, and said once.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/RegularFile.h"

namespace platform {

// A name an engine's write gives a copy of a file beside it while the file
// is written (platform/ReplacingWrite.h), or a folder a saved game's write
// made where none stood. It is recorded before the copy or folder takes it
// and dropped after it is gone, so the write's recovery touches only names
// the engine made, whatever stands at any other name.
struct WriteMark {
  enum class Kind {
    kAside,  // the old file, waiting to be put back
    kMade,   // the new file, to be removed (a first write's is the file's second name)
    kDone,   // the write is done: only the mark's name is left to remove
    kFolder, // the folder at the file's own name, made by the write where none stood
  };
  Kind kind = Kind::kMade;
  // The mark is named "<the file's name><suffix>" in the file's folder; the
  // suffix holds no space and no "/" (a kFolder mark's names nothing: "-").
  std::string suffix;
  // The number (inode) of the file the mark names; 0 while it is not known.
  unsigned long long ino = 0;
  bool operator==(const WriteMark&) const = default;
};

class FileRecord {
 public:
  // The most digests the record keeps: past it, the oldest go.
  static constexpr size_t kKeptDigests = size_t{1} << 20;
  // The most lines the digests file holds: it is written anew with the
  // newest kKeptDigests one line past a quarter more than it keeps.
  static constexpr size_t kMostDigestLines = kKeptDigests + kKeptDigests / 4 + 1;

  // Life cycle.
  // Opens the record kept in folder, made with a fresh key when the folder
  // holds none. False, with the reason, when the record there cannot be read
  // (damaged, its key gone, or its digests lost): a new record with a new
  // key is then kept there from now on, holding nothing (IsOpen); or when no
  // record can be made at all (not IsOpen: every file is then from elsewhere).
  // Bytes past what the digests file can hold, or a last line longer than
  // one a kill cut short, are cut off the file: cut (when given) says so,
  // once (empty: nothing was cut).
  // What stood at the scripts' writes list and was no list of theirs (a
  // folder, a link, a file that cannot be read or is damaged) is moved aside
  // and the list written anew with what of it could be read: setAside (when
  // given) says so, once (empty: nothing was).
  bool Open(const std::string& folder, std::string* why, std::string* cut = nullptr,
            std::string* setAside = nullptr);
  // Forgets the record (nothing on disk changes).
  void Close();
  bool IsOpen() const { return !folder_.empty(); }

  // Questions.
  // Whether the file's present bytes are bytes the engine wrote.
  bool Holds(const std::string& file) const;
  // The same for the open file's bytes, from its start: a reader that
  // checked the file it opened asks about the bytes it reads.
  bool Holds(const RegularFile& file) const;
  // The same for bytes read from a file: a reader that holds what it read
  // asks about the very bytes it goes on to use.
  bool HoldsBytes(std::string_view bytes) const;
  // How many digests the record holds.
  size_t Size() const { return digests_.size(); }

  // Changes; each is on disk when it returns true. False with the reason.
  // Adds the digest of the file's present bytes (nothing when they are held
  // already, or when no file stands there).
  bool Add(const std::string& file, std::string* why);

  // Marks of writes, by the file written (its path in its resolved folder).
  // They are kept apart from the digests: a record's new key keeps them.
  std::vector<WriteMark> MarksOf(const std::string& file) const;
  // Whether any file has marks (a write under way, or one a kill stopped).
  bool HasMarks() const { return !marks_.empty(); }
  // The file's marks are these from now on (none: its marks are dropped).
  bool SetMarks(const std::string& file, const std::vector<WriteMark>& marks, std::string* why);
  // The marks of several files changed at once: a kill leaves all of them
  // changed or none.
  using MarksChange = std::vector<std::pair<std::string, std::vector<WriteMark>>>;
  bool SetMarks(const MarksChange& changes, std::string* why);
  // The names of the files (or folders) directly in the folder that have
  // marks, sorted.
  std::vector<std::string> MarkedIn(const std::string& folder) const;
  // The record names of the files at any depth below the folder that have
  // marks, sorted.
  std::vector<std::string> MarkedBelow(const std::string& folder) const;

  // Writes by the game's own scripts (core/ScriptIo.h). Their digests are
  // taken from the open file that wrote the bytes, read through its own
  // descriptor from its start (never by opening its name again, so no link
  // is followed and no file put at the name meanwhile is taken), and never
  // past most bytes, the most a load of the file reads: a larger file is
  // from elsewhere at once, unread, and adds nothing. Questions above answer
  // for these digests too.
  // The most places whose script writes the record keeps.
  static constexpr size_t kKeptScriptWrites = size_t{1} << 16;
  // The most whole writes of one place the record keeps, the newest: a copy
  // of the file made between two rewrites stays the game's own.
  static constexpr size_t kKeptPlaceVersions = 4;
  // The digest of an open file's first bytes, taken as it is judged, so that
  // a file that only grows (an append) is not read again when its write is
  // recorded: the record goes on from it.
  struct PartDigest {
    std::array<unsigned char, 384> state{};
    uint64_t bytes = 0;  // how many of the file's first bytes it covers
    bool taken = false;
  };
  // Whether the open file holds no byte from elsewhere: none at all, or
  // bytes the record holds (at most most of them). part (when given) keeps
  // the digest of the bytes read.
  bool HoldsOpenFile(int descriptor, size_t most, PartDigest* part = nullptr) const;
  // Adds the digest of the open file's bytes as the engine's writes add
  // theirs (its own save, when the game's saveData writes a file whole).
  // part (when given) is the digest of the file's first bytes as it was
  // judged, gone on from when the file still holds as many.
  bool AddOpenFile(int descriptor, size_t most, const PartDigest* part, std::string* why);
  // Keeps the digest of the open file's bytes as the scripts' newest write
  // at the place (the file's record name): each place keeps its newest
  // kKeptPlaceVersions, and past the newest kKeptScriptWrites places the
  // oldest go, so no number of rewrites of a file grows the record or
  // pushes out a digest the engine's writes added. Kept apart from those in
  // a list of its own (record/script-writes); what stands there and is no
  // such list is set aside when the record is opened.
  bool AddScriptWrite(const std::string& place, int descriptor, size_t most, const PartDigest* part,
                      std::string* why);
  // The bytes the engine loaded as own stay own wherever they are copied:
  // held by a script write alone, their digest joins the engine's.
  bool KeepLoaded(std::string_view bytes, std::string* why);
  // How many places' script writes the record holds.
  size_t ScriptWrites() const { return scriptWrites_.size(); }
  // The bound in place of kKeptScriptWrites (a test's small one).
  void SetKeptScriptWrites(size_t most) { keptScriptWrites_ = most; }

 private:
  using Digest = std::array<unsigned char, 32>;
  struct DigestHash {
    size_t operator()(const Digest& d) const {
      // Every word of the digest counts, so that digests alike in part
      // (not drawn by the key) still spread.
      uint64_t h = 0;
      for (size_t at = 0; at < d.size(); at += sizeof h) {
        uint64_t word;
        std::memcpy(&word, d.data() + at, sizeof word);
        h = (h ^ word) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
      }
      return static_cast<size_t>(h);
    }
  };
  // The keyed digest of the file's bytes; false when unread.
  bool DigestOf(const RegularFile& file, Digest& digest) const;
  bool DigestOf(std::string_view bytes, Digest& digest) const;
  // Appends the digest (nothing when it is held already).
  bool AddDigest(const Digest& digest, std::string* why);
  // Reads the record in folder (a new one when the folder holds none);
  // false with the reason when what stands there cannot be read.
  bool Load(const std::string& folder, std::string* damage, std::string* cut, std::string* setAside);
  // The digests file written anew with the newest kKeptDigests, and its tally.
  bool Compact(std::string* why);
  bool WriteTally(size_t lines, std::string* why);
  bool SaveMarks(std::string* why);
  std::string folder_;
  std::string key_;
  std::unordered_set<Digest, DigestHash> digests_;
  // The digest lines the file on disk holds (those dropped as held included).
  size_t lines_ = 0;
  // file -> the marks of its write.
  std::map<std::string, std::vector<WriteMark>> marks_;
  // The scripts' writes: whether a digest is held by either list, the keyed
  // digest of an open file's bytes, a place's mark (a keyed digest of its
  // record name), and their list's own file.
  bool Held(const Digest& digest) const { return digests_.count(digest) > 0 || scriptDigests_.count(digest) > 0; }
  // The digest of the bytes from the descriptor's start, at most most of
  // them (false past them), gone on from part when given and taken; keep
  // (when given) gets the digest of the bytes read.
  bool DigestOf(int descriptor, size_t sizeHint, Digest& digest, size_t most = SIZE_MAX,
                const PartDigest* part = nullptr, PartDigest* keep = nullptr) const;
  bool DigestOfOpen(int descriptor, size_t most, Digest& digest, const PartDigest* part = nullptr,
                    PartDigest* keep = nullptr) const;
  using PlaceMark = uint64_t;
  PlaceMark PlaceMarkOf(const std::string& place) const;
  void SetScriptWrite(PlaceMark place, const Digest& digest);
  void LoadScriptWrites(std::string* setAside);
  // What stands at the list's name set aside, told in setAside.
  void SetAsideScriptWrites(const std::string& what, std::string* setAside);
  bool CompactScriptWrites(std::string* why);
  struct ScriptWrite {
    std::vector<Digest> versions;  // the oldest first, at most kKeptPlaceVersions
    uint64_t order = 0;            // the newest is the largest
  };
  std::unordered_map<PlaceMark, ScriptWrite> scriptWrites_;
  // digest -> how many places hold it.
  std::unordered_map<Digest, size_t, DigestHash> scriptDigests_;
  size_t scriptLines_ = 0;
  uint64_t scriptOrder_ = 0;
  size_t keptScriptWrites_ = kKeptScriptWrites;
};

// The folder of the running game's record, beside the program.
inline constexpr const char* kWrittenFilesFolder = "record";

// The record of the running game (opened at start-up).
FileRecord& WrittenFiles();

// The name a path is recorded under: absolute, with "." and ".." resolved.
std::string RecordName(const std::string& path);

}  // namespace platform
