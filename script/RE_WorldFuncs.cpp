// The world script functions: the planet system the game objects live in.
#include <lua5.1/lua.hpp>

#include <string>

#include "core/LuaAdapter.h"
#include "core/ObjStreamSaver.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "game/ge_objects.h"
#include "game/ge_world.h"
#include "render/RE_TEngine.h"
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

[[noreturn]] void Fail(const std::string& text) {
  ReportError(text, "mhl");
  throw EScriptArgError(text);
}

// The echo of a world function: to the console and the log.
void EchoCall(const TScriptArgs& args) {
  Console().AddLine(args.Echo());
  WriteLog(args.Echo());
}

int CreatePlanetSystem(lua_State* L) {
  TScriptArgs args(L, "engine_CreatePlanetSystem");
  EchoCall(args);
  // The description is a file of the game folder; a path out of it names nothing.
  std::string file;
  if (!GameFile(args.Text(1), file)) Fail("engine_CreatePlanetSystem: not env.GetPlanetSystem(psys)");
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
    if (!system) Fail("engine_CreatePlanetSystem: not env.GetPlanetSystem(psys)");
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
      Fail("engine_AddObj: not psys.GetUHelper(" + Quoted(p.maxName) + ",uhelper)");
    uh->GetWorldMatrix(m);
    WriteLog("корабль появляется в точке глобального пространства");
  } else if (max && loc && !parent && !helper && !pos) {
    auto* location = dynamic_cast<WELocationClass*>(ObjectFromHandleArg(p.locationHex, "location hex"));
    if (!system || !location || !system->FindInChilds(location))
      Fail("engine_AddObj: not psys.FindInChildsOnly(loc), loc: " + p.locationHex);
    D3DXMATRIX parentTransform;
    system->GetTransformMatrix(parentTransform);
    location->SmartTransform(location == system ? nullptr : &parentTransform);
    TBaseRenderUnit* uh = nullptr;
    if (!location->GetUHelper(p.maxName, uh) || !uh)
      Fail("engine_AddObj: not psys.GetUHelper(" + Quoted(p.maxName) + ",uhelper)");
    uh->GetWorldMatrix(m);
    WriteLog("корабль проявляется в точке локального пространства");
  } else if (!max && !loc && parent && helper && !pos) {
    TBaseRenderUnit* other = UnitOfObject(p.parentShip);
    if (!other) Fail("engine_AddObj: bru=nil (3)");
    TBaseRenderUnit* h = nullptr;
    if (!other->GetHelper(p.helperName, h) || !h)
      Fail("engine_AddObj: not bru[" + other->GetName() + "].GetHelper(" + Quoted(p.helperName) + ",uhelper) for add " +
           Quoted(unit->GetName()));
    h->GetWorldMatrix(m);
    WriteLog("корабль проявляется в точке другого корабля");
  } else if (!max && !loc && parent && !helper && !pos) {
    TBaseRenderUnit* other = UnitOfObject(p.parentShip);
    if (!other) Fail("engine_AddObj: bru=nil (43)");
    other->GetTransformMatrix(m);
    MatrixNormalizeAxes(m);
    WriteLog("корабль проявляется в центре другого корабля");
  } else if (!max && !loc && !parent && !helper && pos) {
    TStringStream stream{p.position};
    bpu->LoadFromString(stream);
    WriteLog("корабль загружается с физическими данными(задачи ,текущая скорость ,координаты");
    return false;
  } else {
    Fail("engine_AddObj: Wrong parameters template: " + p.maxName + ", " + p.locationHex + ", " + p.parentShip +
         ", " + p.helperName + ", " + p.position);
  }
  return true;
}

}  // namespace

