#include "platform/FileNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

bool ResolveFileNoCase(const std::string& root, const std::string& relative, std::string& actual) {
  namespace fs = std::filesystem;
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return false;
  std::error_code ec;
  fs::path at = root.empty() ? fs::path(".") : fs::path(root);
  std::string out = root;
  if (!out.empty() && out.back() != '/') out += '/';
  size_t start = 0;
  bool first = true;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    std::string found;
    if (fs::exists(at / part, ec)) {
      found = part;
    } else {
      // Several names may differ only in case: the smallest one is taken, so the choice is stable.
      for (fs::directory_iterator it(at, ec), stop; !ec && it != stop; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (SameNoCase(name, part) && (found.empty() || name < found)) found = name;
      }
      if (found.empty()) return false;
    }
    at /= found;
    out += (first ? "" : "/") + found;
    first = false;
  }
  if (first || !fs::is_regular_file(at, ec)) return false;
  actual = out;
  return true;
}

}  // namespace platform
