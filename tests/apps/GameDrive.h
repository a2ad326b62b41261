// How the program tests drive a running game and read it: a Lua expression's value, a condition's
// truth, a key pressed and released on the desktop, and the keys of saving and loading.
#pragma once

#include <string>

#include "core/LuaEval.h"
#include "ui/IE_desktop.h"

namespace vltest {

inline std::string Lua(const std::string& expression) { return EvalLuaString(expression); }
inline bool Is(const std::string& condition) { return Lua("tostring(" + condition + ")") == "true"; }

inline void Press(int key) {
  Desktop()->KeyEvent(key, true);
  Desktop()->KeyEvent(key, false);
}

// The save and load keys (F6, F9) in the desktop's key codes.
inline constexpr int kF6 = 64, kF9 = 67;
// The pause menu's and the console's keys (Esc, ~).
inline constexpr int kEscape = 1, kTilde = 41;

}  // namespace vltest
