#include "core/SExtraSettings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "core/logFile.h"
#include "platform/Platform.h"
#include "core/misc.h"

uint16_t PostFXModes = 0;

namespace {
const char* const kModeNames[10] = {"Init",    "Game",   "Shell",     "Main Menu", "Black",
                                    "Loading", "Videos", "Cut Scene", "Space",     "Hide Interface"};
}  // namespace

const char* DesktopModeName(int mode) { return mode >= 0 && mode < 10 ? kModeNames[mode] : ""; }

int DesktopModeIndex(const std::string& name) {
  for (int i = 0; i < 10; ++i)
    if (LowerCase(kModeNames[i]) == name) return i;
  return 0;
}

std::pair<std::string, std::string> SplitKeyValue(const std::string& line) {
  auto p = line.find('=');
  if (p == std::string::npos) return {line, ""};
  return {LowerCase(line.substr(0, p)), LowerCase(line.substr(p + 1))};
}

// One pass over the value: each name is cut out where it stands, never by
// copying the rest, so a list of any length takes time in proportion to it.
void ParsePostFXModes(const std::string& value) {
  PostFXModes = 0;
  size_t at = 0;
  do {
    const size_t semicolon = value.find(';', at);
    const size_t end = semicolon == std::string::npos ? value.size() : semicolon;
    PostFXModes |= static_cast<uint16_t>(1u << DesktopModeIndex(value.substr(at, end - at)));
    at = semicolon == std::string::npos ? value.size() : semicolon + 1;
  } while (at < value.size());
}

void ReadExtraSettingsFrom(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Lines end with LF, CR LF or a lone CR.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    auto [key, value] = SplitKeyValue(text.substr(at, end - at));
    if (key == "pfxacceptlist") ParsePostFXModes(value);
    else if (key == "log_enable") LogEnabled = value == "true";
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
  }
}

void ReadExtraSettings() { ReadExtraSettingsFrom(std::filesystem::path(platform::ProgramFolder()) / "mirk_extra.ini"); }
