#include "core/LuaAdapter.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <new>
#include <random>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/DataEventText.h"
#include "core/Errors.h"
#include "core/GameIniTable.h"
#include "core/GameObjects.h"
#include "core/GameChance.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/ScriptIo.h"
#include "core/ge_system.h"
#include "core/TimerUnit.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingWrite.h"

namespace {
EngineFunctionRegistrar& Registrar() {
  static EngineFunctionRegistrar r = nullptr;
  return r;
}

// A Lua error inside a chunk is the library's own output, on stderr as the
// stand-alone interpreter prints it, and a line of the Lua error log with the
// engine's call it came from (a player who started the game without a
// terminal finds it there): the engine reports nothing (no error log line,
// no report) and the caller goes on.
void LibraryErrorOutput(const std::string& text, std::string_view call) {
  std::fprintf(stderr, "%s\n", text.c_str());
  // A long statement (a node's handler text) is named by its start.
  constexpr size_t kCallShownBytes = 200;
  std::string shown(call.substr(0, kCallShownBytes));
  if (call.size() > kCallShownBytes) shown += "...";
  WriteLuaErrorLog(text + " (in the engine's call: " + shown + ")");
}
}  // namespace

void LuaLibraryErrorOutput(const std::string& text, std::string_view call) { LibraryErrorOutput(text, call); }

void SetEngineFunctionRegistrar(EngineFunctionRegistrar registrar) { Registrar() = registrar; }

// The loaders below run inside Lua calls and may raise Lua errors: they are
// written without C++ objects that have destructors.
namespace {

// Wraps a chunk reader and stops the stream when its first byte starts a
// precompiled chunk.
struct TextOnly {
  lua_Reader inner;
  void* data;
  int started;
  int refused;
};

const char* TextOnlyReader(lua_State* L, void* ud, size_t* size) {
  TextOnly* t = static_cast<TextOnly*>(ud);
  if (t->refused) {
    *size = 0;
    return nullptr;
  }
  const char* p = t->inner(L, t->data, size);
  if (!t->started && p && *size > 0) {
    t->started = 1;
    if (p[0] == LUA_SIGNATURE[0]) {
      t->refused = 1;
      *size = 0;
      return nullptr;
    }
  }
  return p;
}

int PushRefused(lua_State* L, const char* chunkName) {
  if (chunkName && (chunkName[0] == '@' || chunkName[0] == '='))
    lua_pushfstring(L, "%s: precompiled chunks are not accepted", chunkName + 1);
  else
    lua_pushliteral(L, "precompiled chunks are not accepted");
  return LUA_ERRSYNTAX;
}

// The data chunks' names (as hashes: a chunk of a string is named by its
// text), and what the scope open now makes data (-1: no scope).
std::unordered_set<size_t>& DataChunkNames() {
  static std::unordered_set<size_t> names;
  return names;
}
int dataChunkScope = -1;

bool InProfiles(const char* chunkName) {
  if (chunkName[0] != '@' || ProfilesFolder.empty()) return false;
  try {
    return PathNamedInside(ProfilesFolder, chunkName + 1);
  } catch (...) {
    return true;
  }
}

// Whether a chunk compiled now, so named, is a data file's.
bool DataChunk(const char* chunkName) {
  if (dataChunkScope == static_cast<int>(DataChunks::kAll)) return true;
  if (dataChunkScope == static_cast<int>(DataChunks::kStrings) && chunkName[0] != '@') return true;
  return InProfiles(chunkName);
}

// The scripts' own loaders (loadstring, load, loadfile, dofile) note a
// chunk a data file's reading compiles; the engine's statements define no
// function of a file's.
void NoteIfData(const char* chunkName) {
  if (chunkName && DataChunk(chunkName)) DataChunkNames().insert(std::hash<std::string_view>()(chunkName));
}

int LoadTextChunk(lua_State* L, lua_Reader reader, void* data, const char* chunkName) {
  TextOnly t{reader, data, 0, 0};
  int status = lua_load(L, TextOnlyReader, &t, chunkName);
  if (t.refused) {
    lua_pop(L, 1);  // the empty function or the message
    return PushRefused(L, chunkName);
  }
  return status;
}

struct BufferChunk {
  const char* text;
  size_t size;
};

const char* ReadBufferChunk(lua_State*, void* ud, size_t* size) {
  BufferChunk* b = static_cast<BufferChunk*>(ud);
  if (b->size == 0) return nullptr;
  *size = b->size;
  b->size = 0;
  return b->text;
}

struct FileChunk {
  int extraLine;
  FILE* f;
  char buffer[LUAL_BUFFERSIZE];
};

const char* ReadFileChunk(lua_State*, void* ud, size_t* size) {
  FileChunk* lf = static_cast<FileChunk*>(ud);
  if (lf->extraLine) {
    lf->extraLine = 0;
    *size = 1;
    return "\n";
  }
  if (std::feof(lf->f)) return nullptr;
  *size = std::fread(lf->buffer, 1, sizeof lf->buffer, lf->f);
  return *size > 0 ? lf->buffer : nullptr;
}

int FileError(lua_State* L, const char* what, int nameIndex, const char* reason) {
  const char* name = lua_tostring(L, nameIndex) + 1;
  lua_pushfstring(L, "cannot %s %s: %s", what, name, reason);
  lua_remove(L, nameIndex);
  return LUA_ERRFILE;
}

// The reader of the base library's load: pieces from the function at index 1.
const char* FunctionReader(lua_State* L, void*, size_t* size) {
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    *size = 0;
    return nullptr;
  }
  if (lua_isstring(L, -1)) {
    lua_replace(L, 3);
    return lua_tolstring(L, 3, size);
  }
  luaL_error(L, "reader function must return a string");
  return nullptr;
}

