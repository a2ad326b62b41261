// The desktop: keys with modifiers and the hot-key capture, double clicks,
// ticks, step mode, drawing by mode, video without clips.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "core/VarManager.h"
#include "game/ge_cockpit.h"
#include "game/ge_gameroot.h"
#include "game/ge_lists.h"
#include "game/ge_player.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_HelperLayer.h"
#include "ui/IE_Radar.h"
#include "ui/IE_RectNode.h"
#include "ui/IE_ShipController.h"
#include "ui/IE_desktop.h"

namespace {


// Counts its draws by name.
class TDrawCount : public TSensNode {
 public:
  void Draw() override { trail += Name() + " "; }
  static inline std::string trail;
};

class Desk : public uitest::FreshDesktop {
 public:
  void SetUp() override {
    FreshDesktop::SetUp();
    // What the sample's main script does with the keys.
    Lua("log='' iGame={ParseCheatCode=function(k) log=log..'cheat:'..k..';' end} "
        "function capture(t) log=log..'capture:'..t..';' end");
  }
  template <class T = THotKeyNode>
  T* Add(const std::string& name) {
    T* node = new T();
    node->SetName(name);
    node->SetParent(desk);
    desk->AddChild(node);
    return node;
  }
  // The desktop's children all gone, then the named controls but the one
  // missing, the status display's nodes and a cursor layer with its two
  // cursors.
  void FreshControls(const std::vector<std::string>& names, const std::string& missing) {
    const std::vector<TSimpleNode*> old(desk->Children().begin(), desk->Children().end());
    for (TSimpleNode* child : old) child->Release();
    DestroyManager().Process();
    for (const std::string& name : names)
      if (name != missing) Add(name);
    for (const char* name : TStatusEngine::kNodeNames) Add<TMegaButton>(name);
    Lua("run('insert', 'CursorLayer', 'desktop', '', 'TMegaButton')\n"
        "run('insert', 'arrow', 'CursorLayer', '', 'TImageNode') run('insert', 'cross', 'CursorLayer', '', 'TImageNode')\n");
  }
};

TEST_F(Desk, KeySequencesReachTheCheatParserTheModifiersAndTheCapture) {
  auto* n = Add("n");
  n->SetProperty("HOTKEY", "LSHIFT+A");
  n->SetProperty("ONKEYDOWN", "log=log..'hot;'");
  desk->SetProperty("ONINTERCEPTHOTKEY", "capture");
  struct Step {
    int code;
    bool pressed;
    uint8_t bitsAfter;
    const char* log;  // what the scripts saw
    const char* keyButton;
  };
  struct Sequence {
    bool capture;
    std::vector<Step> steps;
  };
  const Sequence sequences[] = {
      {false,
       {{42, true, 96, "cheat:;", "LSHIFT"},
        {30, true, 96, "cheat:A;hot;", "LSHIFT"},
        {30, false, 96, "", "LSHIFT"},
        {42, false, 0, "", "space"}}},
      // F1 has no name: the capture gets the modifier alone.
      {true, {{29, true, 8, "cheat:;", "LCTRL"}, {59, true, 8, "cheat:;", "LCTRL"}, {59, false, 8, "capture:LCTRL;", "LCTRL"},
              {29, false, 0, "", "space"}}},
      {true, {{29, true, 8, "cheat:;", "LCTRL"}, {30, true, 8, "cheat:A;", "LCTRL"}, {30, false, 8, "capture:LCTRL+A;", "LCTRL"},
              {29, false, 0, "", "space"}}},
      // The backslash key's name arrives as the text it is.
      {false, {{43, true, 0, "cheat:\\;", "space"}, {43, false, 0, "", "space"}}},
      {true, {{43, true, 0, "cheat:\\;", "space"}, {43, false, 0, "capture:\\;", "space"}}},
  };
  Lua("KeyButton='space'");
  const size_t reports = QueuedErrors().size();
  for (const auto& seq : sequences) {
    if (seq.capture) desk->SetProperty("INTERCEPTHOTKEY", "1");
    for (const auto& s : seq.steps) {
      desk->KeyEvent(s.code, s.pressed);
      EXPECT_EQ(desk->keyModifiers, s.bitsAfter) << s.code << " " << s.pressed;
      EXPECT_EQ(TakeLog(), s.log) << s.code << " " << s.pressed;
      EXPECT_EQ(EvalLuaString("KeyButton"), s.keyButton) << s.code;
    }
    EXPECT_FALSE(desk->interceptHotKey);
  }
  EXPECT_EQ(QueuedErrors().size(), reports);
}

// The sample's console opens and closes with the "~" key typed bare or with
// either Shift (a tilde), one toggle per press.
TEST_F(Desk, TheSampleConsoleKeyTogglesTheConsoleBareOrWithEitherShift) {
  Lua(uitest::SampleHudWithoutPictures("") + "function log() end intro = {} iHud.shown = true\n" + "dofile('" + vltest::SourceDir() +
      "/sample/game/data/Scripts/interface/console.lua')\n" + "iConsole.Build()\n");
  constexpr int kTilde = 41, kLeftShift = 42, kRightShift = 54;
  const struct {
    const char* how;
    int shift;  // 0: none
  } presses[] = {{"bare", 0}, {"bare", 0}, {"left Shift", kLeftShift}, {"right Shift", kRightShift},
                 {"left Shift", kLeftShift}, {"bare", 0}};
  int open = 0;
  for (const auto& p : presses) {
    SCOPED_TRACE(p.how);
    if (p.shift) desk->KeyEvent(p.shift, true);
    desk->KeyEvent(kTilde, true);
    desk->KeyEvent(kTilde, false);
    if (p.shift) desk->KeyEvent(p.shift, false);
    open = 1 - open;
    EXPECT_EQ(EvalLuaString("get_visible('ConsolePanel')"), std::to_string(open));
    EXPECT_EQ(EvalLuaString("get_visible('Hud')"), std::to_string(1 - open));
  }
}

TEST_F(Desk, PressesWithinTheCountdownAreDoubleClicks) {
  std::vector<bool> flags;
  for (int i = 0; i < 3; ++i) {
    desk->MouseButton(0, true);
    flags.push_back(desk->doubleClick);
    desk->MouseButton(0, false);
    desk->Update(200);  // ticks 100
    desk->Update(100);  // 200 ms between presses
  }
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true}));
  desk->Update(250);
  desk->Update(250);
  desk->Update(250);
  EXPECT_FALSE(desk->doubleClick);
  EXPECT_EQ(desk->doubleClickCountdown, 0);
}

