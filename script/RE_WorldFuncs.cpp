// The world script functions: the planet system the game objects live in.
#include <lua5.1/lua.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "core/LuaAdapter.h"
#include "core/ObjStreamSaver.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "game/ge_objects.h"
#include "game/ge_world.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "render/CMParser.h"
#include "render/RE_FrameCounter.h"
#include "scene/RE_Environment.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_GameOps.h"
#include "scene/WE_Location.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "script/RE_WorldFuncs.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_GeometryHelpers.h"
#include "scene/RE_Planet.h"
#include "ui/IE_Console.h"

namespace {


// The echo of a world function, its name and arguments, goes to the
// console; the functions that make or find the world's places keep it in
// the engine log as well.
void EchoToConsole(const TScriptArgs& args) { Console().AddLine(args.Echo()); }

void EchoToConsoleAndEngineLog(const TScriptArgs& args) {
  EchoToConsole(args);
  WriteEngineLog(args.Echo());
}

int CreatePlanetSystem(lua_State* L) {
  TScriptArgs args(L, "engine_CreatePlanetSystem");
  EchoToConsoleAndEngineLog(args);
  // The description is a file of the game folder; a path out of it names nothing.
  std::string file;
  if (!GameFile(args.Text(1), file)) FailScriptArg("engine_CreatePlanetSystem: not env.GetPlanetSystem(psys)");
  return GuardScriptBody("engine_CreatePlanetSystem: exeption", [&] {
    // The old world's objects go (deferred).
    if (TBaseGameObject* obj = GameGlobals().obj) obj->DestroyChildren();
    if (TEngineClass* root = EngineRoot()) {
      TBaseRenderUnit* waypoint = nullptr;
      if (!root->GetHelper("WayPoint", waypoint)) root->AddHelper("WayPoint", D3DXVECTOR3(0, 0, 0));
    }
    Env()->ClearPlanetSystem();
    Env()->CreatePlanetSystem(file);
    WEPlanetSystemClass* system = Env()->GetPlanetSystem();
    if (!system) FailScriptArg("engine_CreatePlanetSystem: not env.GetPlanetSystem(psys)");
    system->CreateEnvironment(file);
    // Scene units take their lights and ambient from this environment.
    BRUMakers().environment = &RE_GetEnvironmentView;
    lua_pushnumber(L, HandleRegistry().HandleOf(system));
    return 1;
  });
}

// A string value of the object's child of that name ("" when it has none).
std::string TextOf(TBaseGameObject* o, const std::string& name) {
  TBaseGameObject* c = o ? o->Find(name) : nullptr;
  return c ? c->stringValue() : std::string();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The render unit of another game object of "obj" (null when none).
TBaseRenderUnit* UnitOfObject(const std::string& name) {
  TBaseGameObject* list = GameGlobals().obj;
  TBaseGameObject* o = list ? list->Find(name) : nullptr;
  if (auto* so = dynamic_cast<TBaseGameSceneObject*>(o)) return so->GetBRUHex();
  auto* link = o ? dynamic_cast<TGameObjectFreeLink*>(o->Find("hex")) : nullptr;
  return link ? dynamic_cast<TBaseRenderUnit*>(link->Value()) : nullptr;
}

// The placement texts of a scene object, in their logged order.
struct Placement {
  std::string maxName, locationHex, parentShip, helperName, position;
  std::string Logged(const char* separator) const {
    return Quoted(maxName) + separator + Quoted(locationHex) + separator + Quoted(parentShip) + separator +
           Quoted(helperName) + separator + Quoted(position);
  }
};

// The matrix the placement texts choose; false for the "position" template
// (the physics unit keeps what it loaded).
bool ChoosePlacement(const Placement& p, BaseAIUnitClass* bpu, TBaseRenderUnit* unit, D3DXMATRIX& m) {
  const bool max = !p.maxName.empty(), loc = !p.locationHex.empty(), parent = !p.parentShip.empty(),
             helper = !p.helperName.empty(), pos = !p.position.empty();
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (max && !loc && !parent && !helper && !pos) {
    TBaseRenderUnit* uh = nullptr;
    if (!system || !system->GetUHelper(p.maxName, uh) || !uh)
      FailScriptArg("engine_AddObj: not psys.GetUHelper(" + Quoted(p.maxName) + ",uhelper)");
    uh->GetWorldMatrix(m);
    WriteEngineLog("корабль появляется в точке глобального пространства");
  } else if (max && loc && !parent && !helper && !pos) {
    auto* location = dynamic_cast<WELocationClass*>(ObjectFromHandleArg(p.locationHex, "location hex"));
    if (!system || !location || !system->FindInChilds(location))
      FailScriptArg("engine_AddObj: not psys.FindInChildsOnly(loc), loc: " + p.locationHex);
    D3DXMATRIX parentTransform;
    system->GetTransformMatrix(parentTransform);
    location->SmartTransform(location == system ? nullptr : &parentTransform);
    TBaseRenderUnit* uh = nullptr;
    if (!location->GetUHelper(p.maxName, uh) || !uh)
      FailScriptArg("engine_AddObj: not psys.GetUHelper(" + Quoted(p.maxName) + ",uhelper)");
    uh->GetWorldMatrix(m);
    WriteEngineLog("корабль проявляется в точке локального пространства");
  } else if (!max && !loc && parent && helper && !pos) {
    TBaseRenderUnit* other = UnitOfObject(p.parentShip);
    if (!other) FailScriptArg("engine_AddObj: bru=nil (3)");
    TBaseRenderUnit* h = nullptr;
    if (!other->GetHelper(p.helperName, h) || !h)
      FailScriptArg("engine_AddObj: not bru[" + other->GetName() + "].GetHelper(" + Quoted(p.helperName) +
                    ",uhelper) for add " + Quoted(unit->GetName()));
    h->GetWorldMatrix(m);
    WriteEngineLog("корабль проявляется в точке другого корабля");
  } else if (!max && !loc && parent && !helper && !pos) {
    TBaseRenderUnit* other = UnitOfObject(p.parentShip);
    if (!other) FailScriptArg("engine_AddObj: bru=nil (43)");
    other->GetTransformMatrix(m);
    MatrixNormalizeAxes(m);
    WriteEngineLog("корабль проявляется в центре другого корабля");
  } else if (!max && !loc && !parent && !helper && pos) {
    TStringStream stream{p.position};
    bpu->LoadFromString(stream);
    WriteEngineLog("корабль загружается с физическими данными(задачи ,текущая скорость ,координаты");
    return false;
  } else {
    FailScriptArg("engine_AddObj: Wrong parameters template: " + p.maxName + ", " + p.locationHex + ", " +
                  p.parentShip + ", " + p.helperName + ", " + p.position);
  }
  return true;
}

}  // namespace

void engine_AddObjAdv(TBaseGameSceneObject* object) {
  // 1.
  if (!object) FailScriptArg("engine_AddObjAdv: newobj = Nil");
  if (object->Name().empty()) FailScriptArg("engine_AddObjAdv: id = \"\"");
  // 2.
  Placement p{TextOf(object, "max_name"), TextOf(object, "location_hex"), TextOf(object, "parent_ship_name"),
              TextOf(object, "helper_name"), TextOf(object, "position")};
  const std::string mainClass = TextOf(object, "mainClass"), spaceModel = TextOf(object, "spacemodel");
  auto* meshLink = dynamic_cast<TGameObjectLinkParam*>(object->Find("mesh"));
  auto* mesh = meshLink ? dynamic_cast<TBaseGameObject*>(meshLink->getValue()) : nullptr;
  const bool dontUseMesh = TextOf(mesh, "dont_use_mesh") == "1";
  const std::string described = "className: " + mainClass + ", mesh: " + spaceModel + ", " + p.Logged(" ");
  WriteEngineLog("engine_AddObj: " + described);
  try {
    // 3.
    Env()->AddObjectAdv(object);
    auto* bpu = dynamic_cast<BaseAIUnitClass*>(object->ph->Value());
    TBaseRenderUnit* unit = object->GetBRUHex();
    if (!bpu || !unit) FailScriptArg("engine_AddObj: bpu=nil (1)");
    // 4-5.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (ChoosePlacement(p, bpu, unit, m)) bpu->SetMatrix(m);
    // 6.
    UpdateBRUFromBPU(unit);
    D3DXMATRIX t;
    unit->GetTransformMatrix(t);
    WriteEngineLog("engine_AddObj: " + unit->GetName() + ": " + MatrixToStr(t));
    if (dontUseMesh) unit->SetRenderObjectsHighFlag();
    object->SetBRUHex(unit);
    bpu->Tick(20);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    unit->SmartTransform(&identity);
  } catch (const EScriptArgError&) {
    throw;
  } catch (const std::exception&) {
    FlushEngineLog();
    FailScriptArg("engine_AddObj AV fault: " + described);
  }
}

void engine_AddRocketAdv(TBaseGameSceneObject* rocket) {
  auto* gunLink = rocket ? dynamic_cast<TGameObjectFreeLink*>(rocket->Find("gunId")) : nullptr;
  TBaseRenderUnit* launcher = gunLink ? dynamic_cast<TBaseRenderUnit*>(gunLink->Value()) : nullptr;
  try {
    // 1. Its render and physics units.
    Env()->AddObjectAdv(rocket);
    auto* bpu = dynamic_cast<BaseAIUnitClass*>(rocket->ph->Value());
    TBaseRenderUnit* unit = rocket->GetBRUHex();
    if (!bpu || !unit) FailScriptArg("engine_AddRocketAdv: bpu=nil (1)");
    // 2. The carrier and its motion.
    GameOpsClass* ops = GameOpsOf(launcher);
    TBaseRenderUnit* ship = nullptr;
    if (!ops || !ops->GetParentShip(ship) || !ship)
      FailScriptArg("engine_AddRocketAdv: not fgo.GetParentShip(TObject(shipBRU))");
    IBRUPhysicUnit* shipBpu = nullptr;
    if (!ship->GetBPU(shipBpu) || !shipBpu) FailScriptArg("engine_AddRocketAdv: not bru.GetBPU(shipBPU)");
    // 3. The unit carrying the launch helpers.
    TBaseRenderUnit* withHelper = nullptr;
    const std::string cls = launcher->ClassName();
    if (cls == "TurretClass") {
      withHelper = launcher->FindChildBRU("burel");
      if (!withHelper) FailScriptArg("engine_AddRocketAdv: bruWithHelper");
    } else if (cls == "CannonClass") {
      withHelper = launcher;
    } else {
      FailScriptArg("engine_AddRocketAdv: unknown obj type");
    }
    // 4. From the helper out through its "_out" twin; a launcher without
    // them has no place to give.
    const std::string h = TextOf(rocket, "helperId");
    for (const std::string& name : {h, h + "_out"}) {
      TBaseRenderUnit* found = nullptr;
      if (!withHelper->GetHelper(name, found) || !found)
        FailScriptArg("engine_AddRocketAdv: not bruWithHelper.GetHelper(" + Quoted(name) + "), " +
                      withHelper->GetName());
    }
    D3DXMATRIX startM, exitM;
    withHelper->GetHelperWorldMatrix(h, startM);
    withHelper->GetHelperWorldMatrix(h + "_out", exitM);
    const D3DXVECTOR3 start(startM._41, startM._42, startM._43), exit(exitM._41, exitM._42, exitM._43);
    D3DXVECTOR3 dir = exit - start;
    D3DXVec3Normalize(&dir, &dir);
    D3DXVECTOR3 shipVelocity(0, 0, 0);
    shipBpu->GetVelocity(&shipVelocity, nullptr, nullptr);
    bpu->SetVelocityVector(shipVelocity + dir * bpu->GetMaxVelocity());
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, exit.x, exit.y, exit.z);
    // 5. Both units there.
    bpu->SetMatrix(m);
    UpdateBRUFromBPU(unit);
    unit->_Include(BRU_ROCKET);
    rocket->SetBRUHex(unit);
    unit->SetWorldPosition(exit);
    if (GameOpsClass* own = GameOpsOf(unit)) {
      own->LinkWith(ops);
      // Its hits are looked for from the first frame on, on resting ships too.
      own->GetCollDetector()->IncludeStaticObjects();
    }
  } catch (const EScriptArgError&) {
    throw;
  } catch (const std::exception&) {
    FailScriptArg("engine_AddRocketAdv AV...");
  }
}

