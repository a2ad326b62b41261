// The follower command panel on the sample's own nodes: each row's bar grows
// over its command's cool-down and is gone when the command is ready, the
// label's text colour tells readiness, and the panel's properties and
// binding faults.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <optional>

#include <string>

#include "game/GameTestSupport.h"
#include "game/ge_followers.h"
#include "game/ge_gameobject.h"
#include "game/ge_player.h"
#include "support/ReportCapture.h"
#include "ui/IE_CommandPanel.h"
#include "ui/IE_EditNode.h"
#include "ui/IE_Input.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"
#include "NodeTestSupport.h"

namespace {

constexpr uint32_t kEnabled = 0xFFFFFFFF, kDisabled = 0xFF707070;

class CommandPanel : public gametest::GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    InitInterfaceEngine();
    scoped_.emplace();
    desk = scoped_->desk;
    // The sample's panel, and scripts' commands that only count their calls.
    Lua("dofile('" + vltest::SourceDir() + "/sample/game/data/Scripts/interface/hud.lua')\n"
        "run('insert', 'Hud', 'desktop', '', 'TMegaButton')\n"
        "iHud.BuildCommandPanel()\n"
        "calls = 0 followers = { commands = setmetatable({}, {__index = function()\n"
        "  return function() calls = calls + 1 end end}) }\n"
        "function setHook() end function emptyHook() end\n");
    uint8_t fault = 0;
    panel = dynamic_cast<TCommandPanel*>(desk->GetChild(fault, "CommandPanel", false));
    ASSERT_NE(panel, nullptr);
    panel->Bind();
    list = dynamic_cast<TFollowerList*>(GameGlobals().player->Find("followers"));
    // The player's ship and a follower beside it.
    auto* shipLink = new TGameObjectLinkParam("ship", GameGlobals().player);
    shipLink->linkTable = obj;
    shipLink->setValue(Ship("pship"));
    Ship("wing");
    list->addFollower("wing");
    for (const char* c : TCommandPanel::kCommandNames) {
      Lua(std::string("engine_AddVar('bal', 'f_") + c + "Delay', 'TGameObjectSubParam')");
      Delay(c, 4);
    }
    list->StartTimers();
  }
  void TearDown() override {
    scoped_.reset();
    GameTree::TearDown();
  }
  TGameObject* Ship(const std::string& name) {
    auto* s = new TGameObject(name, obj);
    s->onCreated->Deactivate();
    return s;
  }
  void Delay(const std::string& command, int seconds) {
    Lua("engine_SetVar('bal.f_" + command + "Delay', '" + std::to_string(seconds) + "')");
  }
  // The game's time and one frame of the panel.
  void Play(float ms) {
    Tick(ms);
    panel->Update(static_cast<int>(ms));
  }
  int Row(const char* command) const {
    for (int i = 0; i < TCommandPanel::kCommands; ++i)
      if (std::string(TCommandPanel::kCommandNames[i]) == command) return i;
    return -1;
  }

  TDeskTop* desk = nullptr;
  TCommandPanel* panel = nullptr;
  TFollowerList* list = nullptr;

 private:
  std::optional<uitest::ScopedDesktop> scoped_;
};