TEST_F(Desk, ALongFrameTicksTheTreeWithAHundred) {
  auto* n = Add("t");
  n->SetProperty("TICKTIME", "150");
  n->SetProperty("ONTICK", "log=log..'tick;'");
  desk->Update(250);
  EXPECT_EQ(TakeLog(), "");
  desk->Update(250);
  EXPECT_EQ(TakeLog(), "tick;");
}

TEST_F(Desk, StroboStepsOnceAndPausesAfterASecond) {
  desk->SetProperty("STROBO", "1");
  desk->SetProperty("STROBO", "1");
  EXPECT_EQ(desk->stepCounter, 1);
  EXPECT_FALSE(desk->pause);
  for (int i = 0; i < 9; ++i) desk->Update(100);
  EXPECT_FALSE(desk->pause);
  desk->Update(100);
  EXPECT_TRUE(desk->pause);
  desk->SetProperty("STROBO", "0");
  EXPECT_FALSE(desk->pause);
  EXPECT_EQ(desk->stepCounter, 0);
}

TEST_F(Desk, ModeNineDrawsOnlyTheCursorLayer) {
  Add<TDrawCount>("a");
  Add<TDrawCount>("CursorLayer");
  desk->drawingEnabled = true;
  desk->startupFraming = false;
  const struct {
    uint8_t mode;
    const char* trail;
  } cases[] = {{1, "a CursorLayer CursorLayer "}, {9, "CursorLayer "}};
  for (const auto& c : cases) {
    TDrawCount::trail.clear();
    desk->SetMode(c.mode);
    desk->Draw();
    EXPECT_EQ(TDrawCount::trail, c.trail) << int(c.mode);
  }
}

