#include "core/SExtraSettings.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "core/logFile.h"
#include "platform/Platform.h"

uint16_t PostFXModes = 0;

namespace {
const char* const kModeNames[10] = {"Init",    "Game",   "Shell",     "Main Menu", "Black",
                                    "Loading", "Videos", "Cut Scene", "Space",     "Hide Interface"};
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

const char* DesktopModeName(int mode) { return mode >= 0 && mode < 10 ? kModeNames[mode] : ""; }

int DesktopModeIndex(const std::string& name) {
  for (int i = 0; i < 10; ++i)
    if (Lower(kModeNames[i]) == name) return i;
  return 0;
}

std::pair<std::string, std::string> SplitKeyValue(const std::string& line) {
  auto p = line.find('=');
  if (p == std::string::npos) return {line, ""};
  return {Lower(line.substr(0, p)), Lower(line.substr(p + 1))};
}

void ParsePostFXModes(const std::string& value) {
  PostFXModes = 0;
  std::string rest = value;
  do {
    auto p = rest.find(';');
    std::string name = p == std::string::npos ? rest : rest.substr(0, p);
    rest = p == std::string::npos ? std::string() : rest.substr(p + 1);
    PostFXModes |= static_cast<uint16_t>(1u << DesktopModeIndex(name));
  } while (!rest.empty());
}

void ReadExtraSettingsFrom(const std::filesystem::path& path) {
  std::ifstream f(path);
  if (!f) return;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto [key, value] = SplitKeyValue(line);
    if (key == "pfxacceptlist") ParsePostFXModes(value);
    else if (key == "log_enable") LogEnabled = value == "true";
  }
}

void ReadExtraSettings() { ReadExtraSettingsFrom(std::filesystem::path(platform::ProgramFolder()) / "mirk_extra.ini"); }
