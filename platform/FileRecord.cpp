#include "platform/FileRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sodium.h>

#include "platform/ReplacingWrite.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyFile = "key";
constexpr const char* kRecordFile = "files";
constexpr const char* kMarksFile = "marks";
constexpr const char* kTallyFile = "tally";
// The first line of each: its format (a record of format 1 held a name after each digest).
constexpr const char* kHeader = "written files 2";
constexpr const char* kOldHeader = "written files 1";
constexpr const char* kMarksHeader = "write marks 1";
constexpr size_t kKeyBytes = crypto_generichash_KEYBYTES;
constexpr size_t kDigestBytes = crypto_generichash_BYTES;
// A digest's line in the present format, and the most the digests file
// holds: its header, its lines, and a last line a kill cut short.
constexpr size_t kDigestLine = 2 * kDigestBytes + 1;
constexpr size_t kMostRecordBytes =
    std::char_traits<char>::length(kHeader) + 1 + FileRecord::kMostDigestLines * kDigestLine + kDigestLine - 1;
// The most a tally holds (a number and its line's end).
constexpr size_t kMostTallyBytes = 32;
// The most the marks hold: a few per write under way, far below it; a
// longer file is no list the engine wrote, and is read no further.
constexpr size_t kMostMarksBytes = size_t{64} << 20;
constexpr size_t kUnbounded = SIZE_MAX;

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

std::string Errno() { return std::strerror(errno); }

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A file of the record's, read no further than most bytes: a regular file,
// never reached through a link; false when it cannot be read. size (when
// given) gets the file's whole size, which may be more than was read.
bool ReadWhole(const std::string& path, std::string& out, size_t most = kUnbounded, size_t* size = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  out.clear();
  if (ok) out.reserve(std::min(static_cast<size_t>(st.st_size), most));
  if (size) *size = ok ? static_cast<size_t>(st.st_size) : 0;
  char buffer[1 << 16];
  while (ok && out.size() < most) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  if (size) *size = std::max(*size, out.size());
  ::close(fd);
  return ok;
}

// The file cut to its first size bytes, never through a link.
bool CutTo(const std::string& path, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return ok;
}

// Writes the bytes into the file opened with the flags (never through a link) and closes it.
bool WriteWhole(const std::string& path, int flags, const std::string& bytes, std::string* why) {
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(why, path + ": " + Errno());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = Errno();
      ::close(fd);
      return Fail(why, path + ": " + error);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Fail(why, path + ": " + Errno());
  return true;
}

// Writes the bytes to path through a name beside it that is renamed over it.
bool WriteReplacing(const std::string& path, const std::string& bytes, std::string* why) {
  const std::string next = path + ".next";
  if (!WriteWhole(next, O_CREAT | O_TRUNC, bytes, why)) return false;
  if (std::rename(next.c_str(), path.c_str()) != 0) return Fail(why, path + ": " + Errno());
  return true;
}

// Appends the bytes to the end of the file.
bool Append(const std::string& path, const std::string& bytes, std::string* why) {
  return WriteWhole(path, O_APPEND, bytes, why);
}

