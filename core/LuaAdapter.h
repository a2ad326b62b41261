// The game's one Lua state: opening it, running scripts and statements,
// registering engine functions with an exception boundary; and the reader of
// the mesh table for the model builders.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/EngineCalls.h"

namespace platform {
class RegularFile;
}
class TTimerSystem;
class IGameObjectNode;

// One global function the engine gives the scripts.
struct EngineFunction {
  const char* name;
  lua_CFunction fn;
};
using EngineFunctionGroup = std::span<const EngineFunction>;
// Registers every engine function on a new state: the script interface's
// table, bound by the start-up (BindEngineServices). Unbound, a state gets
// the Lua libraries alone.
using EngineFunctionRegistrar = void (*)(lua_State* L);
void SetEngineFunctionRegistrar(EngineFunctionRegistrar registrar);

// The values the engine hands a script function it calls, besides numbers,
// booleans and texts; each is pushed through the Lua API, never pasted into
// code.
// The value of a field of a global table, read as Lua reads it (an __index
// runs): {"i_sound", "event_collision"} stands for i_sound.event_collision.
// A global that is no table fails the call as Lua's index of it would.
struct TScriptField {
  std::string_view table, key;
};
// A new table of named numbers and texts: {{"loadgame", 1}, {"id", id}}.
struct TScriptTableEntry {
  TScriptTableEntry(std::string_view k, double n) : key(k), number(n), isNumber(true) {}
  TScriptTableEntry(std::string_view k, std::string_view t) : key(k), text(t) {}
  std::string_view key, text;
  double number = 0;
  bool isNumber = false;
};
struct TScriptTable {
  TScriptTable(std::initializer_list<TScriptTableEntry> e) : entries(e) {}
  std::initializer_list<TScriptTableEntry> entries;
};
// nil, where a script function is handed no value in its place.
struct TScriptNil {};
// The value of an expression of the engine's own reading the game's tables
// (a path such as fx["spark"].particles), read quietly: one that fails to
// evaluate (an index of nil) fails the call as Lua's evaluation would.
struct TScriptExpression {
  std::string_view text;
};

class TLuaMachine {
 public:
  TLuaMachine();
  ~TLuaMachine();
  TLuaMachine(const TLuaMachine&) = delete;
  TLuaMachine& operator=(const TLuaMachine&) = delete;

  // Opens a new state with the base, io, string, debug, table and math
  // libraries (io.popen removed, loaders for text chunks only) and registers
  // the engine functions.
  void Open();
  lua_State* State() const { return L_; }
  // "file:line" of the innermost script function running now; empty when
  // no script is running (the engine's own tick or start-up step).
  std::string ScriptLine() const;
  // The same line kept cheaply, for a report that may come later (where a
  // script made an object): a number ScriptLineText turns into the text, 0
  // when no script is running. Each line's text is made once and kept for
  // the process's life.
  uint32_t ScriptLineId() const;
  static const std::string& ScriptLineText(uint32_t id);

