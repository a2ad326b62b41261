#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/logFile.h"
#include "tests/core/LogTestSupport.h"

namespace {

struct Writer {
  const char* file;
  std::function<void()> write;
  const char* text;
};

const Writer kTimedWriters[] = {
    {"log.txt", [] { WriteLog("engine started"); }, "engine started"},
    {"errlog.txt", [] { WriteErrLog("TCore.Tick: fault"); }, "TCore.Tick: fault"},
    {"luatlog.txt", [] { WriteLuaTimeLog("slow statement"); }, "slow statement"},
    {"luaerrors.txt", [] { WriteLuaErrorLog("main.lua:3: boom (in the engine's call: obj_Tick(100))"); },
     "main.lua:3: boom (in the engine's call: obj_Tick(100))"},
    {"log.txt", [] { WriteLogInt(-42); }, "-42"},
    // A break inside a text cannot start a line of its own.
    {"errlog.txt", [] { WriteErrLog("fault\r\n12:00:00: forged line"); }, "fault\\r\\n12:00:00: forged line"},
};

TEST(LogFile, LinesAreTimeOfDayColonAndTextAppended) {
  const std::regex stamp(R"(\d\d:\d\d:\d\d: )");
  for (const auto& w : kTimedWriters) {
    SCOPED_TRACE(w.text);
    vltest::ScopedLogs logs(true);
    w.write();
    w.write();
    std::string content = logs.Read(w.file);
    std::string line = std::string(w.text) + "\n";
    ASSERT_EQ(content.size(), 2 * (10 + line.size())) << content;
    for (size_t at : {size_t{0}, 10 + line.size()}) {
      EXPECT_TRUE(std::regex_match(content.substr(at, 10), stamp)) << content;
      EXPECT_EQ(content.substr(at + 10, line.size()), line);
    }
  }
}

TEST(LogFile, TimeOfDayIsHoursMinutesSeconds) {
  EXPECT_TRUE(std::regex_match(TimeOfDayText(), std::regex(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)"))) << TimeOfDayText();
}

TEST(LogFile, DisabledWritesNothingButStartStillEmptiesTheTextLogs) {
  vltest::ScopedLogs logs(false);
  Settings().memLog = 1;
  std::filesystem::create_directories(logs.File(""));
  for (const char* n : {"log.txt", "errlog.txt", "luatlog.txt", "luaerrors.txt", "memlog.xls"})
    logs.Dir().Write(std::string("logs/") + n, "old\n");
  for (const auto& w : kTimedWriters) w.write();
  WriteMemLog("label\tphys_mem\t1\tkb\tswap\t2\tkb");
  AppendLogLine("other.txt", "x");
  FastLogClass fast("fast.txt");
  fast.Add("dropped");
  EXPECT_EQ(fast.LineCount(), 0u);

  ClearLogFiles();
  for (const char* n : {"log.txt", "errlog.txt", "luatlog.txt", "luaerrors.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(logs.File(n))) << n;
    EXPECT_EQ(logs.Read(n), "") << n;
  }
  EXPECT_EQ(logs.Read("memlog.xls"), "old\n");
  EXPECT_FALSE(std::filesystem::exists(logs.File("other.txt")));
}

// A game played for hours writes its trace lines all along: each log of the
// run, the engine log held in memory among them, rolls over at its bound,
// keeping its newest lines and the part before them; the engine log never
// holds more than the bound in memory. The memory log, which collects every
// run, is left whole. The next start empties both parts.
TEST(LogFile, ALogOfTheRunRollsOverKeepingItsNewestLinesAndTheNextStartEmptiesBothParts) {
  vltest::ScopedLogs logs(true);
  Settings().memLog = 1;
  vltest::ScopedEngineLog engineLog;
  const std::string line(1000, 'x');
  const size_t lines = 2 * kTextLogBoundBytes / line.size() + 100;
  for (size_t i = 0; i < lines; ++i) {
    WriteLog(line);
    WriteMemLog(line);
    WriteEngineLog(line);
  }
  WriteLog("the newest line");
  WriteEngineLog("the newest line");
  EXPECT_LE(LogProvider()->GetEngineLog()->HeldBytes(), kTextLogBoundBytes);
  engineLog.Flush();
  for (const std::string log : {"log.txt", "engine_log.txt"}) {
    SCOPED_TRACE(log);
    for (const std::string& part : {log, log + ".1"}) {
      ASSERT_TRUE(std::filesystem::exists(logs.File(part))) << part;
      EXPECT_LE(std::filesystem::file_size(logs.File(part)), kTextLogBoundBytes) << part;
    }
    // The two parts hold at least the bound's worth of the newest lines.
    EXPECT_GE(std::filesystem::file_size(logs.File(log)) + std::filesystem::file_size(logs.File(log + ".1")),
              kTextLogBoundBytes);
    EXPECT_NE(logs.Read(log).find("the newest line"), std::string::npos);
  }
  EXPECT_EQ(std::filesystem::file_size(logs.File("memlog.xls")), lines * (line.size() + 1));
  EXPECT_FALSE(std::filesystem::exists(logs.File("memlog.xls.1")));

  // The next start.
  ClearLogFiles();
  LogProviderClass next;
  delete next.GetEngineLog();
  for (const std::string log : {"log.txt", "engine_log.txt"}) {
    EXPECT_EQ(logs.Read(log), "") << log;
    EXPECT_FALSE(std::filesystem::exists(logs.File(log + ".1"))) << log;
  }
}

// A line that ends a log of the run exactly at its bound stays in it; a
// line one byte longer rolls the log over first: the log holds that line
// alone, and its earlier lines are "<name>.1". The same for a text log and
// for the engine log held in memory.
TEST(LogFile, ALineEndingALogAtItsBoundStaysAndOneBytePastItRollsTheLogOver) {
  // 4095 lines of 1024 bytes each (their breaks included), 1024 bytes short of the bound.
  const std::string line(1023, 'x');
  const size_t lines = kTextLogBoundBytes / (line.size() + 1) - 1;
  const struct {
    const char* what;
    size_t last;  // the last line's length
    bool rolled;
  } cases[] = {{"ending at the bound", 1023, false}, {"one byte past it", 1024, true}};
  const struct {
    const char* log;
    std::function<void(const std::vector<std::string>&)> write;
  } logs[] = {
      {"log.txt",
       [](const std::vector<std::string>& all) {
         for (const std::string& l : all) AppendLogLine("log.txt", l);
       }},
      {"engine_log.txt",
       [](const std::vector<std::string>& all) {
         FastLogClass log("engine_log.txt");
         for (const std::string& l : all) log.Add(l);
         log.Flush();
       }},
  };
  for (const auto& log : logs)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(log.log) + ", " + c.what);
      vltest::ScopedLogs scoped(true);
      std::vector<std::string> all(lines, line);
      all.push_back(std::string(c.last, 'y'));
      log.write(all);
      const std::string rolled = std::string(log.log) + ".1";
      if (c.rolled) {
        EXPECT_EQ(std::filesystem::file_size(scoped.File(log.log)), c.last + 1);
        EXPECT_TRUE(scoped.Read(log.log) == std::string(c.last, 'y') + "\n");
        EXPECT_EQ(std::filesystem::file_size(scoped.File(rolled)), lines * (line.size() + 1));
      } else {
        EXPECT_EQ(std::filesystem::file_size(scoped.File(log.log)), kTextLogBoundBytes);
        EXPECT_FALSE(std::filesystem::exists(scoped.File(rolled)));
      }
    }
}

TEST(LogFile, MemoryLogNeedsItsRecordByteAndCollectsEveryRun) {
  vltest::ScopedLogs logs(true);
  Settings().memLog = 0;
  WriteMemLog("off");
  EXPECT_FALSE(std::filesystem::exists(logs.File("memlog.xls")));
  Settings().memLog = 1;
  WriteMemLog("run1\tphys_mem\t10\tkb\tswap\t0\tkb");
  ClearLogFiles();  // the next start
  WriteMemLog("run2\tphys_mem\t20\tkb\tswap\t0\tkb");
  EXPECT_EQ(logs.Read("memlog.xls"), "run1\tphys_mem\t10\tkb\tswap\t0\tkb\nrun2\tphys_mem\t20\tkb\tswap\t0\tkb\n");
}

TEST(LogFile, FastLogFlushRewritesTheWholeHistory) {
  vltest::ScopedLogs logs(true);
  FastLogFlushManClass man;
  FastLogFlushMan() = &man;
  {
    FastLogClass gone("gone.txt");  // leaves the manager when it goes
  }
  FastLogClass fast("fast.txt");
  fast.Add("a");
  fast.Flush();
  fast.Add("b");
  man.FlushAll();
  FastLogFlushMan() = nullptr;
  EXPECT_EQ(logs.Read("fast.txt"), "a\nb\n");
  EXPECT_FALSE(std::filesystem::exists(logs.File("gone.txt")));
}

TEST(LogFile, LogProviderEmptiesTheEngineLogEvenWithLoggingOff) {
  vltest::ScopedLogs logs(false);
  logs.Dir().Write("logs/engine_log.txt", "last run\n");
  LogProviderClass provider;
  EXPECT_EQ(provider.GetEngineLog()->Name(), "engine_log.txt");
  EXPECT_EQ(logs.Read("engine_log.txt"), "");
  delete provider.GetEngineLog();
}

TEST(LogFile, UnwritableLogsNeverThrowIntoTheCaller) {
  vltest::ScopedLogs logs(true);
  Settings().memLog = 1;
  // The log folder would have to live under a plain file.
  logs.Dir().Write("blocker", "file");
  LogFolder = logs.Dir().File("blocker/logs");
  FastLogClass fast("fast.txt");
  EXPECT_NO_THROW({
    for (const auto& w : kTimedWriters) w.write();
    WriteMemLog("m");
    ClearLogFiles();
    fast.Add("x");
    fast.Flush();
  });
  // A log file that is a folder.
  LogFolder = logs.File("");
  std::filesystem::create_directories(logs.File("log.txt"));
  EXPECT_NO_THROW(WriteLog("into a folder"));
}

}  // namespace
