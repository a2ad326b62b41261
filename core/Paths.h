// Data paths derived from the "ini" variable path.data.
#pragma once
#include <string>

extern std::string DataRoot;
extern std::string ProfilesFolder;

void InitPaths();
