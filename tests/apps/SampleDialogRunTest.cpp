// The sample dialog in the running game: the sample's check opens
// data/Dialogs/intro.txt through its dialog panel, picks answers and writes
// every record down to the dialog's end; on an X server of its own the panel
// shows the keeper's line and the answer buttons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "apps/XvfbGame.h"
#include "support/TestSupport.h"

namespace {

using vltest::Lines;

TEST(SampleDialog, TheIntroDialogRunsToItsEndThroughThePanelTwice) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-dialog");
  // Two walks: the trade question, then the thanks, each closed by the
  // keeper's reply's own answer; each record goes to dialog.txt with the
  // panel's visibility, the notes of the dialog's library script last.
  vltest::AfterSampleTicks(
      dir,
      "  if n == 2 then\n"
      "    for _, walk in ipairs({ {1, 1}, {2, 1} }) do\n"
      "      note(iDialog.Open('intro.txt', 'pilot', 'self'))\n"
      "      for _, choice in ipairs(walk) do note(iDialog.Choose(choice)) end\n"
      "    end\n"
      "    trace:write('notes ', dialogState.notes, ' visits ', dialogState.visits, '\\n')\n"
      "    trace:close()\n"
      "    engine_Serv('game', 'quit')\n"
      "  end",
      "local trace = io.open('dialog.txt', 'w')\n"
      "local function note(record) trace:write(get_visible('DialogPanel'), ' ', record, '\\n') end\n");
  std::string out;
  ASSERT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::vector<std::string> lines = Lines(dir.Read("dialog.txt"));
  const std::string keeper = "NPCName=Ilse Varga^NPCDuty=Dock keeper^NPCHead=keeper^NPCCue=";
  const std::string greeting = "1 " + keeper;
  const std::string answers = "^Answer_1=What do you sell?^Answer_2=Thank you.^Answer_3=Goodbye.^";
  ASSERT_EQ(lines.size(), 7u) << dir.Read("dialog.txt") << out;
  // The keeper greets with a line of greetings.txt, the pilot's name in it.
  for (int i : {0, 3}) {
    EXPECT_EQ(lines[i].rfind(greeting, 0), 0u) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(answers)) << lines[i];
    EXPECT_NE(lines[i].find(", pilot."), std::string::npos) << lines[i];
  }
  const std::pair<size_t, std::string> expected[] = {
      {1, "1 " + keeper + "Fuel at 13 credits a tonne.^Answer_1=Goodbye.^"},
      {2, "0 "},  // the end: the empty record, the panel closed
      {4, "1 " + keeper + "You are welcome, pilot.^Answer_1=Goodbye.^"},
      {5, "0 "},
      {6, "notes greet;trade;greet; visits 2"},
  };
  for (const auto& [i, text] : expected) EXPECT_EQ(lines[i], text) << i;
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

TEST(SampleDialog, ThePanelShowsTheLineAndTheAnswerButtonsOnXvfb) {
  vltest::XvfbGame game("xvfb-dialog");
  // In the game (the menu closed), one shot without the panel and one with it.
  game.AfterSampleTicks(
      "  if n == 2 then iMenu.NewGame() end\n"
      "  if n == 4 then testHold('closed') end\n"
      "  if n == 5 then iDialog.Open('intro.txt', 'pilot', 'self') end\n"
      "  if n == 7 then testHold('open') engine_Serv('game', 'quit') end");
  ASSERT_TRUE(game.Start());
  std::vector<vltest::Shot> shots;
  ASSERT_TRUE(game.ShotsAtLines({"closed", "open"}, shots, true));
  EXPECT_TRUE(game.EndsWell());

  // The answer buttons' blue fill (F0203048 over the scene) in the first
  // three button places, none in the sixth (three answers); the keeper's
  // white line in its label (the game's post-processing dims it to a light grey).
  auto fill = [](const uint8_t* p) { return std::abs(p[0] - 32) <= 10 && std::abs(p[1] - 48) <= 10 && std::abs(p[2] - 72) <= 10; };
  auto light = [](const uint8_t* p) { return p[0] > 140 && p[1] > 140 && p[2] > 140; };
  const vltest::Rect button1{132, 492, 892, 526}, button3{132, 572, 892, 606}, button6{132, 692, 892, 726};
  const vltest::Rect line{132, 428, 892, 484};
  const int buttonArea = (892 - 132) * 34;
  EXPECT_LT(shots[0].Count(button1, fill), buttonArea / 10);
  EXPECT_GT(shots[1].Count(button1, fill), buttonArea / 2);
  EXPECT_GT(shots[1].Count(button3, fill), buttonArea / 2);
  EXPECT_LT(shots[1].Count(button6, fill), buttonArea / 10);
  EXPECT_GT(shots[1].Count(line, light), 40);
}

}  // namespace
