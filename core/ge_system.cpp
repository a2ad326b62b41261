/*
 * Removes folder trees of the game and answers whether a path belongs to the data root. One test
 * follows links on disk, the other compares names alone. deleteDir makes its check once, on the
 * folder it is given, and only then starts the recursion, which does not repeat it.
 */
#include "core/ge_system.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/Paths.h"

namespace fs = std::filesystem;

namespace {

fs::path DataRootPath() { return DataRoot.empty() ? fs::path(".") : fs::path(DataRoot); }

// Whether the folder lies strictly inside the data root.
bool InsideDataRoot(const std::string& folder) {
  return PathResolvesInside(DataRootPath(), folder) && !PathResolvesInside(folder, DataRootPath());
}

// What cannot be removed (a read-only folder a shared profile carries) is
// reported and the rest goes on: the game is never ended for it.
bool DeleteTree(const std::string& folder) {
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;
  // The names are collected before anything is removed, so the deletions cannot disturb the
  // directory walk.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status looks at the link itself: a link to a folder counts as no directory and is
    // unlinked below, not entered.
    const fs::file_status s = it->symlink_status(ec);
    if (ec) break;
    entries.push_back({it->path().filename().string(), fs::is_directory(s)});
  }
  for (const auto& [name, isDir] : entries) {
    const std::string path = folder + "/" + name;
    if (isDir) {
      if (!DeleteTree(path)) ReportError("deleteDir fault - can`t delete dir " + name + " in " + folder, "m");
    } else if (!fs::remove(path, ec) || ec) {
      ReportError("deleteDir fault - can`t delete file " + name + " in " + folder, "m");
    }
  }
  return fs::remove(folder, ec) && !ec;
}

}  // namespace

bool PathResolvesInside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  auto resolved = [&ec](const fs::path& p) {
    // Each call has its own error code, so a later success cannot clear an earlier failure.
    std::error_code e;
    fs::path r = fs::weakly_canonical(fs::absolute(p.empty() ? fs::path(".") : p, e), e);
    if (r.has_relative_path() && r.filename().empty()) r = r.parent_path();
    if (e) ec = e;
    return r;
  };
  const fs::path r = resolved(root), t = resolved(path);
  // Whole path components are compared: /g/data2 is not inside /g/data, though the text begins
  // alike.
  return !ec && std::mismatch(r.begin(), r.end(), t.begin(), t.end()).first == r.end();
}

bool PathNamedInside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  auto named = [&ec](const fs::path& p) {
    fs::path r = fs::absolute(p.empty() ? fs::path(".") : p, ec).lexically_normal();
    if (r.has_relative_path() && r.filename().empty()) r = r.parent_path();
    return r;
  };
  const fs::path r = named(root), t = named(path);
  return !ec && std::mismatch(r.begin(), r.end(), t.begin(), t.end()).first == r.end();
}

bool WriteStaysInData(const std::string& file) {
  const fs::path folder = fs::path(file).parent_path();
  // A file named outside the data root passes; only one that claims to be inside must also resolve
  // there.
  return !PathNamedInside(DataRootPath(), folder) || PathResolvesInside(DataRootPath(), folder);
}

bool deleteDir(const std::string& folder) {
  // A link is removed where it stands, never followed into what it names.
  std::error_code ec;
  if (fs::is_symlink(folder, ec)) {
    // The parent is tested because resolving the link itself would give its target.
    if (PathResolvesInside(DataRootPath(), fs::path(folder).parent_path())) return fs::remove(folder, ec) && !ec;
    ReportError("deleteDir: " + folder + " is not a folder of the game", "m");
    return false;
  }
  if (!InsideDataRoot(folder)) {
    ReportError("deleteDir: " + folder + " is not a folder of the game", "m");
    return false;
  }
  return DeleteTree(folder);
}