TEST_F(Desk, LoadingBarUpdatesDrawOnlyWhenTheInterfaceChanged) {
  auto* a = Add<TDrawCount>("a");
  desk->drawingEnabled = true;
  desk->SetMode(2);
  const struct {
    const char* what;
    std::function<void()> change;
    const char* trail;  // the frames drawn by two updates after the change
  } cases[] = {
      {"the first update", [] {}, "a "},
      {"nothing changed", [] {}, ""},
      {"a property set by key", [&] { a->SetProperty("VISIBLE", "1"); }, "a "},
      {"a node shown", [&] { a->SetVisible(true); }, "a "},
      {"a child added", [&] { Add<TRectNode>("b"); }, "a "},
      {"a command of the scripts", [&] { Lua("run('update', 'b', 'TOP', '3')"); }, "a "},
      {"a service called by the scripts", [&] { Lua("engine_Serv('DESKTOP', 'MODE', 'IMSHELL')"); }, "a "},
      {"the mode set again", [&] { desk->SetMode(5); }, "a "},
      {"a frame forced by the scripts between", [&] { desk->ForceRedraw(); }, ""},
  };
  for (const auto& c : cases) {
    c.change();
    TDrawCount::trail.clear();
    desk->UpdateLoadingBar();
    desk->UpdateLoadingBar();
    EXPECT_EQ(TDrawCount::trail, c.trail) << c.what;
  }
  // A loading-bar script that changes the interface draws every update.
  desk->loadingBarScript = "bar = (bar or 0) + 1 run('update', 'b', 'WIDTH', tostring(bar))";
  TDrawCount::trail.clear();
  for (int i = 0; i < 3; ++i) desk->UpdateLoadingBar();
  EXPECT_EQ(TDrawCount::trail, "a a a ");
  // A frame of the core's in between: the loading screen is drawn again.
  desk->loadingBarScript.clear();
  desk->UpdateLoadingBar();
  desk->startupFraming = false;
  desk->forceFrame = false;  // the present clears it; here is no engine to present
  desk->Draw();
  desk->startupFraming = true;
  TDrawCount::trail.clear();
  desk->UpdateLoadingBar();
  EXPECT_EQ(TDrawCount::trail, "a ");
  // Other modes draw no loading frames.
  desk->SetMode(1);
  TDrawCount::trail.clear();
  desk->UpdateLoadingBar();
  EXPECT_EQ(TDrawCount::trail, "");
}

TEST_F(Desk, VideosOffRunTheScriptAtOnce) {
  IeVars().Put("playvideo", int32_t(0));
  EXPECT_EQ(vltest::Reports([&] { desk->PlayVideo("intro", "log=log..'after;'"); }).size(), 0u);
  EXPECT_EQ(TakeLog(), "after;");
}

TEST_F(Desk, GetChildCachesOnlyFoundNodes) {
  Add("x");
  uint8_t fault = 0;
  EXPECT_EQ(desk->GetChild(fault, "missing", false), nullptr);
  EXPECT_EQ(iTools()->NameCache().Find("missing"), nullptr);
  TSimpleNode* x = desk->GetChild(fault, "x", false);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(iTools()->NameCache().Find("x"), x);
}

}  // namespace

