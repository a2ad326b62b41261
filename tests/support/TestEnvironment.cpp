// The environment every test program runs in, whoever starts it (ctest, a
// debugger, the shell): headless video and sound, and a software GL driver
// with at most four rasteriser threads, so the leak checker's stop of every
// thread at exit never meets a thread it cannot stop. The driver keeps the
// shaders it compiles in the build's folder: the hundreds of games the tests
// start compile the same few dozen (the GL device's own tests turn the cache
// off and compile theirs anew). Programs the tests start (the game) inherit
// it. Values already set by the caller stay, and what one test changes in it
// ends with the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "apps/compose/EngineServices.h"
#include "core/Paths.h"
#include "core/SErrorLog.h"
#include "platform/Platform.h"
#include "support/TestPaths.h"

// The count of suppressed driver leaks is not printed: a death test's child
// that ends after an earlier test loaded such a library would otherwise
// write it into the output the test reads.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" VL_SOURCE_DIR "/.ci/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
// The GL driver's dynamic thread-local blocks are not followed: their tracking
// hands the leak checker ranges it cannot read at exit. Freed memory stays with
// the allocator rather than going back to the system every few seconds: each
// return stops every core to flush its address cache, which cost a run of the
// game a third of its processor time (the software GL driver frees much in
// each frame), and nothing the checks find depends on it.
#define VL_ASAN_OPTIONS "intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1"
extern "C" const char* __asan_default_options() { return VL_ASAN_OPTIONS; }

extern char** environ;

namespace {
class SampleGameFolder : public ::testing::Environment {
 public:
  void SetUp() override { GameFolder = vltest::GameDir(); }
};

// Puts the environment back as each test found it: a test that points the
// display at an X server of its own (which ends with it) leaves the later
// tests of the program, and the games they start, on the headless one. The
// error texts a test queued go with it too: a later game of the program (a
// death test's child) would otherwise end with a report of them.
class EnvironmentKeeper : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    saved_ = Current();
    // The engine's program folder and the current folder are the process's
    // own (a test may set others until its end): the reports, logs and tree
    // dumps written there stay out of the build and of other processes' way.
    platform::SetProgramFolderForTests(vltest::ProgramDir());
    std::filesystem::current_path(vltest::ProgramDir());
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    ResetErrorReportForTests();
    for (const auto& [name, value] : Current())
      if (!saved_.contains(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_)
      if (const char* now = std::getenv(name.c_str()); !now || value != now) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static std::map<std::string, std::string> Current() {
    std::map<std::string, std::string> vars;
    for (char** p = environ; *p; ++p) {
      const std::string entry = *p;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return vars;
  }
  std::map<std::string, std::string> saved_;
};

const bool kEnvironmentSet = [] {
  const char* const defaults[][2] = {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"},
                                     {"SDL_AUDIODRIVER", "dummy"},     {"LP_NUM_THREADS", "4"},
                                     {"MESA_SHADER_CACHE_DIR", VL_SHADER_CACHE_DIR},
                                     {"LSAN_OPTIONS", "suppressions=" VL_SOURCE_DIR "/.ci/lsan.supp"},
                                     // The game programs the tests start read the options from here.
                                     {"ASAN_OPTIONS", VL_ASAN_OPTIONS}};
  for (const auto& d : defaults) setenv(d[0], d[1], 0);
  // Game data names its models relative to the game folder: the game's is
  // the folder it runs in, the tests' their own copy of the built sample
  // game (set when the tests start, after every global of the engine is made).
  ::testing::AddGlobalTestEnvironment(new SampleGameFolder);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentKeeper);
  // The engine's layers are bound as the program binds them at start-up.
  BindEngineServices();
  return true;
}();
}  // namespace
