// The physics script functions: movement commands for NPC ships, the
// distance between two units, and changes of a ship's physics values. Ships
// are named by their game object in "obj"; its "ph" link holds the physics unit.
#include <lua5.1/lua.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "game/ge_gameobject.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PE_PlayerPhysic.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "ui/IE_Console.h"
#include "core/ObjStreamSaver.h"
#include "game/ge_world.h"
#include "render/RE_TEngine.h"
#include "scene/WE_Location.h"

namespace {

constexpr float kManeurDistance = 300.0f;
// The render unit of the player's ship.
constexpr const char* kPlayerShipUnit = "playership1";

// Too few arguments: a console warning and -1 for the script; the game goes on.
int TooFewArguments(lua_State* L, const char* function, bool pushResult = true) {
  Console().AddLine(std::string("Achtung!!! Мало параметров для ") + function + "()");
  lua_pushnumber(L, -1);
  return pushResult ? 1 : 0;
}

// The physics unit of the game object name in "obj"; null when it has none
// (a missing object is reported by the tree).
BaseAIUnitClass* PhysicsOfObject(const std::string& name, TBaseGameObject** object = nullptr) {
  TBaseGameObject* list = GameGlobals().obj;
  TBaseGameObject* o = list ? list->Get(name) : nullptr;
  if (object) *object = o;
  if (!o) throw EScriptArgError("no object");
  auto* link = dynamic_cast<TGameObjectFreeLink*>(o->Find("ph"));
  return link ? dynamic_cast<BaseAIUnitClass*>(link->Value()) : nullptr;
}


// The render unit of a handle argument; an empty or stale handle is reported.
TBaseRenderUnit* RangeUnit(const TScriptArgs& args, int i) {
  TBaseRenderUnit* u = args.Text(i).empty() ? nullptr : args.Object<TBaseRenderUnit>(i);
  if (!u)
    FailScriptArg("function engine_PhRange(L: lua_State): Integer; cdecl; id1=\"" + args.Text(1) + "\" or id2=\"" +
         args.Text(2) + "\"");
  return u;
}

int PhRange(lua_State* L) {
  TScriptArgs args(L, "engine_PhRange");
  if (args.Count() < 2) return TooFewArguments(L, "engine_PhRange");
  D3DXVECTOR3 a, b;
  RangeUnit(args, 1)->GetPosition(a);
  RangeUnit(args, 2)->GetPosition(b);
  const D3DXVECTOR3 d = b - a;
  // Rounded to the nearest integer, halves to even.
  lua_pushnumber(L, std::nearbyint(static_cast<double>(D3DXVec3Length(&d))));
  return 1;
}

// The helper unit of a handle argument read as ads2i reads it; a handle that
// names no live unit is reported with failure + the handle in decimal (where
// reading the helper would have faulted).
TBaseRenderUnit* HelperArg(const TScriptArgs& args, int i, const std::string& context, const std::string& failure) {
  const auto handle = static_cast<uint32_t>(ads2i(args.Text(i), context));
  auto* u = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(handle));
  if (!u) FailScriptArg(failure + std::to_string(handle));
  return u;
}

