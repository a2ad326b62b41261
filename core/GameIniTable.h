// The game's settings table "ini" (saved in "new.cfg"), as the engine reads
// it: a setting's text by name. The game binds the reader at start-up
// (BindEngineServices); unbound, every setting is missing.
#pragma once
#include <cstdint>
#include <string>

// The text of the named setting; "" when the table or the setting is missing.
using IniParamReader = std::string (*)(const std::string& name);
void SetIniParamReader(IniParamReader reader);

// The text of a setting of the "ini" table; "" when there is none.
std::string IniParamText(const std::string& name);
// An integer setting of the "ini" table; 0 when the table, the setting or a
// number is missing.
int32_t IniParamInt(const std::string& name);
