// Camera functions of the scripts.
#include <cmath>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_TEngine.h"
#include "ui/IE_Console.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "core/Errors.h"

namespace {

int CameraOnObj(lua_State* L) {
  return GuardScriptBody("engine_CameraOnObj exeption error", [&] {
    TScriptArgs args(L, "engine_CameraOnObj");
    // The script passes the key of an entry in its global table "obj"; the handle is the text in
    // that entry's field "hex".
    const std::string hex = GlobalEntryFieldText(L, "obj", args.Text(1), "hex");
    TEngineObject* object = ObjectFromHandleArg(hex, "engine_CameraOnObj");
    auto* unit = dynamic_cast<TBaseRenderUnit*>(object);
    // A live object that is no render unit (a game node's handle put in
    // "hex") cannot be followed: the script's mistake ends the game. A handle
    // of an object gone does nothing.
    if (object && !unit) throw EEngineError("no render unit");
    if (unit && GameCamera()) GameCamera()->SetLookAtObject(unit);
    return 0;
  });
}

int CameraGetPos(lua_State* L) {
  return GuardScriptBody("engine_CameraGetPos error: AV", [&] {
    // Three numbers are returned in every normal case; without a camera they are the zeros set
    // here.
    D3DXVECTOR3 p(0, 0, 0);
    if (GameCamera()) GameCamera()->GetPosition(p);
    // Rounded to the nearest integer, halves to even (never "-0").
    for (float c : {p.x, p.y, p.z}) lua_pushnumber(L, std::nearbyint(static_cast<lua_Number>(c)) + 0.0);
    return 3;
  });
}

// Starts the chase view on the camera's object; the first three texts are
// optional numbers, the fourth is passed along unread.
int SetCameraAlign(lua_State* L) {
  TScriptArgs args(L, "engine_SetCameraAlign");
  // All four arguments must be present; an optional one is left out by passing an empty text, not
  // by shortening the call. The texts go to the camera unconverted and in the script's order.
  args.ExpectCount(4);
  std::vector<std::string> values;
  for (int i = 1; i <= 4; ++i) values.push_back(args.Text(i));
  if (GameCamera()) GameCamera()->StartAlignToObjOri(values);
  return 0;
}

// A float argument where an empty text gives 0.
float FloatOrZero(const TScriptArgs& args, int i) { return args.FloatOrZero(i); }

// Both names set the position.
int CameraSetPos(lua_State* L) {
  // Uses Float, not the FloatOrZero of the zoom and free-look functions, so an empty coordinate is
  // not a accepted shorthand for 0 here. The arguments are read before the camera is tested, so
  // that happens without a camera too.
  TScriptArgs args(L, "engine_CameraSetPos");
  args.ExpectCount(3);
  const D3DXVECTOR3 p(args.Float(1), args.Float(2), args.Float(3));
  if (GameCamera()) GameCamera()->SetPosition(p);
  return 0;
}

int CameraSetFOV(lua_State* L) {
  TScriptArgs args(L, "engine_CameraSetFOV");
  args.ExpectCount(1);
  // An empty text is refused here instead of being read as 0. The throw stands outside
  // GuardScriptBody, so it goes straight to the LuaEntry boundary.
  if (args.Text(1).empty()) {
    ReportError("engine_CameraSetFOV: _fov = 0", "mhl");
    throw EScriptArgError("engine_CameraSetFOV: _fov = 0");
  }
  // The number reaches SetFOV as the script gave it, with no conversion from degrees such as the
  // free-look rotation has.
  const float fov = args.Float(1);
  return GuardScriptBody("engine_CameraSetFOV: AV", [&] {
    if (GameCamera()) GameCamera()->SetFOV(fov);
    return 0;
  });
}

int SetCameraZoom(lua_State* L) {
  // The count is reported under the function's older spelling.
  TScriptArgs args(L, "engine_SetCameraZOOM");
  args.ExpectCount(1);
  if (GameCamera()) GameCamera()->SetZoom(FloatOrZero(args, 1));
  return 0;
}

// Takes no arguments at all; even one extra fails the count. CameraResetFreeLookMode keeps the
// same rule.
int CameraSetFreeLookMode(lua_State* L) {
  TScriptArgs args(L, "engine_CameraSetFreeLookMode");
  args.ExpectCount(0);
  if (GameCamera()) GameCamera()->SetFreeLookMode();
  return 0;
}

int CameraResetFreeLookMode(lua_State* L) {
  TScriptArgs args(L, "engine_CameraResetFreeLookMode");
  args.ExpectCount(0);
  if (GameCamera()) GameCamera()->ResetFreeLookMode();
  return 0;
}

// An empty text stands for 0 on that axis, so a script can set one component and stop the others;
// the present velocity is not kept.
int CameraSetFreeLookModeVelocity(lua_State* L) {
  TScriptArgs args(L, "engine_CameraSetFreeLookModeVelocity");
  args.ExpectCount(3);
  const D3DXVECTOR3 v(FloatOrZero(args, 1), FloatOrZero(args, 2), FloatOrZero(args, 3));
  if (GameCamera()) GameCamera()->SetFreeLookModeVelocity(v);
  return 0;
}

int CameraSetFreeLookModeRotVelocity(lua_State* L) {
  TScriptArgs args(L, "engine_CameraSetFreeLookModeRotVelocity");
  args.ExpectCount(1);
  // The script gives degrees and the camera takes radians: "180" is passed on as about 3.14, an
  // empty text as 0.
  if (GameCamera()) GameCamera()->SetFreeLookModeRotVelocity(DegToRad(FloatOrZero(args, 1)));
  return 0;
}

// The helper the align operation of the current viewport's camera starts from.
int CameraSetHelperFromName(lua_State* L) {
  TScriptArgs args(L, "engine_CameraSetHelperFromName");
  args.ExpectCount(1);
  // An empty name is refused before any camera is looked up, so the complaint is about the
  // argument even when there is no camera.
  if (args.Text(1).empty()) {
    ReportError("engine_CameraSetHelperFromName: helpername = '", "mhl");
    throw EScriptArgError("engine_CameraSetHelperFromName: helpername = '");
  }
  return GuardScriptBody("engine_CameraSetHelperFromName: AV", [&] {
    // This goes through the current viewport and needs a CameraClass, where the other functions
    // here ask GameCamera(). A missing root, no current camera or one of another class all give
    // null, and that is an error here rather than a call without effect.
    auto* camera = EngineRoot() ? dynamic_cast<CameraClass*>(EngineRoot()->Viewports().GetCurrentCamera()) : nullptr;
    if (!camera) throw EEngineError("no camera");
    camera->SetAlignHelperName(args.Text(1));
    return 0;
  });
}

// Accepts any number of arguments. They only form the line written to the log and the console; the
// camera call takes none of them. The line is written first, so it appears without a camera too.
int SetCameraParams(lua_State* L) {
  TScriptArgs args(L, "engine_SetCameraParams");
  std::string line = "Camera command: ";
  for (int i = 1; i <= args.Count(); ++i) line += args.Text(i) + ", ";
  WriteEngineLog(line);
  Console().AddLine(line);
  if (GameCamera()) GameCamera()->SetCameraParams();
  return 0;
}

// Twelve arguments are demanded, but none is passed on: the count is the only thing about them
// that matters.
int SetCameraCommand(lua_State* L) {
  TScriptArgs args(L, "engine_SetCameraCommand");
  args.ExpectCount(12);
  if (GameCamera()) GameCamera()->SetCameraCommand();
  return 0;
}

int SetCameraLUAOperateMode(lua_State* L) {
  TScriptArgs args(L, "engine_SetCameraLUAOperateMode");
  args.ExpectCount(1);
  // Any text that is not empty triggers the call, "0" included; an empty one does nothing and is
  // not reported.
  if (!args.Text(1).empty() && GameCamera()) GameCamera()->SetCameraLUAOperateMode();
  return 0;
}

}  // namespace

