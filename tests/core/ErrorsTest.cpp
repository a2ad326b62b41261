/*
 * Checks what a reported error does: which flag letters queue its text, keep the display device or
 * end the process, and how Direct3D result codes become text. The fixture builds an engine on a
 * recording device and sends the logs to a temporary folder, so device releases, queued texts and
 * log lines can all be counted. Queue and report counters are shared by the whole process, so the
 * tests compare them before and after a call. Ending the process is tried in child processes,
 * whose exit code and report folder are then examined.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Errors.h"
#include "core/SErrorLog.h"
#include "platform/Platform.h"
#include "platform/RecordingDevice.h"
#include "render/RE_D3D.h"
#include "render/RE_TEngine.h"
#include "tests/core/LogTestSupport.h"

namespace {

// Counts the device releases through the release's wait.
int g_releases = 0;

// A render root on the recording device, and the text logs in a fresh folder.
class ReportErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the wait made during a device release, so a release can be counted without really
    // waiting.
    ReleaseDevicesSleep = [](uint32_t) { ++g_releases; };
    // The factory must be in place before InitDevices, which creates the device through it. It
    // captures this fixture, so TearDown has to remove it before the fixture goes.
    platform::SetDirect3DFactory([this](UINT) -> IDirect3D9* {
      return platform::CreateRecordingDirect3D(log_);
    });
    engine_ = new TEngineClass();
    EngineRoot() = engine_;
    engine_->Routine().InitDevices(nullptr);
    // Cleared after the set-up, so only releases caused by the test itself are counted.
    g_releases = 0;
  }
  void TearDown() override {
    // The global root is cleared before the engine is freed, so nothing can reach a dead engine
    // through it.
    EngineRoot() = nullptr;
    engine_->Free();
    D3DRoutineClass::ReleaseGlobals();
    platform::SetDirect3DFactory(nullptr);
  }
  std::shared_ptr<platform::RecordingLog> log_ = std::make_shared<platform::RecordingLog>();
  size_t Queued() const { return QueuedErrors().size(); }

  vltest::ScopedLogs logs_{true};
  TEngineClass* engine_ = nullptr;
};

TEST_F(ReportErrorTest, FlagsThatKeepTheGameRunning) {
  struct Case {
    const char* flags;
    int releases;
    size_t queued;
  } cases[] = {{"", 0, 0}, {"l", 0, 0}, {"m", 0, 1}, {"lm", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // Each case starts with the devices initialised again and the counter at zero, whatever the
    // case before it did.
    engine_->Routine().InitDevices(nullptr);
    g_releases = 0;
    size_t before = Queued();
    // The quoted flags make each text different, so a log line left by an earlier case can't
    // satisfy the search below.
    std::string text = std::string("fault with flags '") + c.flags + "'";
    ReportError(text, c.flags);
    EXPECT_EQ(g_releases, c.releases);
    EXPECT_EQ(Queued() - before, c.queued);
    if (c.queued) {
      EXPECT_EQ(QueuedErrors().back(), text);
    }
    std::string errlog = logs_.Read("errlog.txt");
    // Every flag set here writes to errlog.txt, even the empty one; only "m" also puts the text in
    // the queue.
    EXPECT_NE(errlog.find(": " + text + "\n"), std::string::npos) << errlog;
  }
}

// The game goes on after "m" reports, and so does its display.
TEST_F(ReportErrorTest, RepeatedMKeepsTheDeviceAndQueuesEveryText) {
  IDirect3DDevice9* device = d3dd;
  ASSERT_NE(device, nullptr);
  size_t before = Queued();
  ReportError("first", "m");
  ReportError("second", "m");
  EXPECT_EQ(g_releases, 0);
  EXPECT_EQ(d3dd, device);
  ASSERT_EQ(Queued() - before, 2u);
  // The queue may already hold texts of earlier tests, so "second" is looked up relative to the
  // old size.
  EXPECT_EQ(QueuedErrors()[before + 1], "second");
}

TEST(ReportError, MWithoutARenderEngineOnlyQueues) {
  TEngineClass* saved = EngineRoot();
  // With no engine there is no device to consider, and the report must still reach the queue.
  EngineRoot() = nullptr;
  size_t before = QueuedErrors().size();
  ReportError("before the device", "m");
  EXPECT_EQ(QueuedErrors().size(), before + 1);
  EngineRoot() = saved;
}

// "h" ends the process through shutdown; queued texts are written to the report first.
TEST(ReportErrorDeathTest, HShutsDownAndWritesTheReportOfQueuedTexts) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folders
  // Nothing queued before: whatever ran earlier in this process, only the
  // texts of the case itself make a report.
  ResetErrorReportForTests();
  struct Case {
    const char* flags;
    bool queues;
  } cases[] = {{"mhl", true}, {"mh", true}, {"h", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    vltest::TempDir program;
    const bool report = c.queues;
    // The child has its own copy of the queue, so a text queued there never reaches the parent or
    // the next case. It exits with 1 when a report was due and with 0 otherwise; the empty pattern
    // accepts whatever it prints.
    EXPECT_EXIT(
        {
          platform::SetProgramFolderForTests(program.Path());
          ReportError("TCore.Tick: test fault", c.flags);
          std::_Exit(99);  // not reached: "h" does not return
        },
        ::testing::ExitedWithCode(report ? 1 : 0), "");
    std::filesystem::path folder = std::filesystem::path(program.Path()) / "Logs" / "ErrorLogs";
    int written = 0;
    // For plain "h" the folder may not exist, and a directory_iterator on a missing folder throws.
    if (std::filesystem::exists(folder)) {
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        ++written;
        std::ifstream f(e.path());
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("TCore.Tick: test fault") != std::string::npos, c.queues) << text;
      }
    }
    EXPECT_EQ(written, report ? 1 : 0);
  }
}

TEST(DXErrorText, KnownCodesHaveNameAndDescriptionOthersTheMissingLibraryText) {
  EXPECT_EQ(DXErrorText(static_cast<int32_t>(0x8876086Cu)),
            "D3DERR_INVALIDCALL\n(The method call is invalid. For example, a parameter may have an invalid value.)");
  // An unknown code appears in the text as eight upper-case hex digits, and the same sentence
  // serves as both name and description.
  const std::string missing = "dxerr9ab.dll library is not found. Description for 0x8876ABCD is not available.";
  EXPECT_EQ(DXErrorText(static_cast<int32_t>(0x8876ABCDu)), missing + "\n(" + missing + ")");
}

TEST(ReportHR, TextCrAndTheErrorText) {
  ReportHR("CreateTexture", static_cast<int32_t>(0x8876ABCDu), "");
  // A carriage return, not a line feed, separates the caller's text from the error text, whose own
  // parts are separated by a line feed.
  EXPECT_EQ(ReportedErrors().lastText, "CreateTexture\r" + DXErrorText(static_cast<int32_t>(0x8876ABCDu)));
  EXPECT_EQ(ReportedErrors().lastFlags, "");
}

TEST(CheckHR, ReportsEveryNonZeroResult) {
  struct Case {
    int32_t hr;
    // Any value but 0 is reported, so 1 counts as well, although a positive HRESULT is formally a
    // success code.
    bool reported;
  } cases[] = {{0, false}, {1, true}, {0x0876086F, true}, {static_cast<int32_t>(0x8876086Cu), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hr);
    int before = ReportedErrors().reports;
    CheckHR(c.hr, "Present", "");
    EXPECT_EQ(ReportedErrors().reports - before, c.reported ? 1 : 0);
    if (c.reported) {
      EXPECT_EQ(ReportedErrors().lastText, "Present\r" + DXErrorText(c.hr));
    }
  }
}

}  // namespace
