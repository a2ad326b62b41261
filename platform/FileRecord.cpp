#include "platform/FileRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include <sodium.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyFile = "key";
constexpr const char* kRecordFile = "files";
constexpr const char* kMarksFile = "marks";
// The first line of each: its format.
constexpr const char* kHeader = "written files 1";
constexpr const char* kMarksHeader = "write marks 1";
constexpr size_t kKeyBytes = crypto_generichash_KEYBYTES;
constexpr size_t kDigestBytes = crypto_generichash_BYTES;

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

std::string Errno() { return std::strerror(errno); }

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The whole of a small file of the record's; false when it cannot be read.
bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return !in.bad();
}

// Writes the bytes to path through a name beside it that is renamed over it.
bool WriteReplacing(const std::string& path, const std::string& bytes, std::string* why) {
  const std::string next = path + ".next";
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(why, next + ": " + Errno());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = Errno();
      ::close(fd);
      return Fail(why, next + ": " + error);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Fail(why, next + ": " + Errno());
  if (std::rename(next.c_str(), path.c_str()) != 0) return Fail(why, path + ": " + Errno());
  return true;
}

bool IsHexDigest(const std::string& text) {
  if (text.size() != 2 * kDigestBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Whether path is the folder or lies below it (both record names).
bool AtOrBelow(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Whether path lies below the folder, not at it.
bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && AtOrBelow(path, folder);
}

// A mark's kind as the marks file says it.
constexpr struct {
  WriteMark::Kind kind;
  const char* word;
} kMarkKinds[] = {
    {WriteMark::Kind::kAside, "aside"},
    {WriteMark::Kind::kMade, "made"},
    {WriteMark::Kind::kDone, "done"},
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

bool FileRecord::Open(const std::string& folder, std::string* why) {
  Close();
  if (!SodiumReady()) return Fail(why, "the digest library could not start");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail(why, folder + ": " + ec.message());
  std::string damage;
  if (Load(folder, &damage)) return true;
  // A record that cannot be read holds nothing: a new one, with a new key,
  // is kept from now on (what the old one held is from elsewhere).
  Close();
  std::string key(kKeyBytes, '\0');
  randombytes_buf(key.data(), key.size());
  folder_ = folder;
  key_ = key;
  // The marks of stopped writes name files, not digests: a readable list
  // stays, so those writes are still put right.
  if (std::string marks; ReadWhole(folder + "/" + kMarksFile, marks) && !ReadMarks(marks, marks_)) marks_.clear();
  std::string failed;
  if (!WriteReplacing(folder + "/" + kKeyFile, key, &failed) || !Save(&failed) || !SaveMarks(&failed)) {
    Close();
    return Fail(why, damage + "; no new record could be made: " + failed);
  }
  return Fail(why, damage + "; a new record is kept from now on");
}

bool FileRecord::Load(const std::string& folder, std::string* damage) {
  std::error_code ec;
  const std::string keyPath = folder + "/" + kKeyFile;
  const std::string recordPath = folder + "/" + kRecordFile;
  const std::string marksPath = folder + "/" + kMarksFile;
  auto stands = [&](const std::string& path) { return fs::exists(fs::symlink_status(path, ec)); };
  std::string key;
  if (!ReadWhole(keyPath, key)) {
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
  std::map<std::string, std::set<std::string>> entries;
  std::string text;
  if (ReadWhole(recordPath, text)) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return Fail(damage, recordPath + " is damaged");
    while (std::getline(lines, line)) {
      const size_t space = line.find(' ');
      if (space == std::string::npos || !IsHexDigest(line.substr(0, space)) || space + 1 >= line.size())
        return Fail(damage, recordPath + " is damaged");
      entries[line.substr(space + 1)].insert(line.substr(0, space));
    }
  } else if (stands(recordPath)) {
    return Fail(damage, recordPath + " cannot be read");
  }
  // The marks of writes the engine made; a damaged list is no record either.
  std::map<std::string, std::vector<WriteMark>> marks;
  if (ReadWhole(marksPath, text)) {
    if (!ReadMarks(text, marks)) return Fail(damage, marksPath + " is damaged");
  } else if (stands(marksPath)) {
    return Fail(damage, marksPath + " cannot be read");
  }
  folder_ = folder;
  key_ = std::move(key);
  marks_ = std::move(marks);
  entries_ = std::move(entries);
  for (const auto& [name, digests] : entries_)
    for (const std::string& d : digests) ++digests_[d];
  return true;
}

void FileRecord::Close() {
  folder_.clear();
  key_.clear();
  entries_.clear();
  digests_.clear();
  marks_.clear();
}

std::string FileRecord::DigestOf(const std::string& file) const {
  if (!IsOpen()) return "";
  RegularFile opened;
  return opened.Open(file, nullptr) ? DigestOf(opened) : "";
}

std::string FileRecord::DigestOf(const RegularFile& file) const {
  if (!IsOpen() || !file.IsOpen()) return "";
  crypto_generichash_state state;
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size(), kDigestBytes);
  // A small file is read in one piece, into no more than it needs.
  std::vector<unsigned char> buffer(std::min<size_t>(size_t{1} << 16, file.Size() + 1));
  bool ok = true;
  // From the file's start, whatever was read through it before.
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(file.Descriptor(), buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    at += n;
  }
  unsigned char digest[kDigestBytes];
  crypto_generichash_final(&state, digest, sizeof digest);
  if (!ok) return "";
  char hex[2 * kDigestBytes + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool FileRecord::Holds(const std::string& file) const {
  if (digests_.empty()) return false;
  RegularFile opened;
  return opened.Open(file, nullptr) && Holds(opened);
}

bool FileRecord::Holds(const RegularFile& file) const {
  if (digests_.empty()) return false;
  const std::string digest = DigestOf(file);
  return !digest.empty() && digests_.count(digest) > 0;
}

bool FileRecord::Save(std::string* why) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [name, digests] : entries_)
    for (const std::string& d : digests) text += d + " " + name + "\n";
  return WriteReplacing(folder_ + "/" + kRecordFile, text, why);
}

bool FileRecord::Add(const std::string& file, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  const std::string name = RecordName(file);
  if (name.find('\n') != std::string::npos) return Fail(why, "a name with a line break is not recorded");
  const std::string digest = DigestOf(file);
  std::error_code ec;
  if (digest.empty() && !fs::exists(fs::symlink_status(file, ec))) return true;  // nothing was written there
  if (digest.empty()) return Fail(why, file + " cannot be read");
  if (!entries_[name].insert(digest).second) return true;
  ++digests_[digest];
  return Save(why);
}

bool FileRecord::Alias(const std::string& from, const std::string& to, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  const std::string source = RecordName(from), target = RecordName(to);
  std::vector<std::pair<std::string, std::string>> added;
  for (auto it = entries_.lower_bound(source); it != entries_.end() && it->first.compare(0, source.size(), source) == 0;
       ++it) {
    if (!AtOrBelow(it->first, source)) continue;
    const std::string name = target + it->first.substr(source.size());
    for (const std::string& d : it->second) added.emplace_back(name, d);
  }
  bool changed = false;
  for (auto& [name, d] : added)
    if (entries_[name].insert(d).second) {
      ++digests_[d];
      changed = true;
    }
  // The marks of writes below it go with the folder too.
  std::vector<std::pair<std::string, std::vector<WriteMark>>> marked;
  for (const auto& [file, marks] : marks_)
    if (Below(file, source)) marked.emplace_back(target + file.substr(source.size()), marks);
  for (auto& [file, marks] : marked) {
    std::vector<WriteMark>& at = marks_[file];
    at.insert(at.end(), marks.begin(), marks.end());
  }
  return (!changed || Save(why)) && (marked.empty() || SaveMarks(why));
}

bool FileRecord::DropDigests(const std::string& name, bool keepPresent) {
  bool changed = false;
  for (auto it = entries_.lower_bound(name); it != entries_.end() && it->first.compare(0, name.size(), name) == 0;) {
    if (!AtOrBelow(it->first, name)) {
      ++it;
      continue;
    }
    const std::string keep = keepPresent ? DigestOf(it->first) : std::string();
    for (auto d = it->second.begin(); d != it->second.end();) {
      if (*d == keep) {
        ++d;
        continue;
      }
      if (--digests_[*d] == 0) digests_.erase(*d);
      d = it->second.erase(d);
      changed = true;
    }
    it = it->second.empty() ? entries_.erase(it) : std::next(it);
  }
  return changed;
}

bool FileRecord::Forget(const std::string& path, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  const std::string name = RecordName(path);
  bool marksChanged = false;
  for (auto it = marks_.begin(); it != marks_.end();) {
    const bool below = Below(it->first, name);
    marksChanged = marksChanged || below;
    it = below ? marks_.erase(it) : std::next(it);
  }
  if (marksChanged && !SaveMarks(why)) return false;
  return !DropDigests(name, false) || Save(why);
}

bool FileRecord::Settle(const std::string& path, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  return !DropDigests(RecordName(path), true) || Save(why);
}

std::vector<WriteMark> FileRecord::MarksOf(const std::string& file) const {
  const auto it = marks_.find(RecordName(file));
  return it == marks_.end() ? std::vector<WriteMark>{} : it->second;
}

bool FileRecord::SetMarks(const std::string& file, const std::vector<WriteMark>& marks, std::string* why) {
  if (!IsOpen()) return Fail(why, "the record of written files is not open");
  const std::string name = RecordName(file);
  if (name.find('\n') != std::string::npos) return Fail(why, "a name with a line break is not recorded");
  for (const WriteMark& m : marks)
    if (!PlainSuffix(m.suffix)) return Fail(why, "a mark's name must hold no space and no \"/\"");
  const auto it = marks_.find(name);
  if (marks.empty() && it == marks_.end()) return true;
  if (marks.empty()) marks_.erase(it);
  else marks_[name] = marks;
  return SaveMarks(why);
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

FileRecord& WrittenFiles() {
  static FileRecord record;
  return record;
}

}  // namespace platform
