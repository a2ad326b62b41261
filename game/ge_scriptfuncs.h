// The script functions of the object tree.
#pragma once

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"

// engine_AddVar, engine_GetVar and the other object tree functions, in order.
EngineFunctionGroup ObjectTreeFunctions();