  // Runs the file data root + name. A Lua error is the library's own output
  // (stderr, and the Lua error log with the call it came from) and no
  // report; an exception of an engine function ends the game.
  void RunScript(const std::string& name);
  // Runs a statement given as text, timed; slow ones go to "luatlog.txt".
  // True when it ran to its end; otherwise LastScriptError holds the reason
  // and it went to stderr as RunScript's (a call of a function the scripts
  // do not define, once a function).
  bool RunCommand(const std::string& statement);
  // Calls the global script function with one text argument pushed as a
  // string (never pasted into code); errors are reported as RunCommand's.
  // True when the function ran to its end; otherwise LastScriptError holds
  // the reason.
  bool CallFunction(const std::string& function, const std::string& argument);
  // The same with any number of text arguments.
  bool CallFunction(const std::string& function, const std::vector<std::string>& arguments);
  // The same with the arguments push puts on the stack (nargs of them); a
  // dotted name is a function of a global table, each part read as Lua reads
  // it (a metamethod's error fails the call as the function's would). A
  // function the scripts do not define fails the call naming it
  // ("attempt to call a nil value (name)"), on stderr the first time only.
  bool CallFunctionWith(std::string_view function, int nargs, const std::function<void(lua_State*)>& push);
  // The engine's calls into the scripts: a function of the one list
  // (TScriptFunction, core/EngineCalls.h) called as CallFunction or
  // CallFunctionWith call it.
  bool Call(TScriptFunction function, const std::vector<std::string>& arguments = {});
  bool Call(TScriptFunction function, int nargs, const std::function<void(lua_State*)>& push);
  // The same with the values given: numbers, booleans, texts, TScriptField,
  // TScriptTable, TScriptNil and TScriptExpression, each pushed as its Lua
  // value. Costs no allocation of its own when the function runs.
  template <class... Args>
    requires(!(std::is_invocable_v<const Args&, lua_State*> || ...))
  bool Call(TScriptFunction function, const Args&... args) {
    const auto values = std::forward_as_tuple(args...);
    return CallFunctionWith(function.Name(), sizeof...(Args), [this, &values](lua_State*) {
      std::apply([&](const auto&... v) { (this->PushArgument(v), ...); }, values);
    });
  }
  // Call, a function the scripts do not define skipped quietly (false):
  // for a function the scripts may leave out, which the engine calls before
  // they could define it.
  template <class... Args>
  bool CallIfDefined(TScriptFunction function, const Args&... args) {
    const auto values = std::forward_as_tuple(args...);
    return CallNamed(function.Name(), sizeof...(Args), [this, &values](lua_State*) {
      std::apply([&](const auto&... v) { (this->PushArgument(v), ...); }, values);
    }, 0, kMissingQuiet);
  }
  // The same with text arguments, for a step the scripts may leave out:
  // true when it ran to its end or when the scripts do not define it
  // (defined, when given, says which). The function is found as any call
  // finds it, through the globals' metatable too.
  bool CallIfDefinedWith(TScriptFunction function, const std::vector<std::string>& arguments, bool* defined);
  // A function of the list that gives a value, read as EvalLuaString reads
  // one: its first result as text (numbers as decimal text; nil and tables
  // give ""), nothing when the call did not run to its end. Its errors are
  // quiet as a read's (LastScriptError keeps them), a missing function
  // included; an exception of an engine function still ends the game.
  template <class... Args>
  std::optional<std::string> CallForText(TScriptFunction function, const Args&... args) {
    const auto values = std::forward_as_tuple(args...);
    return CallForTextWith(function.Name(), sizeof...(Args), [this, &values](lua_State*) {
      std::apply([&](const auto&... v) { (this->PushArgument(v), ...); }, values);
    });
  }
  // The same, the first result as a number as Lua's arithmetic takes it (a
  // number, or a text that reads as one); nothing otherwise.
  template <class... Args>
  std::optional<double> CallForNumber(TScriptFunction function, const Args&... args) {
    const auto values = std::forward_as_tuple(args...);
    return CallForNumberWith(function.Name(), sizeof...(Args), [this, &values](lua_State*) {
      std::apply([&](const auto&... v) { (this->PushArgument(v), ...); }, values);
    });
  }
  // The function of a name the engine makes of one of kEngineCalledForms:
  // form.start + middle + form.end ("loc." + a location's name + "_npc").
  bool CallFormed(const TEngineCalledForm& form, std::string_view middle, int nargs,
                  const std::function<void(lua_State*)>& push);
  // RunCommand for reading a value: a Lua error only means the value is
  // missing and is not logged (LastScriptError keeps it); an exception of an
  // engine function still ends the game.
  void RunQuietCommand(const std::string& statement);
  // RunCommand of a statement whose "..." are the values push puts on the
  // stack (nargs of them), never pasted into code.
  bool RunCommandWith(const std::string& statement, int nargs, const std::function<void(lua_State*)>& push);
  // Pushes the value of the expression, read as RunQuietCommand reads (nil
  // when it fails).
  void PushQuietValue(const std::string& expression);

  // Called by the exception boundary of engine functions; the first fault of
  // a chunk is kept.
  void SetFault(const std::string& text) {
    if (fault_.empty()) fault_ = text.empty() ? "unknown fault" : text;
  }
  const std::string& CurrentFault() const { return fault_; }
  // The Lua error of the last chunk that failed.
  const std::string& LastScriptError() const { return lastScriptError_; }

