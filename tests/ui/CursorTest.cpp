// The interface cursor: moves clamped to the layout with their fractions
// kept and told to the scripts, the centre cursor of the game, the images
// shown one at a time, changes by name, the sequencer's markers and the
// script services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "core/LuaEval.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_desktop.h"

namespace {

class CursorFixture : public uitest::FreshDesktop {
 public:
  void SetUp() override {
    FreshDesktop::SetUp();
    Lua("log='' iCursor={SetPos=function(x,y) log=log..x..','..y..';' end} "
        "iGame={ParseCheatCode=function() end}");
    Lua("run('insert', 'CursorLayer', 'desktop', '', 'TMegaButton')\n"
        "for _, n in ipairs({'arrow', 'cross', 'hand'}) do run('insert', n, 'CursorLayer', '', 'TImageNode') end\n"
        "run('insert', 'SequencerLayer', 'desktop', '', 'TMegaButton')\n"
        "for n = 1, 7 do run('insert', 'Sequencer_' .. n, 'SequencerLayer', '', 'TMegaButton') end\n");
    cursor = TICursor();
    cursor.Init();
  }
  void TearDown() override {
    cursor = TICursor();
    CursorSequencer() = TCursorSequencer();
    FreshDesktop::TearDown();
  }
  TImageNode* Image(const std::string& name) { return Find<TImageNode>(name); }
  TICursor& cursor = Cursor();

};

TEST_F(CursorFixture, MovesAreClampedToTheLayoutKeepTheirFractionsAndAreToldToTheScripts) {
  struct Case {
    const char* what;
    int select;
    int x, y;  // the start
    float dx, dy;
    int getX, getY;
    float keptX, keptY;
    const char* told;
  };
  const Case cases[] = {
      {"left edge", 0, 10, 383, -50, 0, 0, 383, 0, 383, "0,383;"},
      {"a fraction", 0, 100, 200, 0.6f, 0, 100, 200, 100.6f, 200, "100,200;"},
      {"bottom right", 0, 1000, 700, 100, 100, 1023, 767, 1023, 767, "1023,767;"},
      {"top", 2, 500, 5, 0, -20.5f, 500, 0, 500, 0, "500,0;"},
      {"the centre cursor", 1, 100, 100, 10, 10, 511, 383, 110, 110, "511,383;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cursor.Select(c.select);
    cursor.SetX(c.x);
    cursor.SetY(c.y);
    EXPECT_EQ(TakeLog(), "");  // placing is not a move
    cursor.Move(c.dx, c.dy);
    EXPECT_EQ(cursor.GetX(), c.getX);
    EXPECT_EQ(cursor.GetY(), c.getY);
    EXPECT_FLOAT_EQ(cursor.X(), c.keptX);
    EXPECT_FLOAT_EQ(cursor.Y(), c.keptY);
    EXPECT_EQ(TakeLog(), c.told);
  }
  // The fraction kept: a second 0.6 from 100 reads 101.
  cursor.Select(0);
  cursor.SetX(100);
  cursor.Move(0.6f, 0);
  cursor.Move(0.6f, 0);
  EXPECT_EQ(cursor.GetX(), 101);
}

TEST_F(CursorFixture, PlacingIsNotClampedAndTheImageStandsAtTheCursorOrTheCentre) {
  cursor.SetX(2000);
  cursor.SetY(-5);
  EXPECT_EQ(cursor.GetX(), 2000);
  EXPECT_EQ(cursor.GetY(), -5);
  EXPECT_EQ(Image("arrow")->Left(), 2000);
  EXPECT_EQ(Image("arrow")->Top(), -5);
  cursor.Select(1);
  EXPECT_EQ(cursor.GetX(), 511);
  EXPECT_EQ(Image("cross")->Left(), 511);
  EXPECT_EQ(Image("cross")->Top(), 383);
  // The distance is the stored point's, the centre cursor's too.
  cursor.SetX(103);
  cursor.SetY(104);
  EXPECT_EQ(cursor.DistanceFrom(100, 100), 5);
  EXPECT_EQ(cursor.DistanceFromCentre(), 494);
}

TEST_F(CursorFixture, OneImageIsShownAndTickedAtATime) {
  struct Case {
    int select;
    bool arrow, cross, hand;
  } cases[] = {{0, true, false, false}, {2, false, false, true}, {1, false, true, false}};
  for (const Case& c : cases) {
    cursor.Select(c.select);
    EXPECT_EQ(cursor.Selected(), c.select);
    const bool shown[] = {c.arrow, c.cross, c.hand};
    const char* names[] = {"arrow", "cross", "hand"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Image(names[i])->Visible(), shown[i]) << c.select << names[i];
      EXPECT_EQ(Image(names[i])->Ticked(), shown[i]) << c.select << names[i];
    }
  }
  // A bad index is the tree's fault.
  EXPECT_EQ(vltest::FirstReport([&] { cursor.Select(7); }), "TSimpleNode.GetChild fault: incorect index: 7");
}

TEST_F(CursorFixture, ChangeSelectsByNameAndReportsAnUnknownNameOnce) {
  cursor.Change("hand");
  EXPECT_EQ(cursor.Selected(), 2);
  cursor.Select(0);
  cursor.Change("hand");  // the name did not change: nothing
  EXPECT_EQ(cursor.Selected(), 0);
  EXPECT_EQ(vltest::Reports([&] { cursor.Change("sword"); }),
            std::vector<std::string>{"TICursor.Change fault: wrong cursor name - sword"});
  EXPECT_EQ(cursor.CursorName(), "sword");
  EXPECT_TRUE(vltest::Reports([&] { cursor.Change("sword"); }).empty());
}

TEST_F(CursorFixture, InitWithoutCursorImagesReports) {
  Lua("run('delete', 'arrow') run('delete', 'cross') run('delete', 'hand')");
  DestroyManager().Process();
  EXPECT_EQ(vltest::FirstReport([&] { cursor.Init(); }), "TICursor.Init fault: no cursor to load");
}

TEST_F(CursorFixture, TheScriptServicesDriveTheCursorAndTheSequencer) {
  Lua("engine_Serv('CURSOR', 'INIT')");
  EXPECT_EQ(cursor.Selected(), 0);
  Lua("engine_Serv('CURSOR', 'SETPOS', '12', 'x')");
  EXPECT_EQ(cursor.GetX(), 12);
  EXPECT_EQ(cursor.GetY(), 0);  // malformed: 0
  Lua("engine_Serv('CURSOR', 'CHANGE', 'hand')");
  EXPECT_EQ(cursor.Selected(), 2);
  Lua("engine_Serv('CURSOR', 'HIDE')");
  EXPECT_FALSE(Image("CursorLayer")->Visible());
  Lua("engine_Serv('CURSOR', 'SHOW')");
  EXPECT_TRUE(Image("CursorLayer")->Visible());
  TSensNode* layer = CursorSequencer().Layer()->AsSens();
  ASSERT_NE(layer, nullptr);
  for (int n = 1; n <= 7; ++n) EXPECT_NE(CursorSequencer().Element(n), nullptr) << n;
  struct Case {
    const char* command;
    bool on;
  } cases[] = {{"SHOW", true}, {"HIDE", false}, {"SHOW", true}};
  for (const Case& c : cases) {
    Lua(std::string("engine_Serv('SEQUENCER', '") + c.command + "')");
    EXPECT_EQ(layer->Visible(), c.on);
    EXPECT_EQ(layer->Ticked(), c.on);
  }
}

TEST_F(CursorFixture, AMissingSequencerElementIsReportedByItsNameThenAsTheFaultThatEndsTheGame) {
  Lua("run('delete', 'Sequencer_4')");
  DestroyManager().Process();
  EXPECT_EQ(vltest::Reports([&] { CursorSequencer().Init(); }),
            (std::vector<std::string>{"TSimpleNode.ChildByName fault: incorect name: Sequencer_4",
                                      "TCursorSequencer.Init fault: sequencer element not found"}));
}

TEST_F(CursorFixture, TheMouseMovesTheCursorAndTheGameSelectsTheCentreCursor) {
  cursor.SetX(300);
  cursor.SetY(300);
  desk->SetMode(2);
  desk->MouseMove(10, -4);  // 1.5 times outside the game
  EXPECT_EQ(TakeLog(), "315,294;");
  EXPECT_EQ(desk->cursorX, 315);
  EXPECT_EQ(desk->cursorY, 294);
  desk->SetMode(1);
  desk->MouseMove(10, 0);
  EXPECT_EQ(cursor.Selected(), 1);
  EXPECT_EQ(desk->cursorX, 511);
  EXPECT_EQ(desk->cursorY, 383);
  // Dragging the camera hides it once the drag passed 20.
  desk->SetCameraRotate(true);
  for (int i = 0; i < 3; ++i) desk->MouseMove(10, 0);
  EXPECT_FALSE(Image("CursorLayer")->Visible());
  desk->SetCameraRotate(false);
}

// The scripts bring the arrow back after the game (its centre cross pinned
// the cursor to the middle) and place it: a click with no move since lands
// where the arrow now stands.
TEST_F(CursorFixture, AClickLandsWhereTheScriptsPutTheCursor) {
  Lua("clicks = ''\n"
      "run('insert', 'pad', 'desktop', '', 'TMegaButton')\n"
      "run('update', 'pad', 'LEFT', '100', 'TOP', '100', 'WIDTH', '50', 'HEIGHT', '50', "
      "'ONMOUSECLICK', \"clicks = clicks .. 'pad;'\")");
  desk->SetMode(1);
  desk->MouseMove(-200, -200);  // the centre cross: the desktop holds 511, 383
  ASSERT_EQ(desk->cursorX, 511);
  desk->SetMode(2);
  Lua("engine_Serv('CURSOR', 'CHANGE', 'cross') engine_Serv('CURSOR', 'CHANGE', 'arrow') "
      "engine_Serv('CURSOR', 'SETPOS', '120', '130')");
  EXPECT_EQ(cursor.Selected(), 0);
  EXPECT_EQ(Image("arrow")->Left(), 120);
  desk->MouseButton(0, true);
  desk->MouseButton(0, false);
  EXPECT_EQ(EvalLuaString("clicks"), "pad;");
}

}  // namespace
