// Player script functions: the player's ship and an object's speed.
#include <string>

#include <lua5.1/lua.hpp>

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "core/misc.h"
#include "ui/IE_Console.h"

namespace {

int UpdatePlayerShip(lua_State*) {
  return GuardScriptBody("engine_UpdatePlayerShip fault", [&] {
    Console().AddLine("PlayerShip updated");
    TBaseGameObject* ship = GameGlobals().obj ? GameGlobals().obj->Get(EvalLuaString("player.ship")) : nullptr;
    if (!ship) return 0;
    if (TPlayer* player = GameGlobals().player) player->setPShip(ship);
    auto* so = dynamic_cast<TBaseGameSceneObject*>(ship);
    if (TBaseRenderUnit* unit = so ? so->GetBRUHex() : nullptr; unit && GameCamera())
      GameCamera()->SetLookAtObject(unit);
    return 0;
  });
}

// The selected object; "0" clears it. A handle that is no longer a live game
// object goes to the error log and the selection stays.
int UpdateSelectedShip(lua_State* L) {
  TScriptArgs args(L, "engine_UpdateSelectedShip");
  auto* object = args.Object<TBaseGameObject>(1);
  return GuardScriptBody("engine_UpdateSelectedShip fault", [&] {
    uint32_t handle = 0;
    if (!object && ParseHandleText(args.Text(1), handle) && handle != 0) {
      ReportError("engine_UpdateSelectedShip fault - not a live object: " + args.Text(1), "");
      return 0;
    }
    if (TPlayer* player = GameGlobals().player) player->setSelected(object);
    return 0;
  });
}

// The object under the cursor; a handle that is not a live game object (0
// among them) clears it, and so does a text that is no handle at all (nil,
// "", a path): it reads as the number 0.
int SetCursorObj(lua_State* L) {
  TScriptArgs args(L, "engine_SetCursorObj");
  auto* object = ObjectFromHandleText<TBaseGameObject>(args.Text(1));
  return GuardScriptBody("engine_SetCursorObj fault", [&] {
    if (TPlayer* player = GameGlobals().player) player->setCursorObj(object);
    return 0;
  });
}

// The handle names the object's game node (engine_GetHex) or its render unit
// (its "hex"): both reach the same physics unit. A handle of neither, or of
// one without a physics unit, reads "0".
int GetObjSpeed(lua_State* L) {
  TScriptArgs args(L, "engine_GetObjSpeed");
  TEngineObject* object = args.Object<TEngineObject>(1);
  auto* unit = dynamic_cast<TBaseRenderUnit*>(object);
  BaseAIUnitClass* physics =
      unit ? PhysicUnitOf(unit) : PhysicUnitOfObject(dynamic_cast<TBaseGameObject*>(object));
  const std::string text = std::to_string(physics ? RoundHalfEven(physics->GetSpeed()) : 0);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

}  // namespace

EngineFunctionGroup PlayerFunctions() {
  static const EngineFunction functions[] = {
      {"engine_UpdatePlayerShip", LuaEntry<UpdatePlayerShip>},
      {"engine_GetObjSpeed", LuaEntry<GetObjSpeed>},
      {"engine_SetCursorObj", LuaEntry<SetCursorObj>},
      {"engine_UpdateSelectedShip", LuaEntry<UpdateSelectedShip>},
  };
  return functions;
}
