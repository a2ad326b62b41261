// The sample game destroys its container: the wreck takes its place and the
// container is deleted after its longest destroy effect, without an error.
#include <gtest/gtest.h>
#include <string>

#include "support/TestSupport.h"

TEST(SampleDestruction, TheContainerLeavesAWreckAndIsDeletedAfterItsDestroyEffects) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "destruction");
  // The sample's own scripts; the tick reports the wreck once it is placed
  // and quits a few ticks after the container went.
  vltest::AfterSampleTicks(dir,
                           "  if world.containerDeleted then after = after + 1 end\n"
                           "  if after == 5 or ticks > 5000 then engine_Serv('game', 'quit') end",
                           "local phCommand = engine_PhCommand\n"
                           "function engine_PhCommand(id, command, ...)\n"
                           "  if command == 'startFluctuation' then\n"
                           "    log('wreck ' .. id .. ' unit ' .. engine_GetVar('obj.' .. id .. '.hex'))\n"
                           "  end\n"
                           "  return phCommand(id, command, ...)\n"
                           "end\n"
                           "local after = 0\n");
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 0) << out;
  EXPECT_NE(out.find("container destroyed: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("container deleted"), std::string::npos) << out;
  // The wreck was placed by the world with a render unit, and told to tumble.
  // It and the container's deletion fall due together, a second after the
  // destruction, so which of the two a frame reaches first is not asked.
  const size_t wreck = out.find("wreck dFx_");
  ASSERT_NE(wreck, std::string::npos) << out;
  EXPECT_EQ(out.find(" unit 0", wreck), std::string::npos) << out;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}
