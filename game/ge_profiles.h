// What belongs to a player profile: the saved games with their descriptions,
// the number of saves made, the current save, the player's name and the
// scripts' data; and the lists of profiles and saves found on disk.
#pragma once
#include <string>

#include "game/ge_params.h"

class TSavedGame : public TBaseGameObjectList {
  VL_GAME_CLASS(TSavedGame)
 public:
  TSavedGame(const std::string& name, TBaseGameObject* parent);
  explicit TSavedGame(TBlank b);
  TGameObjectStringParam* name = nullptr;
  TGameObjectIntParam *mission = nullptr, *intermission = nullptr;
  TGameObjectStringParam *missionDescription = nullptr, *missionName = nullptr, *missionId = nullptr;

 private:
  void MakeChildren();
};

class TPlayerSettings : public TBaseGameObjectList {
  VL_GAME_CLASS(TPlayerSettings)
 public:
  TPlayerSettings(const std::string& name, TBaseGameObject* parent);
  explicit TPlayerSettings(TBlank b);
  // "updateProfileNames", "updateSaveNames".
  int Execute(lua_State* L) override;
  // Every folder of the profiles root whose name has no ".".
  void UpdateProfileNames();
  // The "save*" folders of the profile's "save" folder, each with its "info.lua".
  void UpdateSaveNames(const std::string& profile);
  // A fresh empty "newSaveData" in place of the old one.
  void RenewSaveData();

  TGameObjectStringParam* curSave = nullptr;
  TGameObjectIntParam* numberSaves = nullptr;
  TBaseGameObjectList *saves = nullptr, *profiles = nullptr, *userData = nullptr;
  TSavedGame* newSaveData = nullptr;
  TGameObjectStringParam* PlayerName = nullptr;

 private:
  void MakeChildren();
};

// A profile name or save id is one folder name: not empty, no separator,
// not "." or "..".
bool IsSingleFolderName(const std::string& name);

void RegisterProfileClasses();
