#include "core/logFile.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/Core.h"
#include "core/misc.h"
#include "platform/Platform.h"

bool LogEnabled = false;
std::string LogFolder = "logs/def";

namespace {
std::filesystem::path LogPath(const std::string& fileName) { return std::filesystem::path(LogFolder) / fileName; }

// The logs emptied at each start; the memory log collects every run's lines.
constexpr const char* kRunLogs[] = {"log.txt", "errlog.txt", "luatlog.txt", "luaerrors.txt"};

bool RollsOver(const std::string& fileName) {
  return std::find(std::begin(kRunLogs), std::end(kRunLogs), fileName) != std::end(kRunLogs);
}

std::filesystem::path RolledPath(const std::filesystem::path& log) { return log.string() + ".1"; }

// Holds a fast log's busy flag for one Add or Flush.
class BusyGuard {
 public:
  explicit BusyGuard(std::atomic_flag& f) : flag_(f) {
    while (flag_.test_and_set(std::memory_order_acquire)) platform::YieldThread();
  }
  ~BusyGuard() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& flag_;
};
}  // namespace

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
  try {
    platform::ForceDirectories(LogFolder);
    const std::filesystem::path path = LogPath(fileName);
    if (RollsOver(fileName)) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      if (!ec && size + line.size() + 1 > kTextLogBoundBytes) std::filesystem::rename(path, RolledPath(path), ec);
    }
    std::ofstream f(path, std::ios::app | std::ios::binary);
    f << line << '\n';
  } catch (...) {
    // The error reporter and shutdown write logs: a lost line must not stop them.
  }
}

// A text is one line of its log, whatever breaks it holds.
void WriteLog(const std::string& text) { AppendLogLine("log.txt", TimeOfDayText() + ": " + OneLineText(text)); }
void WriteErrLog(const std::string& text) { AppendLogLine("errlog.txt", TimeOfDayText() + ": " + OneLineText(text)); }
void WriteLuaTimeLog(const std::string& text) {
  AppendLogLine("luatlog.txt", TimeOfDayText() + ": " + OneLineText(text));
}
void WriteLuaErrorLog(const std::string& text) {
  AppendLogLine("luaerrors.txt", TimeOfDayText() + ": " + OneLineText(text));
}
void WriteMemLog(const std::string& text) {
  if (Settings().memLog != 0) AppendLogLine("memlog.xls", text);
}
void WriteLogInt(long long number) { WriteLog(std::to_string(number)); }

void WriteEngineLog(const std::string& line) {
  if (LogProvider() && LogProvider()->GetEngineLog()) LogProvider()->GetEngineLog()->Add(line);
}

void FlushEngineLog() {
  if (LogProvider() && LogProvider()->GetEngineLog()) LogProvider()->GetEngineLog()->Flush();
}

void ClearLogFiles() {
  try {
    platform::ForceDirectories(LogFolder);
    for (const char* n : kRunLogs) {
      std::ofstream f(LogPath(n), std::ios::trunc | std::ios::binary);
      // The part an earlier run rolled over goes with the rest of that run.
      std::error_code ec;
      std::filesystem::remove(RolledPath(LogPath(n)), ec);
    }
  } catch (...) {
  }
}

FastLogClass::FastLogClass(const std::string& name) : name_(name) {
  if (FastLogFlushMan()) FastLogFlushMan()->Add(this);
}

FastLogClass::~FastLogClass() {
  if (FastLogFlushMan()) FastLogFlushMan()->Remove(this);
}

namespace {
// Writes the lines, one a line, as the whole of the file in the log folder.
void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  try {
    platform::ForceDirectories(LogFolder);
    std::ofstream f(path, std::ios::trunc | std::ios::binary);
    for (auto& l : lines) f << l << '\n';
  } catch (...) {
  }
}
}  // namespace

void FastLogClass::Add(const std::string& line) {
  if (!LogEnabled) return;
  BusyGuard busy(busy_);
  if (!lines_.empty() && heldBytes_ + line.size() + 1 > kTextLogBoundBytes) {
    WriteLines(RolledPath(LogPath(name_)), lines_);
    lines_.clear();
    heldBytes_ = 0;
  }
  lines_.push_back(line);
  heldBytes_ += line.size() + 1;
}

void FastLogClass::Flush() {
  BusyGuard busy(busy_);
  WriteLines(LogPath(name_), lines_);
}

void FastLogFlushManClass::Add(FastLogClass* log) { logs_.push_back(log); }

void FastLogFlushManClass::Remove(FastLogClass* log) { std::erase(logs_, log); }

void FastLogFlushManClass::FlushAll() {
  for (auto* l : logs_) l->Flush();
}

LogProviderClass::LogProviderClass() : engineLog_(new FastLogClass("engine_log.txt")) {
  engineLog_->Flush();
  // The part an earlier run rolled over goes with the rest of that run.
  std::error_code ec;
  std::filesystem::remove(RolledPath(LogPath(engineLog_->Name())), ec);
}

FastLogFlushManClass*& FastLogFlushMan() {
  static FastLogFlushManClass* m = nullptr;
  return m;
}

LogProviderClass*& LogProvider() {
  static LogProviderClass* p = nullptr;
  return p;
}
