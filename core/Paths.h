// Data paths derived from the "ini" variable path.data.
#pragma once
#include <string>

// The data root: path.data with "/" for "\" and a final "/" (empty stays
// empty: the current folder). Data files are data root + relative path.
extern std::string DataRoot;
// DataRoot + "profiles/".
extern std::string ProfilesFolder;

void InitPaths();
// The data root text of a path.data value.
std::string DataRootFromText(const std::string& pathData);
// DataRoot joined with a relative path; false (out untouched) when the path
// is absolute or leads out of the data root through "..".
bool DataPath(const std::string& relative, std::string& out);