namespace {

// A planet of the planet system's environment, built from the script mesh of
// that name; reported when any step is missing.
PlanetClass* AddEnvPlanet(const std::string& name) {
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (!system) FailScriptArg("engine_AddEnvObj: not env.GetPlanetSystem(psys), psys: 0");
  TEnvironmentClass* env = system->GetEnvironment();
  if (!env) FailScriptArg("engine_AddEnvObj: not psys.GetEnvironment(envBRU)");
  if (!EnvironmentGetTree(env)) FailScriptArg("engine_AddEnvObj: not envBRU.GetCM(envCM)");
  PlanetClass* planet = env->AddPlanet(name);
  if (!planet) FailScriptArg("engine_AddEnvObj: not envBRU.AddPlanet(str[0],planet)");
  return planet;
}

void SettlePlanet(PlanetClass* planet, const std::string& name) {
  planet->Tick(1);
  planet->CalcBoundingSphere(nullptr, nullptr, nullptr);
  D3DXMATRIX t;
  planet->GetTransformMatrix(t);
  WriteEngineLog("engine_AddEnvObj: " + name + ": " + MatrixToStr(t));
}

}  // namespace

void AddEnvObjForGameObject(TBaseGameSceneObject* object) {
  PlanetClass* planet = AddEnvPlanet(object->Name());
  SettlePlanet(planet, object->Name());
  object->SetBRUHex(planet);
}

