// Text logs in the folder "logs" next to the program, and buffered fast logs.
// A log that cannot be written is skipped: no writer ever throws into its caller.
#pragma once
#include <atomic>
#include <string>
#include <vector>

extern bool LogEnabled;
extern std::string LogFolder;

// A text log emptied at each start ("log.txt", "errlog.txt", "luatlog.txt")
// rolls over when a line would take it past this size: the full file becomes
// "<name>.1" (replacing the one before) and the log starts again, so a long
// game keeps at most twice the bound of each. The engine log held in memory
// rolls over at the same size (see FastLogClass).
inline constexpr unsigned long long kTextLogBoundBytes = 4ull << 20;
void AppendLogLine(const std::string& fileName, const std::string& line);
void WriteLog(const std::string& text);
void WriteErrLog(const std::string& text);
void WriteLuaTimeLog(const std::string& text);
// A Lua error of the scripts, with file:line and the engine's call it came
// from: a line of "luaerrors.txt".
void WriteLuaErrorLog(const std::string& text);
void WriteMemLog(const std::string& text);
void WriteLogInt(long long number);
// A line in the engine fast log "engine_log.txt" (none before start-up made it).
void WriteEngineLog(const std::string& line);
// Writes the engine fast log out now (nothing before start-up made it).
void FlushEngineLog();
void ClearLogFiles();
// The local time of day as "hh:mm:ss".
std::string TimeOfDayText();

// A log held in memory and written whole at each flush. It keeps the newest
// lines as a text log does: when a line would take what it holds past
// kTextLogBoundBytes, the lines held so far are written out as "<name>.1"
// (replacing the one before) and the log starts again, so it never holds
// more than the bound (or one longer line) in memory.
class FastLogClass {
 public:
  explicit FastLogClass(const std::string& name);
  ~FastLogClass();
  FastLogClass(const FastLogClass&) = delete;
  FastLogClass& operator=(const FastLogClass&) = delete;
  void Add(const std::string& line);
  void Flush();
  const std::string& Name() const { return name_; }
  size_t LineCount() const { return lines_.size(); }
  // The bytes of the lines held, a line end each.
  size_t HeldBytes() const { return heldBytes_; }

 private:
  std::vector<std::string> lines_;
  size_t heldBytes_ = 0;
  std::string name_;
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

class FastLogFlushManClass {
 public:
  void Add(FastLogClass* log);
  void Remove(FastLogClass* log);
  // Flushes every fast log in registration order.
  void FlushAll();

 private:
  std::vector<FastLogClass*> logs_;
};

class LogProviderClass {
 public:
  LogProviderClass();
  FastLogClass* GetEngineLog() { return engineLog_; }

 private:
  FastLogClass* engineLog_;
};

FastLogFlushManClass*& FastLogFlushMan();
LogProviderClass*& LogProvider();
