// Engine-to-script helpers: reading script values and calling script functions.
#pragma once
#include <string>
#include <vector>

// Evaluates a script expression into the scratch global "a" and returns it as
// text (numbers as decimal text; nil, tables and failures give "").
std::string EvalLuaString(const std::string& expression);
// Runs "Scripts/main.lua" under the data root.
void RunMainScript();
// Calls obj_Tick with the given milliseconds.
void RunObjTick(int ms);
