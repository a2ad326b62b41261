// Folder operations of the game's own folders.
#pragma once
#include <filesystem>
#include <string>

// Deletes the folder with everything in it: sub-folders recursively, files
// one by one (a link is removed, never followed, the folder itself too when
// it is a link); each entry that cannot be removed is reported. A folder
// outside the data root (or the data root itself) is refused with a report
// and nothing is deleted. Answers whether the folder itself was removed.
bool deleteDir(const std::string& folder);

// Whether the path is the folder root or lies inside it: with every link in
// both followed (Resolves; false when either cannot be resolved), or by their
// names alone (Named).
bool PathResolvesInside(const std::filesystem::path& root, const std::filesystem::path& path);
bool PathNamedInside(const std::filesystem::path& root, const std::filesystem::path& path);
// False when the file is named inside the data root but a link on the way
// leads its folder out of it.
bool WriteStaysInData(const std::string& file);