int LoadResults(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int BaseLoadString(lua_State* L) {
  size_t size = 0;
  const char* s = luaL_checklstring(L, 1, &size);
  const char* chunkName = luaL_optstring(L, 2, s);
  NoteIfData(chunkName);
  return LoadResults(L, LoadTextBuffer(L, s, size, chunkName));
}

int BaseLoadFile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  return LoadResults(L, LoadTextFile(L, name));
}

int BaseLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 3);  // index 3 keeps the last piece alive
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  NoteIfData(chunkName);
  return LoadResults(L, LoadTextChunk(L, FunctionReader, nullptr, chunkName));
}

int BaseDoFile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  int n = lua_gettop(L);
  if (LoadTextFile(L, name) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

void OpenLib(lua_State* L, lua_CFunction f, const char* name) {
  lua_pushcfunction(L, f);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// Integer of a numeric text from a script value; a text that is not a number
// is reported with the context and gives 0.
int ScriptInt(const std::string& text, const std::string& context) {
  const char* s = text.c_str();
  int base = 10;
  if (*s == '$') {
    ++s;
    base = 16;
  }
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, base);
  if (*s == '\0' || *end != '\0' || errno != 0) {
    ReportError("Exception ads2i: _str=" + text + ": " + context, "mhl");
    return 0;
  }
  return static_cast<int>(v);
}

// The scripts' math.random and math.randomseed, with the standard library's
// arguments and results, on a generator of their own that starts again with
// each game: never the C library's rand() state, which other code shares.
std::mt19937& ScriptRandom() {
  static GameGenerator<std::mt19937> rng(0x10A);
  return rng();
}

int MathRandom(lua_State* L) {
  const double r = std::generate_canonical<double, 53>(ScriptRandom());
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      return 1;
    case 1: {
      const int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * u) + 1);
      return 1;
    }
    case 2: {
      const int l = luaL_checkint(L, 1);
      const int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
      return 1;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
}

int MathRandomSeed(lua_State* L) {
  ScriptRandom().seed(static_cast<uint32_t>(luaL_checkint(L, 1)));
  return 0;
}

}  // namespace

int LoadTextBuffer(lua_State* L, const char* text, size_t size, const char* chunkName) {
  BufferChunk b{text, size};
  return LoadTextChunk(L, ReadBufferChunk, &b, chunkName);
}

bool IsGameScriptSource(const char* source) {
  return source && !DataChunkNames().count(std::hash<std::string_view>()(source)) && !InProfiles(source);
}

TDataChunkScope::TDataChunkScope(DataChunks which) : old_(dataChunkScope) {
  dataChunkScope = std::min(old_ < 0 ? static_cast<int>(which) : old_, static_cast<int>(which));
}

TDataChunkScope::~TDataChunkScope() { dataChunkScope = old_; }

