/*
 * Runs the orders a player gives to followers. sendCommand first drops entries whose ship is no
 * longer among the game objects, then passes the remaining names to the chosen command's SendTo.
 * SendTo tests the cool-down, lets prepare pick a target, calls the command's Lua function between
 * two hooks and restarts the cool-down. The command's node name ties this together: it is the key
 * in the list, the name of the Lua function and part of the delay constant's name.
 */
#include "game/ge_followers.h"

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_player.h"

namespace {

// The cool-down of a command: the constant "f_<command>Delay" of "bal".
float Delay(const std::string& command) {
  // For attackMyTarget the constant is f_attackMyTargetDelay; without bal or the constant the
  // delay is 0, and the command is ready again at once.
  TBaseGameObject* bal = GameGlobals().bal;
  TBaseGameObject* value = bal ? bal->Find("f_" + command + "Delay") : nullptr;
  return value ? static_cast<float>(value->singleValue()) : 0.0f;
}

TPlayer* Player() { return GameGlobals().player; }

std::string NameOf(TEngineObject* object) {
  auto* o = dynamic_cast<TBaseGameObject*>(object);
  return o ? o->Name() : std::string();
}

std::string SelectedName() { return Player() ? NameOf(Player()->Selected()) : std::string(); }

std::string PlayerShipName() { return NameOf(PlayerShip()); }

}  // namespace

// ---- commands ----