namespace {

// The current planet system; reported with that text when there is none.
WEPlanetSystemClass* SystemOrFail(const std::string& failure) {
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (!system) FailScriptArg(failure);
  return system;
}

// The position text of a unit's world place.
std::string WorldPositionText(TBaseRenderUnit* unit) {
  D3DXVECTOR3 p;
  unit->GetPosition(p);
  return VectorToStr(p);
}

// A location argument: the planet system itself or one of its direct
// children; null otherwise (an unknown handle included).
WELocationClass* LocationOfSystem(WEPlanetSystemClass* system, const std::string& text, const std::string& context) {
  auto* location = dynamic_cast<WELocationClass*>(ObjectFromHandleArg(text, context));
  return location && system->FindInChilds(location) ? location : nullptr;
}

int LoadLocation(lua_State* L) {
  TScriptArgs args(L, "engine_LoadLocation");
  EchoToConsoleAndEngineLog(args);
  WEPlanetSystemClass* system = SystemOrFail("engine_LoadLocation: not Env.GetPlanetSystem(psys)");
  // Location files are files of the game folder, as planet systems are.
  std::string file;
  if (!GameFile(args.Text(1), file)) FailScriptArg("engine_LoadLocation: exeption");
  return GuardScriptBody("engine_LoadLocation: exeption", [&] {
    auto* location = TBaseRenderUnit::Create<WELocationClass>(system);
    system->AddChild(location);
    location->LoadFromFile(file);
    system->SmartTransform(nullptr);
    lua_pushnumber(L, HandleRegistry().HandleOf(location));
    return 1;
  });
}

int GetUniversalHelperHex(lua_State* L) {
  TScriptArgs args(L, "engine_GetUniversalHelperHex");
  EchoToConsoleAndEngineLog(args);
  WEPlanetSystemClass* system = SystemOrFail("engine_GetUniversalHelperHex: Env.GetPlanetSystem(psys)=false");
  const std::string& name = args.Text(1);
  TBaseRenderUnit* helper = nullptr;
  if (args.Text(2).empty()) {
    if (!system->GetUHelper(name, helper) || !helper)
      FailScriptArg("engine_GetUniversalHelperHex: not psys.GetUHelper(" + Quoted(name) + ",uhelper)");
  } else {
    WELocationClass* location =
        LocationOfSystem(system, args.Text(2), "engine_GetUniversalHelperHex: loc:=WELocationClass(ads2i)");
    // A location outside the planet system gives no helper and no report.
    if (!location) {
      lua_pushnumber(L, 0);
      return 1;
    }
    if (!location->GetUHelper(name, helper) || !helper)
      FailScriptArg("engine_GetUniversalHelperHex: loc.GetUHelper({UniHelperName}" + name + ",uhelper)");
  }
  WriteEngineLog("engine_GetUniversalHelperHex: " + name + "=" + WorldPositionText(helper) + ", hex: " + helper->GetHexID());
  lua_pushnumber(L, HandleRegistry().HandleOf(helper));
  return 1;
}

int AddEncounterHelper(lua_State* L) {
  TScriptArgs args(L, "engine_AddEncounterHelper");
  EchoToConsole(args);
  for (int i = 1; i <= 3; ++i)
    if (args.Text(i).empty())
      FailScriptArg("engine_AddEncounterHelper: wrong parameter: \"\"; index: " + std::to_string(i - 1));
  WEPlanetSystemClass* system = SystemOrFail("engine_AddEncounterHelper: Env.GetPlanetSystem(psys)=false");
  const std::string& name = args.Text(2);
  TBaseRenderUnit* existing = nullptr;
  if (system->GetUHelper(name, existing))
    FailScriptArg("engine_AddEncounterHelper: psys.GetUWHelper(" + Quoted(name) + "): Helper already exists");
  const auto handle = static_cast<uint32_t>(ads2i(args.Text(1), "engine_AddEncounterHelper: ship"));
  if (!TEngineClass::IsLiveBRU(handle)) FailScriptArg("engine_AddEncounterHelper: not TEngine.FindShipBRU(bru)");
  auto* ship = dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(handle));
  const float distance = args.Float(3);
  const D3DXMATRIX& m = ship->WorldMatrix();
  const D3DXVECTOR3 at = D3DXVECTOR3(m._41, m._42, m._43) + D3DXVECTOR3(m._11, m._12, m._13) * distance;
  TBaseRenderUnit* helper = system->AddUHelper(name, at, distance);
  if (!helper) FailScriptArg("engine_AddEncounterHelper: not psys.AddUHelper(" + Quoted(name) + ")");
  WriteEngineLog("engine_AddEncounterHelper: " + name + "=" + VectorToStr(at));
  lua_pushnumber(L, HandleRegistry().HandleOf(helper));
  return 1;
}

