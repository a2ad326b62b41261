#include "core/DataEventText.h"

#include <algorithm>

#include <cctype>
#include <string_view>
#include <vector>

#include <lua5.1/lua.hpp>

namespace {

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
  // A quoted string with no escape, line end or path separator in it.
  bool TakeString() {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') return false;
    for (++pos_; !AtEnd(); ++pos_) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return true;
      }
      if (c == '\\' || c == '/' || c == '\n' || c == '\r') return false;
    }
    return false;
  }
  bool TakeArgument() {
    return TakeString() || Take("tmp[1]") || Take("tmp[2]") || Take("true") || Take("false") || Take("nil") ||
           TakeNumber();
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

// Whether the game declares the dotted name as a handler of events read from
// files.
bool IsDeclaredHandler(lua_State* game, const std::vector<std::string_view>& parts) {
  std::string name;
  for (std::string_view part : parts) {
    if (!name.empty()) name += '.';
    name += part;
  }
  const int top = lua_gettop(game);
  lua_pushstring(game, kFileEventHandlers);
  lua_rawget(game, LUA_GLOBALSINDEX);
  bool declared = false;
  if (lua_istable(game, -1)) {
    lua_pushlstring(game, name.data(), name.size());
    lua_rawget(game, -2);
    declared = lua_toboolean(game, -1) != 0;
  }
  lua_settop(game, top);
  return declared;
}

// Whether the dotted name holds a Lua function in the game's state.
bool IsScriptFunction(lua_State* game, const std::vector<std::string_view>& parts) {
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
  lua_settop(game, top);
  return found;
}

}  // namespace

namespace {
std::vector<std::string>& EngineEventTexts() {
  static std::vector<std::string> texts;
  return texts;
}
}  // namespace

void AllowEngineEventText(const std::string& text) {
  std::vector<std::string>& texts = EngineEventTexts();
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

bool CheckDataEventText(lua_State* game, const std::string& text, std::string& why) {
  const std::vector<std::string>& engineTexts = EngineEventTexts();
  if (std::find(engineTexts.begin(), engineTexts.end(), text) != engineTexts.end()) return true;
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
  if (!c.Take(')')) {
    do {
      c.SkipSpace();
      if (!c.TakeArgument()) {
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
  if (!game || !IsScriptFunction(game, name)) {
    why = "does not name a function of the game's scripts";
    return false;
  }
  if (!IsDeclaredHandler(game, name)) {
    why = "names a function the game does not declare for events read from files";
    return false;
  }
  return true;
}
