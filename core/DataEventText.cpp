#include "core/DataEventText.h"

#include <algorithm>

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/EngineCalls.h"
#include "core/LuaAdapter.h"

namespace {

// What an argument of an event text is; kNone when it is no plain value. A
// word is a string of letters, digits and "_" alone, and a text one with no
// dot, quote or path separator either, each of at most kEventTextWordBytes.
enum class ArgKind { kNone, kObject, kNumber, kString, kText, kWord, kBoolean, kNil };

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::kObject: return "object";
    case ArgKind::kNumber: return "number";
    case ArgKind::kString:
    case ArgKind::kText:
    case ArgKind::kWord: return "string";
    case ArgKind::kBoolean: return "boolean";
    case ArgKind::kNil: return "nil";
    case ArgKind::kNone: break;
  }
  return "";
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A cursor over the text; each Take answers whether it took its part.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  bool Take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    // A word ends where a name would: "nil" is not "nilly".
    if (pos_ + word.size() < text_.size() && IsNameChar(text_[pos_ + word.size()])) return false;
    pos_ += word.size();
    return true;
  }
  // name(.name)*
  bool TakeFunctionName(std::vector<std::string_view>& parts) {
    do {
      if (!IsNameStart(Peek())) return false;
      const size_t from = pos_;
      while (IsNameChar(Peek())) ++pos_;
      parts.push_back(text_.substr(from, pos_ - from));
    } while (Take('.'));
    return true;
  }
  bool TakeNumber() {
    Take('-');
    if (Peek() == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      pos_ += 2;
      return TakeRun(IsHexDigit);
    }
    if (!TakeRun(IsDigit)) return false;
    if (Take('.') && !TakeRun(IsDigit)) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!TakeRun(IsDigit)) return false;
    }
    return !IsNameChar(Peek());
  }
  // A quoted string with no escape, control character or path separator in it:
  // kString, kText or kWord; kNone when it is no such string.
  ArgKind TakeString() {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') return ArgKind::kNone;
    bool word = true, plain = true;
    const size_t from = pos_ + 1;
    for (++pos_; !AtEnd(); ++pos_) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        if (pos_ - 1 - from > kEventTextWordBytes) return ArgKind::kString;
        return word ? ArgKind::kWord : plain ? ArgKind::kText : ArgKind::kString;
      }
      // No escape, path separator or control character (a line end among them).
      if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return ArgKind::kNone;
      word = word && IsNameChar(c);
      plain = plain && c != '.' && c != '"' && c != '\'';
    }
    return ArgKind::kNone;
  }
  ArgKind TakeArgument() {
    if (Peek() == '"' || Peek() == '\'') return TakeString();
    if (Take("tmp[1]") || Take("tmp[2]")) return ArgKind::kObject;
    if (Take("true") || Take("false")) return ArgKind::kBoolean;
    if (Take("nil")) return ArgKind::kNil;
    return TakeNumber() ? ArgKind::kNumber : ArgKind::kNone;
  }

 private:
  bool TakeRun(bool (*is)(char)) {
    const size_t from = pos_;
    while (!AtEnd() && is(text_[pos_])) ++pos_;
    return pos_ > from;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// How the game declares a handler for a kind of file.
struct Declaration {
  bool declared = false;
  bool anyArguments = false;
  std::vector<std::string> arguments;  // the kinds' names, when not any
};

// The declaration at the top of the stack (true or a list); pops it.
Declaration ReadDeclaration(lua_State* game) {
  Declaration d;
  if (lua_istable(game, -1)) {
    d.declared = true;
    for (int i = 1;; ++i) {
      lua_rawgeti(game, -1, i);
      if (lua_type(game, -1) != LUA_TSTRING) {
        lua_pop(game, 1);
        break;
      }
      d.arguments.emplace_back(lua_tostring(game, -1));
      lua_pop(game, 1);
    }
  } else {
    d.declared = d.anyArguments = lua_toboolean(game, -1) != 0;
  }
  lua_pop(game, 1);
  return d;
}

// The game's declaration of the dotted name as a handler of events read from
// files of the kind: in the kind's table, else among the entries for every
// kind.
Declaration DeclarationOf(lua_State* game, DataFileKind kind, const std::vector<std::string_view>& parts) {
  std::string name;
  for (std::string_view part : parts) {
    if (!name.empty()) name += '.';
    name += part;
  }
  const int top = lua_gettop(game);
  lua_pushstring(game, kFileEventHandlers);
  lua_rawget(game, LUA_GLOBALSINDEX);
  Declaration d;
  if (lua_istable(game, -1)) {
    const int handlers = lua_gettop(game);
    lua_pushstring(game, DataFileKindKey(kind));
    lua_rawget(game, handlers);
    if (lua_istable(game, -1)) {
      lua_pushlstring(game, name.data(), name.size());
      lua_rawget(game, -2);
      d = ReadDeclaration(game);
    }
    const bool kindKey = name == DataFileKindKey(DataFileKind::kSave) || name == DataFileKindKey(DataFileKind::kTrack);
    if (!d.declared && !kindKey) {
      lua_pushlstring(game, name.data(), name.size());
      lua_rawget(game, handlers);
      d = ReadDeclaration(game);
    }
  }
  lua_settop(game, top);
  return d;
}

// Whether the dotted name holds a Lua function in the game's state; when it
// does and fromScripts, also whether the function was defined in a file of
// the game's scripts.
bool IsScriptFunction(lua_State* game, const std::vector<std::string_view>& parts, bool fromScripts = false) {
  const int top = lua_gettop(game);
  lua_pushvalue(game, LUA_GLOBALSINDEX);
  bool found = true;
  for (std::string_view part : parts) {
    if (!lua_istable(game, -1)) {
      found = false;
      break;
    }
    lua_pushlstring(game, part.data(), part.size());
    lua_rawget(game, -2);
    lua_remove(game, -2);
  }
  found = found && lua_type(game, -1) == LUA_TFUNCTION && !lua_iscfunction(game, -1);
  if (found && fromScripts) {
    lua_Debug where{};
    found = lua_getinfo(game, ">S", &where) != 0 && IsGameScriptSource(where.source);
  }
  lua_settop(game, top);
  return found;
}

// The dotted name as one text ("camera.callback").
std::string Joined(const std::vector<std::string_view>& parts) {
  std::string name;
  for (std::string_view part : parts) {
    if (!name.empty()) name += '.';
    name += part;
  }
  return name;
}

// Pushes the value at the dotted name, read raw from the globals (nil where
// a step is no table).
void PushRaw(lua_State* game, std::string_view dotted) {
  lua_pushvalue(game, LUA_GLOBALSINDEX);
  size_t from = 0;
  for (;;) {
    const size_t dot = dotted.find('.', from);
    const std::string_view part = dotted.substr(from, dot == std::string_view::npos ? dotted.npos : dot - from);
    if (lua_istable(game, -1)) {
      lua_pushlstring(game, part.data(), part.size());
      lua_rawget(game, -2);
    } else {
      lua_pushnil(game);
    }
    lua_remove(game, -2);
    if (dot == std::string_view::npos) return;
    from = dot + 1;
  }
}

// Whether the name holds the very function one of the names the engine
// calls holds (the same function under another name: alias = saveData).
bool HoldsEngineCalledFunction(lua_State* game, const std::string& name) {
  const int top = lua_gettop(game);
  PushRaw(game, name);
  bool same = false;
  for (std::string_view called : kEngineCalledFunctions) {
    if (same) break;
    PushRaw(game, called);
    same = lua_isfunction(game, -1) && lua_rawequal(game, -1, top + 1);
    lua_pop(game, 1);
  }
  lua_settop(game, top);
  return same;
}

}  // namespace

