// Data paths derived from the "ini" variable path.data.
#pragma once
#include <string>

// The data root: path.data with "/" for "\" and a final "/" (empty stays
// empty: the current folder). Data files are data root + relative path.
extern std::string DataRoot;
// DataRoot + "profiles/".
extern std::string ProfilesFolder;
// The game folder: the folder that game data names files in, as a mesh
// entry's "<path>/<name>.cm" ("data/models/ship.cm") or a planet system.
// Empty: the current folder, where the game runs.
extern std::string GameFolder;

void InitPaths();
// The data root text of a path.data value.
std::string DataRootFromText(const std::string& pathData);
// DataRoot joined with a relative path; false (out untouched) when the path
// is absolute or leads out of the data root through "..".
bool DataPath(const std::string& relative, std::string& out);
// The file that a name from game data refers to, relative to the game folder:
// "/" and "\" both separate folders and, where the exact name is absent,
// each part is matched without regard to case, as the file system the data
// was written for matched it. False (out untouched) for an absolute name or
// one that leads out of the game folder through "..". A name that matches no
// file gives the game folder + the name with "/" separators, for its reader
// to report as missing.
bool GameFile(const std::string& name, std::string& out);
