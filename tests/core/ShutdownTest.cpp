// The orderly end: it runs once, even when an error report re-enters it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "platform/Platform.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"

namespace {

int ReportFiles(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder + "/Logs/ErrorLogs", ec);
       !ec && it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// Reports an error that ends the game when the core announces its end.
class FaultyListener : public TEngineObject {
 public:
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    if (code == EM_SENDER_IS_DELETED) ReportError("listener fault during shutdown", "mhl");
    TEngineObject::Message(sender, code, param);
  }
};

TEST(ShutdownDeath, AReportRaisedInsideShutdownEndsWithOneReportFile) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        platform::SetProgramFolderForTests(dir.Path());
        Core() = new TCore();
        Core()->AddSubscriber(new FaultyListener);
        TCore::Shutdown();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReportFiles(dir.Path()), 1);
}

TEST(ShutdownDeath, ACleanEndWritesNoReportAndRunsTheProfileSave) {
  vltest::TempDir dir;
  EXPECT_EXIT(
      {
        platform::SetProgramFolderForTests(dir.Path());
        Core() = new TCore();
        LuaInit();
        LuaMachine()->RunCommand("iProfiles = {} function iProfiles.Save() io.stderr:write('profile saved') end");
        TCore::Shutdown();
      },
      ::testing::ExitedWithCode(0), "profile saved");
  EXPECT_EQ(ReportFiles(dir.Path()), 0);
}

TEST(LuaQuoting, OutsideTextStaysDataInsideAStatement) {
  // A machine this test makes is freed at its end: a later death test's child
  // would otherwise inherit it unreachable and end with a leak report.
  TLuaMachine* before = LuaMachine();
  LuaInit();
  const std::string nasty[] = {"plain", "", "a\"b", "end) os = 1 --", "back\\slash\\", "line\nbreak\r",
                               std::string("nul\0inside", 10), "\"..error('x')..\"", "[[long]]", "\x01\x7f\xff"};
  for (const auto& text : nasty) {
    LuaMachine()->RunCommand("v = nil");
    LuaMachine()->RunCommand("v = " + LuaQuote(text));
    EXPECT_EQ(EvalLuaString("v"), text);
  }
  if (!before) {
    delete LuaMachine();
    LuaMachine() = nullptr;
  }
}

}  // namespace