namespace {
// The engine's own texts, each with the kind of file it is set in.
std::vector<std::pair<DataFileKind, std::string>>& EngineEventTexts() {
  static std::vector<std::pair<DataFileKind, std::string>> texts;
  return texts;
}
}  // namespace

void AllowEngineEventText(DataFileKind kind, const std::string& text) {
  auto& texts = EngineEventTexts();
  if (std::find(texts.begin(), texts.end(), std::pair{kind, text}) == texts.end()) texts.emplace_back(kind, text);
}

const char* DataFileKindKey(DataFileKind kind) { return kind == DataFileKind::kTrack ? "tracks" : "saves"; }

bool DeclaresFileEventHandlers(lua_State* game) {
  lua_pushstring(game, kFileEventHandlers);
  lua_rawget(game, LUA_GLOBALSINDEX);
  const bool declared = lua_istable(game, -1);
  lua_pop(game, 1);
  return declared;
}

bool CheckDataEventText(lua_State* game, DataFileKind kind, const std::string& text, std::string& why,
                        EventTextCheck when) {
  const auto& engineTexts = EngineEventTexts();
  if (std::find(engineTexts.begin(), engineTexts.end(), std::pair{kind, text}) != engineTexts.end()) return true;
  Cursor c(text);
  c.SkipSpace();
  if (c.AtEnd()) return true;
  std::vector<std::string_view> name;
  if (!c.TakeFunctionName(name)) {
    why = "is not a call of a script function";
    return false;
  }
  c.SkipSpace();
  if (!c.Take('(')) {
    why = "is not a call of a script function";
    return false;
  }
  c.SkipSpace();
  std::vector<ArgKind> arguments;
  if (!c.Take(')')) {
    do {
      c.SkipSpace();
      arguments.push_back(c.TakeArgument());
      if (arguments.back() == ArgKind::kNone) {
        why = "has an argument that is not a plain value";
        return false;
      }
      c.SkipSpace();
    } while (c.Take(','));
    if (!c.Take(')')) {
      why = "has an argument that is not a plain value";
      return false;
    }
  }
  c.SkipSpace();
  c.Take(';');
  c.SkipSpace();
  if (!c.AtEnd()) {
    why = "holds more than one call";
    return false;
  }
  if (!game) {
    why = "does not name a function of the game's scripts";
    return false;
  }
  if (!DeclaresFileEventHandlers(game)) {
    // A game that declares no handlers lets a file call its own functions by
    // their names, with plain values: nothing a file holds names a file,
    // code or a function the file made.
    const std::string dotted = Joined(name);
    if (EngineCallsScriptFunction(dotted)) {
      why = "names a function the engine calls";
      return false;
    }
    for (ArgKind a : arguments)
      if (a == ArgKind::kString) {
        why = "has an argument that is not a number, a boolean, nil, tmp[1], tmp[2] or a text without a dot, quote or "
              "path separator";
        return false;
      }
    // The function itself is looked up as the event fires: a later step of
    // the load may define it.
    if (when == EventTextCheck::kFile) return true;
    if (!IsScriptFunction(game, name, true)) {
      why = "does not name a function of the game's script files";
      return false;
    }
    if (HoldsEngineCalledFunction(game, dotted)) {
      why = "names a function the engine calls";
      return false;
    }
    return true;
  }
  // A game that declares its handlers: the file's text was held to them as
  // the file was read.
  if (when == EventTextCheck::kFiring) return true;
  if (!IsScriptFunction(game, name)) {
    why = "does not name a function of the game's scripts";
    return false;
  }
  const Declaration declared = DeclarationOf(game, kind, name);
  if (!declared.declared) {
    why = std::string("names a function the game does not declare for events read from ") + DataFileKindKey(kind);
    return false;
  }
  if (declared.anyArguments) return true;
  if (arguments.size() != declared.arguments.size()) {
    why = "gives " + std::to_string(arguments.size()) + " arguments to a handler that takes " +
          std::to_string(declared.arguments.size());
    return false;
  }
  for (size_t i = 0; i < arguments.size(); ++i)
    if (declared.arguments[i] != ArgKindName(arguments[i])) {
      why = "gives argument " + std::to_string(i + 1) + " as a " + ArgKindName(arguments[i]) +
            " to a handler that takes a " + declared.arguments[i] + " there";
      return false;
    }
  return true;
}
