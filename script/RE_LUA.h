// Engine-to-script helpers: reading script values and calling script functions.
#pragma once
#include <span>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

// Evaluates a script expression into the scratch global "a" and returns it as
// text (numbers as decimal text; nil, tables and failures give "").
std::string EvalLuaString(const std::string& expression);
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