int LoadTextFile(lua_State* L, const char* fileName) {
  FileChunk lf;
  lf.extraLine = 0;
  int nameIndex = lua_gettop(L) + 1;
  if (fileName == nullptr) {
    lua_pushliteral(L, "=stdin");
    lf.f = stdin;
  } else {
    lua_pushfstring(L, "@%s", fileName);
    NoteIfData(lua_tostring(L, nameIndex));
    const char* why = nullptr;
    lf.f = OpenForScriptRead(fileName, &why);
    if (lf.f == nullptr) return FileError(L, "open", nameIndex, why);
  }
  int c = std::getc(lf.f);
  if (c == '#') {  // first line comment (#!)
    lf.extraLine = 1;
    while ((c = std::getc(lf.f)) != EOF && c != '\n') {
    }
    if (c == '\n') c = std::getc(lf.f);
  }
  int status;
  if (c == LUA_SIGNATURE[0]) {
    status = PushRefused(L, lua_tostring(L, nameIndex));
  } else {
    std::ungetc(c, lf.f);
    status = LoadTextChunk(L, ReadFileChunk, &lf, lua_tostring(L, nameIndex));
  }
  int readError = std::ferror(lf.f);
  if (fileName) std::fclose(lf.f);
  if (readError) {
    lua_settop(L, nameIndex);
    return FileError(L, "read", nameIndex, std::strerror(errno));
  }
  lua_remove(L, nameIndex);
  return status;
}

namespace {
// The innermost running script function with a line, in ar; false when none.
bool InnermostScriptFrame(lua_State* L, lua_Debug& ar) {
  for (int level = 0; L && lua_getstack(L, level, &ar); ++level)
    if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) return true;
  return false;
}

// The texts of the lines given a number, each once; number 0 is none.
struct TScriptLines {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::deque<std::string> texts{std::string()};  // stable references
  std::unordered_map<std::string_view, uint32_t, Hash, std::equal_to<>> ids;  // views of texts
};
TScriptLines& ScriptLines() {
  static TScriptLines lines;
  return lines;
}
}  // namespace

std::string TLuaMachine::ScriptLine() const {
  lua_Debug ar;
  if (!InnermostScriptFrame(L_, ar)) return {};
  return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
}

uint32_t TLuaMachine::ScriptLineId() const {
  lua_Debug ar;
  if (!InnermostScriptFrame(L_, ar)) return 0;
  // The text built in place: a line met before costs no allocation.
  char text[LUA_IDSIZE + 16];
  const size_t source = strnlen(ar.short_src, LUA_IDSIZE);
  std::memcpy(text, ar.short_src, source);
  text[source] = ':';
  const char* const end = std::to_chars(text + source + 1, text + sizeof text, ar.currentline).ptr;
  const std::string_view line(text, static_cast<size_t>(end - text));
  TScriptLines& lines = ScriptLines();
  if (const auto it = lines.ids.find(line); it != lines.ids.end()) return it->second;
  const auto id = static_cast<uint32_t>(lines.texts.size());
  lines.ids.emplace(lines.texts.emplace_back(line), id);
  return id;
}

const std::string& TLuaMachine::ScriptLineText(uint32_t id) {
  const TScriptLines& lines = ScriptLines();
  return id < lines.texts.size() ? lines.texts[id] : lines.texts[0];
}

TLuaMachine*& LuaMachine() {
  static TLuaMachine* m = nullptr;
  return m;
}

namespace {
// The function the engine calls by name now (the innermost), for the stop
// hook: a call from the engine has no name in Lua's own records.
std::string_view engineCallName;
std::atomic<int> stoppingSignal{0};
std::atomic<uint32_t> stoppingGraceMs{0};

// Runs on the main thread inside the script that held the game: names it
// and ends the process. The innermost level with a line is where it ran;
// the innermost text the engine ran (a node's handler, a statement) is the
// engine's call, else the function the engine called by name, else the
// outermost function called by name.
void StopHook(lua_State* L, lua_Debug*) {
  std::string where, chunk, function;
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "nSl", &ar)) continue;
    if (where.empty() && ar.currentline > 0) {
      where = std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
      if (ar.name) where += std::string(" in function '") + ar.name + "'";
    }
    if (*ar.what == 'm' && chunk.empty()) chunk = ar.short_src;
    if (*ar.what == 'L' && ar.name) function = ar.name;
  }
  const std::string call = !chunk.empty() ? chunk : !engineCallName.empty() ? std::string(engineCallName) : function;
  const int signal = stoppingSignal.load();
  const std::string text = "signal " + std::to_string(signal) + ": the game did not end within " +
                           std::to_string(stoppingGraceMs.load()) + " ms of it: the script " +
                           (where.empty() ? std::string("(no line)") : where) + " held it (the engine's call: " +
                           call + "); the game was ended at once";
  std::fprintf(stderr, "%s\n", text.c_str());
  WriteErrLog(text);
  std::fflush(nullptr);
  std::_Exit(128 + signal);
}
}  // namespace