// The digest a line of hexadecimal digits spells; false when it spells none.
template <typename Digest>
bool ReadDigest(std::string_view text, Digest& digest) {
  if (text.size() != 2 * kDigestBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return sodium_hex2bin(digest.data(), digest.size(), text.data(), text.size(), nullptr, nullptr, nullptr) == 0;
}

template <typename Digest>
std::string HexOf(const Digest& digest) {
  char hex[2 * kDigestBytes + 1];
  sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
  return hex;
}

// Whether path lies below the folder, not at it (both record names).
bool Below(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

// A mark's kind as the marks file says it.
constexpr struct {
  WriteMark::Kind kind;
  const char* word;
} kMarkKinds[] = {
    {WriteMark::Kind::kAside, "aside"},
    {WriteMark::Kind::kMade, "made"},
    {WriteMark::Kind::kDone, "done"},
    {WriteMark::Kind::kFolder, "folder"},
};

bool PlainSuffix(const std::string& suffix) {
  return !suffix.empty() && suffix.find_first_of(" /\n") == std::string::npos;
}

// The marks file's lines, "<kind> <number in hex> <suffix> <file>"; false when one is not.
bool ReadMarks(const std::string& text, std::map<std::string, std::vector<WriteMark>>& marks) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kMarksHeader) return false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, number, suffix;
    if (!(words >> kind >> number >> suffix) || words.get() != ' ') return false;
    std::string file;
    std::getline(words, file);
    WriteMark mark;
    bool known = false;
    for (const auto& k : kMarkKinds)
      if (kind == k.word) {
        mark.kind = k.kind;
        known = true;
      }
    const char* last = number.data() + number.size();
    if (!known || !PlainSuffix(suffix) || file.empty() ||
        std::from_chars(number.data(), last, mark.ino, 16).ptr != last)
      return false;
    mark.suffix = suffix;
    marks[file].push_back(mark);
  }
  return true;
}

}  // namespace