void engine_AddObjAdv(TBaseGameSceneObject* object) {
  // 1.
  if (!object) Fail("engine_AddObjAdv: newobj = Nil");
  if (object->Name().empty()) Fail("engine_AddObjAdv: id = \"\"");
  // 2.
  Placement p{TextOf(object, "max_name"), TextOf(object, "location_hex"), TextOf(object, "parent_ship_name"),
              TextOf(object, "helper_name"), TextOf(object, "position")};
  const std::string mainClass = TextOf(object, "mainClass"), spaceModel = TextOf(object, "spacemodel");
  auto* meshLink = dynamic_cast<TGameObjectLinkParam*>(object->Find("mesh"));
  auto* mesh = meshLink ? dynamic_cast<TBaseGameObject*>(meshLink->getValue()) : nullptr;
  const bool dontUseMesh = TextOf(mesh, "dont_use_mesh") == "1";
  const std::string described = "className: " + mainClass + ", mesh: " + spaceModel + ", " + p.Logged(" ");
  WriteLog("engine_AddObj: " + described);
  try {
    // 3.
    Env()->AddObjectAdv(object);
    auto* bpu = dynamic_cast<BaseAIUnitClass*>(object->ph->Value());
    TBaseRenderUnit* unit = object->GetBRUHex();
    if (!bpu || !unit) Fail("engine_AddObj: bpu=nil (1)");
    // 4-5.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (ChoosePlacement(p, bpu, unit, m)) bpu->SetMatrix(m);
    // 6.
    UpdateBRUFromBPU(unit);
    D3DXMATRIX t;
    unit->GetTransformMatrix(t);
    WriteLog("engine_AddObj: " + unit->GetName() + ": " + MatrixToStr(t));
    if (dontUseMesh) unit->SetRenderObjectsHighFlag();
    object->SetBRUHex(unit);
    bpu->Tick(20);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    unit->SmartTransform(&identity);
  } catch (const EScriptArgError&) {
    throw;
  } catch (const std::exception&) {
    Fail("engine_AddObj AV fault: " + described);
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
    if (!bpu || !unit) Fail("engine_AddRocketAdv: bpu=nil (1)");
    // 2. The carrier and its motion.
    GameOpsClass* ops = GameOpsOf(launcher);
    TBaseRenderUnit* ship = nullptr;
    if (!ops || !ops->GetParentShip(ship) || !ship) Fail("engine_AddRocketAdv: not fgo.GetParentShip(TObject(shipBRU))");
    IBRUPhysicUnit* shipBpu = nullptr;
    if (!ship->GetBPU(shipBpu) || !shipBpu) Fail("engine_AddRocketAdv: not bru.GetBPU(shipBPU)");
    // 3. The unit carrying the launch helpers.
    TBaseRenderUnit* withHelper = nullptr;
    const std::string cls = launcher->ClassName();
    if (cls == "TurretClass") {
      withHelper = launcher->FindChildBRU("burel");
      if (!withHelper) Fail("engine_AddRocketAdv: bruWithHelper");
    } else if (cls == "CannonClass") {
      withHelper = launcher;
    } else {
      Fail("engine_AddRocketAdv: unknown obj type");
    }
    // 4. From the helper out through its "_out" twin; a launcher without
    // them has no place to give.
    const std::string h = TextOf(rocket, "helperId");
    for (const std::string& name : {h, h + "_out"}) {
      TBaseRenderUnit* found = nullptr;
      if (!withHelper->GetHelper(name, found) || !found)
        Fail("engine_AddRocketAdv: not bruWithHelper.GetHelper(" + Quoted(name) + "), " + withHelper->GetName());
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
    Fail("engine_AddRocketAdv AV...");
  }
}

void AddEnvObjForGameObject(TBaseGameSceneObject* object) {
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (!system) Fail("engine_AddEnvObj: not env.GetPlanetSystem(psys), psys: 0");
  TEnvironmentClass* env = system->GetEnvironment();
  if (!env) Fail("engine_AddEnvObj: not psys.GetEnvironment(envBRU)");
  if (!EnvironmentGetTree(env)) Fail("engine_AddEnvObj: not envBRU.GetCM(envCM)");
  PlanetClass* planet = env->AddPlanet(object->Name());
  if (!planet) Fail("engine_AddEnvObj: not envBRU.AddPlanet(str[0],planet)");
  planet->Tick(1);
  planet->CalcBoundingSphere(nullptr, nullptr, nullptr);
  D3DXMATRIX t;
  planet->GetTransformMatrix(t);
  WriteLog("engine_AddEnvObj: " + object->Name() + ": " + MatrixToStr(t));
  object->SetBRUHex(planet);
}

EngineFunctionGroup WorldFunctions() {
  static const EngineFunction functions[] = {
      {"engine_CreatePlanetSystem", LuaEntry<CreatePlanetSystem>},
  };
  return functions;
}
