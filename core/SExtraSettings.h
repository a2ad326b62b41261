// The extra settings file "mirk_extra.ini" next to the program.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

// Set of interface modes (bit n for mode n) in which post-processing may run.
extern uint16_t PostFXModes;

void ReadExtraSettings();
void ReadExtraSettingsFrom(const std::string& path);
std::pair<std::string, std::string> SplitKeyValue(const std::string& line);
void ParsePostFXModes(const std::string& value);
int DesktopModeIndex(const std::string& name);
const char* DesktopModeName(int mode);