// The array is static so that it outlives this call. Two bodies are listed twice:
// engine_CameraGetOri answers the position just as engine_CameraGetPos does, and
// engine_CameraSetOri sets it.
EngineFunctionGroup CameraFunctions() {
  static const EngineFunction functions[] = {
      {"engine_CameraGetPos", LuaEntry<CameraGetPos>},
      {"engine_CameraGetOri", LuaEntry<CameraGetPos>},
      {"engine_CameraOnObj", LuaEntry<CameraOnObj>},
      {"engine_SetCameraAlign", LuaEntry<SetCameraAlign>},
      {"engine_CameraSetPos", LuaEntry<CameraSetPos>},
      {"engine_CameraSetOri", LuaEntry<CameraSetPos>},
      {"engine_CameraSetFOV", LuaEntry<CameraSetFOV>},
      {"engine_SetCameraZoom", LuaEntry<SetCameraZoom>},
      {"engine_CameraSetFreeLookMode", LuaEntry<CameraSetFreeLookMode>},
      {"engine_CameraResetFreeLookMode", LuaEntry<CameraResetFreeLookMode>},
      {"engine_CameraSetFreeLookModeVelocity", LuaEntry<CameraSetFreeLookModeVelocity>},
      {"engine_CameraSetFreeLookModeRotVelocity", LuaEntry<CameraSetFreeLookModeRotVelocity>},
      {"engine_CameraSetHelperFromName", LuaEntry<CameraSetHelperFromName>},
      {"engine_SetCameraParams", LuaEntry<SetCameraParams>},
      {"engine_SetCameraCommand", LuaEntry<SetCameraCommand>},
      {"engine_SetCameraLUAOperateMode", LuaEntry<SetCameraLUAOperateMode>},
  };
  return functions;
}
