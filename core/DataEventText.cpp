#include "core/DataEventText.h"

#include <cctype>
#include <cstring>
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

bool CheckDataEventText(lua_State* game, const std::string& text, std::string& why) {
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
  return true;
}

// Runs inside a protected call of the data file's state and may raise Lua
// errors (no memory left in its budget): written without C++ objects that
// have destructors.
int CollectDataEventTexts(lua_State* L) {
  lua_settop(L, 1);
  lua_newtable(L);  // 2: the texts found
  int found = 0;
  if (!lua_istable(L, 1)) return 1;
  lua_newtable(L);  // 3: the tables still to walk, an array
  lua_newtable(L);  // 4: the tables met, a set
  int queued = 0;
  lua_pushvalue(L, 1);
  lua_pushboolean(L, 1);
  lua_rawset(L, 4);
  lua_pushvalue(L, 1);
  lua_rawseti(L, 3, ++queued);
  for (int next = 1; next <= queued; ++next) {
    lua_rawgeti(L, 3, next);  // 5: the table walked
    lua_pushnil(L);
    while (lua_next(L, 5) != 0) {
      // 6: key, 7: value
      const int type = lua_type(L, 7);
      if (type == LUA_TTABLE) {
        lua_pushvalue(L, 7);
        lua_rawget(L, 4);
        const bool met = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!met) {
          lua_pushvalue(L, 7);
          lua_pushboolean(L, 1);
          lua_rawset(L, 4);
          lua_pushvalue(L, 7);
          lua_rawseti(L, 3, ++queued);
        }
      } else if ((type == LUA_TSTRING || type == LUA_TNUMBER) && lua_type(L, 6) == LUA_TSTRING) {
        size_t n = 0;
        const char* key = lua_tolstring(L, 6, &n);
        if (n == 5 && std::memcmp(key, "event", 5) == 0) {
          // A copy is made text: lua_next needs the key and value untouched.
          lua_pushvalue(L, 7);
          lua_tolstring(L, -1, nullptr);
          lua_rawseti(L, 2, ++found);
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_settop(L, 2);
  return 1;
}