namespace {

TEST_F(Desk, UploadBindsTheControlsTheScriptsMadeAndReportsMissingOnes) {
  vltest::TempDir dumps;  // the error reports write the tree dump here
  const auto oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dumps.Path());
  const std::vector<std::string> names = {"CommandPanel",   "spaceAH",       "Map",       "IndicatorArray",
                                          "FOVVariator",    "Radar",         "CountdownTimer", "GameTimer"};
  struct Case {
    const char* missing;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"", {}},
      // A game without the follower command panel has none: no report.
      {"CommandPanel", {}},
      {"spaceAH", {"TDeskTop.Upload fault: spaceAH interface control not found"}},
      {"Radar", {"TDeskTop.Upload fault: Radar interface control not found"}},
      {"GameTimer", {"TDeskTop.Upload fault: GameTimer interface control not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    FreshControls(names, c.missing);
    // The weapon panel's nodes.
    Lua("for n = 0, 4 do for _, row in ipairs({'Gun_', 'Gun_Bar_', 'Rocket_', 'Rocket_Bar_'}) do\n"
        "  run('insert', row .. n, 'desktop') end end\n"
        "for _, n in ipairs({'dataWeaponOn', 'dataWeaponOff', 'Items_Panel_Left'}) do run('insert', n, 'desktop') end\n"
        "for i = 1, 4 do run('insert', 'LItems_' .. i, 'Items_Panel_Left')\n"
        "  run('insert', 'LItems_' .. i .. '_count', 'Items_Panel_Left') end\n");
    EXPECT_EQ(vltest::Reports([&] { desk->Upload(); }), c.reports);
    if (std::string(c.missing).empty()) {
      EXPECT_EQ(desk->CommandPanelNode()->Name(), "CommandPanel");
      EXPECT_EQ(desk->targetHelperLayer.Get()->Name(), "spaceAH");
      for (const auto& bound : desk->boundControls) EXPECT_NE(bound.Get(), nullptr);
    }
  }
  std::filesystem::current_path(oldCwd);
}

}  // namespace

namespace {

// The game mode the scripts set through the desktop service shows the
// centre cross for the aim at once, not from the first mouse move; other
// modes keep the cursor the scripts chose.
TEST_F(Desk, TheGameModeShowsTheCentreCrossBeforeAnyMouseMove) {
  Lua("run('insert', 'CursorLayer', 'desktop', '', 'TMegaButton')\n"
      "run('insert', 'arrow', 'CursorLayer', '', 'TImageNode') run('insert', 'cross', 'CursorLayer', '', 'TImageNode')\n");
  Cursor().Init();
  auto shown = [&](const char* name) {
    uint8_t fault = 0;
    TSimpleNode* node = desk->GetChild(fault, name, false);
    return node && node->AsSens() && node->AsSens()->Visible();
  };
  struct Step {
    const char* what;
    int select;  // the scripts' choice first, -1 none
    const char* mode;  // as the scripts name it
    uint8_t modeNumber;
    bool cross;
  };
  const Step steps[] = {{"the shell", -1, "IMSHELL", 2, false},
                        {"a new game", -1, "IMGAME", 1, true},
                        {"the pause menu's arrow", 0, "imShell", 2, false},
                        {"back in the game", -1, "imgame", 1, true},
                        {"the arrow in the game again", 0, "IMGAME", 1, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.select >= 0) Cursor().Select(s.select);
    Lua(std::string("engine_Serv('DESKTOP', 'MODE', '") + s.mode + "')");
    EXPECT_EQ(desk->interfaceMode, s.modeNumber);
    EXPECT_EQ(shown("cross"), s.cross);
    EXPECT_EQ(shown("arrow"), !s.cross);
    if (s.cross) {
      EXPECT_EQ(Cursor().GetX(), 511);
    }
  }
}

// A cursor layer of one image has no centre cross: the game mode and the
// mouse moves in it keep the image it shows, with no report, and the cursor
// follows the mouse.
TEST_F(Desk, AOneImageCursorLayerKeepsItsImageInTheGameMode) {
  Lua("iCursor={SetPos=function(x,y) log=log..x..','..y..';' end}\n"
      "run('insert', 'CursorLayer', 'desktop', '', 'TMegaButton') run('insert', 'arrow', 'CursorLayer', '', 'TImageNode')\n");
  Cursor() = TICursor();
  Cursor().Init();
  TakeLog();
  auto* arrow = Find<TSensNode>("arrow");
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(vltest::Reports([&] {
              Lua("engine_Serv('DESKTOP', 'MODE', 'IMGAME')");
              desk->MouseMove(10, -4);
            }),
            std::vector<std::string>{});
  EXPECT_EQ(desk->interfaceMode, 1);
  EXPECT_EQ(Cursor().Selected(), 0);
  EXPECT_TRUE(arrow->Visible());
  // Near the centre the game's factor is 1.5, as outside it.
  EXPECT_EQ(TakeLog(), "526,377;");
  EXPECT_EQ(desk->cursorX, 526);
  EXPECT_EQ(desk->cursorY, 377);
  Cursor() = TICursor();
}

TEST_F(Desk, TheMouseSteersTheShipControllerInTheGameModeOnly) {
  TShipController controller;
  TShipController* saved = ShipController();
  ShipController() = &controller;
  struct Case {
    uint8_t mode;
    bool paused;
    float x, y;
  };
  const Case cases[] = {{1, false, 1.0f, 0.75f}, {2, false, 0.0f, 0.0f}, {1, true, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 10 + c.paused);
    controller = TShipController();
    desk->SetMode(c.mode);
    desk->SetPause(c.paused);
    desk->MouseMove(40, -10);
    desk->Update(20);
    EXPECT_FLOAT_EQ(controller.GetSteerX(), c.x);
    EXPECT_FLOAT_EQ(controller.GetSteerY(), c.y);
  }
  desk->SetPause(false);
  ShipController() = saved;
}

TEST_F(Desk, DraggingTheCameraTurnsThePlayersCockpitViewByTheSteering) {
  CreateGameRoot();
  CreateGameLists();
  auto* cockpit = dynamic_cast<TGameCockpitComponent*>(GameGlobals().player->Find("cockpit"));
  ASSERT_NE(cockpit, nullptr);
  TShipController controller;
  TShipController* saved = ShipController();
  ShipController() = &controller;
  desk->SetMode(1);
  desk->MouseMove(40, -10);
  desk->Update(20);  // steering 1 sideways, 0.75 up
  struct Case {
    bool rotate;
    float upDown, leftRight;  // the cockpit's head after one more move
  } cases[] = {{false, 0, 0}, {true, 0.225f, 0.3f}, {true, 0.45f, 0.6f}};
  for (const Case& c : cases) {
    desk->SetCameraRotate(c.rotate);
    desk->MouseMove(0, 0);
    EXPECT_FLOAT_EQ(cockpit->UpDown(), c.upDown);
    EXPECT_FLOAT_EQ(cockpit->LeftRight(), c.leftRight);
  }
  desk->SetCameraRotate(false);
  ShipController() = saved;
  GameGlobals().deleted->Tick(0);
  GameRoot()->FreeSubtree();
  GameRoot() = nullptr;
  GameGlobals() = TGameGlobals{};
}

}  // namespace