int DelGlobalHelper(lua_State* L) {
  TScriptArgs args(L, "engine_DelGlobalHelper");
  EchoToConsole(args);
  auto* helper = dynamic_cast<TBaseRenderUnit*>(ObjectFromHandleArg(args.Text(1), "engine_DelGlobalHelper: uh"));
  return GuardScriptBody("engine_DelGlobalHelper: bru.ReleaseSelf", [&] {
    if (!helper) throw EEngineError("no helper");
    WriteEngineLog("engine_DelGlobalHelper: " + helper->GetName() + "=" + WorldPositionText(helper) +
             ", hex: " + helper->GetHexID());
    helper->SetName("_deleted_" + helper->GetName());
    helper->MarkForRelease();
    return 0;
  });
}

int GetHelperRange(lua_State* L) {
  TScriptArgs args(L, "engine_GetHelperRange");
  // Positions are valid only once the first frames have placed the units.
  if (RenderFrameNumber() < 5) {
    Env()->PlanetSystemSmartTransform();
    if (EngineRoot()) EngineRoot()->SmartTransform(nullptr);
  }
  if (args.Text(1).empty() || args.Text(2).empty())
    FailScriptArg("engine_GetHelperRange: (str[0]=\"\")or(str[1]=\"\"), " + args.Text(1) + ", " + args.Text(2));
  try {
    auto* a = args.Object<TBaseRenderUnit>(1);
    auto* b = args.Object<TBaseRenderUnit>(2);
    if (!a || !b) throw EEngineError("no unit");
    D3DXVECTOR3 pa, pb;
    a->GetPosition(pa);
    b->GetPosition(pb);
    const D3DXVECTOR3 d = pb - pa;
    lua_pushnumber(L, std::nearbyint(static_cast<double>(D3DXVec3Length(&d))));
    return 1;
  } catch (const EScriptArgError&) {
    throw;
  } catch (const std::exception&) {
    ReportError("engine_GetHelperRange: AV: fault", "mhl");
    lua_pushnumber(L, 0);
    return 1;
  }
}