std::string RecordName(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  std::string name = p.lexically_normal().generic_string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

bool FileRecord::Open(const std::string& folder, std::string* why, std::string* cut, std::string* setAside) {
  Close();
  if (cut) cut->clear();
  if (setAside) setAside->clear();
  if (!SodiumReady()) return Fail(why, "the digest library could not start");
  // Never written through a link: a link or anything but a folder at the
  // record's name is set aside, and a new record is kept in a folder of its own.
  std::string damage, where, reason;
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (!SetAside(folder, where, reason)) return Fail(why, reason);
    damage = folder + (S_ISLNK(st.st_mode) ? " was a link" : " was not a folder") + " and was moved to " + where;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail(why, folder + ": " + ec.message());
  if (damage.empty() && Load(folder, &damage, cut, setAside)) return true;
  // A record that cannot be read holds nothing: a new one, with a new key,
  // is kept from now on (what the old one held is from elsewhere). What
  // stands at the name of one of its files and is no file goes aside.
  Close();
  for (const char* name : {kKeyFile, kRecordFile, kTallyFile, kMarksFile}) {
    const std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    if (!SetAside(path, where, reason)) return Fail(why, damage + "; no new record could be made: " + reason);
    damage += "; " + path + " was not a file and was moved to " + where;
  }
  std::string key(kKeyBytes, '\0');
  randombytes_buf(key.data(), key.size());
  folder_ = folder;
  key_ = std::move(key);
  size_t size = 0;
  // The marks of stopped writes name files, not digests: a readable list
  // stays, so those writes are still put right.
  if (std::string marks; ReadWhole(folder + "/" + kMarksFile, marks, kMostMarksBytes, &size) &&
                         (size > marks.size() || !ReadMarks(marks, marks_)))
    marks_.clear();
  std::string failed;
  if (!WriteReplacing(folder + "/" + kKeyFile, key_, &failed) || !Compact(&failed) || !SaveMarks(&failed)) {
    Close();
    return Fail(why, damage + "; no new record could be made: " + failed);
  }
  // The scripts' writes listed under the old key name nothing now: their
  // list is written anew.
  SetAsideScriptWrites("", setAside);
  CompactScriptWrites(nullptr);
  return Fail(why, damage + "; a new record is kept from now on");
}

bool FileRecord::Load(const std::string& folder, std::string* damage, std::string* cut, std::string* setAside) {
  std::error_code ec;
  const std::string keyPath = folder + "/" + kKeyFile;
  const std::string recordPath = folder + "/" + kRecordFile;
  const std::string marksPath = folder + "/" + kMarksFile;
  auto stands = [&](const std::string& path) { return fs::exists(fs::symlink_status(path, ec)); };
  std::string key;
  if (!ReadWhole(keyPath, key, kKeyBytes + 1)) {
    if (stands(keyPath)) return Fail(damage, keyPath + " cannot be read");
    // A record without its key holds nothing it can prove.
    if (stands(recordPath) || stands(marksPath)) return Fail(damage, keyPath + " is missing");
    // A new record: its key is drawn once, and only a folder with no key gets one.
    key.resize(kKeyBytes);
    randombytes_buf(key.data(), key.size());
    const int fd = ::open(keyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Fail(damage, keyPath + ": " + Errno());
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(keyPath.c_str());
      return Fail(damage, keyPath + ": not written");
    }
  }
  if (key.size() != kKeyBytes) return Fail(damage, keyPath + " is damaged");
  // The digests, one a line, as many as the tally says or one more (a kill
  // between a digest's line and its tally); fewer: digests were lost.
  const std::string tallyPath = folder + "/" + kTallyFile;
  std::unordered_set<Digest, DigestHash> digests;
  size_t lines = 0;
  bool oldFormat = false;
  std::string text;
  const bool hasTally = stands(tallyPath);
  size_t tally = 0;
  if (hasTally) {
    // Only a regular file holding a number is a tally (an empty one is not).
    std::string tallyText;
    std::from_chars_result read{nullptr, std::errc::invalid_argument};
    const char* last = nullptr;
    if (ReadWhole(tallyPath, tallyText, kMostTallyBytes)) {
      last = tallyText.data() + tallyText.size();
      if (!tallyText.empty() && tallyText.back() == '\n') --last;
      read = std::from_chars(tallyText.data(), last, tally);
    }
    if (read.ec != std::errc() || read.ptr != last) return Fail(damage, tallyPath + " is damaged");
  }
  size_t size = 0;
  if (ReadWhole(recordPath, text, kMostRecordBytes, &size)) {
    // A line a kill cut short is no digest the record holds: it goes, so
    // that the next line starts a line of its own. So does whatever stands
    // past what the file can hold, unread, and a last line longer than a
    // digest's: that is said.
    const size_t whole = text.rfind('\n');
    if (whole == std::string::npos) return Fail(damage, recordPath + " is damaged");
    if (whole + 1 < size) {
      if (!CutTo(recordPath, whole + 1)) return Fail(damage, recordPath + " cannot be kept: " + Errno());
      if ((size > text.size() || size - (whole + 1) >= kDigestLine) && cut)
        *cut = recordPath + " held " + std::to_string(size - (whole + 1)) +
               " bytes past its last whole line within the most it can hold (" + std::to_string(kMostRecordBytes) +
               " bytes); they were cut off";
    }
    std::string_view rest(text.data(), whole + 1);
    auto nextLine = [&rest]() {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end + 1);
      return line;
    };
    const std::string_view header = nextLine();
    oldFormat = header == kOldHeader;
    if (header != kHeader && !oldFormat) return Fail(damage, recordPath + " is damaged");
    while (!rest.empty()) {
      std::string_view line = nextLine();
      // A record of format 1 names the file after the digest.
      if (oldFormat) {
        const size_t space = line.find(' ');
        if (space == std::string_view::npos || space + 1 >= line.size()) return Fail(damage, recordPath + " is damaged");
        line = line.substr(0, space);
      }
      Digest d;
      if (!ReadDigest(line, d)) return Fail(damage, recordPath + " is damaged");
      digests.insert(d);
      ++lines;
    }
    if (hasTally && lines < tally)
      return Fail(damage, recordPath + " lost digests: it holds " + std::to_string(lines) + " of " +
                              std::to_string(tally));
  } else if (stands(recordPath)) {
    return Fail(damage, recordPath + " cannot be read");
  } else if (hasTally) {
    return Fail(damage, recordPath + " is missing: its digests were lost");
  }
  // The marks of writes the engine made; a damaged list is no record either.
  std::map<std::string, std::vector<WriteMark>> marks;
  if (ReadWhole(marksPath, text, kMostMarksBytes, &size)) {
    if (size > text.size() || !ReadMarks(text, marks)) return Fail(damage, marksPath + " is damaged");
  } else if (stands(marksPath)) {
    return Fail(damage, marksPath + " cannot be read");
  }
  folder_ = folder;
  key_ = std::move(key);
  marks_ = std::move(marks);
  LoadScriptWrites(setAside);
  digests_ = std::move(digests);
  lines_ = lines;
  // A record of format 1, a new one, or one that a kill left past its bound
  // is written in the present format with its tally; a digests file without
  // its tally lost it.
  if (oldFormat || !stands(recordPath) || lines_ >= kMostDigestLines) {
    if (std::string why; !Compact(&why)) {
      Close();
      return Fail(damage, why);
    }
  } else if (!hasTally) {
    Close();
    return Fail(damage, tallyPath + " is missing");
  }
  return true;
}

