// The script switches of wide-screen video and post-processing parameters.
#include <gtest/gtest.h>

#include <string>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/SettingsRecord.h"
#include "render/RE_PPEngine.h"
#include "render/RE_VideoRenderer.h"
#include "support/ReportCapture.h"
#include "tests/core/LogTestSupport.h"

namespace {

// Calls the two switches from scripts and checks the state or the log they leave. Wide-screen
// video is read back through VideoWideScreen. Post-processing runs with no effect loaded, so the
// parameters that get through are counted by their lines in errlog.txt. The post-processing tests
// change a setting shared by the whole process, so they save it first and write it back at the
// end.
class RenderSwitchFuncs : public ::testing::Test {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
};

TEST_F(RenderSwitchFuncs, WideScreenVideoIsOnOnlyForOne) {
  struct Case {
    const char* call;
    bool wide;
  };
  // Only 1, as a number or as text, switches it on; 'true' does not. The expected values
  // alternate, so from the second case on a call that changed nothing would fail.
  for (const Case& c : {Case{"engine_SetVideoWideScreen('1')", true}, Case{"engine_SetVideoWideScreen('true')", false},
                        Case{"engine_SetVideoWideScreen(1)", true}, Case{"engine_SetVideoWideScreen('0')", false}}) {
    Lua(c.call);
    EXPECT_EQ(VideoWideScreen(), c.wide) << c.call;
  }
}

TEST_F(RenderSwitchFuncs, PostProcessParametersNeedTheSettingTheEffectAndTheEnabledArgument) {
  // Without an effect the manager logs each parameter as unknown: the log
  // shows which calls reached it.
  const uint8_t saved = Settings().postProcess;
  struct Case {
    uint8_t setting;
    bool failed;
    const char* enabled;
    int reaching;  // parameters that reach the manager
  };
  // Two parameters get through only when the setting is on, no failure is flagged and the argument
  // is 1 or TRUE. Each later case breaks one of these conditions and expects none.
  const Case cases[] = {{1, false, "1", 2}, {1, false, "TRUE", 2}, {1, false, "0", 0}, {1, false, "yes", 0},
                        {0, false, "1", 0}, {1, true, "1", 0}};
  for (const Case& c : cases) {
    Settings().postProcess = c.setting;
    PostProcessFailed() = c.failed;
    // Each case needs its own log, or the lines of an earlier case would be counted again.
    vltest::ScopedLogs logs(true);
    // The fourth argument is the enabled one; the pairs a = 1 and b = (1 2) follow it.
    Lua(std::string("engine_UpdatePostProcess('', 'fx', '', '") + c.enabled + "', 'a', '1', 'b', '(1 2)')");
    const std::string log = logs.Read("errlog.txt");
    int reached = 0;
    for (const char* name : {"(a)", "(b)"})
      if (log.find(std::string("_SetupEffectParam: parametr with name") + name + " not found") != std::string::npos)
        ++reached;
    EXPECT_EQ(reached, c.reaching) << int(c.setting) << c.failed << c.enabled;
  }
  PostProcessFailed() = false;
  Settings().postProcess = saved;
}

// Pairs start at the fifth argument and need a value: six arguments set one.
TEST_F(RenderSwitchFuncs, PostProcessPairsStopBeforeTheLastArgument) {
  const uint8_t saved = Settings().postProcess;
  Settings().postProcess = 1;
  PostProcessFailed() = false;
  struct Case {
    // With seven arguments 'b' has no value and is dropped, so one parameter is set; eight
    // arguments set two. The number 2 also counts as enabled here.
    const char* call;
    int reaching;
  } cases[] = {{"engine_UpdatePostProcess('', 'fx', '', 'true', 'a', '1')", 1},
               {"engine_UpdatePostProcess('', 'fx', '', 'false', 'a', '1')", 0},
               {"engine_UpdatePostProcess('', 'fx', '', 'true', 'a', '1', 'b')", 1},
               {"engine_UpdatePostProcess('', 'fx', '', 2, 'a', '1', 'b', '2')", 2},
               {"engine_UpdatePostProcess('', 'fx', '', 'true', 'a')", 0}};
  for (const Case& c : cases) {
    vltest::ScopedLogs logs(true);
    Lua(c.call);
    const std::string log = logs.Read("errlog.txt");
    int reached = 0;
    // Counts every parameter line whatever its name; searching on from one character past a match
    // cannot find the same line again.
    for (size_t at = log.find("_SetupEffectParam"); at != std::string::npos; at = log.find("_SetupEffectParam", at + 1))
      ++reached;
    EXPECT_EQ(reached, c.reaching) << c.call;
  }
  Settings().postProcess = saved;
}

}  // namespace
