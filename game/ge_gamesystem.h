// "gameSystem", the child of "_G" that gives the scripts a few system
// actions through engine_Execute.
#pragma once
#include <string>

#include "game/ge_objects.h"

class TGameSystem : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameSystem)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  // Argument 2 is the action: "setDustMode" ("1" shows the environment's dust,
  // anything else hides it), "errLogAdd" (a line in errlog.txt) and
  // "getCurDateTime" (answers the local date and time); any other action
  // ends the game with a report.
  int Execute(lua_State* L) override;
};

// The local date and time in the system's short form.
std::string CurrentDateTimeText();
