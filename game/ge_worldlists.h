// Lists under "_G" whose own behaviour belongs to later parts of the game
// world; until then they are plain lists with the members start-up and
// shutdown use.
#pragma once
#include <string>

#include "game/ge_fractions.h"
#include "game/ge_gamesystem.h"
#include "game/ge_objects.h"
#include "game/ge_parts.h"
#include "game/ge_player.h"
#include "game/ge_profiles.h"
#include "game/ge_scene.h"

#define VL_PLAIN_GAME_LIST(cls)                  \
  class cls : public TBaseGameObjectList {       \
    VL_GAME_CLASS(cls)                           \
   public:                                       \
    using TBaseGameObjectList::TBaseGameObjectList; \
  };

VL_PLAIN_GAME_LIST(TGameObjects)
#undef VL_PLAIN_GAME_LIST
