// Camera functions of the scripts.
#include <cmath>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"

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

// Starts the chase view on the camera's object; the first three texts are
// optional numbers, the fourth is passed along unread.
int SetCameraAlign(lua_State* L) {
  TScriptArgs args(L, "engine_SetCameraAlign");
  args.ExpectCount(4);
  std::vector<std::string> values;
  for (int i = 1; i <= 4; ++i) values.push_back(args.Text(i));
  if (GameCamera()) GameCamera()->StartAlignToObjOri(values);
  return 0;
}

// Free look on and off; neither takes an argument.
int CameraSetFreeLookMode(lua_State* L) {
  TScriptArgs(L, "engine_CameraSetFreeLookMode").ExpectCount(0);
  if (GameCamera()) GameCamera()->SetFreeLookMode();
  return 0;
}

int CameraResetFreeLookMode(lua_State* L) {
  TScriptArgs(L, "engine_CameraResetFreeLookMode").ExpectCount(0);
  if (GameCamera()) GameCamera()->ResetFreeLookMode();
  return 0;
}

}  // namespace

EngineFunctionGroup CameraFunctions() {
  static const EngineFunction functions[] = {
      {"engine_CameraGetPos", LuaEntry<CameraGetPos>},
      {"engine_CameraGetOri", LuaEntry<CameraGetPos>},
      {"engine_CameraOnObj", LuaEntry<CameraOnObj>},
      {"engine_SetCameraAlign", LuaEntry<SetCameraAlign>},
      {"engine_CameraSetFreeLookMode", LuaEntry<CameraSetFreeLookMode>},
      {"engine_CameraResetFreeLookMode", LuaEntry<CameraResetFreeLookMode>},
  };
  return functions;
}
