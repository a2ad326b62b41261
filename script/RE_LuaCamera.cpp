// Camera functions of the scripts.
#include <cmath>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "script/RE_LUA.h"
#include "script/RE_LuaArgs.h"

namespace {

int CameraOnObj(lua_State* L) {
  return GuardScriptBody("engine_CameraOnObj exeption error", [&] {
    TScriptArgs args(L, "engine_CameraOnObj");
    const std::string hex = GlobalEntryFieldText(L, "obj", args.Text(1), "hex");
    auto* unit = dynamic_cast<TBaseRenderUnit*>(ObjectFromHandleArg(hex, "engine_CameraOnObj"));
    if (unit && GameCamera()) GameCamera()->SetLookAtObject(unit);
    return 0;
  });
}

int CameraGetPos(lua_State* L) {
  return GuardScriptBody("engine_CameraGetPos error: AV", [&] {
    D3DXVECTOR3 p(0, 0, 0);
    if (GameCamera()) GameCamera()->GetPosition(p);
    for (float c : {p.x, p.y, p.z}) lua_pushnumber(L, static_cast<lua_Number>(std::lround(c)));
    return 3;
  });
}

}  // namespace

EngineFunctionGroup CameraFunctions() {
  static const EngineFunction functions[] = {
      {"engine_CameraGetPos", LuaEntry<CameraGetPos>},
      {"engine_CameraGetOri", LuaEntry<CameraGetPos>},
      {"engine_CameraOnObj", LuaEntry<CameraOnObj>},
  };
  return functions;
}
