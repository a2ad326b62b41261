#include "core/ScriptIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <limits.h>
#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "platform/BytesStream.h"
#include "platform/FileRecord.h"
#include "platform/OpenBelow.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

// The data files being read, innermost last, each by its path made absolute
// and plain (no "." or ".." parts), with the bytes judged (null: none stood
// there) or, for a file from elsewhere, the judged file's descriptor and the
// count of bytes judged.
namespace {
struct THeldBytes {
  std::string path;
  std::shared_ptr<const std::string> bytes;
  int descriptor = -1;
  size_t size = 0;
  // The scripts opened the name for writing: it reads as it now stands.
  bool dropped = false;
};
std::vector<THeldBytes>& HeldFiles() {
  static std::vector<THeldBytes> held;
  return held;
}

// The name made absolute and plain; empty for a name the system takes as no
// path at all (PATH_MAX bytes or more: no file stands there), unwalked.
std::string PlainPath(const char* name) {
  if (std::strlen(name) >= PATH_MAX) return std::string();
  return fs::absolute(name).lexically_normal().string();
}

// The held file the name reaches, innermost first; null when none. A name
// that cannot even be made a path reaches nothing it could read either.
const THeldBytes* HeldAt(const char* name) {
  const std::vector<THeldBytes>& held = HeldFiles();
  if (held.empty() || !name || !*name) return nullptr;
  try {
    const std::string path = PlainPath(name);
    for (auto it = held.rbegin(); it != held.rend() && !path.empty(); ++it)
      if (it->path == path && !it->dropped) return &*it;
  } catch (const std::exception&) {
  }
  return nullptr;
}

// Whether a read of the name is one of a held file's.
bool NamesHeldFile(const char* name) { return HeldAt(name) != nullptr; }

// A stream reading the held file the name reaches; null with errno set when
// none stood there (or no stream can be made).
FILE* OpenHeldFile(const char* name) {
  const THeldBytes* held = HeldAt(name);
  if (held && held->bytes) return platform::OpenBytesStream(held->bytes);
  if (held && held->descriptor >= 0) return platform::OpenFileStream(held->descriptor, held->size);
  errno = ENOENT;
  return nullptr;
}

THeldBytes HeldEntry(const std::string& file) {
  THeldBytes entry;
  try {
    entry.path = PlainPath(file.c_str());
    if (entry.path.empty()) entry.path = file;
  } catch (const fs::filesystem_error&) {
    entry.path = file;  // no folder to resolve it in: the name as the loader is handed it
  }
  return entry;
}

// A mode that only reads, as fopen reads it (the held files are read-only).
bool ReadsOnly(const char* mode) { return platform::ReadStreamMode(mode).ReadsOnly(); }

// The scripts opened the name for writing: no hold of it hides what they write.
void DropHolds(const char* name) {
  std::vector<THeldBytes>& held = HeldFiles();
  if (held.empty()) return;
  try {
    const std::string path = PlainPath(name);
    for (THeldBytes& h : held)
      if (h.path == path && !path.empty()) h.dropped = true;
  } catch (const std::exception&) {
  }
}

std::function<bool(const std::string&)>& JudgedFile() {
  static std::function<bool(const std::string&)> judged;
  return judged;
}

// How many of the engine's own saves run the game's saveData now.
int engineSaves = 0;

std::function<void(const std::string&)>& ClosingHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// How the scripts' write of a file is recorded when the stream closes.
enum RecordAtClose {
  kNotRecorded,
  kAsEngineWrite,  // with the digests of the engine's writes (its own save)
  kAsScriptWrite,  // as the scripts' last write at its place
};

// Whether the file being loaded at the plain path was judged own (1), from
// elsewhere (0), or no file at the path is being loaded (-1).
int HeldOwn(const std::string& path) {
  const std::vector<THeldBytes>& held = HeldFiles();
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    if (it->path == path && (it->bytes || it->descriptor >= 0)) return it->bytes != nullptr ? 1 : 0;
  return -1;
}

// How a write the scripts open is recorded when its stream closes, and what
// decides it.
struct TWriteJudgement {
  RecordAtClose records = kNotRecorded;
  // The file the open reaches decides: recorded only when its bytes are the
  // game's own, or none (judged on that very file, at most a load's bytes).
  bool judgeReached = false;
  bool reachedOwn = false;
  // An append: the digest of the bytes judged is gone on from at its close.
  bool keepPart = false;
  platform::FileRecord::PartDigest part;
};
static_assert(std::is_trivially_destructible_v<TWriteJudgement>, "held in frames a Lua error may leave");

// Whether and how the scripts' write of the name with the mode is recorded
// when the stream closes: a judged file written whole that is new or the
// game's own (any one in the engine's own save), or one appended to or
// changed in place that is the game's own or empty when opened. A file
// being loaded decides by its judgement; any other by the file the open
// reaches, before the open changes it.
TWriteJudgement JudgeWrite(const char* name, const char* mode) {
  TWriteJudgement j;
  if (ReadsOnly(mode) || !JudgedFile() || !platform::WrittenFiles().IsOpen()) return j;
  try {
    const std::string path = PlainPath(name);
    if (path.empty() || !JudgedFile()(path)) return j;
    const RecordAtClose as = engineSaves > 0 ? kAsEngineWrite : kAsScriptWrite;
    const int held = HeldOwn(path);
    if (mode[0] == 'w') {
      if (as == kAsEngineWrite || held == 1) {
        j.records = as;
      } else if (held < 0) {
        j.records = as;
        j.judgeReached = true;
      }
      return j;
    }
    // A file changed in place: the opened file's own bytes decide.
    if (held == 0) return j;
    j.records = as;
    j.judgeReached = true;
    j.keepPart = mode[0] == 'a';
  } catch (const std::exception&) {
    j.records = kNotRecorded;
  }
  return j;
}

// Judges the file an open reached for the write's record (JudgeWrite).
void JudgeReached(TWriteJudgement& j, int descriptor) {
  try {
    j.reachedOwn =
        platform::WrittenFiles().HoldsOpenFile(descriptor, DataFileBounds().fileBytes, j.keepPart ? &j.part : nullptr);
  } catch (const std::exception&) {
    j.reachedOwn = false;
  }
}

// Opens the name with the mode by the profiles folder's rules when any step
// of its path is there: true with the stream in *file, or null with errno
// set and why the reason. False when the path never enters the folder (the
// library's own open takes it). A judged write (j) is handed the file the
// open reaches.
bool OpenInProfiles(const char* name, const char* mode, TWriteJudgement& j, FILE** file, const char** why) {
  *file = nullptr;
  if (ProfilesFolder.empty()) return false;
  try {
    platform::ReachedFile reached;
    if (j.judgeReached) reached = [&j](int descriptor) { JudgeReached(j, descriptor); };
    return platform::OpenStreamWalked(ProfilesFolder, name, mode, file, why, reached);
  } catch (const std::bad_alloc&) {
    *why = std::strerror(ENOMEM);
    errno = ENOMEM;
  }
  return true;
}

// Opens a judged file outside the profiles folder (a track in the data
// folder) as the library opens it, the file reached judged (j).
FILE* OpenJudgedElsewhere(const char* name, const char* mode, TWriteJudgement& j, const char** why) {
  try {
    platform::ReachedFile reached;
    if (j.judgeReached) reached = [&j](int descriptor) { JudgeReached(j, descriptor); };
    return platform::OpenStream(name, mode, why, reached);
  } catch (const std::bad_alloc&) {
    *why = std::strerror(ENOMEM);
    errno = ENOMEM;
  }
  return nullptr;
}

// The scripts' openers below run inside Lua calls and may raise Lua errors:
// they hold no C++ objects with destructors.

// Raises the error message on top of the stack, raised by the library's own
// function called from here, as it raises it when the script calls it: an
// argument's error names the function the script called and where, any
// other error says where.
int RaiseAsLibrary(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  if (!message) return lua_error(L);
  static constexpr char kArgument[] = "bad argument #";
  static constexpr char kUnnamed[] = " to '?' (";
  if (std::strncmp(message, kArgument, sizeof kArgument - 1) == 0) {
    char* end = nullptr;
    const long arg = std::strtol(message + sizeof kArgument - 1, &end, 10);
    const size_t length = std::strlen(message);
    if (end && std::strncmp(end, kUnnamed, sizeof kUnnamed - 1) == 0 && message[length - 1] == ')') {
      const char* inner = end + sizeof kUnnamed - 1;
      lua_pushlstring(L, inner, static_cast<size_t>(message + length - 1 - inner));
      return luaL_argerror(L, static_cast<int>(arg), lua_tostring(L, -1));
    }
  }
  return luaL_error(L, "%s", message);
}

// Calls the library's own function (upvalue 1) with the same arguments; its
// error is raised as the script's call of it raises it.
int CallLibraryFunction(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  if (status == LUA_ERRRUN) return RaiseAsLibrary(L);
  if (status != 0) return lua_error(L);
  return lua_gettop(L);
}

// The stream's bytes, flushed, are the game's own: read back through the
// stream's own descriptor. A record that cannot take them leaves the file
// one from elsewhere; nothing is lost.
void RecordWritten(FILE* file, const char* name, bool asEngineWrite, const platform::FileRecord::PartDigest* part) {
  try {
    if (ClosingHook()) ClosingHook()(name);
    std::string why;
    platform::FileRecord& record = platform::WrittenFiles();
    const size_t most = DataFileBounds().fileBytes;
    if (asEngineWrite)
      record.AddOpenFile(fileno(file), most, part, &why);
    else
      record.AddScriptWrite(PlainPath(name), fileno(file), most, part, &why);
  } catch (const std::exception&) {
  }
}

// The close of a stream whose bytes are recorded as it closes: its bytes
// flushed and recorded from the stream itself, then the library's own close
// (its io_fclose). Called by the library's close and collection (aux_close,
// through lua_tocfunction: no upvalues), the stream at index 1, the name it
// was opened by and how it is recorded in its environment.
int RecordedClose(lua_State* L) {
  FILE** file = static_cast<FILE**>(lua_touserdata(L, 1));
  if (std::fflush(*file) == 0) {
    lua_getfenv(L, 1);
    lua_getfield(L, -1, "name");
    lua_getfield(L, -2, "engine");
    lua_getfield(L, -3, "part");
    // The digest of the bytes judged at the open, when it was kept.
    platform::FileRecord::PartDigest part;
    const bool kept = lua_isuserdata(L, -1) && lua_objlen(L, -1) == sizeof part;
    if (kept) std::memcpy(static_cast<void*>(&part), lua_touserdata(L, -1), sizeof part);
    if (const char* name = lua_tostring(L, -3)) RecordWritten(*file, name, lua_toboolean(L, -2), kept ? &part : nullptr);
    lua_pop(L, 4);
  }
  const bool ok = std::fclose(*file) == 0;
  const int error = errno;
  *file = nullptr;
  if (ok) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushnil(L);
  lua_pushstring(L, std::strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

// The file on top of the stack, just opened by the name at index 1 with the
// mode, closes through RecordedClose when it records (j: one whose reached
// file decides only when that was the game's own). A write of a held
// file's name drops the hold.
void KeepWriteOf(lua_State* L, const char* mode, const TWriteJudgement& j) {
  if (!lua_isuserdata(L, -1) || ReadsOnly(mode)) return;
  DropHolds(lua_tostring(L, 1));
  if (j.records == kNotRecorded || (j.judgeReached && !j.reachedOwn)) return;
  lua_createtable(L, 0, 4);
  lua_pushcfunction(L, RecordedClose);
  lua_setfield(L, -2, "__close");
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "name");
  lua_pushboolean(L, j.records == kAsEngineWrite);
  lua_setfield(L, -2, "engine");
  if (j.keepPart && j.part.taken) {
    std::memcpy(lua_newuserdata(L, sizeof j.part), &j.part, sizeof j.part);
    lua_setfield(L, -2, "part");
  }
  lua_setfenv(L, -2);
}

// Opens the file named at index 1 with the mode into a new file of the io
// library (closed as the library closes its own), pushed: returns 1 when it
// is open, else pushes nil, the reason and the error number as io.open gives
// them and returns 3. Returns 0, the stack as it was, when the library's own
// open takes the name (outside the profiles folder, a write recorded at
// close excepted).
int PushOpened(lua_State* L, const char* mode) {
  const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (!name) return 0;
  FILE** file = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
  *file = nullptr;
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_setmetatable(L, -2);
  // The library's own table of its files (with its __close).
  lua_getfenv(L, lua_upvalueindex(1));
  lua_setfenv(L, -2);
  const char* why = nullptr;
  // Trivially destroyed: a Lua error may leave this frame.
  TWriteJudgement judgement = JudgeWrite(name, mode);
  if (ReadsOnly(mode) && NamesHeldFile(name)) {
    *file = OpenHeldFile(name);
  } else if (!OpenInProfiles(name, mode, judgement, file, &why)) {
    if (!judgement.records) {
      lua_pop(L, 1);
      return 0;
    }
    // A judged file outside the profiles folder (a track in the data
    // folder): opened as the library opens it, recorded as ours are.
    *file = OpenJudgedElsewhere(name, mode, judgement, &why);
  }
  if (*file) {
    KeepWriteOf(L, mode, judgement);
    return 1;
  }
  const int error = errno;
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", name, why ? why : std::strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

int IoOpen(lua_State* L) {
  const int pushed = PushOpened(L, luaL_optstring(L, 2, "r"));
  return pushed ? pushed : CallLibraryFunction(L);
}

int IoLines(lua_State* L) {
  const int pushed = PushOpened(L, "r");
  if (!pushed) return CallLibraryFunction(L);
  if (pushed != 1) return luaL_argerror(L, 1, lua_tostring(L, -2));
  // The file's own lines (it closes as it is collected).
  lua_getfield(L, -1, "lines");
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  return 1;
}

// io.input and io.output with a name: the file opened so, handed to the
// library's function in place of the name.
int SetDefaultFile(lua_State* L, const char* mode) {
  const int pushed = PushOpened(L, mode);
  if (!pushed) return CallLibraryFunction(L);
  if (pushed != 1) return luaL_argerror(L, 1, lua_tostring(L, -2));
  lua_replace(L, 1);
  lua_settop(L, 1);
  return CallLibraryFunction(L);
}

int IoInput(lua_State* L) { return SetDefaultFile(L, "r"); }
int IoOutput(lua_State* L) { return SetDefaultFile(L, "w"); }

// Replaces io[name] with fn, the library's own function its upvalue.
void WrapIoFunction(lua_State* L, const char* name, lua_CFunction fn) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, fn, 1);
  lua_setfield(L, -2, name);
}
}  // namespace

