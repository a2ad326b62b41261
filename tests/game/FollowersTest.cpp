// The player's followers: the list's actions, and the commands that call
// the scripts' followers.commands for the first ready follower.
#include "GameTestSupport.h"
#include "game/ge_followers.h"
#include "game/ge_gameobject.h"
#include "game/ge_player.h"
#include "support/ReportCapture.h"

namespace {

using gametest::GameTree;

// Sends follower commands through the engine's script calls and by direct method calls, and reads
// the outcome from Lua stubs that log what they were asked to do. SetUp builds the player's ship,
// the delay settings and the stubs, then fills each command's timer, so a test starts with all
// commands ready. Commands share the follower list but cool down separately: a sent one must have
// its timer filled again before it can be sent once more.
class Followers : public GameTree {
 protected:
  void SetUp() override {
    GameTree::SetUp();
    // Each stub appends its name, follower and target to calls, for example "escape(wing1,pship)",
    // so one string shows who was served and in what order. setHook keeps the command's text as
    // well.
    Lua("calls = {} followers = { commands = {} } "
        "for _, c in ipairs({'attackMyTarget', 'attackMyAttacker', 'rocketShot', 'guardMe', 'escape'}) do "
        "  followers.commands[c] = function(f, t) calls[#calls + 1] = c .. '(' .. f .. ',' .. t .. ')' end "
        "end "
        "hooks = {} function setHook(c, s) hooks[#hooks + 1] = c .. ':' .. s end function emptyHook() end");
    list = dynamic_cast<TFollowerList*>(GameGlobals().player->Find("followers"));
    auto* shipLink = new TGameObjectLinkParam("ship", GameGlobals().player);
    shipLink->linkTable = obj;
    pship = Ship("pship");
    shipLink->setValue(pship);
    // A delay of 4 here becomes the timer's maximum once its command has been sent.
    for (const char* c : {"attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape"})
      Lua(std::string("engine_AddVar('bal', 'f_") + c + "Delay', 'TGameObjectSubParam') engine_SetVar('bal.f_" + c +
          "Delay', '4')");
    // The timers start empty and fill in a second of play: full here.
    for (const char* c : {"attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape"}) {
      EXPECT_FALSE(Command(c)->isReady());
      Command(c)->timer->cur->setValue(1);
    }
  }
  TGameObject* Ship(const std::string& name) {
    auto* s = new TGameObject(name, obj);
    // Keeps the ship's creation event from firing in the ticks the tests run.
    s->onCreated->Deactivate();
    return s;
  }
  // Joins the entries in list order as "name=value" with a trailing space each, so an empty list
  // gives an empty string.
  std::string Names() {
    std::string out;
    int it;
    TBaseGameObject* c;
    list->followerList->EnumFirst(it);
    while (list->followerList->EnumNext(it, c)) out += c->Name() + "=" + c->stringValue() + " ";
    return out;
  }
  // Both arguments are pasted between single quotes in Lua source, so neither may contain one.
  void Do(const std::string& action, const std::string& arg = "") {
    Lua("engine_Execute('player.followers', '" + action + "', '" + arg + "')");
  }
  // Gives null for a name the command list does not hold.
  TFollowerCommand* Command(const char* name) {
    return dynamic_cast<TFollowerCommand*>(list->commandList->Find(name));
  }
  std::string Calls() { return Eval("table.concat(calls, ';')"); }

  TFollowerList* list = nullptr;
  TGameObject* pship = nullptr;
};

TEST_F(Followers, TheListAddsAFollowerOnceRemovesItAndClears) {
  ASSERT_NE(list, nullptr);
  // The steps build on each other: each row starts from the list the row before left. Adding a
  // name twice or deleting an unknown one changes nothing.
  const struct {
    const char* action;
    const char* arg;
    const char* names;
  } steps[] = {
      {"addFollower", "wing1", "f_wing1=wing1 "},
      {"addFollower", "wing1", "f_wing1=wing1 "},
      {"addFollower", "wing2", "f_wing1=wing1 f_wing2=wing2 "},
      {"delFollower", "wing1", "f_wing2=wing2 "},
      {"delFollower", "nobody", "f_wing2=wing2 "},
      {"clear", "", ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.action) + " " + s.arg);
    Do(s.action, s.arg);
    // A frame of zero length lets deletions take effect without adding time to the timers.
    Tick(0);
    EXPECT_EQ(Names(), s.names);
  }
}

TEST_F(Followers, AnUnknownActionIsReported) {
  EXPECT_EQ(vltest::FirstReport([&] { Do("dance"); }),
            "TFollowerList.Execute error: action- \"dance\" не используется");
  EXPECT_EQ(vltest::FirstReport([&] { Lua("engine_Execute('player.followers.commandList.escape', 'go')"); }),
            "TFollowerCommand.Execute error: action- \"go\" не используется");
}

