// Script functions that change live effects, a ship's afterburner and its
// turrets, ask for helpers, warm and clear the model caches and switch the
// 3D render.
#include <lua5.1/lua.hpp>

#include <string>

#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Portal.h"
#include "game/ge_world.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/CMParser.h"
#include "render/RE_Effects.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Turret.h"
#include "scene/WE_Location.h"
#include "ui/IE_desktop.h"

namespace {


// The portal verbs: "close" asks it to close, "addchild" pulls a ship into it.
void ModifyPortal(FXPortalClass* portal, const TScriptArgs& args) {
  // The line is logged before the verb is looked at, so an unknown verb also leaves a trace. Each
  // text is followed by a comma and a blank: "1A" and "close" give "engine_ModifyVEffect: 1A,
  // close, ".
  std::string line = "engine_ModifyVEffect: ";
  for (int i = 1; i <= args.Count(); ++i) line += args.Text(i) + ", ";
  WriteEngineLog(line);
  const std::string& verb = args.Text(2);
  if (TextEquals(verb, "close")) {
    portal->RequestClose();
  } else if (TextEquals(verb, "addchild")) {
    // Without an engine root the lookup answers null and ends in the same failure as an unknown
    // name. The lines below use unit without another test, so they count on FailScriptArg not
    // returning.
    TBaseRenderUnit* unit = EngineRoot() ? EngineRoot()->FindChildByStrID(args.Text(3)) : nullptr;
    if (!unit) FailScriptArg("engine_ModifyVEffect: " + args.Text(4) + " not found");
    // The physics unit is only a condition for entering: a unit without one is refused, but Adopt
    // gets the render unit and its present parent.
    IBRUPhysicUnit* physics = nullptr;
    if (!unit->GetBPU(physics) || !physics) FailScriptArg("engine_ModifyVEffect: not bru2.GetBPU(BaseAIUnit)");
    portal->Adopt(unit, unit->Parent());
  }
}

// The laser verbs: a copy of the burst at the laser's start or end point.
void ModifyLaser(FXLaserClass* laser, const TScriptArgs& args) {
  // A handle that resolves to nothing and an object of another class both become null in the cast
  // and fail alike. This runs before the verb is compared, so the third text must name a burst
  // even for a verb that does nothing.
  auto* burst =
      dynamic_cast<FXBurstClass*>(ObjectFromHandleArg(args.Text(3), "engine_ModifyVEffect: bru2:=ads2i"));
  if (!burst) FailScriptArg("engine_ModifyVEffect: str[3]<>\"burst\"");
  const std::string& verb = args.Text(2);
  D3DXVECTOR3 at;
  if (TextEquals(verb, "AddStartPointFX")) {
    at = laser->Start();
  } else if (TextEquals(verb, "AddEndPointFX") || TextEquals(verb, "AddTargetFX")) {
    at = laser->End();
  } else {
    // An unknown verb leaves before at has a value, so nothing is spawned at an unset point.
    return;
  }
  // The burst named by the script serves as the pattern, while the description overrides where the
  // new one stands. The spawned effect is then named after its own hexadecimal id.
  FXDescrStruct description;
  description.burst.position = at;
  if (TBaseRenderUnit* spawned = EngineRoot() ? EngineRoot()->SpawnEffect(burst, &description) : nullptr)
    spawned->SetName(spawned->GetHexID());
}

// engine_ModifyVEffect(id, verb, ...): the effect is named by bare
// hexadecimal digits.
int ModifyVEffect(lua_State* L) {
  TScriptArgs args(L, "engine_ModifyVEffect");
  // The "$" marks the digits as hexadecimal for the handle reader: the script passes 1F and the
  // reader gets "$1F".
  auto* effect = dynamic_cast<TBaseRenderUnit*>(
      ObjectFromHandleArg("$" + args.Text(1), "engine_ModifyVEffect: read first parameter: " + args.Text(1)));
  if (!effect) FailScriptArg("engine_ModifyVEffect fault");
  // The class is tested before the verb, so "KillEffect" only reaches effects that are neither
  // portal nor laser; those two interpret every verb in their own function.
  if (auto* portal = dynamic_cast<FXPortalClass*>(effect)) {
    ModifyPortal(portal, args);
  } else if (auto* laser = dynamic_cast<FXLaserClass*>(effect)) {
    ModifyLaser(laser, args);
  } else if (TextEquals(args.Text(2), "KillEffect")) {
    effect->MarkForRelease();
  } else {
    FailScriptArg("engine_ModifyVEffect: undefined bru.ClassType: " + std::string(effect->ClassName()));
  }
  return 0;
}

// The physics unit of a live ship handle; reported with the prefix.
BaseAIUnitClass* ShipPhysicsOfArg(const TScriptArgs& args, const std::string& prefix) {
  // The text is converted as a signed number and cast to unsigned, which keeps the bit pattern of
  // handles above 7FFFFFFF. The live check has to come before Resolve, because unit is used below
  // without a null test.
  const auto handle = static_cast<uint32_t>(ads2i(args.Text(1), prefix + "ship"));
  if (!TEngineClass::IsLiveBRU(handle)) FailScriptArg(prefix + "TEngine.FindShipBRU( bru)");
  auto* unit = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(handle));
  IBRUPhysicUnit* physics = nullptr;
  // A ship without physics and one whose physics is no BaseAIUnitClass both give null here, so
  // callers get a usable pointer or the failure.
  auto* bpu = unit->GetBPU(physics) ? dynamic_cast<BaseAIUnitClass*>(physics) : nullptr;
  if (!bpu) FailScriptArg(prefix + "bru.GetBPU( pointer(bpu)");
  return bpu;
}

