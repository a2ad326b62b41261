#include "core/Paths.h"

#include "core/VarManager.h"

std::string DataRoot;
std::string ProfilesFolder;

void InitPaths() {
  DataRoot = IniVars().GetText("path.data");
  ProfilesFolder = DataRoot + "profiles/";
}
