// Folder operations of the game's own folders.
#pragma once
#include <string>

// Deletes the folder with everything in it: sub-folders recursively, files
// one by one (a link is removed, never followed); each entry that cannot be
// removed is reported. A folder outside the data root (or the data root
// itself) is refused with a report and nothing is deleted. Answers whether
// the folder itself was removed.
bool deleteDir(const std::string& folder);