TEST_F(CommandPanel, ABarGrowsOverTheCoolDownAndTheLabelGreysUntilTheCommandIsReady) {
  // The timers fill in the game's first second: every command is ready.
  Play(1000);
  for (int i = 0; i < TCommandPanel::kCommands; ++i) {
    EXPECT_EQ(panel->Bar(i)->Width(), 0);
    EXPECT_EQ(panel->Label(i)->TextColour(), kEnabled);
  }
  list->sendCommand("guardMe");
  EXPECT_EQ(EvalLuaString("calls"), "1");
  // The sample's bars are 92 wide at most; the delay is 4 seconds.
  const struct {
    float ms;
    int32_t width;
    uint32_t colour;
  } steps[] = {
      {0, 0, kDisabled},      // just sent: cur 0
      {1000, 23, kDisabled},  // a quarter
      {1000, 46, kDisabled},  // half-way
      {1500, 80, kDisabled},  // 3.5 of 4 seconds: 80.5 rounds to even
      {500, 0, kEnabled},     // ready again
      {1000, 0, kEnabled},    // and stays so
  };
  const int guard = Row("guardMe");
  float at = 0;
  for (const auto& s : steps) {
    at += s.ms;
    SCOPED_TRACE(at);
    Play(s.ms);
    EXPECT_EQ(panel->Bar(guard)->Width(), s.width);
    EXPECT_EQ(panel->Label(guard)->TextColour(), s.colour);
    // The other rows stay ready.
    EXPECT_EQ(panel->Bar(Row("escape"))->Width(), 0);
    EXPECT_EQ(panel->Label(Row("escape"))->TextColour(), kEnabled);
  }
}

TEST_F(CommandPanel, ACommandWithoutADelayIsAlwaysShownReady) {
  Play(1000);
  Delay("escape", 0);
  list->sendCommand("escape");
  EXPECT_EQ(EvalLuaString("calls"), "1");
  Play(0);
  EXPECT_EQ(panel->Bar(Row("escape"))->Width(), 0);
  EXPECT_EQ(panel->Label(Row("escape"))->TextColour(), kEnabled);
}

TEST_F(CommandPanel, PropertiesReadInAnyCaseAndABadValueIsReportedWhileTheGameGoesOn) {
  const struct {
    const char* key;
    const char* value;
    const char* report;
    int32_t width;
    uint32_t enabled;
  } cases[] = {
      {"barmaxwidth", "40", "", 40, kEnabled},
      {"BarMaxWidth", "wide", "TCommandPanel.SetProperty fault: property - BARMAXWIDTH, value - wide", 40, kEnabled},
      {"textenablecolor", "FF00FF00", "", 40, 0xFF00FF00},
      {"TEXTENABLECOLOR", "80FF0000", "", 40, 0x80FF0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    EXPECT_EQ(vltest::FirstReport([&] { EXPECT_TRUE(panel->SetProperty(c.key, c.value)); }), c.report);
    EXPECT_EQ(panel->BarMaxWidth(), c.width);
    EXPECT_EQ(panel->TextEnableColour(), c.enabled);
  }
  // The bar colour is kept; other keys are the image node's.
  panel->SetProperty("barcolor", "FF112233");
  EXPECT_EQ(panel->BarColour(), 0xFF112233u);
  panel->SetProperty("imagecolor", "FF445566");
  EXPECT_EQ(panel->ImageColour(), 0xFF445566u);
}

TEST_F(CommandPanel, AMissingOrFreedNodeLeavesItsRowOutAndTheOthersWork) {
  uint8_t fault = 0;
  desk->GetChild(fault, "Command_escape_bar", true)->Release();
  DestroyManager().Process();
  EXPECT_EQ(vltest::Reports([&] { panel->Bind(); }),
            std::vector<std::string>{"TSimpleNode.ChildByName fault: incorect name: Command_escape_bar"});
  EXPECT_EQ(panel->Bar(Row("escape")), nullptr);
  // A label freed after the binding is passed over.
  panel->Label(Row("guardMe"))->Release();
  DestroyManager().Process();
  EXPECT_EQ(panel->Label(Row("guardMe")), nullptr);
  Play(1000);
  list->sendCommand("escape");
  list->sendCommand("rocketShot");  // nothing selected: not sent
  Play(2000);
  EXPECT_EQ(panel->Label(Row("escape"))->TextColour(), kDisabled);
  EXPECT_EQ(panel->Bar(Row("rocketShot"))->Width(), 0);
  EXPECT_EQ(panel->Label(Row("rocketShot"))->TextColour(), kEnabled);
}

}  // namespace
