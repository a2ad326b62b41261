// The game world's planet subsystems and their locations: the list "scene"
// holds the subsystems; loading a subsystem builds the planet system and the
// player's starting state, loading a location creates its objects, triggers
// and anchors from the helper tables and starts its scripts, unloading it
// deletes its objects (the player's ship stays).
#pragma once
#include <functional>
#include <string>

#include "core/EngineCalls.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"

class TGameSubsystem;

// The helper tables "gen", "trigger", "anchor" and "mesh". Their children are
// entries, or groups (plain lists holding entries) whose children are the
// entries.
class TGameHelperList : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameHelperList)
 public:
  TGameHelperList(const std::string& name, TBaseGameObject* parent);
  explicit TGameHelperList(TBlank b);
  // Each entry of the table: its id (the entry's name, or the group's name
  // followed by it) and its kind (the group's name, or the entry's own).
  void ForEachEntry(TBaseGameObject* table, const std::function<void(const std::string& id,
                                                                    const std::string& kind)>& visit) const;
  TBaseGameObjectList *gen = nullptr, *trigger = nullptr, *anchor = nullptr, *mesh = nullptr;

 private:
  void MakeChildren();
};

// The tactical map's picture of a subsystem.
class TGameMinimap : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameMinimap)
 public:
  TGameMinimap(const std::string& name, TBaseGameObject* parent);
  explicit TGameMinimap(TBlank b);
  TGameObjectStringParam* image = nullptr;
  TGameObjectIntParam *dx = nullptr, *dy = nullptr;
  TGameObjectSubParam *angle = nullptr, *scale = nullptr;

 private:
  void MakeChildren();
};

class TGameLocation : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameLocation)
 public:
  TGameLocation(const std::string& name, TBaseGameObject* parent);
  explicit TGameLocation(TBlank b);
  // The subsystem: the parent's parent (null when it is none).
  TGameSubsystem* Subsystem() const;
  // By the kind of subsystem and location: nothing, a script round trip
  // through realLoadLocation, or LoadFunc at once.
  void BeginLoadFunc();
  // Creates the location's model and objects; "onLoad" then starts it. A
  // repeated load is logged and done again.
  void LoadFunc();
  // The callback of "onLoad": camera, player ship at "mission:start", the
  // "Scene" trigger, the location's scripts.
  void StartFunc(TEngineObject* eventObj, TEngineObject* data);
  // Destroys the objects of the location but the player's ship.
  void UnloadFunc();

  TGameEventList* events = nullptr;
  TonLoad* onLoad = nullptr;
  TGameObjectStringParam *locName = nullptr, *description = nullptr, *mesh = nullptr, *helper = nullptr;
  TGameObjectIntParam* loaded = nullptr;
  TGameObjectStringParam *hex = nullptr, *helperHex = nullptr;
  TGameObjectSubParam* radius = nullptr;
  TGameObjectStringParam *subsystem = nullptr, *saveFileName = nullptr;
  TGameObjectMethodParam *load = nullptr, *unload = nullptr, *beginLoad = nullptr;
  TGameHelperList* helpers = nullptr;
  TGameObjectIntParam *isCutScene = nullptr, *isNormalLocation = nullptr;
  TGameObjectStringParam* subtitles = nullptr;

 private:
  void MakeChildren();
};

class TGameSubsystem : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameSubsystem)
 public:
  TGameSubsystem(const std::string& name, TBaseGameObject* parent);
  explicit TGameSubsystem(TBlank b);
  void LoadFunc();
  void UnloadFunc();
  // A station, a menu background or a credits background.
  bool IsStation() const { return isInstation->Value() == 1; }
  bool IsBackground() const { return isBackgroundRoot->Value() == 1 || isBackgroundCredits->Value() == 1; }
  // The tactical map takes the minimap: its picture, offsets, angle and 1 / scale.
  void PassMinimapToMap();

  TGameObjectMethodParam *load = nullptr, *unload = nullptr;
  TBaseGameObjectList* locations = nullptr;
  TGameHelperList* helpers = nullptr;
  TGameObjectStringParam* mesh = nullptr;
  TGameObjectIntParam *isInstation = nullptr, *isBackgroundRoot = nullptr, *isBackgroundCredits = nullptr;
  TonLoad* onLoad = nullptr;
  TGameMinimap* minimap = nullptr;

 private:
  void MakeChildren();
};

// "scene": children made in it by name are subsystems.
class TGameScene : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameScene)
 public:
  TGameScene(const std::string& name, TBaseGameObject* parent);
  explicit TGameScene(TBlank b);
};

// A call of a function of the list as one statement: function(arg1,arg2,...)
// with every argument a quoted Lua string (an ordinary name reads "name"); no
// text can change it.
std::string ScriptCall(TScriptFunction function, std::initializer_list<std::string> arguments);

void RegisterSceneClasses();