int PhCommand(lua_State* L) {
  TScriptArgs args(L, "engine_PhCommand");
  const std::string& name = args.Text(1);
  if (name.empty()) FailScriptArg("engine_PhCommand: id=\"\"");
  BaseAIUnitClass* bpu = PhysicsOfObject(name);
  if (!bpu) FailScriptArg("PhCommand: bpu=nil, id=" + name);
  INPCPhysic* npc = bpu->GetNPCControllerInterface();
  if (!npc) FailScriptArg("engine_PhCommand: bpu.GetNPCControllerInterface( AIUnit) = nil, id=" + name);
  const float ownRadius = bpu->GetBoundingSphere().worldRadius;
  // Commands are compared exactly; an unknown one does nothing.
  const std::string& command = args.Text(2);
  if (command == "goToPoint") {
    // The ship the player steers takes x and y as its steering input.
    TBaseRenderUnit* unit = bpu->GetOwnerBRU();
    IPhPlayerCollision* control = bpu->GetPlayerControlInterface();
    if (unit && unit->strID == kPlayerShipUnit && PlayerSelfShipControl()) {
      if (control) control->SetRotateInput(args.FloatOrZero(4), args.FloatOrZero(5));
    } else {
      npc->AIGoToPoint(D3DXVECTOR3(args.FloatOrZero(4), args.FloatOrZero(5), args.FloatOrZero(6)), nullptr);
    }
  } else if (command == "maneur") {
    if (args.Text(4) != "follow") return 0;
    const float distance = args.Text(6).empty() ? kManeurDistance : args.Float(6);
    npc->AIFollowToObj(args.Text(5), distance, false, 0);
  } else if (command == "followToObj") {
    if (args.Text(5).empty()) FailScriptArg("phCommand: \"followToObj\" sa[1]=\"\"");
    npc->AIFollowToObj(args.Text(4), args.Float(5) + ownRadius, args.FlagIsOne(7), kFormationPlace);
  } else if (command == "stop") {
    npc->AIStop(args.FloatOrZero(4));
  } else if (command == "goToHelperHex") {
    TBaseRenderUnit* helper =
        HelperArg(args, 4, "puhelper - goToHelperHex for " + name, "phCommand: AV v:=puhelper.WPos: ");
    D3DXVECTOR3 p;
    helper->GetPosition(p);
    npc->AIGoToPoint(p, nullptr);
  } else if (command == "teleport") {
    TBaseRenderUnit* helper = HelperArg(args, 4, "puhelper - teleport" + name,
                                        "phCommand: AV AIUnit.AITeleportToPoint( uhelper.GetCurMatrix): ");
    npc->AITeleportToPoint(helper->WorldMatrix());
  } else if (command == "approachToObj") {
    npc->AIApproachToObj(args.Text(4));
  }
  return 0;
}

int PhSetObjParam(lua_State* L) {
  TScriptArgs args(L, "engine_PhSetObjParam");
  if (args.Count() <= 2) return TooFewArguments(L, "engine_PhSetObjParam", false);
  const std::string& name = args.Text(1);
  if (name.empty()) FailScriptArg("engine_PhSetObjParam: id=\"\"");
  BaseAIUnitClass* bpu = PhysicsOfObject(name);
  if (!bpu) FailScriptArg("engine_PhSetObjParam: AIUnit=nil, id=" + name);
  if (args.Text(3).empty()) FailScriptArg("engine_PhSetObjParam: p2=', id=" + name);
  const auto value = static_cast<float>(lua_tonumber(L, 3));
  TShipPhysicParams p = bpu->GetPhysicParams();
  const std::string key = LowerCase(args.Text(2));
  if (key == "ph_maxvelocity" || key == "p1") {
    p.ph_MaxVelocity = value;
    p.curMaxVelocity = value;
  } else if (key == "ph_acceleratetime" || key == "p2") {
    p.ph_AccelerateTime = value;
  } else if (key == "ph_maxpitchangle") {
    p.ph_MaxPitchAngle = DegToRad(value);
  } else if (key == "ph_startmoveangle") {
    p.startMoveCos = std::cos(DegToRad(value));
  } else if (key == "ph_rotateforcemultiply" || key == "p3") {
    p.ph_RotateForceMultiply = value;
  } else if (key == "ph_rotatefading" || key == "p4") {
    p.ph_RotateFading = value;
  } else if (key == "ph_maxrotatevelocity" || key == "p5") {
    p.ph_MaxRotateVelocity = DegToRad(value);
  } else if (key == "ph_rollforcemultiply" || key == "p6") {
    p.ph_RollForceMultiply = value;
  } else if (key == "ph_rollfading" || key == "p7") {
    p.ph_RollFading = value;
  } else if (key == "ph_maxrollangle" || key == "p8") {
    p.ph_MaxRollAngle = DegToRad(value);
  }
  bpu->SetPhysicParams(p);
  return 0;
}

[[noreturn, gnu::noinline, gnu::cold]] void DotRangeFault(const char* context) {
  FailScriptArg(std::string("engine_PhDotRangeHex fault: ") + context);
}

// A handle argument of engine_PhDotRangeHex: a number is the handle itself,
// a text goes through ads2i. No text is made of a number argument. The
// function is called every tick by mission scripts, mostly with the same
// units: the last unit found for each argument is kept with the number that
// named it and the registry's count of forgotten handles. While the count
// stays, the handle still names the same live object.
struct DotRangeFound {
  // The number argument that named the handle (NaN when a text did).
  lua_Number number = std::numeric_limits<lua_Number>::quiet_NaN();
  uint32_t handle = 0;
  uint64_t forgotten = 0;
  const TEngineObject* object = nullptr;
  TBaseRenderUnit* unit = nullptr;  // never null once found
};

