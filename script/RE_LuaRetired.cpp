// Engine functions that scripts may still call although they are retired:
// they only report, or do nothing.
#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"

namespace {

// The message is a template argument, so each text yields a separate function of the plain form
// Lua can call, with no state to look up. The arguments are ignored and nothing is returned; a
// script that uses the result gets nil.
template <const char* Text>
int Reports(lua_State*) {
  ReportError(Text, "mhl");
  return 0;
}

// These have to be named arrays with static storage, since a string literal cannot be a template
// argument. Putting a text straight into the table below would not compile.
constexpr char kGetScope[] = " GetScope not supported !";
constexpr char kRecalcPosition[] = "engine_RecalcPosition - отключена за неуплату !!!";
constexpr char kCreateScene[] = "engine_CreateScene: no longer supported";
constexpr char kGetHelpersList[] = "engine_GetHelpersList: no longer supported";
constexpr char kInitPlayerShip[] = "engine_InitPlayerShip";
constexpr char kStopNavigation[] = " engine_StopNavigation не хера не работает... ";
constexpr char kUpdateShipPositionOnMap[] = " engine_UpdateShipPositionOnMap отключена - за неуплату...";
constexpr char kSetSelectable[] = "engine_SetSelectable";
constexpr char kSetRelation[] = "engine_SetRelation fault";
constexpr char kAdd3DSrc[] = "engine_Add3DSrc";
constexpr char kDel3DSrc[] = "engine_Del3DSrc";
constexpr char kPlay3DSrc[] = "engine_Play3DSrc fault";
constexpr char kStop3DSrc[] = "engine_Stop3DSrc fault";
constexpr char kCreateVEffect[] = "engine_CreateVEffect: no more supported";
constexpr char kAddSlot[] = "engine_AddSlot: NO MORE SUPPORTED";
constexpr char kAddTurretToSlot[] = "engine_AddTurretToSlot: NO MORE SUPPORTED";
constexpr char kAddGunToSlot[] = "engine_AddGunToSlot: NO MORE SUPPORTED";
constexpr char kDelObj[] = "engine_DelObj ne rabotaet";
constexpr char kPrintPredicates[] = "function engine_PrintPredicates not supported";

// Accepts anything, reports nothing and returns no value.
int ChangeInterface(lua_State*) { return 0; }

int RegistryTexture(lua_State* L) {
  return GuardScriptBody("engine_RegistryTexture fault", [&] {
    TScriptArgs args(L, "engine_RegistryTexture");
    (void)args.Text(1);
    // Returns a real 0 rather than nothing, so a script that stores or calculates with the result
    // has a number and not nil.
    lua_pushnumber(L, 0);
    return 1;
  });
}

// Building TScriptArgs is all the work: the arguments are read and then dropped. Name serves both
// as the guard's message and as the function name given to the reader.
template <const char* Name>
int ReadsArgumentsOnly(lua_State* L) {
  return GuardScriptBody(Name, [&] {
    TScriptArgs args(L, Name);
    return 0;
  });
}
constexpr char kPrintFault[] = "engine_Print fault";
constexpr char kPrintCFault[] = "engine_PrintC fault";
constexpr char kPrintPhysisFault[] = "engine_PrintPhysis fault";
constexpr char kDeleteEnvObj[] = "engine_DeleteEnvObj";

// Checks its arguments as if they were to be used, then stores nothing. A script with a wrong call
// is therefore still told so, while a correct call has no effect and returns no value.
int SetStatus(lua_State* L) {
  return GuardScriptBody("engine_SetStatus fault", [&] {
    TScriptArgs args(L, "engine_SetStatus");
    if (args.Count() != 5) {
      const std::string text = "engine_SetStatus fault - wrong param count: " + std::to_string(args.Count()) +
                               ". ( " + std::to_string(5) + " need )";
      ReportError(text, "mhl");
      throw EScriptArgError(text);
    }
    // The first argument is left unchecked; the other four must be whole numbers as TryTextToInt
    // reads them. "12" and "$1F" pass, while "1.5" and an empty text fail. v only receives the
    // number for the test.
    for (int i = 2; i <= 5; ++i) {
      int32_t v = 0;
      if (!TryTextToInt(args.Text(i), v)) {
        const char* text = "engine_SetStatus fault - wrong param value, check script.";
        ReportError(text, "mhl");
        throw EScriptArgError(text);
      }
    }
    return 0;
  });
}

// The names stay registered because calling a global that is nil raises a Lua error and would stop
// the calling script. Removing a row is safe only when no script uses that name.
const EngineFunction kRetired[] = {
    {"engine_GetScope", LuaEntry<Reports<kGetScope>>},
    {"engine_RecalcPosition", LuaEntry<Reports<kRecalcPosition>>},
    {"engine_CreateScene", LuaEntry<Reports<kCreateScene>>},
    {"engine_GetHelpersList", LuaEntry<Reports<kGetHelpersList>>},
    {"engine_InitPlayerShip", LuaEntry<Reports<kInitPlayerShip>>},
    {"engine_StopNavigation", LuaEntry<Reports<kStopNavigation>>},
    {"engine_UpdateShipPositionOnMap", LuaEntry<Reports<kUpdateShipPositionOnMap>>},
    {"engine_SetSelectable", LuaEntry<Reports<kSetSelectable>>},
    {"engine_SetRelation", LuaEntry<Reports<kSetRelation>>},
    {"engine_Add3DSrc", LuaEntry<Reports<kAdd3DSrc>>},
    {"engine_Del3DSrc", LuaEntry<Reports<kDel3DSrc>>},
    {"engine_Play3DSrc", LuaEntry<Reports<kPlay3DSrc>>},
    {"engine_Stop3DSrc", LuaEntry<Reports<kStop3DSrc>>},
    {"engine_CreateVEffect", LuaEntry<Reports<kCreateVEffect>>},
    {"engine_AddSlot", LuaEntry<Reports<kAddSlot>>},
    {"engine_AddTurretToSlot", LuaEntry<Reports<kAddTurretToSlot>>},
    {"engine_AddGunToSlot", LuaEntry<Reports<kAddGunToSlot>>},
    {"engine_DelObj", LuaEntry<Reports<kDelObj>>},
    {"engine_PrintPredicates", LuaEntry<Reports<kPrintPredicates>>},
    {"engine_ChangeInterface", LuaEntry<ChangeInterface>},
    {"engine_RegistryTexture", LuaEntry<RegistryTexture>},
    {"engine_Print", LuaEntry<ReadsArgumentsOnly<kPrintFault>>},
    {"engine_PrintC", LuaEntry<ReadsArgumentsOnly<kPrintCFault>>},
    {"engine_PrintPhysis", LuaEntry<ReadsArgumentsOnly<kPrintPhysisFault>>},
    {"engine_DeleteEnvObj", LuaEntry<ReadsArgumentsOnly<kDeleteEnvObj>>},
    {"engine_SetStatus", LuaEntry<SetStatus>},
};

}  // namespace

// RegisterEngineFunctions registers this group first, so a later group that supplies a function of
// the same name replaces the retired one.
EngineFunctionGroup RetiredFunctions() { return kRetired; }
