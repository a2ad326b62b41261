/*
 * Builds file paths under two roots, the data root and the game folder, and turns away names that
 * would leave them. InitPaths derives the data root from the ini variables, so these must be
 * loaded before it runs; it does not touch GameFolder.
 */
#include "core/Paths.h"

#include <algorithm>
#include <filesystem>

#include "core/VarManager.h"
#include "platform/FileNames.h"

std::string DataRoot;
std::string ProfilesFolder;
std::string GameFolder;

namespace {
std::string ForwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}
}  // namespace

// "data\base" becomes "data/base/".
std::string DataRootFromText(const std::string& pathData) {
  std::string root = ForwardSlashes(pathData);
  if (!root.empty() && root.back() != '/') root += '/';
  return root;
}

void InitPaths() {
  DataRoot = DataRootFromText(IniVars().GetText("path.data"));
  ProfilesFolder = DataRoot + "profiles/";
}

bool DataPath(const std::string& relative, std::string& out) {
  namespace fs = std::filesystem;
  fs::path rel(ForwardSlashes(relative));
  // Joining a path that has a root could discard the data root, so such a path is refused before
  // the join.
  if (rel.has_root_path()) return false;
  // Normalizing collects any surplus ".." at the front: "a/../b" becomes "b", but "a/../../b"
  // becomes "../b", so testing the first part is enough.
  fs::path norm = rel.lexically_normal();
  if (!norm.empty() && *norm.begin() == "..") return false;
  if (norm == "." || norm == "./") norm.clear();
  out = DataRoot.empty() ? norm.generic_string() : (fs::path(DataRoot) / norm).generic_string();
  return true;
}

bool GameFile(const std::string& name, std::string& out) {
  namespace fs = std::filesystem;
  const fs::path rel(ForwardSlashes(name));
  if (name.empty() || rel.has_root_path()) return false;
  const fs::path norm = rel.lexically_normal();
  if (!norm.empty() && *norm.begin() == "..") return false;
  const std::string relative = norm.generic_string();
  if (platform::ResolveFileNoCase(GameFolder, relative, out)) return true;
  out = GameFolder.empty() ? relative : (fs::path(GameFolder) / norm).generic_string();
  return true;
}