void FileRecord::Close() {
  folder_.clear();
  key_.clear();
  digests_.clear();
  lines_ = 0;
  marks_.clear();
  scriptWrites_.clear();
  scriptDigests_.clear();
  scriptLines_ = 0;
  scriptOrder_ = 0;
}

bool FileRecord::DigestOf(const RegularFile& file, Digest& digest) const {
  return file.IsOpen() && DigestOf(file.Descriptor(), file.Size(), digest);
}

bool FileRecord::DigestOf(int descriptor, size_t sizeHint, Digest& digest, size_t most, const PartDigest* part,
                          PartDigest* keep) const {
  if (!IsOpen() || descriptor < 0) return false;
  static_assert(sizeof(crypto_generichash_state) <= sizeof(PartDigest::state));
  crypto_generichash_state state;
  off_t at = 0;
  if (part && part->taken && part->bytes <= sizeHint) {
    std::memcpy(&state, part->state.data(), sizeof state);
    at = static_cast<off_t>(part->bytes);
  } else {
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(), kDigestBytes);
  }
  // A small file is read in one piece, into no more than it needs.
  std::vector<unsigned char> buffer(std::min<size_t>(size_t{1} << 16, sizeHint - static_cast<size_t>(at) + 1));
  bool ok = true;
  // From the file's start, whatever was read through it before; never past most.
  for (;;) {
    const ssize_t n = ::pread(descriptor, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (static_cast<size_t>(n) > most - static_cast<size_t>(at)) return false;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    at += n;
  }
  static_assert(sizeof(Digest) == kDigestBytes);
  if (keep) {
    std::memcpy(keep->state.data(), &state, sizeof state);
    keep->bytes = static_cast<uint64_t>(at);
    keep->taken = ok;
  }
  crypto_generichash_final(&state, digest.data(), digest.size());
  return ok;
}

bool FileRecord::DigestOf(std::string_view bytes, Digest& digest) const {
  if (!IsOpen()) return false;
  crypto_generichash_state state;
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(), kDigestBytes);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  crypto_generichash_final(&state, digest.data(), digest.size());
  return true;
}

bool FileRecord::Holds(const std::string& file) const {
  if (digests_.empty() && scriptDigests_.empty()) return false;
  RegularFile opened;
  return opened.Open(file, nullptr) && Holds(opened);
}

bool FileRecord::Holds(const RegularFile& file) const {
  if (digests_.empty() && scriptDigests_.empty()) return false;
  Digest digest;
  return DigestOf(file, digest) && Held(digest);
}

bool FileRecord::HoldsBytes(std::string_view bytes) const {
  if (digests_.empty() && scriptDigests_.empty()) return false;
  Digest digest;
  return DigestOf(bytes, digest) && Held(digest);
}

bool FileRecord::WriteTally(size_t lines, std::string* why) {
  return WriteReplacing(folder_ + "/" + kTallyFile, std::to_string(lines) + "\n", why);
}