// The location of a placing call; reported unless it is the planet system or
// one of its direct children.
WELocationClass* PlacedLocation(const TScriptArgs& args, WEPlanetSystemClass* system) {
  WELocationClass* location = LocationOfSystem(system, args.Text(1), "engine_AssignLocationToUHelper: loc");
  if (!location) FailScriptArg("engine_AssignLocationToUHelper: not psys.FindInChildsOnly(loc)");
  return location;
}

int AssignLocationToUHelper(lua_State* L) {
  TScriptArgs args(L, "engine_AssignLocationToUHelper");
  EchoToConsole(args);
  args.ExpectAtLeast(1);
  WEPlanetSystemClass* system = SystemOrFail("engine_AssignLocationToUHelper: Env.GetPlanetSystem(psys)=false");
  WELocationClass* location = PlacedLocation(args, system);
  TBaseRenderUnit* helper = nullptr;
  if (!system->GetUHelper(args.Text(2), helper) || !helper)
    FailScriptArg("engine_AssignLocationToUHelper: not psys.GetUHelper(" + args.Text(2) + ",uhelper)");
  location->SetTransformMatrix(helper->WorldMatrix());
  location->CreateFog();
  location->SmartTransform(&system->WorldMatrix());
  WriteEngineLog("engine_AssignLocationToUHelper: " + location->GetName() + "=" + WorldPositionText(helper));
  return 0;
}

