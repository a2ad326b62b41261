// The conventions of engine functions called from Lua: reading and converting
// their arguments (with reports that name the function), and the engine's own
// reads of script values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/misc.h"
#include "core/Handles.h"

struct lua_State;
class TEngineObject;

// Raised after a bad argument has been reported, so the function goes no further.
class EScriptArgError : public EEngineError {
 public:
  using EEngineError::EEngineError;
};

// Reports a bad argument of a script's call (ReportError, flags "mhl") and raises EScriptArgError.
[[noreturn]] void FailScriptArg(const std::string& text);

// The scientific text form of a single: a blank (or "-"), one digit, ".",
// fourteen digits, "E", the exponent's sign and four digits.
std::string ScriptFloatText(float x);

// A handle text (decimal or "$" + hexadecimal) to its live object: a malformed
// text is reported as ads2i reports it; an unknown or stale handle answers null.
TEngineObject* ObjectFromHandleArg(const std::string& text, const std::string& context);
// The decimal handle text of an object ("0" for none).
std::string HandleTextOf(TEngineObject* obj);

// The arguments of one call of an engine function, read as texts.
class TScriptArgs {
 public:
  TScriptArgs(lua_State* L, std::string function);
  int Count() const { return count_; }
  const std::string& Function() const { return function_; }
  // "<name>: NumElements<>n" ("mhl") unless exactly n arguments.
  void ExpectCount(int n) const;
  // "<name>: NumElements<n" ("mhl") with fewer than n arguments.
  void ExpectAtLeast(int n) const;
  // Argument i (from 1); missing, nil, table and boolean arguments read "".
  const std::string& Text(int i) const;
  int32_t Int(int i) const { return ads2i(Text(i), function_); }
  float Float(int i) const { return ads2f(Text(i), function_); }
  // An empty text gives 0 without a report.
  float FloatOrZero(int i) const { return Text(i).empty() ? 0.0f : Float(i); }
  bool FlagIsOne(int i) const { return Text(i) == "1"; }
  bool FlagNotZero(int i) const { return Text(i) != "0"; }
  // The live object of a handle argument of type T, or null.
  template <class T>
  T* Object(int i) const {
    return dynamic_cast<T*>(ObjectFromHandleArg(Text(i), function_));
  }
  // The function name, ": ", then ", " + argument for each argument.
  std::string Echo() const;

 private:
  [[noreturn]] void Fail(const std::string& text) const;
  // The texts of the first kInline arguments (every engine function's but a
  // few) are kept in place: a call takes nothing from the heap for its
  // vector; the others go to more_.
  static constexpr int kInline = 4;
  std::string function_;
  int count_ = 0;
  std::string inline_[kInline];
  std::vector<std::string> more_;
};

// Runs body; any other exception than a reported argument error is reported
// as faultText with "mhl".
template <class F>
int GuardScriptBody(const char* faultText, F&& body) {
  try {
    return body();
  } catch (const EScriptArgError&) {
    throw;
  } catch (...) {
    ReportError(faultText, "mhl");
    throw EScriptArgError(faultText);
  }
}