bool FileRecord::Compact(std::string* why) {
  const std::string recordPath = folder_ + "/" + kRecordFile;
  // The newest digests are the last lines of the file: read back in order.
  std::vector<Digest> order;
  if (std::string text; lines_ > 0 && ReadWhole(recordPath, text, kMostRecordBytes)) {
    std::string_view rest(text);
    const size_t headerEnd = std::min(rest.size(), rest.find('\n'));
    const bool oldFormat = rest.substr(0, headerEnd) == kOldHeader;
    rest.remove_prefix(std::min(rest.size(), headerEnd + 1));
    order.reserve(lines_);
    while (!rest.empty()) {
      const size_t end = std::min(rest.size(), rest.find('\n'));
      std::string_view line = rest.substr(0, end);
      if (oldFormat) line = line.substr(0, line.find(' '));
      if (Digest d; ReadDigest(line, d)) order.push_back(d);
      rest.remove_prefix(std::min(rest.size(), end + 1));
    }
  }
  std::unordered_set<Digest, DigestHash> kept;
  kept.reserve(std::min(order.size(), kKeptDigests));
  std::vector<const Digest*> newest;
  for (auto it = order.rbegin(); it != order.rend() && kept.size() < kKeptDigests; ++it)
    if (kept.insert(*it).second) newest.push_back(&*it);
  std::string text = std::string(kHeader) + "\n";
  const size_t start = text.size();
  constexpr size_t kLine = kDigestLine;
  text.resize(start + newest.size() * kLine);
  char* at = text.data() + start;
  for (auto it = newest.rbegin(); it != newest.rend(); ++it, at += kLine) {
    sodium_bin2hex(at, kLine, (*it)->data(), (*it)->size());
    at[kLine - 1] = '\n';
  }
  // The smaller tally first: a kill before the file takes its place leaves
  // more digests than the tally says, which is no loss.
  if (!WriteTally(std::min(lines_, newest.size()), why) || !WriteReplacing(recordPath, text, why) ||
      !WriteTally(newest.size(), why))
    return false;
  digests_ = std::move(kept);
  lines_ = newest.size();
  return true;
}

bool FileRecord::Add(const std::string& file, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  RegularFile opened;
  std::error_code ec;
  Digest digest;
  if (!opened.Open(file, nullptr) || !DigestOf(opened, digest)) {
    if (!fs::exists(fs::symlink_status(file, ec))) return true;  // nothing was written there
    return Fail(why, file + " cannot be read");
  }
  return AddDigest(digest, why);
}

bool FileRecord::AddDigest(const Digest& digest, std::string* why) {
  if (digests_.count(digest)) return true;
  // One line at the end of the file, then its tally: the same work whatever the record holds.
  if (!Append(folder_ + "/" + kRecordFile, HexOf(digest) + "\n", why)) return false;
  digests_.insert(digest);
  ++lines_;
  if (!WriteTally(lines_, why)) return false;
  // Past the bound and a quarter (so that it is rare) the oldest go.
  return lines_ < kMostDigestLines || Compact(why);
}

std::vector<WriteMark> FileRecord::MarksOf(const std::string& file) const {
  const auto it = marks_.find(RecordName(file));
  return it == marks_.end() ? std::vector<WriteMark>{} : it->second;
}

bool FileRecord::SetMarks(const std::string& file, const std::vector<WriteMark>& marks, std::string* why) {
  return SetMarks(MarksChange{{file, marks}}, why);
}

bool FileRecord::SetMarks(const MarksChange& changes, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  std::map<std::string, std::vector<WriteMark>> next = marks_;
  for (const auto& [file, marks] : changes) {
    const std::string name = RecordName(file);
    if (name.find('\n') != std::string::npos) return Fail(why, "a name with a line break is not recorded");
    for (const WriteMark& m : marks)
      if (!PlainSuffix(m.suffix)) return Fail(why, "a mark's name must hold no space and no \"/\"");
    if (marks.empty())
      next.erase(name);
    else
      next[name] = marks;
  }
  if (next == marks_) return true;
  std::swap(next, marks_);
  if (SaveMarks(why)) return true;
  std::swap(next, marks_);
  return false;
}