void InstallScriptIo(lua_State* L) {
  WrapIoFunction(L, "open", IoOpen);
  WrapIoFunction(L, "lines", IoLines);
  WrapIoFunction(L, "input", IoInput);
  WrapIoFunction(L, "output", IoOutput);
}

void SetJudgedFileTest(std::function<bool(const std::string& path)> judged) { JudgedFile() = std::move(judged); }

TEngineSaveScope::TEngineSaveScope() { ++engineSaves; }
TEngineSaveScope::~TEngineSaveScope() { --engineSaves; }

void SetScriptWriteClosingHook(std::function<void(const std::string& name)> hook) { ClosingHook() = std::move(hook); }

FILE* OpenForScriptRead(const char* name, const char** why) {
  FILE* file = nullptr;
  *why = nullptr;
  TWriteJudgement none;  // a read records nothing
  if (NamesHeldFile(name))
    file = OpenHeldFile(name);
  else if (!OpenInProfiles(name, "r", none, &file, why))
    file = std::fopen(name, "r");
  if (!file && !*why) *why = std::strerror(errno);
  return file;
}

THeldDataFile::THeldDataFile(const std::string& file, std::shared_ptr<const std::string> bytes) {
  THeldBytes entry = HeldEntry(file);
  entry.bytes = std::move(bytes);
  HeldFiles().push_back(std::move(entry));
}

THeldDataFile::THeldDataFile(const std::string& file, const platform::RegularFile& opened, size_t size) {
  THeldBytes entry = HeldEntry(file);
  entry.descriptor = opened.Descriptor();
  entry.size = size;
  HeldFiles().push_back(std::move(entry));
}

THeldDataFile::~THeldDataFile() { HeldFiles().pop_back(); }
