// The registration of every global function the engine gives the scripts.
#pragma once
#include <lua5.1/lua.hpp>

// Registers the engine functions of every subsystem, in registration order.
void RegisterEngineFunctions(lua_State* L);
