#include "platform/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name in a folder and what the listing tells of it: a regular file, a
// folder, something else, or unknown (links and file systems that do not
// tell: the disk is asked).
struct Entry {
  enum Type { kUnknown, kRegular, kFolder, kOther };
  std::string name;
  Type type = kUnknown;
};

Entry::Type TypeOf(unsigned char dtype) {
  switch (dtype) {
    case DT_REG: return Entry::kRegular;
    case DT_DIR: return Entry::kFolder;
    case DT_LNK: case DT_UNKNOWN: return Entry::kUnknown;
    default: return Entry::kOther;
  }
}

// The names of a folder by their lower-case form, each list in name order.
// A listing is kept while the folder's change time stays the same and that
// time lies well before the listing was made: a change within the same tick
// of the file system's clock would not move it, so a young folder is listed
// again on every look-up. Adding, removing or renaming a name changes the
// folder, so the kind of each name listed holds as long as the listing.
struct Listing {
  timespec changed{};
  bool settled = false;
  std::unordered_map<std::string, std::vector<Entry>> byLower;
};

constexpr time_t kSettledSeconds = 2;

std::mutex listingsMutex;
std::unordered_map<std::string, Listing> listings;

// Lists the folder `key` again unless its kept listing still holds; false when it is no folder.
bool CheckFolder(const std::string& key) {
  struct stat st {};
  if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> lock(listingsMutex);
  Listing& l = listings[key];
  if (l.settled && l.changed.tv_sec == st.st_mtim.tv_sec && l.changed.tv_nsec == st.st_mtim.tv_nsec) return true;
  l.byLower.clear();
  if (DIR* dir = opendir(key.c_str())) {
    while (const dirent* d = readdir(dir)) {
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
      std::string n = d->d_name;
      l.byLower[Lower(n)].push_back({n, TypeOf(d->d_type)});
    }
    closedir(dir);
  }
  for (auto& [k, names] : l.byLower)
    std::sort(names.begin(), names.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  l.changed = st.st_mtim;
  l.settled = std::time(nullptr) - st.st_mtim.tv_sec >= kSettledSeconds;
  return true;
}

// The names of the folder `key` (checked) that equal `name` without regard
// to case, in the order they are tried: the exact name first (when it
// exists), then the others in name order.
std::vector<Entry> NamesInCase(const std::string& key, const std::string& name) {
  std::vector<Entry> names;
  std::lock_guard<std::mutex> lock(listingsMutex);
  auto l = listings.find(key);
  if (l == listings.end()) return names;
  auto it = l->second.byLower.find(Lower(name));
  if (it == l->second.byLower.end()) return names;
  for (const Entry& e : it->second)
    if (e.name == name) names.push_back(e);
  for (const Entry& e : it->second)
    if (e.name != name) names.push_back(e);
  return names;
}

}  // namespace

bool NoCaseLookups::Resolve(const std::string& root, const std::string& relative, std::string& actual) {
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return false;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    parts.push_back(part);
  }
  if (parts.empty()) return false;
  // Resolves parts[i..] under the folder `at`; names differing only in case
  // are tried in order (the exact name first), so that the choice is stable.
  auto resolve = [&](auto& self, const std::string& at, size_t i, std::string& out) -> bool {
    auto checked = folders_.find(at);
    if (checked == folders_.end()) checked = folders_.emplace(at, CheckFolder(at)).first;
    if (!checked->second) return false;
    const bool last = i + 1 == parts.size();
    for (const Entry& e : NamesInCase(at, parts[i])) {
      const std::string next = at.back() == '/' ? at + e.name : at + "/" + e.name;
      std::string rest;
      if (last) {
        std::error_code ec;
        if (e.type == Entry::kRegular || (e.type == Entry::kUnknown && fs::is_regular_file(next, ec))) {
          out = e.name;
          return true;
        }
      } else if ((e.type == Entry::kFolder || e.type == Entry::kUnknown) && self(self, next, i + 1, rest)) {
        out = e.name + "/" + rest;
        return true;
      }
    }
    return false;
  };
  std::string found;
  if (!resolve(resolve, root.empty() ? std::string(".") : root, 0, found)) return false;
  actual = root.empty() || root.back() == '/' ? root + found : root + "/" + found;
  return true;
}

bool ResolveFileNoCase(const std::string& root, const std::string& relative, std::string& actual) {
  NoCaseLookups lookups;
  return lookups.Resolve(root, relative, actual);
}

}  // namespace platform