 private:
  // Loads a text chunk (from memory, or from the file when isFile) and calls
  // it protected. Returns the fault raised by an engine function during the
  // run (empty when none); Lua errors go to stderr with the context, unless
  // it is null. failed, when given, tells whether the chunk failed.
  // The chunk is called with the nargs values push puts on the stack, and
  // leaves nresults on it when it ran to its end.
  std::string RunChunk(const std::string& source, bool isFile, const char* context, bool* failed = nullptr,
                       int nargs = 0, const std::function<void(lua_State*)>* push = nullptr, int nresults = 0);
  bool RunStatement(const std::string& statement, const char* context, int nargs = 0,
                    const std::function<void(lua_State*)>* push = nullptr);
  // CallFunctionWith, leaving nresults on the stack when the call ran to its
  // end (nothing otherwise). A missing function quiet is not named; errors
  // quiet go nowhere (LastScriptError keeps them).
  enum Quiet : unsigned char { kNamedOnce = 0, kMissingQuiet = 1, kErrorsQuiet = 3 };
  bool CallNamed(std::string_view function, int nargs, const std::function<void(lua_State*)>& push, int nresults,
                 Quiet quiet);
  std::optional<std::string> CallForTextWith(std::string_view function, int nargs,
                                             const std::function<void(lua_State*)>& push);
  std::optional<double> CallForNumberWith(std::string_view function, int nargs,
                                          const std::function<void(lua_State*)>& push);
  template <class T>
  void PushArgument(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
      lua_pushboolean(L_, value);
    else if constexpr (std::is_arithmetic_v<T>)
      lua_pushnumber(L_, static_cast<lua_Number>(value));
    else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      const std::string_view text(value);
      lua_pushlstring(L_, text.data(), text.size());
    } else
      PushValue(value);
  }
  void PushValue(const TScriptField& field);
  void PushValue(const TScriptTable& table);
  void PushValue(TScriptNil) { lua_pushnil(L_); }
  void PushValue(const TScriptExpression& expression);
  lua_State* L_ = nullptr;
  TTimerSystem* timer_ = nullptr;
  std::string fault_;
  std::string lastScriptError_;
  // Why an argument being pushed has no value (a TScriptField of a global
  // that is no table, a TScriptExpression that fails): the call fails with
  // it.
  std::string argumentError_;
  // The functions called by name, or by a statement, that the scripts did
  // not define: each reported once.
  std::unordered_set<std::string> missingFunctions_;
  // Whether the last call found no function at its name.
  bool lastCallMissing_ = false;
};

// While the engine itself works on the game's state through its stack (a
// mirror built or read: its own frames lie between the state's calls), a
// bound on a run's memory refuses none of its allocations, which would
// leave through those frames: what they take counts, and the run's next
// allocation of its own past the bound is refused. Whatever of the scripts
// the engine runs meanwhile is held to the bound again.
class TEngineLuaWork {
 public:
  TEngineLuaWork();
  ~TEngineLuaWork();
  TEngineLuaWork(const TEngineLuaWork&) = delete;
  TEngineLuaWork& operator=(const TEngineLuaWork&) = delete;
  static bool Active();
};

TLuaMachine*& LuaMachine();
void LuaInit();
// The engine's call of a script function of the list with the values given
// (TLuaMachine::Call); false without a game state.
template <class... Args>
bool CallScriptFunction(TScriptFunction function, const Args&... args) {
  TLuaMachine* machine = LuaMachine();
  return machine && machine->State() && machine->Call(function, args...);
}
// The text a script function of the list gives (TLuaMachine::CallForText);
// "" when it failed, or without a game state.
template <class... Args>
std::string ScriptFunctionText(TScriptFunction function, const Args&... args) {
  TLuaMachine* machine = LuaMachine();
  return machine && machine->State() ? machine->CallForText(function, args...).value_or(std::string())
                                     : std::string();
}
// Called from another thread when a stop signal came graceMs ago and the
// game still runs: the game's script running now, at its next instruction,
// writes which script held the game (its file:line and function, and the
// engine's call it runs in) to the error log and stderr, and ends the
// process with 128 + the signal. Returns at once; a main thread outside the
// scripts never sees it.
void StopScriptsAtOnce(int signal, uint32_t graceMs);
// Activation record of the call level with the fields "nSlu"; false when the
// level does not exist (or there is no state).
bool GetLuaStackInfo(int level, lua_Debug& ar);