// The unit of argument i, looked up; n is the argument when it is a number,
// else -1. A handle that names no unit is reported.
[[gnu::noinline]] TBaseRenderUnit* DotRangeLookUp(lua_State* L, int i, lua_Number n, const char* context,
                                                  DotRangeFound& f) {
  uint32_t handle = 0;
  lua_Number number = std::numeric_limits<lua_Number>::quiet_NaN();
  if (n >= 0 && n <= 4294967295.0 && static_cast<double>(static_cast<uint32_t>(n)) == n) {
    // In range the conversion is defined; it keeps n only when n is whole.
    handle = static_cast<uint32_t>(n);
    number = n;
  } else {
    handle = static_cast<uint32_t>(ads2i(LuaArgText(L, i), context));
  }
  const THandleRegistry& registry = HandleRegistry();
  TEngineObject* object = registry.Resolve(handle);
  // A handle is never given to another object: the same handle resolving to
  // the same object names the same unit.
  TBaseRenderUnit* unit =
      object && object == f.object && handle == f.handle ? f.unit : dynamic_cast<TBaseRenderUnit*>(object);
  if (!unit) DotRangeFault(context);
  f = {number, handle, registry.ForgottenCount(), object, unit};
  return unit;
}

[[gnu::always_inline]] inline TBaseRenderUnit* DotRangeUnit(lua_State* L, int i, const char* context,
                                                            DotRangeFound& f) {
  const lua_Number n = lua_type(L, i) == LUA_TNUMBER ? lua_tonumber(L, i) : -1;
  if (n == f.number && HandleRegistry().ForgottenCount() == f.forgotten) return f.unit;
  return DotRangeLookUp(L, i, n, context, f);
}

int PhDotRangeHex(lua_State* L) {
  static DotRangeFound last[2];
  if (lua_gettop(L) != 2) FailScriptArg("engine_PhDotRangeHex: n <> 2");
  D3DXVECTOR3 a, b;
  DotRangeUnit(L, 1, "engine_PhDotRangeHex: ads2i 1", last[0])->GetPosition(a);
  DotRangeUnit(L, 2, "engine_PhDotRangeHex: ads2i 2", last[1])->GetPosition(b);
  const D3DXVECTOR3 d = b - a;
  // The length as D3DXVec3Length gives it (summed in double, kept as float),
  // rounded half to even as nearbyint does in the default rounding mode, but
  // without the library calls: mission scripts ask for it every tick. Below
  // 2^52 adding and taking away 2^52 leaves the nearest whole number; from
  // there on every double is whole.
  const double length =
      static_cast<float>(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
  constexpr double kWholeFrom = 4503599627370496.0;  // 2^52
  lua_pushnumber(L, length < kWholeFrom ? (length + kWholeFrom) - kWholeFrom : length);
  return 1;
}

// The distance from an object to a universal helper of the current planet system.
int PhDotRange(lua_State* L) {
  TScriptArgs args(L, "engine_PhDotRange");
  const std::string &helperName = args.Text(1), &name = args.Text(2);
  if (name.empty()) FailScriptArg("engine_PhDotRange: AIUnit=nil, obj= " + name + ", helper= " + helperName);
  BaseAIUnitClass* bpu = PhysicsOfObject(name);
  TBaseRenderUnit* unit = bpu ? bpu->GetOwnerBRU() : nullptr;
  if (!unit) FailScriptArg("engine_PhDotRange: AIUnit=nil, obj= " + name);
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  TBaseRenderUnit* helper = nullptr;
  if (!system || !system->GetUHelper(helperName, helper) || !helper)
    FailScriptArg("CMTreeClass.GetUniversalHelper(): unknown helper [" + helperName + "]!!!");
  D3DXVECTOR3 a, b;
  unit->GetPosition(a);
  helper->GetPosition(b);
  const D3DXVECTOR3 d = b - a;
  lua_pushnumber(L, static_cast<double>(D3DXVec3Length(&d)));
  return 1;
}

// The world position of a helper of the unit.
D3DXVECTOR3 HelperPosition(TBaseRenderUnit* unit, const std::string& name) {
  TBaseRenderUnit* helper = nullptr;
  if (!unit->GetHelper(name, helper) || !helper) throw EEngineError("no helper " + name);
  const D3DXMATRIX& m = helper->WorldMatrix();
  return D3DXVECTOR3(m._41, m._42, m._43);
}

// 1 when the target lies strictly within the half-angle of the gun axis
// (from helper 1 to helper 2 of the ship), else 0.
int PhGunGetting(lua_State* L) {
  TScriptArgs args(L, "engine_PhGunGetting");
  if (args.Count() <= 5) return TooFewArguments(L, "engine_PhGunGetting");
  return GuardScriptBody("engine_PhGunGetting fault", [&] {
    auto* ship = args.Object<TBaseRenderUnit>(1);
    auto* target = args.Object<TBaseRenderUnit>(5);
    if (!ship || !target) throw EEngineError("no unit");
    const D3DXVECTOR3 a = HelperPosition(ship, args.Text(2)), b = HelperPosition(ship, args.Text(3));
    D3DXVECTOR3 t;
    if (!args.Text(6).empty()) {
      t = HelperPosition(target, args.Text(6));
    } else {
      target->GetBSphereCenter(t);
    }
    const D3DXVECTOR3 u = b - a, w = t - a;
    const float lu = D3DXVec3Length(&u), lw = D3DXVec3Length(&w);
    int inside = 0;
    if (lu > 0 && lw > 0) {
      const float cosine = D3DXVec3Dot(&u, &w) / (lu * lw);
      inside = std::cos(DegToRad(static_cast<float>(lua_tonumber(L, 4)))) < cosine ? 1 : 0;
    }
    lua_pushnumber(L, inside);
    return 1;
  });
}

// The physics unit of the ship whose render unit's handle is the first
// argument (the function's name leads its reports).
BaseAIUnitClass* ShipPhysicsArg(const TScriptArgs& args, const std::string& function) {
  if (!Env()->GetPlanetSystem()) FailScriptArg(function + ": Env.GetPlanetSystem(psys)=false");
  if (args.Text(1).empty()) FailScriptArg(function + ": str[0]='");
  const auto handle = static_cast<uint32_t>(ads2i(args.Text(1), function + ": str[0]"));
  if (!TEngineClass::IsLiveBRU(handle)) FailScriptArg(function + ": not TEngine.FindShipBRU(bru)");
  auto* unit = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(handle));
  IBRUPhysicUnit* physics = nullptr;
  auto* bpu = unit && unit->GetBPU(physics) ? dynamic_cast<BaseAIUnitClass*>(physics) : nullptr;
  if (!bpu) FailScriptArg(function + ": not bru.GetBPU(bru)");
  return bpu;
}

