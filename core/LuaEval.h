// The engine's reads of script values and its calls into the scripts: every
// layer reads the Lua tables (materials, mesh, fx, ini, ...) through these.
#pragma once
#include <optional>
#include <string>
#include <vector>

// Evaluates a script expression into the scratch global "a" and returns it as
// text (numbers as decimal text; nil, tables and failures give "").
std::string EvalLuaString(const std::string& expression);
// The same, but nothing when the value is nil or not a string or a number, or
// the expression fails: a value that is absent is told from an empty text.
std::optional<std::string> EvalLuaValue(const std::string& expression);
// The value of a script expression as a boolean (nil and false are false; an
// expression that fails to evaluate is false).
bool EvalLuaBool(const std::string& expression);
// EvalLuaString of the expression, split as a "^" list.
std::vector<std::string> EvalLuaList(const std::string& expression);
// The items of a "^"-terminated list (text after the last "^" is dropped).
std::vector<std::string> SplitCaretList(const std::string& text);
// The keys of a script table through the script function GetGameTable.
std::vector<std::string> ReadGameTableKeys(const std::string& tableName);
// The game's function length of the value the expression (a path into the
// game's tables, "fx.spark.particles") reads, as text ("" when the path
// fails to read, as when it does not stand for a table the function takes).
std::string ScriptLength(const std::string& expression);

// Runs "Scripts/main.lua" under the data root.
void RunMainScript();
// Calls obj_Tick with the given milliseconds.
void RunObjTick(int ms);

std::string BackslashToSlash(const std::string& path);
