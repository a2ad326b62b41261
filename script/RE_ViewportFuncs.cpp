// Script functions of the interface's 3D viewports.
#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "ui/IE_ViewPortList.h"

namespace {

// engine_RegistryModel(name, object, class): makes the viewport ahead of use.
int RegistryModel(lua_State* L) {
  return GuardScriptBody("engine_RegistryModel fault", [&] {
    TScriptArgs a(L, "engine_RegistryModel");
    if (ViewPortList()) ViewPortList()->PreloadMesh(a.Text(1), a.Text(2), a.Text(3));
    return 0;
  });
}

const EngineFunction kViewportFunctions[] = {
    {"engine_RegistryModel", LuaEntry<RegistryModel>},
};

}  // namespace

EngineFunctionGroup ViewportFunctions() { return kViewportFunctions; }
