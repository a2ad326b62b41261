#include "core/ScriptIo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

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

std::string PlainPath(const char* name) { return fs::absolute(name).lexically_normal().string(); }

// The held file the name reaches, innermost first; null when none. A name
// that cannot even be made a path reaches nothing it could read either.
const THeldBytes* HeldAt(const char* name) {
  const std::vector<THeldBytes>& held = HeldFiles();
  if (held.empty() || !name || !*name) return nullptr;
  try {
    const std::string path = PlainPath(name);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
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
      if (h.path == path) h.dropped = true;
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

// Whether what the scripts write whole at the plain path derives from no
// file from elsewhere: a file being loaded that the engine judged own (the
// bytes the game read), else a file at the name that is own, or none.
bool NoneFromElsewhereBefore(const std::string& path) {
  const std::vector<THeldBytes>& held = HeldFiles();
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    if (it->path == path && (it->bytes || it->descriptor >= 0)) return it->bytes != nullptr;
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found || platform::WrittenFiles().Holds(path);
}

// Whether a file being loaded at the plain path was judged from elsewhere.
bool HeldFromElsewhere(const std::string& path) {
  const std::vector<THeldBytes>& held = HeldFiles();
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    if (it->path == path && (it->bytes || it->descriptor >= 0)) return it->descriptor >= 0;
  return false;
}

// Whether and how the scripts' write of the name with the mode is recorded
// when the stream closes: a judged file written whole that is new or the
// game's own (any one in the engine's own save), or one appended to or
// changed in place that is the game's own or empty when opened. Asked
// before the open changes it.
RecordAtClose RecordsAtClose(const char* name, const char* mode) {
  if (ReadsOnly(mode) || !JudgedFile() || !platform::WrittenFiles().IsOpen()) return kNotRecorded;
  try {
    const std::string path = PlainPath(name);
    if (!JudgedFile()(path)) return kNotRecorded;
    const RecordAtClose as = engineSaves > 0 ? kAsEngineWrite : kAsScriptWrite;
    if (mode[0] == 'w') return as == kAsEngineWrite || NoneFromElsewhereBefore(path) ? as : kNotRecorded;
    // A file changed in place: the opened file's own bytes decide (KeepWriteOf).
    return HeldFromElsewhere(path) ? kNotRecorded : as;
  } catch (const std::exception&) {
    return kNotRecorded;
  }
}

// Opens the name with the mode by the profiles folder's rules when any step
// of its path is there: true with the stream in *file, or null with errno
// set and why the reason. False when the path never enters the folder (the
// library's own open takes it).
bool OpenInProfiles(const char* name, const char* mode, FILE** file, const char** why) {
  *file = nullptr;
  if (ProfilesFolder.empty()) return false;
  try {
    return platform::OpenStreamWalked(ProfilesFolder, name, mode, file, why);
  } catch (const std::bad_alloc&) {
    *why = std::strerror(ENOMEM);
    errno = ENOMEM;
  }
  return true;
}

// The scripts' openers below run inside Lua calls and may raise Lua errors:
// they hold no C++ objects with destructors.

// Calls the library's own function (upvalue 1) with the same arguments.
int CallLibraryFunction(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// The stream's bytes, flushed, are the game's own: read back through the
// stream's own descriptor. A record that cannot take them leaves the file
// one from elsewhere; nothing is lost.
void RecordWritten(FILE* file, const char* name, bool asEngineWrite) {
  try {
    if (ClosingHook()) ClosingHook()(name);
    std::string why;
    platform::FileRecord& record = platform::WrittenFiles();
    if (asEngineWrite)
      record.AddOpenFile(fileno(file), &why);
    else
      record.AddScriptWrite(PlainPath(name), fileno(file), &why);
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
    if (const char* name = lua_tostring(L, -2)) RecordWritten(*file, name, lua_toboolean(L, -1));
    lua_pop(L, 3);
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

// Whether the file the stream has open holds the game's own bytes now, or
// none, read through the stream's own file (none written through it yet).
bool OwnWhenOpened(FILE* file) {
  try {
    return platform::WrittenFiles().HoldsOpenFile(fileno(file));
  } catch (const std::exception&) {
    return false;
  }
}

// The file on top of the stack, just opened by the name at index 1 with the
// mode, closes through RecordedClose when it records (one changed in place
// only when its file is the game's own as opened). A write of a held file's
// name drops the hold.
void KeepWriteOf(lua_State* L, const char* mode, RecordAtClose records) {
  if (!lua_isuserdata(L, -1) || ReadsOnly(mode)) return;
  DropHolds(lua_tostring(L, 1));
  if (records == kNotRecorded || (mode[0] != 'w' && !OwnWhenOpened(*static_cast<FILE**>(lua_touserdata(L, -1)))))
    return;
  lua_createtable(L, 0, 3);
  lua_pushcfunction(L, RecordedClose);
  lua_setfield(L, -2, "__close");
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "name");
  lua_pushboolean(L, records == kAsEngineWrite);
  lua_setfield(L, -2, "engine");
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
  const RecordAtClose records = RecordsAtClose(name, mode);
  if (ReadsOnly(mode) && NamesHeldFile(name)) {
    *file = OpenHeldFile(name);
  } else if (!OpenInProfiles(name, mode, file, &why)) {
    if (!records) {
      lua_pop(L, 1);
      return 0;
    }
    // A judged file outside the profiles folder (a track in the data
    // folder): opened as the library opens it, recorded as ours are.
    *file = std::fopen(name, mode);
  }
  if (*file) {
    KeepWriteOf(L, mode, records);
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
  if (pushed != 1) return luaL_error(L, "%s", lua_tostring(L, -2));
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
  if (pushed != 1) return luaL_error(L, "%s", lua_tostring(L, -2));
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
  if (NamesHeldFile(name))
    file = OpenHeldFile(name);
  else if (!OpenInProfiles(name, "r", &file, why))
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