void StopScriptsAtOnce(int signal, uint32_t graceMs) {
  TLuaMachine* machine = LuaMachine();
  if (!machine || !machine->State()) return;
  stoppingSignal.store(signal);
  stoppingGraceMs.store(graceMs);
  // Setting a hook is the one thing the Lua library lets another thread or
  // a signal handler do to a running state.
  lua_sethook(machine->State(), StopHook, LUA_MASKCOUNT | LUA_MASKLINE | LUA_MASKCALL, 1);
}

void LuaInit() {
  if (!LuaMachine()) LuaMachine() = new TLuaMachine();
  LuaMachine()->Open();
}

int LuaFaultRaise(lua_State* L) {
  TLuaMachine* m = LuaMachine();
  // Pushing copies the text; nothing of ours needs unwinding past lua_error.
  lua_pushstring(L, m && !m->CurrentFault().empty() ? m->CurrentFault().c_str() : "engine function fault");
  return lua_error(L);
}

TLuaMachine::TLuaMachine() = default;

TLuaMachine::~TLuaMachine() {
  if (L_) lua_close(L_);
  delete timer_;
}

void TLuaMachine::Open() {
  if (L_) lua_close(L_);
  missingFunctions_.clear();
  L_ = luaL_newstate();
  if (!L_) throw std::bad_alloc();
  OpenLib(L_, luaopen_base, "");
  OpenLib(L_, luaopen_io, LUA_IOLIBNAME);
  OpenLib(L_, luaopen_string, LUA_STRLIBNAME);
  OpenLib(L_, luaopen_debug, LUA_DBLIBNAME);
  OpenLib(L_, luaopen_table, LUA_TABLIBNAME);
  OpenLib(L_, luaopen_math, LUA_MATHLIBNAME);
  lua_getglobal(L_, LUA_MATHLIBNAME);
  lua_pushcfunction(L_, MathRandom);
  lua_setfield(L_, -2, "random");
  lua_pushcfunction(L_, MathRandomSeed);
  lua_setfield(L_, -2, "randomseed");
  lua_pop(L_, 1);
  // Scripts load text only.
  lua_register(L_, "loadstring", BaseLoadString);
  lua_register(L_, "loadfile", BaseLoadFile);
  lua_register(L_, "load", BaseLoad);
  lua_register(L_, "dofile", BaseDoFile);
  // io.popen would run shell commands. A data file read now is read from
  // the file the engine judged; the profiles folder is opened by its rules.
  lua_getglobal(L_, LUA_IOLIBNAME);
  if (lua_istable(L_, -1)) {
    lua_pushnil(L_);
    lua_setfield(L_, -2, "popen");
    InstallScriptIo(L_);
  }
  lua_pop(L_, 1);
  if (Registrar()) Registrar()(L_);
}

namespace {
int engineLuaWork = 0;
}  // namespace

TEngineLuaWork::TEngineLuaWork() { ++engineLuaWork; }
TEngineLuaWork::~TEngineLuaWork() { --engineLuaWork; }
bool TEngineLuaWork::Active() { return engineLuaWork > 0; }

namespace {
int GetTableFieldRaw(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}
// Runs lua_gettable(table, key on top) protected as the scripts' own run;
// the key is replaced by the value (nil when it failed).
bool GetThroughMetatable(lua_State* L, int index, std::string* error) {
  lua_checkstack(L, 3);
  lua_pushcfunction(L, GetTableFieldRaw);
  lua_pushvalue(L, index);
  lua_pushvalue(L, -3);
  lua_remove(L, -4);
  const int work = std::exchange(engineLuaWork, 0);
  const int rc = lua_pcall(L, 2, 1, 0);
  engineLuaWork = work;
  if (rc == 0) return true;
  if (error) {
    const char* msg = lua_tostring(L, -1);
    *error = msg ? msg : "(error object is not a string)";
  }
  lua_pop(L, 1);
  lua_pushnil(L);
  return false;
}
}  // namespace

