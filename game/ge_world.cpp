#include "game/ge_world.h"

#include <exception>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "game/ge_events.h"
#include "game/ge_gameobject.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/WE_Location.h"
#include "game/ge_services.h"
#include "core/RE_Pause.h"

TEnv*& Env() {
  static TEnv* e = new TEnv();
  return e;
}

void TEnv::TickPhys(float stepMs) {
  TBaseGameObject* list = GameGlobals().obj;
  if (!list || !list->Children()) return;
  // A step may put new objects under "obj" (the player's collision helper):
  // the walk goes by index over the objects there when it began, as the
  // list's storage may move under it.
  const size_t count = list->Children()->size();
  for (size_t i = 0; i < count && i < list->Children()->size(); ++i) {
    TBaseGameObject* o = (*list->Children())[i];
    if (!o) continue;
    auto* link = dynamic_cast<TGameObjectFreeLink*>(o->Find("ph"));
    auto* unit = link ? dynamic_cast<BaseAIUnitClass*>(link->Value()) : nullptr;
    if (!unit) continue;
    try {
      unit->Tick(stepMs);
      UpdateBRUFromBPU(unit->GetOwnerBRU());
    } catch (const std::exception&) {
      ReportError("TEnv.TickPhys: AV: BaseAIUnitClass(_p.ph.value): " + o->Name(), "mhl");
    }
  }
}

namespace {
// What a report of a missing mesh type adds: the type the object names (its
// mesh link's name still unresolved, else its "spacemodel") and the script's
// line: of the call when a script made it, else where a script made the
// object.
std::string WantedMeshType(TBaseGameSceneObject* object) {
  std::string type;
  if (auto* link = dynamic_cast<TGameObjectLinkParam*>(object->Find("mesh")); link && link->Linker())
    type = link->Linker()->pendingName;
  if (type.empty())
    if (TBaseGameObject* model = object->Find("spacemodel")) type = model->stringValue();
  std::string text = ", mesh type= \"" + type + "\"";
  std::string line = LuaMachine() ? LuaMachine()->ScriptLine() : std::string();
  if (auto* made = dynamic_cast<TGameObject*>(object); made && line.empty()) line = made->MadeAt();
  if (!line.empty()) text += ", script: " + line;
  return text;
}
}  // namespace

void TEnv::AddObjectAdv(TBaseGameSceneObject* object) {
  // 1. The object's name and its mesh type.
  const std::string name = object->Name();
  TBaseGameObject* type = MeshTypeOf(object);
  if (!type) {
    ReportError("TEnv.AddObjectAdv: no mesh type, obj= " + name + WantedMeshType(object), "mhl");
    return;
  }
  // 2-3. The render unit, shown with its children.
  TBaseRenderUnit* unit =
      EngineRoot() ? EngineRoot()->CreateMeshBRU(type->Name(), type->Name() + std::to_string(objectCounter_)) : nullptr;
  ++objectCounter_;
  if (!unit) {
    ReportError("TEnv.AddObjectAdv: CreateMeshBRU failed, obj= " + name + ", mesh= " + type->Name(), "mhl");
    return;
  }
  object->SetBRUHex(unit);
  unit->SetVisibleTree(true);
  // 4. The physics unit from the type's values.
  auto* config = new PhConfigObjClass(type, unit);
  auto* physics = new BaseAIUnitClass(unit, config);
  object->ph->setValue(physics);
  config->Free();
  // 5. The unit answers to the object's name.
  unit->strID = name;
  // 6. Containers drift from the start.
  if (physics->GetSizeClass() == kPhClassContainer) {
    INPCPhysic* npc = physics->GetNPCControllerInterface();
    if (!npc) {
      ReportError("TEnv.AddObjectAdv : NewObj.ph.GetNPCControllerInterface( NPCControl) = false", "mhl");
      return;
    }
    npc->ContainerDrift();
  }
}

void TEnv::OrderToAllSelected_MoveToPoint() {
  try {
    auto* ship = dynamic_cast<TBaseGameSceneObject*>(PlayerShip());
    if (!ship || !ship->GetBRUHex() || GamePaused() || !PlayerSelfShipControl()) return;
    GameWorldServices().applySteering();
  } catch (const std::exception&) {
    ReportError("OrderToAllSelected_MoveToPoint AV", "mhl");
  }
}

int32_t TEnv::CreatePlanetSystem(const std::string& file) {
  DestroyPlanetSystem();
  auto* system = TBaseRenderUnit::Create<WEPlanetSystemClass>(nullptr);
  planetSystem_ = system;
  system->LoadFromFile(file);
  return 1;
}

void TEnv::DestroyPlanetSystem() {
  WEPlanetSystemClass* system = planetSystem_;
  if (!system) return;
  WriteLog("DBG DestroyPlanetSystem: " + std::to_string(HandleRegistry().HandleOf(system)));
  planetSystem_ = nullptr;
  system->Free();
}

void TEnv::PlanetSystemSmartTransform() {
  if (WEPlanetSystemClass* system = GetPlanetSystem()) system->SmartTransform(nullptr);
}
