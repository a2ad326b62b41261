// The game's main window on an X server of its own, as the X server itself
// reports it: its client area is the size the settings name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "apps/XvfbGame.h"
#include "core/SettingsRecord.h"
#include "support/TestSupport.h"

namespace {

// The "Width:" or "Height:" number of xwininfo's text; -1 when it has none.
int XWinInfoNumber(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  int value = -1;
  if (at == std::string::npos || std::sscanf(text.c_str() + at + label.size(), "%d", &value) != 1) return -1;
  return value;
}

TEST(MainWindowRun, TheWindowsClientAreaIsTheSettingsSize) {
  struct Case {
    uint32_t width, height;
  };
  // The sample's own size, and one smaller than the display, so that the
  // size is the settings' and not the screen's.
  const Case cases[] = {{1024, 768}, {800, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string caption = "xvfb-window-" + std::to_string(c.width);
    vltest::XvfbGame game(caption);
    SettingsRecord record;
    ASSERT_EQ(ReadSettingsFile(game.Dir().File("config.bin"), record), SettingsReadResult::Ok);
    ASSERT_EQ(record.fullScreen, 0) << "the sample runs in a window";
    record.width = c.width;
    record.height = c.height;
    ASSERT_TRUE(WriteSettingsFile(game.Dir().File("config.bin"), record));
    game.AfterSampleTicks("  if n == 1 then testHold('up') engine_Serv('game', 'quit') end");
    ASSERT_TRUE(game.Start());
    ASSERT_EQ(game.NextLine(), "up") << game.ErrorLog();
    // Without a window manager the game's window is its client area.
    std::string info;
    ASSERT_EQ(vltest::RunProgram("xwininfo",
                                 "-display " + game.Display() + " -name '" + caption + "-" +
                                     std::to_string(getpid()) + "'",
                                 game.Dir().Path(), &info),
              0)
        << info;
    EXPECT_EQ(XWinInfoNumber(info, "Width:"), int(c.width)) << info;
    EXPECT_EQ(XWinInfoNumber(info, "Height:"), int(c.height)) << info;
    game.Go();
    EXPECT_TRUE(game.EndsWell());
  }
}

}  // namespace