bool GetTableField(lua_State* L, int index, std::string* error) {
  if (!lua_getmetatable(L, index)) {
    lua_rawget(L, index);
    return true;
  }
  lua_pop(L, 1);
  return GetThroughMetatable(L, index, error);
}

namespace {
// The function a statement called that the scripts do not define, as Lua's
// error names it: "attempt to call global 'obj_Tick' (a nil value)" gives
// obj_Tick, "... field 'Save' (a nil value)" gives field 'Save'; "" for any
// other error.
std::string MissingCallOf(const std::string& error) {
  constexpr std::string_view kCall = "attempt to call ", kGlobal = "global '", kNil = " (a nil value)";
  const size_t at = error.find(kCall);
  if (at == std::string::npos || !std::string_view(error).ends_with(kNil)) return "";
  std::string_view called = std::string_view(error).substr(at + kCall.size());
  called.remove_suffix(kNil.size());
  if (called.starts_with(kGlobal) && called.ends_with('\''))
    called = called.substr(kGlobal.size(), called.size() - kGlobal.size() - 1);
  return std::string(called);
}
}  // namespace

std::string TLuaMachine::RunChunk(const std::string& source, bool isFile, const char* context, bool* failed,
                                  int nargs, const std::function<void(lua_State*)>* push, int nresults) {
  std::string outer = std::exchange(fault_, std::string());
  int top = lua_gettop(L_);
  int rc = isFile ? LoadTextFile(L_, source.c_str())
                  : LoadTextBuffer(L_, source.data(), source.size(), source.c_str());
  if (rc == 0) {
    if (push) (*push)(L_);
    // The chunk is the scripts' own run, held to any bound on it.
    const int work = std::exchange(engineLuaWork, 0);
    rc = lua_pcall(L_, push ? nargs : 0, nresults, 0);
    engineLuaWork = work;
  }
  if (rc != 0) {
    const char* msg = lua_tostring(L_, -1);
    lastScriptError_ = msg ? msg : "(error object is not a string)";
  }
  lua_settop(L_, rc == 0 ? top + nresults : top);
  if (failed) *failed = rc != 0;
  std::string mine = std::exchange(fault_, std::move(outer));
  // A function the scripts do not define is named once (Lua's error names it).
  if (rc != 0 && mine.empty() && context) {
    const std::string missing = MissingCallOf(lastScriptError_);
    if (missing.empty() || missingFunctions_.insert(missing).second)
      LibraryErrorOutput(context + lastScriptError_, source);
  }
  return mine;
}

bool TLuaMachine::CallFunction(const std::string& function, const std::string& argument) {
  return CallFunctionWith(function, 1, [&](lua_State* L) { lua_pushlstring(L, argument.data(), argument.size()); });
}

bool TLuaMachine::CallFunction(const std::string& function, const std::vector<std::string>& arguments) {
  return CallFunctionWith(function, static_cast<int>(arguments.size()), [&](lua_State* L) {
    for (const std::string& a : arguments) lua_pushlstring(L, a.data(), a.size());
  });
}

bool TLuaMachine::CallFunctionWith(std::string_view function, int nargs,
                                   const std::function<void(lua_State*)>& push) {
  return CallNamed(function, nargs, push, 0, kNamedOnce);
}

