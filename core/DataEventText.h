// Event texts read from a data file (a save, a camera track: files players
// share) name what the game's scripts define; they never bring code of their
// own into the game's Lua state.
#pragma once
#include <string>

struct lua_State;

// An event text a data file may hold: empty, or one call
//   name(argument, ...)        optionally followed by ";"
// where name is a global or a dotted path of table fields ("camera.callback")
// that holds, in the game's state, a function of the game's scripts (a Lua
// function: never one of the libraries or of the engine), and each argument
// is a number, a quoted string without "\" or "/" (no file path, no escape),
// true, false, nil, tmp[1] or tmp[2] (the event's two objects). The lookup
// reads tables raw: no metamethod runs. False with the reason otherwise;
// game may be null (then only the empty text passes).
bool CheckDataEventText(lua_State* game, const std::string& text, std::string& why);

// A Lua function of a data file's state: answers an array of every string or
// number stored under the key "event" in the table argument and in every
// table it holds (numbers as text), so that each can be checked with
// CheckDataEventText. Walks without recursion and visits each table once; its
// memory is the state's, so a state with a budget bounds it.
int CollectDataEventTexts(lua_State* L);
