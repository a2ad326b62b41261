// File names from game data: written with "\" or "/" and in any letter case,
// as the original file system took them.
#pragma once
#include <string>

namespace platform {

// Finds the regular file `relative` (components separated by "/" or "\")
// under the folder root ("" is the current folder), matching each component
// without regard to case: the exact name first, then the others in name
// order, as far as the whole path resolves. "." components are skipped;
// ".." and absolute paths are refused. On success `actual` is the
// path on disk (root + the components as found).
bool ResolveFileNoCase(const std::string& root, const std::string& relative, std::string& actual);

}  // namespace platform