int AssignLocationToBru(lua_State* L) {
  TScriptArgs args(L, "engine_AssignLocationToBru");
  EchoToConsole(args);
  args.ExpectAtLeast(1);
  WEPlanetSystemClass* system = SystemOrFail("engine_AssignLocationToUHelper: Env.GetPlanetSystem(psys)=false");
  WELocationClass* location = PlacedLocation(args, system);
  auto* unit = args.Object<TBaseRenderUnit>(2);
  if (!unit) FailScriptArg("engine_AssignLocationToUHelper: not bru");
  location->SetTransformMatrix(unit->WorldMatrix());
  location->SmartTransform(&system->WorldMatrix());
  WriteEngineLog("engine_AssignLocationToUHelper: " + location->GetName() + "=" + WorldPositionText(unit));
  return 0;
}

int GetObjRadius(lua_State* L) {
  TScriptArgs args(L, "engine_GetObjRadius");
  auto* unit = dynamic_cast<TBaseRenderUnit*>(ObjectFromHandleArg(args.Text(1), "engine_GetObjRadius: str[0]"));
  if (!unit) {
    ReportError("engine_GetObjRadius: AV fault", "mhl");
    throw EScriptArgError("engine_GetObjRadius: AV fault");
  }
  lua_pushnumber(L, unit->GetRadius());
  return 1;
}

bool FogHelper(const std::string& name) { return name.rfind("fog_", 0) == 0; }

int GetLocationsBSphereList(lua_State* L) {
  TScriptArgs args(L, "engine_GetLocationsBSphereList");
  EchoToConsole(args);
  WEPlanetSystemClass* system = SystemOrFail("engine_GetLocationsBSPhereList: Env.GetPlanetSystem(psys)=false");
  return GuardScriptBody("engine_GetLocationsBSPhereList: fault", [&] {
    std::string list;
    if (BRUSphereList* spheres = system->GetBSphereList())
      for (const BRUSphereStruct& s : *spheres) {
        if (FogHelper(s.name)) continue;
        list += s.name + "#" + ScriptFloatText(static_cast<float>(std::nearbyint(s.radius))) + "#";
        WriteEngineLog("bs: " + s.name + ", radius: " + ScriptFloatText(s.radius));
      }
    lua_pushstring(L, list.c_str());
    return 1;
  });
}

