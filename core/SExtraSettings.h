// The extra settings file "mirk_extra.ini" next to the program.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

// Set of interface modes (bit n for mode n) in which post-processing may run.
extern uint16_t PostFXModes;

// Reads "mirk_extra.ini" in the program folder when it exists.
void ReadExtraSettings();
void ReadExtraSettingsFrom(const std::filesystem::path& path);
// Splits at the first "=" into a lower-case key and value; a line without "="
// is the key, unchanged, with an empty value.
std::pair<std::string, std::string> SplitKeyValue(const std::string& line);
// Fills PostFXModes from mode names each followed by ";" (unknown or empty names give mode 0).
void ParsePostFXModes(const std::string& value);
// The mode whose lower-case name equals name; 0 when none does.
int DesktopModeIndex(const std::string& name);
const char* DesktopModeName(int mode);
