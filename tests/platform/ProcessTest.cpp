// Starting other programs and the program folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "support/TestSupport.h"

TEST(Process, StartsAProgramWithAnArgumentVectorAndNoShell) {
  vltest::TempDir dir;
  std::string target = dir.File("made by touch; echo injected");
  std::string error;
  ASSERT_TRUE(platform::StartProgram("/usr/bin/touch", {target}, &error)) << error;
  for (int i = 0; i < 200 && !std::filesystem::exists(target); ++i) platform::SleepMs(10);
  // The whole text reached the program as one argument: a shell would have split it.
  EXPECT_TRUE(std::filesystem::exists(target));
}

namespace {
size_t ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// The children this thread started and nobody reaped yet, ended ones too.
std::vector<pid_t> Children() {
  std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/children");
  return {std::istream_iterator<pid_t>(in), std::istream_iterator<pid_t>()};
}

bool Contains(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// The state letter of a process ("Z" once it has ended and waits to be reaped).
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t close = stat.rfind(") ");
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}
}  // namespace

// No thread waits for a started program: a fork of this process (a death
// test's) would catch one ending with the allocator's locks held, and the
// forked child would hang at its exit. The next start reaps it once it has
// ended.
TEST(Process, AStartedProgramIsWaitedForByNoThreadAndReapedByTheNextStartOnceEnded) {
  const size_t threads = ThreadCount();
  const std::vector<pid_t> before = Children();
  ASSERT_TRUE(platform::StartProgram("/usr/bin/sleep", {"60"}));
  std::vector<pid_t> started;
  for (pid_t pid : Children())
    if (!Contains(before, pid)) started.push_back(pid);
  ASSERT_EQ(started.size(), 1u);
  const pid_t sleeper = started[0];
  EXPECT_EQ(ThreadCount(), threads) << "a thread waits for the program";
  ASSERT_EQ(kill(sleeper, SIGKILL), 0);
  for (int i = 0; i < 1000 && ProcessState(sleeper) != 'Z'; ++i) platform::SleepMs(10);
  ASSERT_EQ(ProcessState(sleeper), 'Z');
  ASSERT_TRUE(platform::StartProgram("/usr/bin/true", {}));
  EXPECT_FALSE(Contains(Children(), sleeper)) << "the ended program was not reaped";
}

TEST(Process, AMissingProgramIsReportedNotSwallowed) {
  std::string error;
  EXPECT_FALSE(platform::StartProgram("/nonexistent/setup", {}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Process, ProgramFolderIsTheFolderOfTheRunningBinary) {
  platform::SetProgramFolderForTests("");  // the tests' own folder stands in for it until the test ends
  auto folder = platform::ProgramFolder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/test_platform"));
}

TEST(Process, HaltRunsTheHaltHandlersAndEndsWithTheCode) {
  EXPECT_EXIT(
      {
        platform::AtHalt([] { std::fputs("cleanup ran\n", stderr); });
        platform::Halt(7);
      },
      ::testing::ExitedWithCode(7), "cleanup ran");
}

// The lock of a game folder, held here, seen from other processes started
// with other environments.
TEST(Process, InstanceLockKeepsOneGamePerFolderWhateverTheRuntimeFolder) {
  vltest::TempDir game, runtime, otherRuntime, otherGame;
  // A folder path longer than any file name: its lock is named by a hash.
  std::string deep = game.Path();
  while (deep.size() < 400) deep += "/a-rather-long-folder-name";
  std::filesystem::create_directories(deep);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ASSERT_TRUE(platform::AcquireInstanceLock(game.Path()));
  ASSERT_TRUE(platform::AcquireInstanceLock(deep));
  struct Case {
    const char* name;
    std::string folder;
    const char* runtimeDir;  // null: unset
    bool refused;
  };
  const std::string missing = runtime.Path() + "/missing";
  const Case cases[] = {
      {"same folder, same runtime folder", game.Path(), runtime.Path().c_str(), true},
      {"same folder through another spelling", game.Path() + "/./", runtime.Path().c_str(), true},
      {"same folder, no runtime folder", game.Path(), nullptr, true},
      {"same folder, a runtime folder that does not exist", game.Path(), missing.c_str(), true},
      {"same folder, another runtime folder", game.Path(), otherRuntime.Path().c_str(), true},
      {"a long folder", deep, nullptr, true},
      {"another folder", otherGame.Path(), runtime.Path().c_str(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          if (c.runtimeDir) setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
          else unsetenv("XDG_RUNTIME_DIR");
          std::exit(platform::AcquireInstanceLock(c.folder) ? 0 : 5);
        },
        ::testing::ExitedWithCode(c.refused ? 5 : 0), "");
  }
  if (before) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}


// The lock file lives in the game folder while its game runs and goes with
// it, whether the game ends by its halt or by returning from main; a file
// left by a game that was killed is taken over.
TEST(Process, TheInstanceLockFileLivesInTheGameFolderAndGoesAtExit) {
  struct Case {
    const char* name;
    bool leftByAKill;
    bool halts;
  } cases[] = {{"ends by its halt", false, true}, {"returns from main", false, false}, {"after a kill", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::TempDir game;
    const std::string lock = game.File(platform::kInstanceLockName);
    if (c.leftByAKill) game.Write(platform::kInstanceLockName, "");
    EXPECT_EXIT(
        {
          if (!platform::AcquireInstanceLock(game.Path()) || !std::filesystem::exists(lock)) std::_Exit(5);
          if (c.halts) platform::Halt(0);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(lock));
  }
}

// A block of the size the driver takes for its bins and textures comes from
// the reserved heap, asked for in large pages, not from a mapping of its own:
// seen in a probe program with the C library's allocator (tests/heap_probe),
// which a sanitizer's allocator would replace in this one.
TEST(Process, TheHeapSetUpForDrawingHandsOutMemoryAskedForInLargePages) {
  const std::string probe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "heap_probe";
  vltest::TempDir dir;
  std::string flags;
  ASSERT_EQ(vltest::RunProgram(probe, "", dir.Path(), &flags), 0) << flags;
  EXPECT_NE(flags.find("VmFlags:"), std::string::npos) << flags;
  EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
}
