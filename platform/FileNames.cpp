#include "platform/FileNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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

// The names of a folder by their lower-case form, each list in name order.
// A listing is kept while the folder's change time stays the same and that
// time lies well before the listing was made: a change within the same tick
// of the file system's clock would not move it, so a young folder is listed
// again on every look-up.
struct Listing {
  timespec changed{};
  bool settled = false;
  std::unordered_map<std::string, std::vector<std::string>> byLower;
};

constexpr time_t kSettledSeconds = 2;

std::mutex listingsMutex;
std::unordered_map<std::string, Listing> listings;

// The names of `at` that equal `name` without regard to case, in the order
// they are tried: the exact name first (when it exists), then the others in
// name order.
std::vector<std::string> NamesInCase(const fs::path& at, const std::string& name) {
  struct stat st {};
  if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const std::string key = at.string(), lower = Lower(name);
  std::lock_guard<std::mutex> lock(listingsMutex);
  Listing& l = listings[key];
  const bool same = l.settled && l.changed.tv_sec == st.st_mtim.tv_sec && l.changed.tv_nsec == st.st_mtim.tv_nsec;
  if (!same) {
    l.byLower.clear();
    std::error_code ec;
    for (fs::directory_iterator it(at, ec), stop; !ec && it != stop; it.increment(ec)) {
      std::string n = it->path().filename().string();
      l.byLower[Lower(n)].push_back(std::move(n));
    }
    for (auto& [k, names] : l.byLower) std::sort(names.begin(), names.end());
    l.changed = st.st_mtim;
    l.settled = std::time(nullptr) - st.st_mtim.tv_sec >= kSettledSeconds;
  }
  std::vector<std::string> names;
  auto it = l.byLower.find(lower);
  if (it == l.byLower.end()) return names;
  if (std::find(it->second.begin(), it->second.end(), name) != it->second.end()) names.push_back(name);
  for (const std::string& n : it->second)
    if (n != name) names.push_back(n);
  return names;
}

// Resolves parts[i..] under the folder `at`; names differing only in case are
// tried in order (the exact name first), so that the choice is stable.
bool Resolve(const fs::path& at, const std::vector<std::string>& parts, size_t i, std::string& out) {
  std::error_code ec;
  if (i == parts.size()) return fs::is_regular_file(at, ec);
  for (const std::string& name : NamesInCase(at, parts[i])) {
    std::string rest;
    if (Resolve(at / name, parts, i + 1, rest)) {
      out = name + (rest.empty() ? "" : "/" + rest);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ResolveFileNoCase(const std::string& root, const std::string& relative, std::string& actual) {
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
  std::string found;
  if (parts.empty() || !Resolve(root.empty() ? fs::path(".") : fs::path(root), parts, 0, found)) return false;
  actual = root.empty() || root.back() == '/' ? root + found : root + "/" + found;
  return true;
}

}  // namespace platform