bool TLuaMachine::CallNamed(std::string_view function, int nargs, const std::function<void(lua_State*)>& push,
                            int nresults, Quiet quiet) {
  if (!L_) return false;
  if (!timer_) timer_ = new TTimerSystem();
  timer_->Update();
  std::string outer = std::exchange(fault_, std::string());
  const int top = lua_gettop(L_);
  lastCallMissing_ = false;
  // A dotted name is a field of a global table ("iTable.func"); each part is
  // looked up as Lua reads it, a metamethod run protected.
  std::string lookup;
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  for (size_t from = 0; from != std::string_view::npos;) {
    const size_t dot = function.find('.', from);
    const std::string_view part = function.substr(from, dot == std::string_view::npos ? dot : dot - from);
    from = dot == std::string_view::npos ? dot : dot + 1;
    if (!lua_istable(L_, -1)) {
      lua_pop(L_, 1);
      lua_pushnil(L_);
      break;
    }
    lua_pushlstring(L_, part.data(), part.size());
    const bool read = GetTableField(L_, lua_gettop(L_) - 1, &lookup);
    lua_remove(L_, -2);
    if (!read) break;
  }
  int rc = 0;
  if (!lookup.empty()) {
    rc = LUA_ERRRUN;
    lastScriptError_ = lookup;
  } else if (lua_isnil(L_, -1)) {
    // A function the scripts do not define is named, once a name.
    lastCallMissing_ = true;
    rc = LUA_ERRRUN;
    lastScriptError_ = "attempt to call a nil value (" + std::string(function) + ")";
    if ((quiet & kMissingQuiet) || !missingFunctions_.insert(std::string(function)).second)
      rc = -1;  // failed, quietly
  } else {
    lua_checkstack(L_, nargs + 1);
    push(L_);
    if (!argumentError_.empty()) {
      // An argument without a value: the function is not called, as Lua
      // would not call it.
      rc = LUA_ERRRUN;
      lastScriptError_ = std::exchange(argumentError_, std::string());
    } else {
      const int work = std::exchange(engineLuaWork, 0);
      const std::string_view outerCall = std::exchange(engineCallName, function);
      rc = lua_pcall(L_, nargs, nresults, 0);
      engineCallName = outerCall;
      engineLuaWork = work;
      if (rc != 0) {
        const char* msg = lua_tostring(L_, -1);
        lastScriptError_ = msg ? msg : "(error object is not a string)";
      }
    }
  }
  lua_settop(L_, rc == 0 ? top + nresults : top);
  std::string fault = std::exchange(fault_, std::move(outer));
  if (rc > 0 && fault.empty() && quiet != kErrorsQuiet)
    LibraryErrorOutput("TLuaMachine.RunCommand - Lua error: " + lastScriptError_, std::string(function) + "(...)");
  if (!fault.empty()) {
    ReportError("TLuaMachine.RunCommand - engine function fault: " + fault, "");
    ReportError("TLuaMachine.RunCommand - error while running script: " + std::string(function) + "(...)", "mhl");
  }
  timer_->Update();
  if (timer_->LastFrameSeconds() > 1.0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", timer_->LastFrameSeconds());
    WriteLuaTimeLog(std::string("Time: ") + buf + " Command: " + std::string(function) + "(...)");
  }
  return rc == 0 && fault.empty();
}

std::optional<std::string> TLuaMachine::CallForTextWith(std::string_view function, int nargs,
                                                        const std::function<void(lua_State*)>& push) {
  if (!CallNamed(function, nargs, push, 1, kErrorsQuiet)) return std::nullopt;
  std::string text = LuaArgText(L_, -1);
  lua_pop(L_, 1);
  return text;
}

std::optional<double> TLuaMachine::CallForNumberWith(std::string_view function, int nargs,
                                                     const std::function<void(lua_State*)>& push) {
  if (!CallNamed(function, nargs, push, 1, kErrorsQuiet)) return std::nullopt;
  std::optional<double> number;
  if (lua_isnumber(L_, -1)) number = lua_tonumber(L_, -1);
  lua_pop(L_, 1);
  return number;
}

void TLuaMachine::PushValue(const TScriptExpression& expression) {
  bool failed = false;
  std::string fault = RunChunk("return " + std::string(expression.text), false, nullptr, &failed, 0, nullptr, 1);
  if (failed) {
    lua_pushnil(L_);
    if (argumentError_.empty())
      argumentError_ = lastScriptError_.empty() ? "cannot read " + std::string(expression.text) : lastScriptError_;
  }
  if (!fault.empty()) SetFault(fault);
}

void TLuaMachine::PushValue(const TScriptField& field) {
  lua_pushlstring(L_, field.table.data(), field.table.size());
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  lua_insert(L_, -2);
  std::string error;
  GetTableField(L_, lua_gettop(L_) - 1, &error);
  lua_remove(L_, -2);
  if (error.empty() && !lua_istable(L_, -1))
    error = "attempt to index global '" + std::string(field.table) + "' (a " + luaL_typename(L_, -1) + " value)";
  if (error.empty()) {
    lua_pushlstring(L_, field.key.data(), field.key.size());
    GetTableField(L_, lua_gettop(L_) - 1, &error);
    lua_remove(L_, -2);
  } else {
    lua_pop(L_, 1);
    lua_pushnil(L_);
  }
  if (!error.empty() && argumentError_.empty()) argumentError_ = std::move(error);
}