// Needs exactly the ship's handle and a whole number, which is handed to ForsageOn as a float.
// OffObjForsage is the counterpart and takes the handle alone.
int OnObjForsage(lua_State* L) {
  TScriptArgs args(L, "engine_onObjForsage");
  if (args.Count() != 2) FailScriptArg("engine_onObjForsage() : не верное число параметров");
  BaseAIUnitClass* bpu = ShipPhysicsOfArg(args, "engine_onObjForsage: ");
  bpu->ForsageOn(static_cast<float>(args.Int(2)));
  return 0;
}

int OffObjForsage(lua_State* L) {
  TScriptArgs args(L, "engine_offObjForsage");
  if (args.Count() != 1) FailScriptArg("engine_offObjForsage() : не верное число параметров");
  BaseAIUnitClass* bpu = ShipPhysicsOfArg(args, "engine_offObjForsage: ");
  // Back to the ship's own top speed.
  bpu->ForsageOff(bpu->GetPhysicParams().ph_MaxVelocity);
  return 0;
}

// engine_SetTurretParams(turret, yaw speed, pitch speed, right, left, up,
// down): whole degrees; an empty text keeps the turret's value.
int SetTurretParams(lua_State* L) {
  TScriptArgs args(L, "engine_SetTurretParams");
  args.ExpectCount(7);
  auto* turret = args.Object<TurretClass>(1);
  // The turret must also be found in the engine's tree; a valid handle of a turret outside it is
  // refused, as is any call without an engine root.
  if (!turret || !EngineRoot() || !EngineRoot()->ContainsUnit(turret))
    FailScriptArg("engine_SetTurretParams : not TEngine.FindShipBRU( TBaseRenderUnit(turret))");
  // The slots follow the script's argument order: 0 yaw speed, 1 pitch speed, 2 right, 3 left, 4
  // up, 5 down. GetLimits and SetLimits take left before right and down before up, hence the
  // crossed indices 3, 2, 5, 4 in both calls.
  float values[6];
  turret->GetSpeeds(values[0], values[1]);
  turret->GetLimits(values[3], values[2], values[5], values[4]);
  // Slot i comes from argument i + 2, as argument 1 is the turret. With "90" as the fourth
  // argument, slot 2 (right) becomes about 1.57 radians; an empty text leaves the radians read
  // above, so they must not be converted again.
  for (int i = 0; i < 6; ++i)
    if (!args.Text(i + 2).empty()) values[i] = DegToRad(static_cast<float>(args.Int(i + 2)));
  turret->SetSpeeds(values[0], values[1]);
  turret->SetLimits(values[3], values[2], values[5], values[4]);
  return 0;
}

