// Runs code that may end the game through an "mhl" report and answers the
// report's text instead of ending the test program.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>

#include "core/Errors.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

class ReportCatcher {
 public:
  ReportCatcher() {
    setenv("VL_NO_OPEN", "1", 0);
    platform::SetProgramFolderForTests(dir_.Path());
    vltest::ThrowOnHalt();
  }
  ~ReportCatcher() {
    platform::SetHaltHandler(nullptr);
    platform::SetProgramFolderForTests("");
  }
  // The text of the report that ended the game, or "" when the code ran through.
  std::string Halting(const std::function<void()>& f) {
    try {
      f();
    } catch (const vltest::HaltCalled&) {
      return ReportedErrors().lastText + " [" + ReportedErrors().lastFlags + "]";
    }
    return "";
  }

 private:
  vltest::TempDir dir_;
};