std::vector<std::string> FileRecord::MarkedBelow(const std::string& folder) const {
  const std::string name = RecordName(folder);
  std::vector<std::string> names;
  for (auto it = marks_.upper_bound(name); it != marks_.end() && it->first.compare(0, name.size(), name) == 0; ++it)
    if (Below(it->first, name)) names.push_back(it->first);
  return names;
}

std::vector<std::string> FileRecord::MarkedIn(const std::string& folder) const {
  const std::string name = RecordName(folder);
  const std::string prefix = name == "/" ? name : name + "/";
  std::vector<std::string> names;
  for (auto it = marks_.lower_bound(prefix); it != marks_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it)
    if (it->first.find('/', prefix.size()) == std::string::npos) names.push_back(it->first.substr(prefix.size()));
  return names;
}

bool FileRecord::SaveMarks(std::string* why) {
  std::string text = std::string(kMarksHeader) + "\n";
  char number[24];
  for (const auto& [file, marks] : marks_)
    for (const WriteMark& m : marks) {
      const char* word = "";
      for (const auto& k : kMarkKinds)
        if (k.kind == m.kind) word = k.word;
      *std::to_chars(number, number + sizeof number - 1, m.ino, 16).ptr = '\0';
      text += std::string(word) + " " + number + " " + m.suffix + " " + file + "\n";
    }
  return WriteReplacing(folder_ + "/" + kMarksFile, text, why);
}

// The scripts' writes.

namespace {
constexpr const char* kScriptWritesFile = "script-writes";
constexpr const char* kScriptWritesHeader = "script writes 1";
// A line: the digest in hex, a space, the place's mark in hex.
constexpr size_t kPlaceHex = 2 * sizeof(uint64_t);
constexpr size_t kScriptLineBytes = 2 * kDigestBytes + 1 + kPlaceHex + 1;

void AppendScriptLine(std::string& text, std::string_view digestHex, uint64_t place) {
  char hex[kPlaceHex + 2];
  std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(place));
  text.append(digestHex).append(" ").append(hex);
}

bool ReadPlace(std::string_view text, uint64_t& place) {
  if (text.size() != kPlaceHex) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return std::from_chars(text.data(), text.data() + text.size(), place, 16).ec == std::errc();
}
// Lines the file may hold past one a place before it is written anew.
constexpr size_t kScriptLinesSlack = 1024;

// A descriptor that reads the bytes of the open file: the descriptor itself
// when it reads, else the very file it has open, opened anew through the
// process's own table of open files (never through the file's name), and
// checked to be that file. -1 when the file is no regular file or cannot be
// read; *opened is set when the caller closes the descriptor given.
int ReadingDescriptor(int descriptor, bool* opened) {
  *opened = false;
  struct stat st {};
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status < 0 || ::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if ((status & O_ACCMODE) != O_WRONLY) return descriptor;
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat at {};
  if (fd < 0) return -1;
  if (::fstat(fd, &at) != 0 || at.st_dev != st.st_dev || at.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  *opened = true;
  return fd;
}

}  // namespace

bool FileRecord::DigestOfOpen(int descriptor, size_t most, Digest& digest, const PartDigest* part,
                              PartDigest* keep) const {
  // A file past the most a load reads is from elsewhere, unread.
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || static_cast<uint64_t>(st.st_size) > most) return false;
  bool opened = false;
  const int fd = ReadingDescriptor(descriptor, &opened);
  const bool ok = fd >= 0 && DigestOf(fd, static_cast<size_t>(st.st_size), digest, most, part, keep);
  if (opened) ::close(fd);
  return ok;
}

FileRecord::PlaceMark FileRecord::PlaceMarkOf(const std::string& place) const {
  static constexpr char kPlaceKeyText[] = "script write at ";
  crypto_generichash_state state;
  PlaceMark mark;
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(), sizeof mark);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kPlaceKeyText), sizeof kPlaceKeyText - 1);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(place.data()), place.size());
  unsigned char out[sizeof mark];
  crypto_generichash_final(&state, out, sizeof out);
  std::memcpy(&mark, out, sizeof mark);
  return mark;
}

