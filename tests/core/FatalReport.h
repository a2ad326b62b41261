// Death-test helper: a fatal report ("mhl") ends the child with code 3 and
// prints the last reported text, so EXPECT_EXIT can match it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Errors.h"
#include "platform/Platform.h"

namespace vltest {
inline void HaltPrintsLastReport(const std::string& programFolder) {
  platform::SetProgramFolderForTests(programFolder);
  platform::SetHaltHandler([](int) {
    std::fprintf(stderr, "last report: %s\n", ReportedErrors().lastText.c_str());
    std::fflush(stderr);
    std::_Exit(3);
  });
}
}  // namespace vltest
