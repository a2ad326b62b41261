// The settings table "ini" (saved in "new.cfg", overridden for one run by the
// command line) and the gameplay constants "bal".
#pragma once
#include <string>
#include <vector>

#include "core/GameIniTable.h"
#include "game/ge_objects.h"

class tGameIniTable : public TBaseGameObjectList {
  VL_GAME_CLASS(tGameIniTable)
 public:
  tGameIniTable(const std::string& name, TBaseGameObject* parent);
  explicit tGameIniTable(TBlank b);
  // Reads "new.cfg" through the script function loadData.
  void Load();
  // Reads every setting back from the Lua table at luaPath. A value that is
  // missing or does not convert keeps the setting as it was and is written to
  // the error log: a damaged "new.cfg" never stops the game.
  void ReadMirror(lua_State* L, int index) override;
  // The name and value pairs of the program's command line, for this run.
  void ApplyCommandLine();
  void ApplyCommandLine(const std::vector<std::string>& params);
  // When autoSaveIni is 1: restores the overridden values, then writes
  // "new.cfg" through saveData into a temporary file renamed into place.
  void Save();
  // The text of a setting ("" when there is none).
  std::string GetParam(const std::string& name) const;
  // Sets a setting from text (a missing setting is reported).
  void SetParam(const std::string& name, const std::string& value);

 private:
  void MakeChildren();
  std::vector<std::string> params_;  // the command line applied
  std::vector<std::string> kept_;    // the value before each override, by position
};

class TGameConstants : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameConstants)
 public:
  TGameConstants(const std::string& name, TBaseGameObject* parent);
  explicit TGameConstants(TBlank b);

 private:
  void MakeChildren();
};