bool FileRecord::HoldsOpenFile(int descriptor, size_t most, PartDigest* part) const {
  if (part) part->taken = false;
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size == 0) return true;
  if (digests_.empty() && scriptDigests_.empty()) return false;
  Digest digest;
  return DigestOfOpen(descriptor, most, digest, nullptr, part) && Held(digest);
}

bool FileRecord::AddOpenFile(int descriptor, size_t most, const PartDigest* part, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  struct stat st {};
  if (::fstat(descriptor, &st) == 0 && static_cast<uint64_t>(st.st_size) > most) return true;  // loads as from elsewhere
  Digest digest;
  if (!DigestOfOpen(descriptor, most, digest, part)) return Fail(why, "the file written cannot be read back");
  return AddDigest(digest, why);
}

void FileRecord::SetScriptWrite(PlaceMark place, const Digest& digest) {
  ScriptWrite& write = scriptWrites_[place];
  write.order = ++scriptOrder_;
  std::vector<Digest>& versions = write.versions;
  // A version the place holds already becomes its newest; a new one pushes
  // out its oldest past the bound.
  if (const auto held = std::find(versions.begin(), versions.end(), digest); held != versions.end()) {
    versions.erase(held);
  } else {
    ++scriptDigests_[digest];
    if (versions.size() >= kKeptPlaceVersions) {
      const auto old = scriptDigests_.find(versions.front());
      if (old != scriptDigests_.end() && --old->second == 0) scriptDigests_.erase(old);
      versions.erase(versions.begin());
    }
  }
  versions.push_back(digest);
}

bool FileRecord::AddScriptWrite(const std::string& place, int descriptor, size_t most, const PartDigest* part,
                                std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  struct stat st {};
  if (::fstat(descriptor, &st) == 0 && static_cast<uint64_t>(st.st_size) > most) return true;  // loads as from elsewhere
  Digest digest;
  if (!DigestOfOpen(descriptor, most, digest, part)) return Fail(why, place + ": the file written cannot be read back");
  const PlaceMark mark = PlaceMarkOf(RecordName(place));
  if (const auto it = scriptWrites_.find(mark); it != scriptWrites_.end() && it->second.versions.back() == digest) {
    it->second.order = ++scriptOrder_;
    return true;
  }
  // One line at the end of the list: a later line of a place replaces an earlier one.
  std::string line;
  AppendScriptLine(line, HexOf(digest), mark);
  const std::string path = folder_ + "/" + kScriptWritesFile;
  const bool written = scriptLines_ == 0 ? WriteReplacing(path, std::string(kScriptWritesHeader) + "\n" + line, why)
                                         : Append(path, line, why);
  if (!written) return false;
  SetScriptWrite(mark, digest);
  ++scriptLines_;
  // Written anew, the newest kept, when it holds a quarter more places than
  // it keeps or many more lines than versions: rare, whatever the rewrites.
  if (scriptWrites_.size() <= keptScriptWrites_ + keptScriptWrites_ / 4 &&
      scriptLines_ <= 2 * kKeptPlaceVersions * scriptWrites_.size() + kScriptLinesSlack)
    return true;
  return CompactScriptWrites(why);
}

bool FileRecord::CompactScriptWrites(std::string* why) {
  std::vector<std::pair<PlaceMark, ScriptWrite>> newest(scriptWrites_.begin(), scriptWrites_.end());
  std::sort(newest.begin(), newest.end(), [](const auto& a, const auto& b) { return a.second.order > b.second.order; });
  if (newest.size() > keptScriptWrites_) newest.resize(keptScriptWrites_);
  std::string text = std::string(kScriptWritesHeader) + "\n";
  text.reserve(text.size() + newest.size() * kKeptPlaceVersions * kScriptLineBytes);
  size_t lines = 0;
  for (auto it = newest.rbegin(); it != newest.rend(); ++it)
    for (const Digest& d : it->second.versions) {
      AppendScriptLine(text, HexOf(d), it->first);
      ++lines;
    }
  if (!WriteReplacing(folder_ + "/" + kScriptWritesFile, text, why)) return false;
  scriptWrites_.clear();
  scriptDigests_.clear();
  for (auto it = newest.rbegin(); it != newest.rend(); ++it)
    for (const Digest& d : it->second.versions) SetScriptWrite(it->first, d);
  scriptLines_ = lines;
  return true;
}