// The names of a unit's universal helpers but the fog ones, each followed by "#".
std::string HelperList(TBaseRenderUnit* unit) {
  std::string list;
  TBaseRenderUnit* helper = nullptr;
  for (int32_t i = 0; unit->GetUHelperByIndex(i, helper); ++i) {
    if (!helper || FogHelper(helper->GetName())) continue;
    list += helper->GetName() + "#";
    WriteEngineLog("uh: " + helper->GetName() + "=" + WorldPositionText(helper) + ", hex: " + helper->GetHexID());
  }
  return list;
}

int GetPlanetSystemHelpersList(lua_State* L) {
  TScriptArgs args(L, "engine_GetPlanetSystemHelpersList");
  EchoToConsole(args);
  WEPlanetSystemClass* system = SystemOrFail("engine_GetPlanetSystemHelpersList: Env.GetPlanetSystem(psys)=false");
  return GuardScriptBody("engine_GetPlanetSystemHelpersList: AV 0x0", [&] {
    lua_pushstring(L, HelperList(system).c_str());
    return 1;
  });
}

int GetLocationHelpersList(lua_State* L) {
  TScriptArgs args(L, "engine_GetLocationHelpersList");
  EchoToConsole(args);
  args.ExpectAtLeast(1);
  WEPlanetSystemClass* system = SystemOrFail("engine_GetLocationHelpersList: Env.GetPlanetSystem(psys)=false");
  WELocationClass* location = LocationOfSystem(system, args.Text(1), "engine_GetLocationHelpersList: loc");
  if (!location) FailScriptArg("engine_GetLocationHelpersList: not psys.FindInChildsOnly(loc)");
  return GuardScriptBody("engine_GetLocationHelpersList: AV 0x0", [&] {
    system->SmartTransform(nullptr);
    lua_pushstring(L, HelperList(location).c_str());
    return 1;
  });
}

int AddEnvObj(lua_State* L) {
  TScriptArgs args(L, "engine_AddEnvObj");
  EchoToConsoleAndEngineLog(args);
  const std::string& name = args.Text(1);
  PlanetClass* planet = AddEnvPlanet(name);
  // The script's entry obj[name].hex takes the planet's handle; the name is
  // a table key, so no name can run code.
  SetGlobalEntryField(L, "obj", name, "hex", HandleRegistry().HandleOf(planet));
  SettlePlanet(planet, name);
  lua_pushnumber(L, HandleRegistry().HandleOf(planet));
  return 1;
}

int ChangeObjMesh(lua_State* L) {
  TScriptArgs args(L, "engine_ChangeObjMesh");
  const std::string &id = args.Text(1), &mesh = args.Text(2);
  if (id.empty()) FailScriptArg("engine_ChangeObjMesh: strID= " + id + ", meshName= " + mesh);
  return GuardScriptBody("engine_ChangeObjMesh fault...", [&] {
    TBaseRenderUnit* unit = UnitOfObject(id);
    if (!unit) throw EEngineError("no unit");
    unit->LoadShip(mesh, id, nullptr);
    return 0;
  });
}

int ReloadTexture(lua_State* L) {
  std::vector<std::string> names;
  try {
    TScriptArgs args(L, "engine_ReloadTexture");
    for (int i = 1; i <= args.Count(); ++i) names.push_back(args.Text(i));
  } catch (...) {
    FailScriptArg("engine_ReloadTexture: AV");
  }
  for (const std::string& name : names) TextureManager().RE_ReloadTexture(name);
  return 0;
}

