// Event texts read from a data file (a save, a camera track: files players
// share) name what the game's scripts define; they never bring code of their
// own into the game's Lua state.
#pragma once
#include <string>

struct lua_State;

// The kinds of data files that hold event texts. The game declares the
// handlers of each kind apart, so a camera track cannot call what only a save
// may.
enum class DataFileKind : unsigned char { kSave, kTrack };
// The kind's table in kFileEventHandlers: "saves" or "tracks".
const char* DataFileKindKey(DataFileKind kind);

// The global table in which a game may declare the functions that event
// texts read from files may call. Its entries "saves" and "tracks" are tables that
// declare the handlers of that kind of file: their keys are the functions'
// names as the texts write them ("camera.callback"), each with either true
// (any plain arguments) or the list of the arguments the handler takes, one
// kind per argument: "object" (tmp[1] or tmp[2], the event's objects),
// "number", "string" or "boolean". A text calling a handler with a list gives
// exactly those arguments. Any other entry of the table with a true value or
// a list (the one flat list of earlier games) declares that function for
// every kind of file.
inline constexpr const char* kFileEventHandlers = "fileEventHandlers";

// The longest word an event text of a game without kFileEventHandlers may
// hand its function.
inline constexpr size_t kEventTextWordBytes = 64;

// When a text of a file is checked: as the file is read or written, or as
// its event fires (the function it names is looked up then).
enum class EventTextCheck : unsigned char { kFile, kFiring };

// An event text a data file of that kind may hold: empty, or one call
//   name(argument, ...)        optionally followed by ";"
// where name is a global or a dotted path of table fields ("camera.callback")
// and each argument is a number, a quoted string without "\", "/" or a
// control character (no file path, no escape, no line end), true, false,
// nil, tmp[1] or tmp[2] (the event's two objects). A dotted name is the
// whole path: checked against the functions the engine calls as written.
// - A game with a kFileEventHandlers table: as the file is read or written,
//   the name holds, in the game's state, a function of the game's scripts (a
//   Lua function: never one of the libraries or of the engine) that the game
//   declares there for the kind, and the arguments are of the kinds the
//   declaration lists; when the event fires nothing more is asked.
// - A game without one: the name (a global or a dotted path) is none of the
//   functions the engine calls by name (core/EngineCalls.h: saveData,
//   loadData, toBlack ..., which take file names or code), and each argument
//   a number, true, false, nil, tmp[1], tmp[2] or a quoted text of at most
//   kEventTextWordBytes with no dot, quote or path separator (a text cannot
//   name a file). When the event fires, the name holds a Lua function of the
//   game's own code (IsGameScriptSource): never one a data file's chunk
//   made, a library's or the engine's.
// The lookups read tables raw: no metamethod runs. False with the reason
// otherwise; game may be null (then only the empty text passes).
bool CheckDataEventText(lua_State* game, DataFileKind kind, const std::string& text, std::string& why,
                        EventTextCheck when = EventTextCheck::kFile);

// Whether the game declares its handlers (kFileEventHandlers is a table).
bool DeclaresFileEventHandlers(lua_State* game);

// The event texts the engine itself sets (a camera player's new-point
// callback "camera.callback()" in tracks): each one passes CheckDataEventText
// for its kind of file exactly as given, whatever the game declares, so a file
// written with it reads back.
void AllowEngineEventText(DataFileKind kind, const std::string& text);
