/*
 * Turns the texts that scripts pass into numbers, handles and lists, and turns values back into
 * text. Number texts are trimmed and must parse to their last character; the Try functions only
 * answer false, while the ScriptTextTo functions report the bad text and go on with 0. TScriptArgs
 * copies the whole Lua stack into texts when it is built, and its checks report and then throw.
 * The evaluating functions run an expression in the Lua machine, and list results come back as
 * items each ended by "^".
 */
#include "script/RE_LuaArgs.h"

#include <charconv>
#include <cstdlib>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/eClasses.h"
#include "core/misc.h"
#include "script/RE_LUA.h"

namespace {
// The text without surrounding blanks and a leading "+"; false when empty.
bool Trim(const std::string& text, const char*& b, const char*& e) {
  // b and e point into text, so text must outlive them. The "+" is skipped because from_chars does
  // not accept one; a lone "+" leaves nothing and counts as empty.
  b = text.data();
  e = b + text.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (b < e && *b == '+') ++b;
  return b < e;
}

// Demands that parsing stops exactly at e, so "12abc" fails instead of giving 12. value is written
// only on success.
template <class T, class Parse>
bool ParseWhole(const char* b, const char* e, T& value, Parse parse) {
  T v{};
  auto r = parse(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  value = v;
  return true;
}

// A bad text: reported as the engine's converters report it; the result is 0.
template <class T>
T BadNumber(const std::string& text, const char* name, const std::string& context, bool emptyNamesContext) {
  // The result is T{}, so the same function gives 0 for numbers and null for an object pointer.
  if (text.empty())
    ReportError(std::string(name) + ": _str=" + (emptyNamesContext ? "\"\": " : "") + context, "mhl");
  else
    ReportError(std::string("Exception ") + name + ": _str=" + text + ": " + context, "mhl");
  return T{};
}
}  // namespace

// After "$" the digits are read as unsigned and then cast, so "$FFFFFFFF" gives -1. A decimal text
// must fit the signed range: "2147483648" fails.
bool TryTextToInt(const std::string& text, int32_t& value) {
  const char *b, *e;
  if (!Trim(text, b, e)) return false;
  if (*b == '$') {
    uint32_t u = 0;
    if (!ParseWhole(b + 1, e, u, [](auto x, auto y, auto& v) { return std::from_chars(x, y, v, 16); }) || b + 1 == e)
      return false;
    value = static_cast<int32_t>(u);
    return true;
  }
  return ParseWhole(b, e, value, [](auto x, auto y, auto& v) { return std::from_chars(x, y, v, 10); });
}

bool TryTextToFloat(const std::string& text, float& value) {
  const char *b, *e;
  return Trim(text, b, e) && ParseWhole(b, e, value, [](auto x, auto y, auto& v) { return std::from_chars(x, y, v); });
}

int32_t ScriptTextToInt(const std::string& text, const std::string& context) {
  int32_t v = 0;
  return TryTextToInt(text, v) ? v : BadNumber<int32_t>(text, "ads2i", context, true);
}

float ScriptTextToFloat(const std::string& text, const std::string& context) {
  float v = 0;
  return TryTextToFloat(text, v) ? v : BadNumber<float>(text, "ads2f", context, false);
}

// A blank takes the place of the minus sign in front of numbers that are not negative.
std::string ScriptFloatText(float x) {
  std::string s = FloatToSciStr(static_cast<double>(x));
  return s.empty() || s[0] == '-' ? s : " " + s;
}

// Only an unreadable text is reported here; a readable handle gives whatever the registry
// resolves, without a message.
TEngineObject* ObjectFromHandleArg(const std::string& text, const std::string& context) {
  uint32_t h = 0;
  if (!ParseHandleText(text, h)) return BadNumber<TEngineObject*>(text, "ads2i", context, true);
  return HandleRegistry().Resolve(h);
}

std::string HandleTextOf(TEngineObject* obj) { return HandleToText(obj ? HandleRegistry().HandleOf(obj) : 0); }

TScriptArgs::TScriptArgs(lua_State* L, std::string function) : function_(std::move(function)) {
  const int n = lua_gettop(L);
  texts_.reserve(n);
  for (int i = 1; i <= n; ++i) {
    // Only numbers and strings have a text; lua_tostring would turn a number
    // argument into a string in place, which is harmless here.
    size_t len = 0;
    // Other types, such as nil or a table, become empty texts, so later arguments keep their
    // positions. The length is passed on to keep zero bytes inside a string.
    const char* s = lua_type(L, i) == LUA_TNUMBER || lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &len) : nullptr;
    texts_.emplace_back(s ? std::string(s, len) : std::string());
  }
}

void TScriptArgs::Fail(const std::string& text) const {
  ReportError(text, "mhl");
  throw EScriptArgError(text);
}

void TScriptArgs::ExpectCount(int n) const {
  if (Count() != n) Fail(function_ + ": NumElements<>" + std::to_string(n));
}

void TScriptArgs::ExpectAtLeast(int n) const {
  if (Count() < n) Fail(function_ + ": NumElements<" + std::to_string(n));
}

// Counts from 1 as Lua does. A position outside the arguments gives a shared empty text, so
// callers may ask for optional ones without checking the count.
const std::string& TScriptArgs::Text(int i) const {
  static const std::string empty;
  return i >= 1 && i <= Count() ? texts_[i - 1] : empty;
}

std::string TScriptArgs::Echo() const {
  std::string s = function_ + ": ";
  for (const auto& t : texts_) s += ", " + t;
  return s;
}

// The result travels through the script global "a", which is overwritten. Lua's own truth rule
// applies: 0 and "" are true, only nil and false are not.
bool EvalLuaBool(const std::string& expression) {
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return false;
  // nil, not "": an expression that fails must not read as true.
  m->RunCommand("a=nil");
  m->RunCommand("a=" + expression);
  lua_State* L = m->State();
  lua_getglobal(L, "a");
  const bool r = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return r;
}

// An item counts only when a "^" ends it: "x^y^" gives x and y, "x^y" gives x alone, and "^" gives
// one empty item.
std::vector<std::string> SplitCaretList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t pos; (pos = text.find('^', start)) != std::string::npos; start = pos + 1)
    items.push_back(text.substr(start, pos - start));
  return items;
}

std::vector<std::string> ReadGameTableKeys(const std::string& tableName) {
  return SplitCaretList(EvalLuaString("GetGameTable(" + LuaQuote(tableName) + ")"));
}

std::vector<std::string> EvalLuaList(const std::string& expression) {
  return SplitCaretList(EvalLuaString(expression));
}

std::string BackslashToSlash(const std::string& path) {
  std::string s = path;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}