int ReloadEnvironment(lua_State* L) {
  TScriptArgs args(L, "engine_ReloadEnvironment");
  WEPlanetSystemClass* system = SystemOrFail("engine_ReloadEnvironment: not env.GetPlanetSystem(psys)");
  return GuardScriptBody("engine_ReloadEnvironment: AV", [&] {
    TEnvironmentClass* env = system->GetEnvironment();
    TBaseRenderUnit* root = EngineRoot();
    if (!env || !env->Children() || !root) return 0;
    // The planets wait under the engine root while the environment is made again.
    const std::vector<TBaseRenderUnit*> children = *env->Children();
    for (TBaseRenderUnit* c : children)
      if (c && c->ClassName() == std::string("PlanetClass")) root->Adopt(c, nullptr);
    const std::string file = env->GetFileName();
    CMTreeManager().ReleaseCMTree(file);
    TEnvironmentClass* fresh = system->CreateEnvironment(file);
    if (root->Children()) {
      const std::vector<TBaseRenderUnit*> rootChildren = *root->Children();
      for (TBaseRenderUnit* c : rootChildren)
        if (c && c->ClassName() == std::string("PlanetClass")) {
          c->SetHomeOwner(fresh);
          c->ReturnToHome();
        }
    }
    WriteEngineLog("engine_ReloadEnvironment: env: " + (fresh ? fresh->GetName() : std::string()));
    return 0;
  });
}

// One log line a unit of the tree, indented by its depth: class, name, id.
void DumpTree(TBaseRenderUnit* unit, int depth) {
  WriteEngineLog(std::string(static_cast<size_t>(depth) * 2, ' ') + unit->ClassName() + " " + unit->GetName() + " " +
           unit->GetHexID());
  if (const auto* children = unit->Children())
    for (TBaseRenderUnit* c : *children)
      if (c) DumpTree(c, depth + 1);
}

int Dump(lua_State* L) {
  TScriptArgs args(L, "engine_Dump");
  WEPlanetSystemClass* system = SystemOrFail("engine_ReloadEnvironment: not env.GetPlanetSystem(psys)");
  WriteEngineLog("PLANET SYSTEM{");
  system->ProbeTree();
  DumpTree(system, 0);
  WriteEngineLog("}PLANET SYSTEM");
  WriteEngineLog("ENGINE{");
  if (TBaseRenderUnit* root = EngineRoot()) {
    root->ProbeTree();
    DumpTree(root, 0);
  }
  WriteEngineLog("}ENGINE");
  FlushEngineLog();
  return 0;
}

}  // namespace

EngineFunctionGroup WorldFunctions() {
  static const EngineFunction functions[] = {
      {"engine_CreatePlanetSystem", LuaEntry<CreatePlanetSystem>},
      {"engine_LoadLocation", LuaEntry<LoadLocation>},
      {"engine_GetUniversalHelperHex", LuaEntry<GetUniversalHelperHex>},
      {"engine_AddEncounterHelper", LuaEntry<AddEncounterHelper>},
      {"engine_DelGlobalHelper", LuaEntry<DelGlobalHelper>},
      {"engine_GetHelperRange", LuaEntry<GetHelperRange>},
      {"engine_AssignLocationToUHelper", LuaEntry<AssignLocationToUHelper>},
      {"engine_AssignLocationToBru", LuaEntry<AssignLocationToBru>},
      {"engine_GetObjRadius", LuaEntry<GetObjRadius>},
      {"engine_GetLocationsBSphereList", LuaEntry<GetLocationsBSphereList>},
      {"engine_GetPlanetSystemHelpersList", LuaEntry<GetPlanetSystemHelpersList>},
      {"engine_GetLocationHelpersList", LuaEntry<GetLocationHelpersList>},
      {"engine_AddEnvObj", LuaEntry<AddEnvObj>},
      {"engine_ChangeObjMesh", LuaEntry<ChangeObjMesh>},
      {"engine_ReloadTexture", LuaEntry<ReloadTexture>},
      {"engine_ReloadEnvironment", LuaEntry<ReloadEnvironment>},
      {"engine_Dump", LuaEntry<Dump>},
  };
  return functions;
}