void TLuaMachine::PushValue(const TScriptTable& table) {
  lua_createtable(L_, 0, static_cast<int>(table.entries.size()));
  for (const TScriptTableEntry& e : table.entries) {
    if (e.isNumber)
      lua_pushnumber(L_, e.number);
    else
      lua_pushlstring(L_, e.text.data(), e.text.size());
    lua_pushlstring(L_, e.key.data(), e.key.size());
    lua_insert(L_, -2);
    lua_rawset(L_, -3);
  }
}

bool TLuaMachine::Call(TScriptFunction function, const std::vector<std::string>& arguments) {
  return CallFunctionWith(function.Name(), static_cast<int>(arguments.size()), [&](lua_State* L) {
    for (const std::string& a : arguments) lua_pushlstring(L, a.data(), a.size());
  });
}

bool TLuaMachine::Call(TScriptFunction function, int nargs, const std::function<void(lua_State*)>& push) {
  return CallFunctionWith(function.Name(), nargs, push);
}

bool TLuaMachine::CallIfDefinedWith(TScriptFunction function, const std::vector<std::string>& arguments,
                                    bool* defined) {
  const bool ran = CallNamed(function.Name(), static_cast<int>(arguments.size()), [&](lua_State* L) {
    for (const std::string& a : arguments) lua_pushlstring(L, a.data(), a.size());
  }, 0, kMissingQuiet);
  if (defined) *defined = !lastCallMissing_;
  return ran || lastCallMissing_;
}

bool TLuaMachine::CallFormed(const TEngineCalledForm& form, std::string_view middle, int nargs,
                             const std::function<void(lua_State*)>& push) {
  std::string name;
  name.reserve(form.start.size() + middle.size() + form.end.size());
  name.append(form.start).append(middle).append(form.end);
  return CallFunctionWith(name, nargs, push);
}

void TLuaMachine::RunScript(const std::string& name) {
  if (!L_) return;
  std::string path = DataRoot + name;
  std::string fault = RunChunk(path, true, "TLuaMachine.RunScript - Lua error: ");
  if (!fault.empty()) {
    ReportError("TLuaMachine.RunScript - engine function fault: " + fault, "");
    ReportError("TLuaMachine.RunScript fault - script: " + path, "mhl");
  }
}

bool TLuaMachine::RunCommand(const std::string& statement) {
  return RunStatement(statement, "TLuaMachine.RunCommand - Lua error: ");
}

void TLuaMachine::RunQuietCommand(const std::string& statement) { RunStatement(statement, nullptr); }

bool TLuaMachine::RunCommandWith(const std::string& statement, int nargs,
                                 const std::function<void(lua_State*)>& push) {
  return RunStatement(statement, "TLuaMachine.RunCommand - Lua error: ", nargs, &push);
}

void TLuaMachine::PushQuietValue(const std::string& expression) {
  if (!L_) return;
  bool failed = false;
  std::string fault = RunChunk("return " + expression, false, nullptr, &failed, 0, nullptr, 1);
  if (failed) lua_pushnil(L_);
  if (!fault.empty()) {
    ReportError("TLuaMachine.RunCommand - engine function fault: " + fault, "");
    ReportError("TLuaMachine.RunCommand - error while running script: return " + expression, "mhl");
  }
}

bool TLuaMachine::RunStatement(const std::string& statement, const char* context, int nargs,
                               const std::function<void(lua_State*)>* push) {
  if (!L_) return false;
  if (!timer_) timer_ = new TTimerSystem();
  timer_->Update();
  bool failed = false;
  std::string fault = RunChunk(statement, false, context, &failed, nargs, push);
  const bool ran = fault.empty() && !failed;
  if (!fault.empty()) {
    // The hook records of the report are never filled in this program.
    const std::string r = " name: , namewhat, what: , source: , currentline: 0";
    ReportError("TLuaMachine.RunCommand - engine function fault: " + fault, "");
    ReportError("TLuaMachine.RunCommand - error while running script: " + statement + ", HOOKCALL: " + r +
                    ", HOOKLINE: " + r,
                "mhl");
  }
  timer_->Update();
  if (timer_->LastFrameSeconds() > 1.0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", timer_->LastFrameSeconds());
    WriteLuaTimeLog(std::string("Time: ") + buf + " Command: " + statement);
  }
  return ran;
}

