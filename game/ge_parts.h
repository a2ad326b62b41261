// The campaign's parts (each naming the scene to load) and the player's
// mission objectives, whose every change the scripts mirror in the interface.
#pragma once
#include <string>

#include "game/ge_params.h"

class TGamePart : public TBaseGameObjectList {
  VL_GAME_CLASS(TGamePart)
 public:
  TGamePart(const std::string& name, TBaseGameObject* parent);
  explicit TGamePart(TBlank b);
  TGameObjectStringParam* sceneId = nullptr;
  TBaseGameObjectList* locations = nullptr;
  TGameObjectIntParam* partNumber = nullptr;

 private:
  void MakeChildren();
};

class TGamePartsList : public TBaseGameObjectList {
  VL_GAME_CLASS(TGamePartsList)
 public:
  TGamePartsList(const std::string& name, TBaseGameObject* parent);
  explicit TGamePartsList(TBlank b);
  // "loadPart", "getCurPartId", "getNextPartId".
  int Execute(lua_State* L) override;
  // The part with the smallest number; null on an empty list.
  TGamePart* FirstPart() const;
  // The part with the smallest number above the part's; reported when none.
  TGamePart* NextPart(TGamePart* part) const;
};

// An objective: its value is its text; setting a text calls the scripts'
// AddObjectiveReal first.
class TGameObjective : public TGameObjectStringParam {
  VL_GAME_CLASS(TGameObjective)
 public:
  using TGameObjectStringParam::TGameObjectStringParam;
  void setValue(const std::string& v) override;
  // A text read from a mirror is told as the Lua string read, which the
  // open load keeps (no copy of it, no look-up of it as it is told).
  void ReadMirror(lua_State* L, int index) override;
};

class TGameObjectives : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectives)
 public:
  TGameObjectives(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectives(TBlank b);
  // "add", "done", "failed", "clear".
  int Execute(lua_State* L) override;
  // ClearObjectivesReal(), then every objective goes.
  void Clear();
};

void RegisterPartClasses();
