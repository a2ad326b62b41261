// Text logs in the folder "logs" next to the program, and buffered fast logs.
#pragma once
#include <atomic>
#include <string>
#include <vector>

extern bool LogEnabled;
extern std::string LogFolder;

void AppendLogLine(const std::string& fileName, const std::string& line);
void WriteLog(const std::string& text);
void WriteErrLog(const std::string& text);
void WriteLuaTimeLog(const std::string& text);
void WriteMemLog(const std::string& text);
void WriteLogInt(long long number);
void ClearLogFiles();
// The local time of day as "hh:mm:ss".
std::string TimeOfDayText();

class FastLogClass {
 public:
  explicit FastLogClass(const std::string& name);
  void Add(const std::string& line);
  void Flush();
  const std::string& Name() const { return name_; }
  size_t LineCount() const { return lines_.size(); }

 private:
  void Lock();
  void Unlock();
  std::vector<std::string> lines_;
  std::string name_;
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

class FastLogFlushManClass {
 public:
  void Add(FastLogClass* log);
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