TFollowerCommand::TFollowerCommand(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TFollowerCommand::TFollowerCommand(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TFollowerCommand::MakeChildren() {
  timer = Part(new TGameObjectParam("timer", this));
  timer->min->setValue(0);
  timer->max->setValue(1.0f);
  timer->speed->setValue(1.0f);
  statement = Part(new TGameObjectStringParam("statement", this));
  target = Part(new TGameObjectStringParam("target", this));
}

// Compares floats for exact equality, so the timer must stop at the very value of max; a value
// just short of it, or past it, is not ready.
bool TFollowerCommand::isReady() const { return timer->cur->Value() == timer->max->Value(); }

int TFollowerCommand::Execute(lua_State* L) {
  TScriptArgs args(L, "TFollowerCommand.Execute");
  const std::string& action = args.Text(2);
  if (action == "isReady") {
    lua_pushboolean(L, isReady());
    return 1;
  }
  ReportError("TFollowerCommand.Execute error: action- \"" + action + "\" не используется", "mhl");
  return 0;
}

void TFollowerCommand::SendTo(const std::string& follower) {
  if (!isReady()) return;
  prepare();
  // Returns before the timer is touched, so a call that found no target costs no cool-down.
  if (target->Value().empty()) return;
  // The statement told is the call's text; the names reach the call as values.
  const std::string aim = target->Value();
  // For rocketShot, follower a and target b this reads followers.commands.rocketShot("a","b").
  const std::string s = "followers.commands." + Name() + "(" + LuaQuote(follower) + "," + LuaQuote(aim) + ")";
  statement->setValue(s);
  // The command's function runs between the event mechanism's hooks, the
  // statement its text; a hook or a command that fails ends the run there.
  if (CallScriptFunction("setHook", Name(), s) && LuaMachine()->CallFormed(kFollowerCommand, Name(), 2, [&](lua_State* L) {
        // Pushed with their lengths, so quotes or zero bytes in a name arrive unchanged; the count
        // 2 given to CallFormed must match these pushes.
        lua_pushlstring(L, follower.data(), follower.size());
        lua_pushlstring(L, aim.data(), aim.size());
      }))
    CallScriptFunction("emptyHook");
  // Reached even when a hook or the command failed, so a failed call also starts the cool-down. A
  // delay of 5 sets max to 5 and cur to 0, and isReady is false until cur is 5.
  timer->max->setValue(Delay(Name()));
  timer->cur->setValue(0);
}

void TCommandAttackMyTarget::prepare() { target->setValue(SelectedName()); }

void TCommandRocketShot::prepare() { target->setValue(SelectedName()); }

// Takes the first object in the ship's targeted list that is neither deleted nor invisible; one
// with no "invisible" child counts as visible. The target is emptied first, or the name from the
// last call would be sent again when none is found.
void TCommandaTtackMyAttacker::prepare() {
  target->setValue("");
  TBaseGameObject* ship = PlayerShip();
  auto* targeted = dynamic_cast<TSmartList*>(ship ? ship->Find("targeted") : nullptr);
  if (!targeted) return;
  int it;
  TEngineObject* o;
  targeted->EnumFirst(it);
  while (targeted->IterNextObject(it, o)) {
    auto* attacker = dynamic_cast<TBaseGameObject*>(o);
    if (!attacker || attacker->IsDeleted()) continue;
    auto* hidden = dynamic_cast<TGameObjectInvisibilityParam*>(attacker->Find("invisible"));
    if (hidden && hidden->isInvisible() != 0) continue;
    target->setValue(attacker->Name());
    return;
  }
}

void TCommandGuardMe::prepare() { target->setValue(PlayerShipName()); }

void TCommandEscape::prepare() { target->setValue(PlayerShipName()); }

TFollowerCommandList::TFollowerCommandList(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TFollowerCommandList::TFollowerCommandList(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// The Lua functions and the delay constants go by these node names, so renaming one here cuts the
// command off from both.
void TFollowerCommandList::MakeChildren() {
  Part(new TCommandAttackMyTarget("attackMyTarget", this));
  Part(new TCommandaTtackMyAttacker("attackMyAttacker", this));
  Part(new TCommandRocketShot("rocketShot", this));
  Part(new TCommandGuardMe("guardMe", this));
  Part(new TCommandEscape("escape", this));
}

// ---- the list ----

TFollowerList::TFollowerList(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TFollowerList::TFollowerList(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TFollowerList::MakeChildren() {
  followerList = Part(new TBaseGameObjectList("followerList", this));
  followerList->SetDefaultChildClass("TFollowerImplement");
  commandList = Part(new TFollowerCommandList("commandList", this));
  enableCommand = Part(new TGameObjectIntParam("enableCommand", this));
  enableCommand->setValue(1);
}

void TFollowerList::StartTimers() {
  int it;
  TBaseGameObject* child;
  commandList->EnumFirst(it);
  while (commandList->EnumNext(it, child))
    if (auto* c = dynamic_cast<TFollowerCommand*>(child)) c->timer->onTick->Activate();
}

// For ship a the entry is named f_a and holds the value a, which sendCommand looks up among the
// game objects. A second entry for the same ship is not made.
void TFollowerList::addFollower(const std::string& name) {
  if (followerList->Find("f_" + name)) return;
  (new TFollowerImplement("f_" + name, followerList))->setValue(name);
}

void TFollowerList::delFollower(const std::string& name) {
  if (TBaseGameObject* entry = followerList->Find("f_" + name)) entry->Destroy();
}

void TFollowerList::clear() {
  followerList->DestroyChildren();
  followerList->RemoveHoles();
}

void TFollowerList::sendCommand(const std::string& command) {
  if (enableCommand->Value() != 1) return;
  // Gathered first, because destroying an entry would change the list being walked.
  std::vector<TFollowerImplement*> entries;
  int it;
  TBaseGameObject* child;
  followerList->EnumFirst(it);
  while (followerList->EnumNext(it, child))
    if (auto* entry = dynamic_cast<TFollowerImplement*>(child)) entries.push_back(entry);
  // 1. Followers whose ship is gone leave the list.
  TBaseGameObjectList* objects = GameGlobals().obj;
  // The names are copied, since a command's script may call delFollower or clear while the last
  // loop runs.
  std::vector<std::string> live;
  for (TFollowerImplement* entry : entries) {
    if (objects && objects->Find(entry->Value()))
      live.push_back(entry->Value());
    else
      entry->Destroy();
  }
  // 2-3.
  auto* c = dynamic_cast<TFollowerCommand*>(commandList->Get(command));
  if (!c) return;
  for (const std::string& follower : live) c->SendTo(follower);
}

int TFollowerList::Execute(lua_State* L) {
  TScriptArgs args(L, "TFollowerList.Execute");
  const std::string& action = args.Text(2);
  if (action == "sendCommand") {
    sendCommand(args.Text(3));
  } else if (action == "addFollower") {
    addFollower(args.Text(3));
  } else if (action == "delFollower") {
    delFollower(args.Text(3));
  } else if (action == "clear") {
    clear();
  } else {
    ReportError("TFollowerList.Execute error: action- \"" + action + "\" не используется", "mhl");
  }
  return 0;
}

// followerList gives its default child class as the string "TFollowerImplement", which must stay
// the same as the name registered here.
void RegisterFollowerClasses() {
  RegisterGameClass<TFollowerImplement>("TFollowerImplement");
  RegisterGameClass<TFollowerCommand>("TFollowerCommand");
  RegisterGameClass<TCommandAttackMyTarget>("TCommandAttackMyTarget");
  RegisterGameClass<TCommandaTtackMyAttacker>("TCommandaTtackMyAttacker");
  RegisterGameClass<TCommandRocketShot>("TCommandRocketShot");
  RegisterGameClass<TCommandGuardMe>("TCommandGuardMe");
  RegisterGameClass<TCommandEscape>("TCommandEscape");
  RegisterGameClass<TFollowerCommandList>("TFollowerCommandList");
  RegisterGameClass<TFollowerList>("TFollowerList");
}
