// Event texts read from a data file (a save, a camera track: files players
// share) name what the game's scripts define; they never bring code of their
// own into the game's Lua state.
#pragma once
#include <string>

struct lua_State;

// The global table in which the game declares the functions that event texts
// read from files may call: its keys are the functions' names as the texts
// write them ("camera.callback"), each with a true value.
inline constexpr const char* kFileEventHandlers = "fileEventHandlers";

// An event text a data file may hold: empty, or one call
//   name(argument, ...)        optionally followed by ";"
// where name is a global or a dotted path of table fields ("camera.callback")
// that the game declares in kFileEventHandlers and that holds, in the game's
// state, a function of the game's scripts (a Lua function: never one of the
// libraries or of the engine), and each argument is a number, a quoted
// string without "\" or "/" (no file path, no escape), true, false, nil,
// tmp[1] or tmp[2] (the event's two objects). The lookups read tables raw: no
// metamethod runs. False with the reason otherwise; game may be null (then
// only the empty text passes).
bool CheckDataEventText(lua_State* game, const std::string& text, std::string& why);

// The event texts the engine itself sets (a camera player's new-point
// callback "camera.callback()"): each one passes CheckDataEventText exactly
// as given, whatever the game declares, so a file written with it reads back.
void AllowEngineEventText(const std::string& text);
