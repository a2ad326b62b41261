#include "platform/FileNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Resolves parts[i..] under the folder `at`; names differing only in case are
// tried in order (the exact name first), so that the choice is stable.
bool Resolve(const fs::path& at, const std::vector<std::string>& parts, size_t i, std::string& out) {
  std::error_code ec;
  if (i == parts.size()) return fs::is_regular_file(at, ec);
  std::vector<std::string> names;
  if (fs::exists(at / parts[i], ec)) names.push_back(parts[i]);
  std::vector<std::string> others;
  for (fs::directory_iterator it(at, ec), stop; !ec && it != stop; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name != parts[i] && SameNoCase(name, parts[i])) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  names.insert(names.end(), others.begin(), others.end());
  for (const std::string& name : names) {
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
