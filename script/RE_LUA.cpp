#include "script/RE_LUA.h"

#include "core/LuaAdapter.h"

// Engine functions, defined in the units of their subsystems. Their bodies may
// throw; the table below gives each one the exception boundary LuaEntry.
int engine_ParseRefFile(lua_State* L);
int engine_ParseRefFiles(lua_State* L);
int engine_Serv(lua_State* L);

// Groups supplied by the units of other subsystems.
EngineFunctionGroup RetiredFunctions();
EngineFunctionGroup CameraFunctions();
EngineFunctionGroup ObjectTreeFunctions();
EngineFunctionGroup PhysicsFunctions();
EngineFunctionGroup SoundFunctions();
EngineFunctionGroup SoundServiceFunctions();
EngineFunctionGroup BuilderFunctions();
EngineFunctionGroup CaptureFunctions();
EngineFunctionGroup RenderSwitchFunctions();
EngineFunctionGroup InterfaceFunctions();
EngineFunctionGroup InputFunctions();
EngineFunctionGroup WorldFunctions();
EngineFunctionGroup FXFunctions();
EngineFunctionGroup PlayerFunctions();
EngineFunctionGroup ViewportFunctions();
EngineFunctionGroup SystemFunctions();
EngineFunctionGroup DialogFunctions();
EngineFunctionGroup EffectFunctions();

namespace {

// Every global function the engine gives the scripts, in registration order.
// Functions of subsystems still to come join here in their place: the first
// script functions up to engine_BitMapList, engine_DelObj to engine_Dump (the
// first seven sound functions before engine_SetCameraZoom), the string
// tables, engine_QV1, engine_QV2, FirstTimeInit, the game-world functions,
// engine_Serv to engine_GetTime, engine_Sound, engine_clearCache to
// engine_SetVideoWideScreen, and last Lua_SetJoyAction.
const EngineFunction kStringTableFunctions[] = {
    {"engine_ParseRefFile", LuaEntry<engine_ParseRefFile>},
    {"engine_ParseRefFiles", LuaEntry<engine_ParseRefFiles>},
};
const EngineFunction kServiceFunctions[] = {
    {"engine_Serv", LuaEntry<engine_Serv>},
};
}  // namespace

void RegisterEngineFunctions(lua_State* L) {
  const EngineFunctionGroup groups[] = {RetiredFunctions(),      CameraFunctions(),       SoundFunctions(),
                                        kStringTableFunctions,   CaptureFunctions(),      ObjectTreeFunctions(),
                                        PhysicsFunctions(),      kServiceFunctions,       SoundServiceFunctions(),
                                        BuilderFunctions(),      RenderSwitchFunctions(),
                                        InterfaceFunctions(),    InputFunctions(),        WorldFunctions(),
                                        FXFunctions(),           PlayerFunctions(),       ViewportFunctions(),
                                        SystemFunctions(),       DialogFunctions(),       EffectFunctions()};
  for (const EngineFunctionGroup& g : groups)
    for (const EngineFunction& f : g) lua_register(L, f.name, f.fn);
}
