// The game's scripts' io: the io library's openers as the scripts have them,
// and the data files held while they are read. Whatever the scripts open in
// the profiles folder (handed between players, so anything may stand there)
// is a regular file or a new one, never a FIFO, a device or a socket, never
// reached through a link at any step of its path (a path that enters the
// folder and climbs out with ".." included) and never written through
// another hard link; it opens in every mode fopen takes, as fopen opens it.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

struct lua_State;
namespace platform {
class RegularFile;
}

// Replaces io.open, io.lines, io.input and io.output of the io table on top
// of the stack with the scripts' own, each calling the library's function for
// what the rules above leave to it (a path no step of which is in the
// profiles folder, and no held data file's). A refusal is reported as the library reports a
// failed open: io.open gives nil, "<name>: <why>" and an error number;
// io.lines, io.input and io.output raise a Lua error with that text.
void InstallScriptIo(lua_State* L);

// The files the engine judges (own or from elsewhere) when it reads them:
// whether the file at the path (absolute, with no "." or ".." part) is one.
// Bound by the game at start-up; with none bound, no file is.
// A judged file the scripts write is recorded by content (platform/
// FileRecord.h) when they close it, by the bytes of the very file they
// wrote, read back through its open descriptor (never by opening its name
// again): one they write whole (opened with "w" or "w+") is the game's own
// from then on when it was new or the game's own before; one they append to
// or change in place ("a", "a+", "r+") stays what it was when they opened
// it. A file from elsewhere stays from elsewhere however the scripts write
// it (a file being loaded by what the engine judged it), until the engine's
// own save writes it (TEngineSaveScope). Outside that save the scripts'
// writes are kept a place each, apart from the engine's digests. A file no
// one judges adds nothing to the record.
void SetJudgedFileTest(std::function<bool(const std::string& path)> judged);

// While the engine's own save of a data file runs the game's saveData: the
// judged files the scripts write whole then are the game's own, whatever
// stood there, and are recorded as the engine's writes are. Scopes nest.
class TEngineSaveScope {
 public:
  TEngineSaveScope();
  ~TEngineSaveScope();
  TEngineSaveScope(const TEngineSaveScope&) = delete;
  TEngineSaveScope& operator=(const TEngineSaveScope&) = delete;
};

// A test's step between the scripts' last write of a recorded file and its
// record: called with the stream's name once its bytes are flushed, before
// they are read back for the record (null: none).
void SetScriptWriteClosingHook(std::function<void(const std::string& name)> hook);

// A stream a script's file is read by (loadfile, dofile, engine_Include):
// the held bytes of a data file read now, else the file at the name, opened
// by the profiles folder's rules there. Null, with errno set and why the
// reason (a static text, read at once), when it cannot be read. Runs no Lua
// and raises nothing.
FILE* OpenForScriptRead(const char* name, const char** why);

// While a data file is read, the file the engine judged is what the game's
// scripts read at its name: a read of the name (io.open, io.lines, io.input
// for reading; loadfile, dofile, engine_Include) reads the judged file, never
// the file standing at the name then, so a file put there after the
// judgement is never read. The name is the file's however it is spelled
// (relative or not, with "." or ".." parts). Scopes nest; a stream the
// scripts keep past the scope keeps what it reads.
// Once the scripts open the name for writing themselves, the hold on it is
// dropped: later reads in the scope read the file as it now stands.
class THeldDataFile {
 public:
  // The bytes judged; null bytes: no file stood there, and the name reads as
  // a missing file.
  THeldDataFile(const std::string& file, std::shared_ptr<const std::string> bytes);
  // The judged file itself, read from its start, at most size bytes (those
  // judged), with no copy of its bytes held. opened is borrowed and stays
  // open for the scope.
  THeldDataFile(const std::string& file, const platform::RegularFile& opened, size_t size);
  ~THeldDataFile();
  THeldDataFile(const THeldDataFile&) = delete;
  THeldDataFile& operator=(const THeldDataFile&) = delete;
};
