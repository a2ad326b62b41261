// The game program on an X server of its own (Xvfb): the sample's view from
// the player ship's cockpit and its chase view behind the ship, each taken as
// a screenshot of the whole display while the game holds still for it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Shot;

// Pixels of the screen's lower middle (below the line of sight, where the
// cockpit's dashboard is) that are not the dark of space.
int LitBelowTheMiddle(const Shot& s) {
  int lit = 0;
  for (int y = s.height * 3 / 4; y < s.height; ++y)
    for (int x = s.width / 4; x < s.width * 3 / 4; ++x) {
      const uint8_t* p = s.At(x, y);
      lit += p[0] + p[1] + p[2] > 3 * 0x30;
    }
  return lit;
}

TEST(CockpitScreenshot, TheCockpitViewAndTheChaseViewDifferOnXvfb) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "xvfb-cockpit");
  // The sample's scripts; three frames into each view the tick says which
  // view shows and waits for the test's go-ahead, read from a pipe. The
  // player's clock is held back until the cockpit has shown three frames,
  // whatever the frame times.
  vltest::AfterSampleTicks(dir,
                           "  local function say(text)\n"
                           "    local f = io.open('said.fifo', 'w') f:write(text .. '\\n') f:close()\n"
                           "    local g = io.open('go.fifo', 'r') g:read('*l') g:close()\n"
                           "  end\n"
                           "  local view = pilot.step > 0 and pilot.view or ''\n"
                           "  if pilot.cockpitShown and view == 'chase' then view = 'chase again' end\n"
                           "  if view ~= shotView then shotView, shotFrames = view, 0 end\n"
                           "  shotFrames = shotFrames + 1\n"
                           "  if view == 'cockpit' and shotFrames < 3 then pilot.time = 0 end\n"
                           "  if shotFrames == 3 and (view == 'cockpit' or view == 'chase again') then\n"
                           "    say(view)\n"
                           "    if view == 'chase again' then engine_Serv('game', 'quit') end\n"
                           "  end");
  ASSERT_EQ(mkfifo(dir.File("go.fifo").c_str(), 0600), 0);
  vltest::XvfbGame game(dir);
  std::string failure;
  ASSERT_TRUE(game.Start(failure)) << failure;
  Shot shots[2];
  std::string heard[2], out;
  for (int i = 0; i < 2; ++i) {
    heard[i] = game.NextLine();
    if (heard[i].empty()) break;
    game.Screenshot(shots[i], out);
    std::ofstream(dir.File("go.fifo")) << "go\n";
  }
  const int status = game.WaitEnd(120);
  ASSERT_EQ(heard[0], "cockpit") << dir.Read("logs/errlog.txt");
  ASSERT_EQ(heard[1], "chase again") << dir.Read("logs/errlog.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  for (const Shot& s : shots) ASSERT_EQ(s.width * s.height, 1024 * 768) << out;
  // The two views differ over much of the screen, and the cockpit's lit
  // dashboard fills the lower middle (where the chase view shows the scene).
  EXPECT_GT(vltest::ChangedPixels(shots[0], shots[1]), 1024 * 768 / 10);
  EXPECT_GT(LitBelowTheMiddle(shots[0]), 192 * 512 * 3 / 4);
}

}  // namespace
