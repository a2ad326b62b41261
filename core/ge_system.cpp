#include "core/ge_system.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/Paths.h"

namespace fs = std::filesystem;

namespace {

// Whether the folder lies strictly inside the data root.
bool InsideDataRoot(const std::string& folder) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(DataRoot.empty() ? "." : DataRoot, ec), ec);
  if (ec) return false;
  const fs::path target = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  const fs::path rel = target.lexically_relative(root);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool DeleteTree(const std::string& folder) {
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status s = it->symlink_status(ec);
    if (ec) break;
    entries.push_back({it->path().filename().string(), fs::is_directory(s)});
  }
  for (const auto& [name, isDir] : entries) {
    const std::string path = folder + "/" + name;
    if (isDir) {
      if (!DeleteTree(path)) ReportError("deleteDir fault - can`t delete dir " + name + " in " + folder, "mhl");
    } else if (!fs::remove(path, ec) || ec) {
      ReportError("deleteDir fault - can`t delete file " + name + " in " + folder, "mhl");
    }
  }
  return fs::remove(folder, ec) && !ec;
}

}  // namespace

bool deleteDir(const std::string& folder) {
  if (!InsideDataRoot(folder)) {
    ReportError("deleteDir: " + folder + " is not a folder of the game", "m");
    return false;
  }
  return DeleteTree(folder);
}
