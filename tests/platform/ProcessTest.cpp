// Starting other programs and the program folder.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(Process, AMissingProgramIsReportedNotSwallowed) {
  std::string error;
  EXPECT_FALSE(platform::StartProgram("/nonexistent/setup", {}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Process, ProgramFolderIsTheFolderOfTheRunningBinary) {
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

TEST(Process, InstanceLockRefusesASecondHolderInAnotherProcess) {
  ASSERT_TRUE(platform::AcquireInstanceLock("process-test-lock"));
  EXPECT_EXIT(std::exit(platform::AcquireInstanceLock("process-test-lock") ? 0 : 5), ::testing::ExitedWithCode(5), "");
}