// Loads a Lua chunk from memory or from a file, refusing precompiled chunks.
// Same results as luaL_loadbuffer / luaL_loadfile (a null file name reads
// standard input); a file is opened as the scripts' reads open it
// (OpenForScriptRead, core/ScriptIo.h), and a refusal is the open's error.
int LoadTextBuffer(lua_State* L, const char* text, size_t size, const char* chunkName);
int LoadTextFile(lua_State* L, const char* fileName);

// Whether a chunk's source (a function's, as the Lua debug information gives
// it) is the game's own code: any chunk the game's scripts load themselves,
// from a file wherever the game keeps it or from a string, whatever name
// they give it. Never a chunk compiled while a data file is read (a save, a
// profile, a camera track: whatever its loader compiles is the file's), nor
// one of a string or of a file in the profiles folder compiled while a step
// of a load runs, nor a chunk of a file in the profiles folder at all.
bool IsGameScriptSource(const char* source);

// While a data file is read (every chunk compiled is the file's), or while a
// step of a load runs (a chunk of a string or of a file in the profiles
// folder is data): for a scope, nested scopes keep the wider rule.
enum class DataChunks : unsigned char { kAll, kStrings };
class TDataChunkScope {
 public:
  explicit TDataChunkScope(DataChunks which);
  ~TDataChunkScope();
  TDataChunkScope(const TDataChunkScope&) = delete;
  TDataChunkScope& operator=(const TDataChunkScope&) = delete;

 private:
  int old_;
};

// Data files that come from outside (saves, profile settings, camera tracks:
// a save may be another player's) are data, not programs. The game's own
// loader reads one (TBaseGameObject::ReadDataFile) only when it is a regular
// file (never a pipe or a device, which could block the game) of at most
// kDataFileBytes, and runs at most kDataFileInstructions Lua instructions
// with at most kDataLoaderBytes of memory beyond what the game's state held,
// the engine's own copies of the names and values it makes counted in.
// One set of bounds holds for what a read leaves in the tree and for what a
// write hands the game's saveData, so whatever a load takes the game writes
// and loads back: below the node read or written, nodes at most
// kDataFileDepth levels deep, at most kDataTableEntries children to a node,
// at most kDataFileEntries nodes in all, names of at most kDataNameBytes,
// values of at most kDataValueBytes, and at most kDataTextBytes of text in
// all (each node's path below the node read and its value). The bounds stop
// a hostile file; a game's own data, however long it is played, stays far
// inside them (a million nodes, a value of 16 MiB), and a load costs the
// same time and memory per node up to them.
inline constexpr int kDataFileInstructions = 100'000'000;
inline constexpr size_t kDataFileBytes = size_t{1} << 30;
inline constexpr size_t kDataLoaderBytes = size_t{2} << 30;
inline constexpr int kDataFileDepth = 100;
inline constexpr size_t kDataFileEntries = 1'000'000;
inline constexpr size_t kDataTableEntries = 500'000;
inline constexpr size_t kDataNameBytes = 1024;
inline constexpr size_t kDataValueBytes = 16u << 20;
inline constexpr size_t kDataTextBytes = 320u << 20;

// The bounds of a data file in force, those above whose size makes a test
// of them long (the nodes, a node's children, the text, the file's bytes,
// the loader's memory and instructions). A test lowers them for a scope
// (TDataFileBoundsForTest); every check compares against these.
struct TDataFileBounds {
  size_t fileBytes = kDataFileBytes;
  size_t loaderBytes = kDataLoaderBytes;
  int instructions = kDataFileInstructions;
  size_t nodes = kDataFileEntries;
  size_t children = kDataTableEntries;
  size_t textBytes = kDataTextBytes;
};
const TDataFileBounds& DataFileBounds();
// Tests only: the bounds of a data file are these while the scope lasts.
class TDataFileBoundsForTest {
 public:
  explicit TDataFileBoundsForTest(const TDataFileBounds& bounds);
  ~TDataFileBoundsForTest();
  TDataFileBoundsForTest(const TDataFileBoundsForTest&) = delete;
  TDataFileBoundsForTest& operator=(const TDataFileBoundsForTest&) = delete;

