// File names from game data: written with "\" or "/" and in any letter case,
// as the original file system took them.
#pragma once
#include <string>
#include <unordered_map>

namespace platform {

// Finds the regular file `relative` (components separated by "/" or "\")
// under the folder root ("" is the current folder), matching each component
// without regard to case: the exact name first, then the others in name
// order, as far as the whole path resolves. "." components are skipped;
// ".." and absolute paths are refused. On success `actual` is the
// path on disk (root + the components as found).
bool ResolveFileNoCase(const std::string& root, const std::string& relative, std::string& actual);

// Look-ups made together, such as the tries of one file name with several
// extensions: each folder's kept listing is checked against the folder once
// for all of them rather than once per look-up. Files added or removed
// while they run may be missed, as they may between two separate look-ups.
class NoCaseLookups {
 public:
  // As ResolveFileNoCase.
  bool Resolve(const std::string& root, const std::string& relative, std::string& actual);

 private:
  std::unordered_map<std::string, bool> folders_;  // folders checked so far: whether each is a folder
};

}  // namespace platform
