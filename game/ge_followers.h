// The player's followers (wingmen) and the five commands the player gives
// them. A ready command calls a function of the script table
// followers.commands with the follower's name and a target name; the
// movement and fighting that follow are the scripts' work.
#pragma once
#include <string>

#include "game/ge_objects.h"
#include "game/ge_params.h"

// A follower entry: its value is the follower's object name.
class TFollowerImplement : public TGameObjectStringParam {
  VL_GAME_CLASS(TFollowerImplement)
 public:
  using TGameObjectStringParam::TGameObjectStringParam;
};

// A command with its cool-down timer (ready while the timer is full).
class TFollowerCommand : public TBaseGameObjectList {
  VL_GAME_CLASS(TFollowerCommand)
 public:
  TFollowerCommand(const std::string& name, TBaseGameObject* parent);
  explicit TFollowerCommand(TBlank b);
  // Chooses the target name ("" when there is none).
  virtual void prepare() { target->setValue(""); }
  // "isReady": one boolean.
  int Execute(lua_State* L) override;
  bool isReady() const;
  // Sends the command to the follower named: prepares it and, with a
  // target, calls the script function and restarts the cool-down.
  void SendTo(const std::string& follower);

  TGameObjectParam* timer = nullptr;
  TGameObjectStringParam *statement = nullptr, *target = nullptr;

 private:
  void MakeChildren();
};

class TCommandAttackMyTarget : public TFollowerCommand {
  VL_GAME_CLASS(TCommandAttackMyTarget)
 public:
  using TFollowerCommand::TFollowerCommand;
  void prepare() override;
};

class TCommandaTtackMyAttacker : public TFollowerCommand {
  VL_GAME_CLASS(TCommandaTtackMyAttacker)
 public:
  using TFollowerCommand::TFollowerCommand;
  void prepare() override;
};

class TCommandRocketShot : public TFollowerCommand {
  VL_GAME_CLASS(TCommandRocketShot)
 public:
  using TFollowerCommand::TFollowerCommand;
  void prepare() override;
};

class TCommandGuardMe : public TFollowerCommand {
  VL_GAME_CLASS(TCommandGuardMe)
 public:
  using TFollowerCommand::TFollowerCommand;
  void prepare() override;
};

class TCommandEscape : public TFollowerCommand {
  VL_GAME_CLASS(TCommandEscape)
 public:
  using TFollowerCommand::TFollowerCommand;
  void prepare() override;
};

class TFollowerCommandList : public TBaseGameObjectList {
  VL_GAME_CLASS(TFollowerCommandList)
 public:
  TFollowerCommandList(const std::string& name, TBaseGameObject* parent);
  explicit TFollowerCommandList(TBlank b);

 private:
  void MakeChildren();
};

// The player's "followers".
class TFollowerList : public TBaseGameObjectList {
  VL_GAME_CLASS(TFollowerList)
 public:
  TFollowerList(const std::string& name, TBaseGameObject* parent);
  explicit TFollowerList(TBlank b);
  // "sendCommand", "addFollower", "delFollower" (argument 3) and "clear".
  int Execute(lua_State* L) override;
  void addFollower(const std::string& name);
  void delFollower(const std::string& name);
  void clear();
  // The commands' cool-down timers start ticking (with the player's start).
  void StartTimers();
  // While "enableCommand" is 1: drops the followers whose ship is gone, then
  // sends the command to each follower in turn.
  void sendCommand(const std::string& command);

  TBaseGameObjectList* followerList = nullptr;
  TFollowerCommandList* commandList = nullptr;
  TGameObjectIntParam* enableCommand = nullptr;

 private:
  void MakeChildren();
};

void RegisterFollowerClasses();