TEST_F(Followers, ACommandServesTheFirstReadyFollowerOnlyAndDropsADeadOne) {
  TGameObject* dead = Ship("dead");
  Ship("wing1");
  Ship("wing2");
  // The dead ship goes in first, so it would be the one served if the command did not pass over
  // it.
  for (const char* f : {"dead", "wing1", "wing2"}) list->addFollower(f);
  dead->Destroy();
  Tick(0);
  EXPECT_EQ(Eval("tostring(engine_Execute('player.followers.commandList.escape', 'isReady'))"), "true");
  EXPECT_EQ(vltest::FirstReport([&] { list->sendCommand("escape"); }), "");
  Tick(0);
  // wing2 is in the list too but gets nothing, as one send serves a single follower.
  EXPECT_EQ(Calls(), "escape(wing1,pship)");
  EXPECT_EQ(Names(), "f_wing1=wing1 f_wing2=wing2 ");
  EXPECT_EQ(Eval("hooks[1]"), "escape:followers.commands.escape(\"wing1\",\"pship\")");
  // Cooling down: nobody is served, until the timer is full again.
  TFollowerCommand* escape = Command("escape");
  EXPECT_EQ(escape->timer->max->Value(), 4.0f);
  EXPECT_EQ(Eval("tostring(engine_Execute('player.followers.commandList.escape', 'isReady'))"), "false");
  Do("sendCommand", "escape");
  EXPECT_EQ(Calls(), "escape(wing1,pship)");
  // Filled by hand to the new maximum of 4; the 1 that was enough in SetUp no longer is.
  escape->timer->cur->setValue(4);
  Do("sendCommand", "escape");
  EXPECT_EQ(Calls(), "escape(wing1,pship);escape(wing1,pship)");
  // Commands off: nothing is sent.
  escape->timer->cur->setValue(4);
  // The timer was just refilled, so only this switch can be what stops the command.
  list->enableCommand->setValue(0);
  Do("sendCommand", "escape");
  EXPECT_EQ(Calls(), "escape(wing1,pship);escape(wing1,pship)");
}

// A game saved with every command ready after its cool-down loads with
// every command ready into a list as a new game makes it (its timers full
// at 1): each timer's bounds are read before its value.
TEST_F(Followers, CommandsSavedReadyLoadReadyIntoAFreshList) {
  const char* const kCommands[] = {"attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape"};
  for (const char* c : kCommands) {
    // As a command leaves it once sent (its cool-down its maximum), then full.
    TFollowerCommand* command = Command(c);
    // The maximum is raised from 1 to 4 before the value, the same order the load has to keep.
    command->timer->max->setValue(4);
    command->timer->cur->setValue(4);
    ASSERT_TRUE(command->isReady()) << c;
  }
  list->UpdateToScript("savedFollowers");
  // A second list beside the player's own, whose timers still have the starting maximum of 1, so
  // the saved 4 fits only after the saved maximum is in place.
  auto* fresh = new TFollowerList("freshFollowers", GameGlobals().player);
  fresh->UpdateToEngine("savedFollowers");
  for (const char* c : kCommands) {
    SCOPED_TRACE(c);
    auto* loaded = dynamic_cast<TFollowerCommand*>(fresh->commandList->Find(c));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->timer->max->Value(), 4.0f);
    EXPECT_EQ(loaded->timer->cur->Value(), 4.0f);
    EXPECT_TRUE(loaded->isReady());
  }
}

TEST_F(Followers, EachCommandTakesItsTargetFromThePlayersSituation) {
  Ship("wing1");
  list->addFollower("wing1");
  TGameObject* selected = Ship("selected");
  TGameObject* attacker = Ship("attacker");
  TGameObject* hidden = Ship("hidden");
  hidden->invisible->setValue(1);
  auto* targeted = dynamic_cast<TSmartList*>(pship->Find("targeted"));
  // The invisible ship is linked first, so the expected call on the visible one shows that
  // invisible ships are skipped.
  targeted->AddLinkTo(hidden);
  targeted->AddLinkTo(attacker);
  // No timer is refilled between rows. attackMyTarget can appear twice because its first row, with
  // nothing selected, sends nothing and so uses up no cool-down.
  const struct {
    const char* command;
    bool select;
    const char* call;
  } cases[] = {
      {"attackMyTarget", false, ""},
      {"attackMyTarget", true, "attackMyTarget(wing1,selected)"},
      {"rocketShot", true, "rocketShot(wing1,selected)"},
      {"attackMyAttacker", false, "attackMyAttacker(wing1,attacker)"},
      {"guardMe", false, "guardMe(wing1,pship)"},
      {"escape", false, "escape(wing1,pship)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.select ? " selected" : ""));
    Lua("calls = {}");
    GameGlobals().player->setSelected(c.select ? selected : nullptr);
    list->sendCommand(c.command);
    EXPECT_EQ(Calls(), c.call);
    // Nothing sent leaves the command ready.
    EXPECT_EQ(Command(c.command)->isReady(), *c.call == 0);
  }
}

TEST_F(Followers, AQuoteInAFollowersNameRunsNoCode) {
  // The name holds a double quote, closing long brackets and a comment mark. Pasted unescaped into
  // the command's text it would end the string and run the assignment; instead the stub must
  // receive it unchanged and hacked must stay nil.
  const std::string name = "w\"]]) hacked = 1 --";
  Ship(name);
  list->addFollower(name);
  list->sendCommand("guardMe");
  EXPECT_EQ(Calls(), "guardMe(" + name + ",pship)");
  EXPECT_EQ(Eval("tostring(hacked)"), "nil");
}

}  // namespace