namespace {
TDataFileBounds& BoundsInForce() {
  static TDataFileBounds bounds;
  return bounds;
}
}  // namespace

const TDataFileBounds& DataFileBounds() { return BoundsInForce(); }

TDataFileBoundsForTest::TDataFileBoundsForTest(const TDataFileBounds& bounds) : old_(BoundsInForce()) {
  BoundsInForce() = bounds;
}
TDataFileBoundsForTest::~TDataFileBoundsForTest() { BoundsInForce() = old_; }

bool OpenDataFile(const std::string& file, platform::RegularFile& opened, std::string& error) {
  // A write of the file stopped before its end is put right first: the read
  // sees the old file or the new one whole (platform/ReplacingWrite.h).
  RecoverDataFile(file);
  // Only a regular file is read, opened without waiting for a writer.
  std::string why;
  if (!opened.Open(file, &why)) {
    error = file + ": cannot be read: " + why;
    return false;
  }
  if (opened.Size() > DataFileBounds().fileBytes) {
    error = file + ": larger than " + std::to_string(DataFileBounds().fileBytes) + " bytes";
    opened.Close();
    return false;
  }
  return true;
}

void RecoverDataFile(const std::string& file) {
  if (std::string why; !platform::RecoverReplacingWrite(file, &why)) WriteErrLog(file + ": " + why);
}

bool DataFileInBounds(const std::string& file, std::string& error) {
  platform::RegularFile opened;
  return OpenDataFile(file, opened, error);
}

bool GetLuaStackInfo(int level, lua_Debug& ar) {
  ar = lua_Debug{};
  if (!LuaMachine() || !LuaMachine()->State()) return false;
  lua_State* L = LuaMachine()->State();
  if (lua_getstack(L, level, &ar) == 0) return false;
  return lua_getinfo(L, "nSlu", &ar) != 0;
}

std::string LuaQuote(const std::string& text) {
  std::string r = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      default:
        if (c < 32 || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03d", c);
          r += buf;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r + "\"";
}

std::string LuaArgText(lua_State* L, int index) {
  int t = lua_type(L, index);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return std::string();
  size_t n = 0;
  const char* s = lua_tolstring(L, index, &n);
  return s ? std::string(s, n) : std::string();
}

std::string GlobalEntryFieldText(lua_State* L, const char* global, const std::string& key, const char* field) {
  const int top = lua_gettop(L);
  std::string text;
  lua_getglobal(L, global);
  if (lua_istable(L, -1)) {
    lua_pushlstring(L, key.data(), key.size());
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, field);
      text = LuaArgText(L, -1);
    }
  }
  lua_settop(L, top);
  return text;
}

bool SetGlobalEntryField(lua_State* L, const char* global, const std::string& key, const char* field, double value) {
  const int top = lua_gettop(L);
  lua_getglobal(L, global);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, global);
  }
  bool set = false;
  if (lua_istable(L, -1)) {
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, key.data(), key.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    if (lua_istable(L, -1)) {
      lua_pushstring(L, field);
      lua_pushnumber(L, value);
      lua_rawset(L, -3);
      set = true;
    }
  }
  lua_settop(L, top);
  return set;
}

LuaAdapterClass& LuaAdapter() {
  static LuaAdapterClass a;
  return a;
}

void LuaAdapterClass::SetMesh(const std::string& name) {
  if (name != mesh_) {
    IGameObjectNode* table = GameMeshTable();
    entry_ = table ? table->Find(name) : nullptr;
  }
  mesh_ = name;
}

// The entry's parameters mirror the script's mesh table.
std::string LuaAdapterClass::GetMeshName() { return EvalLuaString("mesh[" + LuaQuote(mesh_) + "].name"); }
std::string LuaAdapterClass::GetMeshPath() { return EvalLuaString("mesh[" + LuaQuote(mesh_) + "].path"); }

bool LuaAdapterClass::NextSubObject(int& index, std::string& text) {
  const std::string entry = "mesh[" + LuaQuote(mesh_) + "]";
  const std::string count = ScriptLength(entry + ".adsubobjects");
  if (count.empty()) return false;
  if (ScriptInt(count, "length(" + entry + ".adsubobjects)") < index) return false;
  text = EvalLuaString(entry + ".adsubobjects[" + std::to_string(index) + "]");
  ++index;
  return true;
}

bool LuaAdapterClass::ShowBSpheres() {
  return IniParamText("showBSpheres") == "1";
}