void FileRecord::SetAsideScriptWrites(const std::string& what, std::string* setAside) {
  const std::string path = folder_ + "/" + kScriptWritesFile;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  std::string said = what;
  if (said.empty()) {
    if (S_ISREG(st.st_mode)) return;  // a list of the old key's: written anew over it
    said = S_ISLNK(st.st_mode) ? "was a link" : S_ISDIR(st.st_mode) ? "was a folder" : "was not a file";
  }
  std::string where, reason;
  const std::string told = SetAside(path, where, reason) ? path + " " + said + " and was moved to " + where
                                                         : path + " " + said + " and could not be moved: " + reason;
  if (setAside) *setAside = told + "; the scripts' writes are listed anew";
}

void FileRecord::LoadScriptWrites(std::string* setAside) {
  scriptWrites_.clear();
  scriptDigests_.clear();
  scriptLines_ = 0;
  scriptOrder_ = 0;
  // A list longer than the most it is ever written with is no list of ours.
  const std::string path = folder_ + "/" + kScriptWritesFile;
  const std::string header = std::string(kScriptWritesHeader) + "\n";
  const size_t most =
      header.size() +
      (2 * kKeptPlaceVersions * (keptScriptWrites_ + keptScriptWrites_ / 4 + 1) + kScriptLinesSlack) * kScriptLineBytes;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;  // none yet: written at the first write
  // Anything but a list of ours is moved aside once, told, and the list is
  // written anew with the lines of it that read.
  std::string text, damage;
  size_t size = 0;
  if (!S_ISREG(st.st_mode)) {
    damage = S_ISLNK(st.st_mode) ? "was a link" : S_ISDIR(st.st_mode) ? "was a folder" : "was not a file";
  } else if (!ReadWhole(path, text, most, &size)) {
    damage = "could not be read";
  } else if (size > most) {
    damage = "held more than the most it is written with (" + std::to_string(most) + " bytes)";
  } else if (text.compare(0, header.size(), header) != 0) {
    damage = "was damaged";
  }
  std::string_view rest(text);
  rest.remove_prefix(damage.empty() ? header.size() : rest.size());
  size_t unread = 0;
  for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    const std::string_view line = rest.substr(0, end);
    Digest digest;
    uint64_t mark;
    if (line.size() != kScriptLineBytes - 1 || line[2 * kDigestBytes] != ' ' ||
        !ReadDigest(line.substr(0, 2 * kDigestBytes), digest) || !ReadPlace(line.substr(2 * kDigestBytes + 1), mark)) {
      ++unread;
      continue;
    }
    SetScriptWrite(mark, digest);
    ++scriptLines_;
  }
  if (damage.empty() && unread > 0) damage = "was damaged (" + std::to_string(unread) + " lines did not read)";
  if (!damage.empty()) SetAsideScriptWrites(damage, setAside);
  // A line a kill cut short (said nowhere), or a list set aside: the list is
  // written anew, so the next line starts on its own.
  if (!damage.empty() || !rest.empty()) CompactScriptWrites(nullptr);
}

bool FileRecord::KeepLoaded(std::string_view bytes, std::string* why) {
  if (scriptDigests_.empty()) return true;
  Digest digest;
  if (!DigestOf(bytes, digest) || digests_.count(digest) || !scriptDigests_.count(digest)) return true;
  return AddDigest(digest, why);
}

FileRecord& WrittenFiles() {
  static FileRecord record;
  return record;
}

}  // namespace platform
