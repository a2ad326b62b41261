// Points the text logs at a fresh folder for one test and restores them afterwards.
#pragma once
#include <string>

#include "core/Core.h"
#include "core/logFile.h"
#include "support/TestSupport.h"

namespace vltest {

class ScopedLogs {
 public:
  explicit ScopedLogs(bool enabled) : oldEnabled_(LogEnabled), oldFolder_(LogFolder), oldMemLog_(Settings().memLog) {
    LogEnabled = enabled;
    LogFolder = dir_.File("logs");
  }
  ~ScopedLogs() {
    LogEnabled = oldEnabled_;
    LogFolder = oldFolder_;
    Settings().memLog = oldMemLog_;
  }
  ScopedLogs(const ScopedLogs&) = delete;
  ScopedLogs& operator=(const ScopedLogs&) = delete;

  const TempDir& Dir() const { return dir_; }
  std::string Read(const std::string& name) const { return dir_.Read("logs/" + name); }
  std::string File(const std::string& name) const { return dir_.File("logs/" + name); }

 private:
  TempDir dir_;
  bool oldEnabled_;
  std::string oldFolder_;
  uint8_t oldMemLog_;
};

// The engine log "engine_log.txt" of a test, written into the logs of a
// ScopedLogs; the one the test found is back afterwards.
class ScopedEngineLog {
 public:
  ScopedEngineLog() : saved_(LogProvider()) { LogProvider() = &provider_; }
  ~ScopedEngineLog() {
    LogProvider() = saved_;
    delete provider_.GetEngineLog();
  }
  ScopedEngineLog(const ScopedEngineLog&) = delete;
  ScopedEngineLog& operator=(const ScopedEngineLog&) = delete;
  void Flush() { provider_.GetEngineLog()->Flush(); }

 private:
  LogProviderClass provider_;
  LogProviderClass* saved_;
};

}  // namespace vltest
