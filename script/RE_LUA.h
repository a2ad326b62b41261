// Engine-to-script helpers: reading script values and calling script functions.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

// Evaluates a script expression into the scratch global "a" and returns it as
// text (numbers as decimal text; nil, tables and failures give "").
std::string EvalLuaString(const std::string& expression);
// The same, but nothing when the value is nil or not a string or a number, or
// the expression fails: a value that is absent is told from an empty text.
std::optional<std::string> EvalLuaValue(const std::string& expression);
// Runs "Scripts/main.lua" under the data root.
void RunMainScript();
// Calls obj_Tick with the given milliseconds.
void RunObjTick(int ms);

// One global function the engine gives the scripts.
struct EngineFunction {
  const char* name;
  lua_CFunction fn;
};
using EngineFunctionGroup = std::span<const EngineFunction>;
