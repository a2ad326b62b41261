// The sample menu's motion through the game's own start-up, in frames of
// exactly 30 ms: the title fades in and breathes, the noise behind it
// splashes, the hint types itself, a new game announces the mission with a
// title and its task (the status display waiting for the player's ship), and
// back in the menu the buttons slide in one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "support/TestSupport.h"
#include "ui/IE_SensNode.h"
#include "ui/IE_TitleNode.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kNewGameFrame = 80;
constexpr int kBackFrame = 220;
constexpr int kLastFrame = 270;

template <class T>
T* Node(const char* name) {
  uint8_t fault = 0;
  return Desktop() ? dynamic_cast<T*>(Desktop()->GetChild(fault, name, false)) : nullptr;
}

// In the child: one line a frame of the title's opacity in percent, the
// hint's typed length, the noise level, the mission title's state, the
// buttons' left edges, whether the player has a ship and whether the status
// display (the gauges under "Status") is shown.
[[noreturn]] void WatchTheMenu(const vltest::TempDir& dir) {
  vltest::StartGameHere(dir);
  std::ofstream out(dir.File("menu.txt"));
  for (int frame = 0; frame <= kLastFrame; ++frame) {
    if (frame == kNewGameFrame) LuaMachine()->RunCommand("iMenu.NewGame()");
    if (frame == kBackFrame) LuaMachine()->RunCommand("iMenu.Back()");
    Core()->FrameWithTime(30);
    auto* title = Node<TLabelNode>("MenuTitle");
    auto* hint = Node<TTypeNode>("MenuHint");
    auto* noise = Node<TNoiseGenerator>("MenuNoise");
    auto* mission = Node<TTitleNode>("MissionTitle");
    auto* task = Node<TTitleNode>("MissionTask");
    if (!title || !hint || !noise || !mission || !task) {
      out << "missing\n";
      continue;
    }
    out << frame << ' ' << static_cast<int>(title->EffectiveOpacity() * 100 + 0.5f) << ' ' << hint->GetText().size()
        << ' ' << noise->NoiseLevel() << ' ' << (mission->Visible() ? 1 : 0) << (mission->Ticked() ? 1 : 0)
        << (task->Visible() ? 1 : 0);
    for (const char* b : {"NewGameButton", "OptionsButton", "ExitButton"}) out << ' ' << Node<TRectNode>(b)->Left();
    auto* status = Node<TSensNode>("Status");
    out << ' ' << (EvalLuaString("engine_GetVar('player.ship')").empty() ? 0 : 1) << ' '
        << (status && status->Visible() ? 1 : 0);
    out << '\n';
  }
  out.close();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

struct Frame {
  int n = 0, opacity = 0, typed = 0, noise = 0;
  std::string mission;
  int left[3] = {};
  int ship = -1, status = -1;
};

TEST(MenuMotionDeath, TheMenuTitleHintNoiseMissionTitleAndButtonsMoveInTheRunningGame) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "menu-motion");
  vltest::AfterSampleTicks(dir, "", vltest::PrintTo("printed.txt"));
  EXPECT_EXIT(WatchTheMenu(dir), ::testing::ExitedWithCode(0), "");
  const std::string text = dir.Read("menu.txt");
  std::vector<Frame> frames;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    ASSERT_NE(l, "missing") << text;
    Frame f;
    std::istringstream s(l);
    s >> f.n >> f.opacity >> f.typed >> f.noise >> f.mission >> f.left[0] >> f.left[1] >> f.left[2] >> f.ship >>
        f.status;
    frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), static_cast<size_t>(kLastFrame + 1)) << text;

  // 1. The title fades in over its first 1.2 seconds, then breathes between
  // 55 and 100 percent.
  EXPECT_LT(frames[0].opacity, 50) << text;
  const auto faded = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.opacity == 100; });
  ASSERT_NE(faded, frames.end()) << text;
  EXPECT_LE(faded->n, 45) << text;
  for (auto f = frames.begin() + 1; f != faded; ++f) EXPECT_GE(f->opacity, (f - 1)->opacity) << f->n;
  int low = 100;
  for (auto f = faded; f != frames.begin() + kNewGameFrame; ++f) low = std::min(low, f->opacity);
  EXPECT_LT(low, 90) << text;
  EXPECT_GE(low, 55) << text;

  // 2. The noise splashes when the title is in, then falls back to its basic level.
  EXPECT_EQ(frames[10].noise, 12);
  EXPECT_EQ(faded->noise, 45) << text;
  EXPECT_EQ(frames[kNewGameFrame - 1].noise, 12) << text;

  // 3. The hint types itself a character at a time to its whole length.
  const size_t whole = std::string("New game flies the sample mission").size();
  int partial = 0;
  for (const Frame& f : frames) partial += f.typed > 0 && f.typed < static_cast<int>(whole);
  EXPECT_GT(partial, 5) << text;
  EXPECT_EQ(frames[kNewGameFrame - 1].typed, static_cast<int>(whole)) << text;

  // 4. The mission title is shown by the new game (its task too), and is
  // hidden and unticked 3.5 seconds later.
  // Before: both hidden (the title's own tick state is its default).
  EXPECT_EQ(frames[kNewGameFrame - 1].mission[0], '0');
  EXPECT_EQ(frames[kNewGameFrame - 1].mission[2], '0');
  EXPECT_EQ(frames[kNewGameFrame + 20].mission, "111") << text;
  EXPECT_EQ(frames[kBackFrame - 1].mission, "000") << text;

  // 4b. In the game the status display shows only while the player has a
  // ship: under the mission's title, before the pilot takes the ship, no
  // gauge is drawn (an unfilled scale would read as a full alarm-red block
  // with no number), and from the tick the ship is the player's the gauges
  // show. This run has frames of both.
  int titleWithoutShip = 0, withShip = 0;
  for (int n = kNewGameFrame + 1; n < kBackFrame; ++n) {
    const Frame& f = frames[n];
    EXPECT_EQ(f.status, f.ship) << n << "\n" << text;
    titleWithoutShip += f.mission[0] == '1' && f.ship == 0;
    withShip += f.ship == 1;
  }
  EXPECT_GT(titleWithoutShip, 0) << text;
  EXPECT_GT(withShip, 0) << text;

  // 5. Back in the menu, the buttons slide in from the left, each after the one above it.
  const Frame& back = frames[kBackFrame];
  EXPECT_LT(back.left[0], 362);
  EXPECT_EQ(back.left[1], -300);
  EXPECT_EQ(back.left[2], -300);
  const Frame& midway = frames[kBackFrame + 12];
  EXPECT_EQ(midway.left[0], 362) << text;
  EXPECT_LT(midway.left[2], 362) << text;
  const Frame& last = frames.back();
  for (int b = 0; b < 3; ++b) EXPECT_EQ(last.left[b], 362) << b;

  // 6. The scripts heard each end.
  const std::string printed = dir.Read("printed.txt");
  for (const char* line : {"menu: title in", "menu: hint typing", "hud: mission title shown", "menu: buttons in place"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