 private:
  TDataFileBounds old_;
};
inline constexpr const char* kDataFileTable = "exec_table";

// The bounds of a data file alone (a regular file, empty or not, at most
// kDataFileBytes), with the reason naming the file when it is out of them.
// A stopped write of the file is put right first, also when the file itself
// is missing.
bool DataFileInBounds(const std::string& file, std::string& error);
// The same, the file left open in opened when it is within them: a reader
// that asks about the file's bytes asks about the file it checked.
bool OpenDataFile(const std::string& file, platform::RegularFile& opened, std::string& error);
// Puts right a stopped write of the file (platform/ReplacingWrite.h), also
// when the file itself is missing: the old file or the new one stands after
// it, or none when neither was whole. Whatever cannot be put right is logged.
void RecoverDataFile(const std::string& file);

// A Lua error inside a chunk that an engine function runs for the scripts is
// the library's own output (stderr) and a line of the Lua error log
// ("luaerrors.txt") naming the call it came from: no error log line and no
// report.
void LuaLibraryErrorOutput(const std::string& text, std::string_view call);

// A Lua string literal holding the text exactly; outside text pasted into a
// statement through it can never change the statement.
std::string LuaQuote(const std::string& text);
// Argument i as text: strings and numbers, anything else gives "". Never
// raises a Lua error.
std::string LuaArgText(lua_State* L, int index);
// The text of global[key][field], read through the Lua API: key and field are
// table keys, never part of a statement. "" when any step is missing.
std::string GlobalEntryFieldText(lua_State* L, const char* global, const std::string& key, const char* field);
// Sets global[key][field] to the number through the Lua API (raw access, no
// metamethod runs): key is a table key, never part of a statement. A missing
// global or entry becomes a new table; one that is not a table is left alone
// (false).
bool SetGlobalEntryField(lua_State* L, const char* global, const std::string& key, const char* field, double value);

// Reads table[key] as Lua does: the table at the (absolute) index, the key
// on top of the stack, replaced by the value. A table without a metatable is
// read raw, at the cost of a raw read; one with a metatable runs its
// __index (a table or a function) protected, as the scripts' own run (held
// to any bound on it). A Lua error of a metamethod leaves nil in the value's
// place and comes back in error (false); nothing is reported here.
bool GetTableField(lua_State* L, int index, std::string* error);

// Engine functions called from Lua: the body may throw but must never raise a
// Lua error itself (no luaL_check*); the entry catches every exception at the
// boundary, records it and raises the Lua error once no C++ object of the
// call is alive, so no C++ exception ever crosses Lua's frames.
using LuaBody = int (*)(lua_State*);
int LuaFaultRaise(lua_State* L);
template <LuaBody F>
int LuaEntry(lua_State* L) {
  int results = 0;
  bool fault = false;
  try {
    results = F(L);
  } catch (const std::exception& e) {
    fault = true;
    if (LuaMachine()) LuaMachine()->SetFault(e.what());
  } catch (...) {
    fault = true;
    if (LuaMachine()) LuaMachine()->SetFault("unknown exception");
  }
  if (fault) return LuaFaultRaise(L);
  return results;
}

// Reads the entries of the game's mesh table for the model builders.
class LuaAdapterClass {
 public:
  // Looks the entry up when the name differs from the current one.
  void SetMesh(const std::string& name);
  const std::string& CurrentMesh() const { return mesh_; }
  IGameObjectNode* CurrentEntry() const { return entry_; }
  std::string GetMeshName();
  std::string GetMeshPath();
  void FirstSubObjectIndex(int& index) { index = 1; }
  // The next text of the current mesh's "adsubobjects" list; false at the end.
  bool NextSubObject(int& index, std::string& text);
  // True when the "ini" parameter "showBSpheres" is "1".
  bool ShowBSpheres();

 private:
  std::string mesh_;
  IGameObjectNode* entry_ = nullptr;
};

LuaAdapterClass& LuaAdapter();
