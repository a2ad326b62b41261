// Script functions that switch frame capture, post-processing and wide-screen video.
#include <lua5.1/lua.hpp>

#include "core/Core.h"
#include "core/LuaAdapter.h"
#include "core/SettingsRecord.h"
#include "core/misc.h"
#include "render/RE_PPEngine.h"
#include "render/RE_TEngine.h"
#include "render/RE_VideoRenderer.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"

namespace {

int CaptureStart(lua_State*) {
  // Without an engine root the call quietly does nothing, so a script may ask for capture at any
  // time.
  if (EngineRoot()) EngineRoot()->StartCapture();
  return 0;
}

int CaptureStop(lua_State*) {
  if (EngineRoot()) EngineRoot()->StopCapture();
  return 0;
}

int EnableRenderPostProcess(lua_State* L) {
  TScriptArgs a(L, "engine_EnableRenderPostProcess");
  if (EngineRoot()) EngineRoot()->SetPostProcessEnabled(a.FlagNotZero(1));
  return 0;
}

// A number is true when it is not 0; "true" and "false" in any case; any other text is false.
bool BooleanText(const std::string& text) {
  double v = 0;
  // The number reading comes first: "0" and "0.0" are false and "2" is true. Only text that is no
  // number gets as far as the comparison with "true".
  if (TryTextToFloat(text, v)) return v != 0;
  return TextEquals(text, "true");
}

int UpdatePostProcess(lua_State* L) {
  return GuardScriptBody("engine_UpdatePostProcess fault", [&] {
    TScriptArgs a(L, "engine_UpdatePostProcess");
    // Argument 4 is the switch: unless it reads as true, no parameter is passed on. The same
    // happens while post-processing is off in the settings or has failed.
    if (Settings().postProcess == 0 || PostProcessFailed() || !BooleanText(a.Text(4))) return 0;
    // Name and value pairs start at argument 5. The bound is Count() itself, so a last name
    // without a value is left out: with 7 arguments only the pair 5 and 6 is set.
    for (int i = 5; i < a.Count(); i += 2) PostProcessManager()._SetupEffectParam(a.Text(i), a.Text(i + 1));
    return 0;
  });
}

int SetVideoWideScreen(lua_State* L) {
  return GuardScriptBody("engine_SetVideoAspect", [&] {
    TScriptArgs a(L, "engine_SetVideoWideScreen");
    // VideoWideScreen() gives access to the flag itself, so assigning to the call changes the
    // shared setting.
    VideoWideScreen() = a.FlagIsOne(1);
    return 0;
  });
}

const EngineFunction kCaptureFunctions[] = {
    {"engine_CaptureStart", LuaEntry<CaptureStart>},
    {"engine_CaptureStop", LuaEntry<CaptureStop>},
};
const EngineFunction kRenderSwitchFunctions[] = {
    {"engine_EnableRenderPostProcess", LuaEntry<EnableRenderPostProcess>},
    {"engine_UpdatePostProcess", LuaEntry<UpdatePostProcess>},
    {"engine_SetVideoWideScreen", LuaEntry<SetVideoWideScreen>},
};

}  // namespace

EngineFunctionGroup CaptureFunctions() { return kCaptureFunctions; }
EngineFunctionGroup RenderSwitchFunctions() { return kRenderSwitchFunctions; }
