// The player: the ship the player flies, the selection and the object under
// the cursor, the cockpit and ship-control state, the loaded locations,
// objectives and play time; it saves and loads whole games and profiles.
#pragma once
#include <string>

#include "game/ge_events.h"
#include "game/ge_params.h"

class IPlayerShipRegime;
class TGameCockpitComponent;
class TGameObjectives;

// "selfShipControl": 1 puts the player's ship under the player's flight
// model, 0 under NPC physics.
class TPlayerSelfShipControl : public TGameObjectIntParam {
  VL_GAME_CLASS(TPlayerSelfShipControl)
 public:
  using TGameObjectIntParam::TGameObjectIntParam;
  void setValue(int32_t v) override;
};

class TPlayer : public TBaseGameObjectList {
  VL_GAME_CLASS(TPlayer)
 public:
  TPlayer(const std::string& name, TBaseGameObject* parent);
  explicit TPlayer(TBlank b);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  int Execute(lua_State* L) override;

  TBaseGameObject* getPShip() const;
  void setPShip(TBaseGameObject* ship);
  void setSelected(TBaseGameObject* obj);
  void setCursorObj(TBaseGameObject* obj);
  TBaseGameObject* Selected() const { return selected_; }
  TBaseGameObject* CursorObj() const { return cursorObj_; }
  TEngineObject* getPShipTarget();
  void setPShipTarget(TEngineObject* obj);
  void sendCommand(const std::string& command);
  void addLoadedLocation(const std::string& location);
  void removeLoadedLocation(const std::string& location);

  IPlayerShipRegime* getPShipRegime();
  IPlayerShipRegime* getPShipRegime2();
  IPlayerShipRegime* getPShipRegimeAuto();
  IPlayerShipRegime* getPShipRegimeForsage();
  IPlayerShipRegime* setPShipRegime(const std::string& cls);
  IPlayerShipRegime* setPShipRegime2(const std::string& cls);
  IPlayerShipRegime* setPShipRegimeAuto(const std::string& cls);
  IPlayerShipRegime* setPShipRegimeForsage(const std::string& cls);

  // The save id on success; "" with a report when nothing was saved.
  std::string SaveGame(const std::string& id);
  // False with a report when the save is missing or unreadable (the game,
  // and what the load told the scripts, are left as they were), or when its
  // scene was not rebuilt (the files stay loaded). The player's ship is
  // judged where the game links it: a ship the files name that the game
  // does not hold yet is looked for at the next tick, after the objects made
  // at its "created" step; until then, and when nothing has that name (one
  // report), the player flies the ship the scene step gave it.
  bool LoadGame(const std::string& id);
  // False with a report when the settings were not written.
  bool saveProfile(const std::string& profile);
  void loadProfile(const std::string& profile);
  void loadDefProfile();
  bool delProfile(const std::string& profile);
  bool newProfile(const std::string& profile, const std::string& playerName);

  // The tick: play time, rocket lock, the temperature regimes.
  void onTickFunc(TEngineObject* eventObj, TEngineObject* data);

  TGameObjectIntParam* isCockpitMode = nullptr;
  TGameObjectStringParam* curPartId = nullptr;
  TGameObjectLinkParam* ship = nullptr;
  TGameCockpitComponent* cockpit = nullptr;
  TGameObjectSubParam *time = nullptr, *count = nullptr;
  TGameEventList* events = nullptr;
  TonTick* onTick = nullptr;
  TGameEvent *onCreated = nullptr, *onChangeSelect = nullptr, *onStartShooting = nullptr,
             *onEndShooting = nullptr;
  TGameObjectLinkParam* selected = nullptr;
  TPlayerSelfShipControl* selfShipControl = nullptr;
  TGameObjectStringParam *subsystem = nullptr, *location = nullptr;
  TBaseGameObjectList* loadedLocations = nullptr;
  TGameObjectSubParam *playerShipMinSpeed = nullptr, *playerShipForsageOverheat = nullptr;
  TGameObjectParam* rocketTimer = nullptr;
  TGameObjectFreeLink* tmpRocketTarget = nullptr;
  TGameObjectIntParam* gObjsNum = nullptr;
  TGameObjectives* objectives = nullptr;

 private:
  void MakeChildren();
  // The ship controller and the weapon panel fly and arm the ship of the
  // "ship" link.
  void HandShipToControllers();
  // After a load's scene step, with no name waiting: a player who flew a
  // ship and flies none is reported once and flies on in the one it had.
  void ShipAfterSceneStep(uint32_t beforeHandle);
  // At the tick that links a ship name a player's file gave: the object of
  // that name is flown; with none, one report, and the ship stays.
  void LinkLoadedShip(const std::string& name);
  // The report of a player's file that names no ship of the game.
  void TellShipNamedByNothing(bool hadShip);
  IPlayerShipRegime* GetRegime(const char* name, const char* cls);
  IPlayerShipRegime* SetRegime(const char* name, const std::string& cls);
  void AllRegimesToBase();
  void UseCockpits(bool on);
  void EndItemUse();
  std::string CurProfile() const;
  // The profile's settings written, its folders made; false with the reason
  // (what stands where the settings go is set aside with a report first).
  bool WriteProfile(const std::string& profile, std::string& why);
  // "save_" + numberSaves, or the next number whose save is neither listed
  // nor on disk: a counter left behind (settings that were not written) never
  // names a save that exists. Past the counter's largest number the search
  // goes on from 0, so an id is never negative ("" with a report when none
  // is free).
  std::string NewSaveId();
  TBaseGameObject* selected_ = nullptr;
  TBaseGameObject* cursorObj_ = nullptr;
  // The load whose ship name waits for the next tick: its save and player's
  // file, and whether the scene step left the player a ship.
  std::string loadedSave_, loadedPlayerFile_;
  bool shipGiven_ = false;
};

// The profile and save folders: profiles root + profile, + "/save/" + id.
std::string ProfileFolder(const std::string& profile);
std::string SaveFolder(const std::string& profile, const std::string& id);

void RegisterPlayerClasses();