// engine_IsHelper(name, [location]): 1 when the planet system (or the
// location) has a universal helper of that name. Any other count answers 0.
int IsHelper(lua_State* L) {
  TScriptArgs args(L, "engine_IsHelper");
  // A wrong count is answered before the planet system is asked for, so it gives 0 even when there
  // is no system; a right count without one fails.
  if (args.Count() < 1 || args.Count() > 2) {
    lua_pushnumber(L, 0);
    return 1;
  }
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (!system) FailScriptArg("engine_IsHelper: not env.GetPlanetSystem(psys), psys: " + HandleToHex(0));
  TBaseRenderUnit* holder = system;
  if (args.Count() == 2) {
    TEngineObject* object = ObjectFromHandleArg(args.Text(2), "engine_IsHelper: loc=..." + args.Text(2));
    // The location must belong to the current planet system. When the handle resolved to nothing
    // there is no object to ask for its id, so the message falls back to the number in the text.
    auto* location = dynamic_cast<WELocationClass*>(object);
    if (!location || !system->FindInChilds(location))
      FailScriptArg("engine_IsHelper: not psys.FindInChildsOnly(loc), loc: " +
           (object ? object->GetHexID() : HandleToHex(static_cast<uint32_t>(ads2i(args.Text(2), "engine_IsHelper")))));
    holder = location;
  }
  return GuardScriptBody("engine_IsHelper: AV", [&] {
    TBaseRenderUnit* helper = nullptr;
    // The lookup counts as found only when it answers true and also fills helper.
    lua_pushnumber(L, holder->GetUHelper(args.Text(1), helper) && helper ? 1 : 0);
    return 1;
  });
}

int PreCacheCM(lua_State* L) {
  TScriptArgs args(L, "engine_PreCacheCM");
  // Models are files of the game folder.
  std::string file;
  // GameFile is used as a test that the file exists among the game's files; the path it fills in
  // is not used further, and GetCMTree receives the script's own text.
  if (!GameFile(args.Text(1), file)) FailScriptArg("engine_PreCacheCM fault");
  return GuardScriptBody("engine_PreCacheCM fault", [&] {
    CMTreeManager().GetCMTree(args.Text(1));
    return 0;
  });
}

int AddMeshToCache(lua_State* L) {
  TScriptArgs args(L, "engine_AddMeshToCache");
  const std::string& mesh = args.Text(1);
  if (args.Count() < 2) FailScriptArg("engine_AddMeshToCache(): " + mesh + ", object class is missing");
  // An exact comparison, case included: "shipclass" is refused.
  if (args.Text(2) != "ShipClass")
    FailScriptArg("engine_AddMeshToCache(): " + mesh + ", unknown class name: " + args.Text(2));
  return GuardScriptBody("engine_AddMeshToCache fault", [&] {
    BRUCacheMan().PreCache(mesh);
    return 0;
  });
}

// Empties the cache that AddMeshToCache fills. CMTreeManager, which PreCacheCM uses, gets no call
// here.
int ClearCache(lua_State*) {
  BRUCacheMan().Clear();
  return 0;
}

// Only "0" stops the 3D render; any other text resumes it.
int EnableRender(lua_State* L) {
  TScriptArgs args(L, "engine_EnableRender");
  if (Desktop()) Desktop()->renderOff = args.Text(1) == "0";
  return 0;
}

// Draws the desktop once, inside the script's call; without a desktop it does nothing.
int FirstTimeInit(lua_State*) {
  return GuardScriptBody("engine_SetCursorObj fault", [&] {
    if (Desktop()) Desktop()->Draw();
    return 0;
  });
}

// The bodies above leave through exceptions on bad arguments, so each must be entered through
// LuaEntry. Lua names are case-sensitive, and scripts call exactly the spelling given here, such
// as engine_clearCache.
const EngineFunction kEffectFunctions[] = {
    {"engine_ModifyVEffect", LuaEntry<ModifyVEffect>},
    {"engine_onObjForsage", LuaEntry<OnObjForsage>},
    {"engine_offObjForsage", LuaEntry<OffObjForsage>},
    {"engine_SetTurretParams", LuaEntry<SetTurretParams>},
    {"engine_IsHelper", LuaEntry<IsHelper>},
    {"engine_PreCacheCM", LuaEntry<PreCacheCM>},
    {"engine_AddMeshToCache", LuaEntry<AddMeshToCache>},
    {"engine_clearCache", LuaEntry<ClearCache>},
    {"engine_EnableRender", LuaEntry<EnableRender>},
    {"FirstTimeInit", LuaEntry<FirstTimeInit>},
};

}  // namespace

// RegisterEngineFunctions puts this group last, so a name that also stands in an earlier group
// ends up bound to the function here.
EngineFunctionGroup EffectFunctions() { return kEffectFunctions; }
