/*
 * Copies a script call's arguments off the Lua stack into strings, so that engine functions check
 * and read them without touching the stack again. Failures take two routes: a wrong argument count
 * is reported and thrown as EScriptArgError, while a malformed handle text is reported or noted
 * and reads as null.
 */
#include "core/LuaArgs.h"

#include <charconv>
#include <cstdlib>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/eClasses.h"
#include "core/misc.h"

namespace {
// A bad text: reported as the engine's converters report it (kept by a
// TValueErrorScope while one lives); the result is 0.
template <class T>
T BadNumber(const std::string& text, const char* name, const std::string& context, bool emptyNamesContext) {
  // A living scope takes the bad text in place of the report, so the caller still gets zero but
  // nothing is logged here.
  if (TValueErrorScope* scope = TValueErrorScope::Current()) {
    scope->Note(text);
    return T{};
  }
  if (text.empty())
    ReportError(std::string(name) + ": _str=" + (emptyNamesContext ? "\"\": " : "") + context, "mhl");
  else
    ReportError(std::string("Exception ") + name + ": _str=" + text + ": " + context, "mhl");
  return T{};
}
}  // namespace

std::string ScriptFloatText(float x) { return FloatToSciStr(static_cast<double>(x)); }

TEngineObject* ObjectFromHandleArg(const std::string& text, const std::string& context) {
  uint32_t h = 0;
  if (!ParseHandleText(text, h)) return BadNumber<TEngineObject*>(text, "ads2i", context, true);
  return HandleRegistry().Resolve(h);
}

std::string HandleTextOf(TEngineObject* obj) { return HandleToText(obj ? HandleRegistry().HandleOf(obj) : 0); }

TScriptArgs::TScriptArgs(lua_State* L, std::string function) : function_(std::move(function)) {
  count_ = lua_gettop(L);
  // Argument kInline is the last one held inline; argument kInline + 1 goes to more_[0].
  if (count_ > kInline) more_.resize(count_ - kInline);
  for (int i = 1; i <= count_; ++i) {
    // Only numbers and strings have a text; lua_tostring would turn a number
    // argument into a string in place, which is harmless here.
    size_t len = 0;
    // The length is taken along with the pointer because a Lua string may hold zero bytes.
    const char* s = lua_type(L, i) == LUA_TNUMBER || lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &len) : nullptr;
    if (s) (i <= kInline ? inline_[i - 1] : more_[i - 1 - kInline]).assign(s, len);
  }
}

void FailScriptArg(const std::string& text) {
  ReportError(text, "mhl");
  throw EScriptArgError(text);
}

void TScriptArgs::Fail(const std::string& text) const { FailScriptArg(text); }

void TScriptArgs::ExpectCount(int n) const {
  if (Count() != n) Fail(function_ + ": NumElements<>" + std::to_string(n));
}

void TScriptArgs::ExpectAtLeast(int n) const {
  if (Count() < n) Fail(function_ + ": NumElements<" + std::to_string(n));
}

const std::string& TScriptArgs::Text(int i) const {
  // Static, so the reference returned for an index out of range stays valid after the call.
  static const std::string empty;
  if (i < 1 || i > count_) return empty;
  return i <= kInline ? inline_[i - 1] : more_[i - 1 - kInline];
}

std::string TScriptArgs::Echo() const {
  std::string s = function_ + ": ";
  // The separator precedes each argument, the first included: f called with a and b gives "f: , a,
  // b".
  for (int i = 1; i <= count_; ++i) s += ", " + Text(i);
  return s;
}