namespace {

// Each node the desktop's upload bound, deleted by a script: the desktop
// answers null for it from then on and still answers the others.
TEST_F(Desk, ANodeTheUploadBoundThatAScriptDeletesIsAnsweredNoMore) {
  vltest::TempDir dumps;  // the error reports write the tree dump here
  const auto oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dumps.Path());
  const std::vector<std::string> names = {"spaceAH", "Map",           "IndicatorArray", "FOVVariator",
                                          "Radar",   "CountdownTimer", "GameTimer",      "CursorLayer"};
  for (const std::string& deleted : names) {
    SCOPED_TRACE(deleted);
    FreshControls(names, "CursorLayer");
    ASSERT_EQ(vltest::Reports([&] { desk->Upload(); }), std::vector<std::string>{});
    Lua("run('delete', '" + deleted + "')");
    DestroyManager().Process();  // the deleted node is freed
    EXPECT_EQ(desk->targetHelperLayer.Get() == nullptr, deleted == "spaceAH");
    EXPECT_EQ(desk->cursorLayer.Get() == nullptr, deleted == "CursorLayer");
    for (size_t i = 0; i < std::size(TDeskTop::kBoundControls); ++i)
      EXPECT_EQ(desk->boundControls[i].Get() == nullptr, deleted == TDeskTop::kBoundControls[i]) << i;
    // The desktop's own finders of its bound nodes.
    EXPECT_EQ(TargetHelperLayer(), nullptr);  // the node is no helper layer here
    EXPECT_EQ(DesktopRadar(), nullptr);
    EXPECT_EQ(DesktopMap(), nullptr);
  }
  std::filesystem::current_path(oldCwd);
}

}  // namespace
