// The game program on the sample game folder makes the interface's preview
// viewports of its script: the pilot's talking head (a morph-animated
// object with its parts) and the cargo pod, without an error line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Handles.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(SamplePreviewsRun, TheSampleScriptMakesTheHeadAndItemPreviews) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-previews");
  vltest::AfterSampleTicks(dir,
                           "  if n == 3 then\n"
                           "    local f = io.open('flare.txt', 'w') "
                           "f:write(mesh.exp_decor_antenna.flares[1].texture_interface) f:close()\n"
                           "    engine_Serv('game', 'quit')\n"
                           "  end");
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::string log = dir.Read("logs/log.txt");
  // The head read its animation and the extra parts of its entry; the item
  // those of the items' scene.
  EXPECT_NE(log.find("pilot.cma"), std::string::npos) << log;
  EXPECT_NE(log.find("--------------------: pilot"), std::string::npos) << log;
  EXPECT_NE(log.find("--------------------: items_scene"), std::string::npos) << log;
  // The antenna's flare texture went back to the script as a handle.
  uint32_t handle = 0;
  EXPECT_TRUE(ParseHandleText(dir.Read("flare.txt"), handle)) << dir.Read("flare.txt");
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
}

}  // namespace