// The ship's place and motion as the physics unit writes them.
int GetStringPhParams(lua_State* L) {
  TScriptArgs args(L, "engine_GetStringPhParams");
  BaseAIUnitClass* bpu = ShipPhysicsArg(args, "engine_GetStringPhParams");
  return GuardScriptBody("engine_GetStringPhParams: fault", [&] {
    TStringStream stream;
    bpu->SaveToString(stream);
    lua_pushlstring(L, stream.text.data(), stream.text.size());
    return 1;
  });
}

// Puts the ship where such a text says, moving as it says, its render unit
// with it: 1; a text that is no place and motion leaves it (reported): 0.
int SetStringPhParams(lua_State* L) {
  TScriptArgs args(L, "engine_SetStringPhParams");
  BaseAIUnitClass* bpu = ShipPhysicsArg(args, "engine_SetStringPhParams");
  return GuardScriptBody("engine_SetStringPhParams: fault", [&] {
    TStringStream stream{args.Text(2)};
    const bool placed = bpu->LoadFromString(stream);
    if (placed && bpu->GetOwnerBRU()) UpdateBRUFromBPU(bpu->GetOwnerBRU());
    lua_pushnumber(L, placed ? 1 : 0);
    return 1;
  });
}

}  // namespace

EngineFunctionGroup PhysicsFunctions() {
  static const EngineFunction functions[] = {
      {"engine_PhRange", LuaEntry<PhRange>},
      {"engine_PhCommand", LuaEntry<PhCommand>},
      {"engine_PhSetObjParam", LuaEntry<PhSetObjParam>},
      {"engine_PhDotRangeHex", LuaEntry<PhDotRangeHex>},
      {"engine_PhDotRange", LuaEntry<PhDotRange>},
      {"engine_PhGunGetting", LuaEntry<PhGunGetting>},
      {"engine_GetStringPhParams", LuaEntry<GetStringPhParams>},
      {"engine_SetStringPhParams", LuaEntry<SetStringPhParams>},
  };
  return functions;
}
