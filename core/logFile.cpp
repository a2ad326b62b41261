#include "core/logFile.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/Core.h"
#include "platform/Platform.h"

bool LogEnabled = false;
std::string LogFolder = "logs/def";

std::string TimeOfDayText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

void AppendLogLine(const std::string& fileName, const std::string& line) {
  if (!LogEnabled) return;
  platform::ForceDirectories(LogFolder);
  std::ofstream f(LogFolder + "/" + fileName, std::ios::app | std::ios::binary);
  if (!f) throw std::ios_base::failure("cannot open log file " + fileName);
  f << line << '\n';
}

void WriteLog(const std::string& text) { AppendLogLine("log.txt", TimeOfDayText() + ": " + text); }
void WriteErrLog(const std::string& text) { AppendLogLine("errlog.txt", TimeOfDayText() + ": " + text); }
void WriteLuaTimeLog(const std::string& text) { AppendLogLine("luatlog.txt", TimeOfDayText() + ": " + text); }
void WriteMemLog(const std::string& text) {
  if (Settings().memLog != 0) AppendLogLine("memlog.xls", text);
}
void WriteLogInt(long long number) {
  if (LogEnabled) AppendLogLine("log.txt", std::to_string(number));
}

void ClearLogFiles() {
  platform::ForceDirectories(LogFolder);
  for (const char* n : {"log.txt", "errlog.txt", "luatlog.txt"}) {
    std::ofstream f(LogFolder + "/" + n, std::ios::trunc | std::ios::binary);
  }
}

FastLogClass::FastLogClass(const std::string& name) : name_(name) {
  if (FastLogFlushMan()) FastLogFlushMan()->Add(this);
}

void FastLogClass::Lock() {
  while (busy_.test_and_set(std::memory_order_acquire)) platform::YieldThread();
}
void FastLogClass::Unlock() { busy_.clear(std::memory_order_release); }

void FastLogClass::Add(const std::string& line) {
  if (!LogEnabled) return;
  Lock();
  lines_.push_back(line);
  Unlock();
}

void FastLogClass::Flush() {
  Lock();
  try {
    platform::ForceDirectories(LogFolder);
    std::ofstream f(LogFolder + "/" + name_, std::ios::trunc | std::ios::binary);
    for (auto& l : lines_) f << l << '\n';
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

void FastLogFlushManClass::Add(FastLogClass* log) { logs_.push_back(log); }

void FastLogFlushManClass::FlushAll() {
  for (auto* l : logs_) l->Flush();
}

LogProviderClass::LogProviderClass() : engineLog_(new FastLogClass("engine_log.txt")) { engineLog_->Flush(); }

FastLogFlushManClass*& FastLogFlushMan() {
  static FastLogFlushManClass* m = nullptr;
  return m;
}

LogProviderClass*& LogProvider() {
  static LogProviderClass* p = nullptr;
  return p;
}
