/*
 * Assembles a render unit from a mesh entry, a table in the Lua global "mesh" that names a model
 * and its extras. Build reads the entry, fetches the model and adds the parts the flags ask for,
 * along with the rays and rings the entry lists. Order counts: the physics geometry is loaded
 * before the sphere tree that is cut from it. The first tree of a mesh is copied under the engine
 * root and its handle written into the entry, so later units copy it instead of building one.
 * Pre-caching loads a ship and discards it at once.
 */
#include "scene/RE_Builder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <typeinfo>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/CMParser.h"
#include "render/RE_Effects.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Ellipsoid.h"
#include "scene/RE_Environment.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_Ship.h"
#include "scene/RE_LOD.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_RayOps.h"
#include "scene/RE_Rotator.h"
#include "sound/SE_SoundEngine.h"

namespace {

constexpr uint64_t kLODOptions = 64, kBaseOptions = 192;
constexpr const char* kTreeLink = "BSContainer";

// The text of a string or number field of the table on top; "" otherwise.
std::string FieldText(lua_State* L, const char* key) {
  lua_getfield(L, -1, key);
  std::string text = LuaArgText(L, -1);
  lua_pop(L, 1);
  return text;
}

// The number of a field of the table on top; 0 when it is none.
float FieldNumber(lua_State* L, const char* key) {
  lua_getfield(L, -1, key);
  // Numeric text such as "0.5" counts as a number too, since lua_tonumber converts it.
  const float value = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return value;
}

// Pushes mesh[name]; false (nothing pushed) when it is no table.
bool PushMeshEntry(lua_State* L, const std::string& meshName) {
  lua_getglobal(L, "mesh");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, meshName.c_str());
  // Removes the outer table from beneath the entry, so that after true the caller has exactly one
  // value to pop.
  lua_remove(L, -2);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// The texts of the array of the table on top.
std::vector<std::string> ArrayTexts(lua_State* L) {
  std::vector<std::string> out;
  const int n = static_cast<int>(lua_objlen(L, -1));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, -1, i);
    out.push_back(LuaArgText(L, -1));
    lua_pop(L, 1);
  }
  return out;
}

// Null while there is no script machine; ReadMeshEntry then returns an entry with found still
// false.
lua_State* LuaState() { return LuaMachine() ? LuaMachine()->State() : nullptr; }

// The finished sphere tree a mesh entry keeps for its next units (its handle
// in the entry's link slot); null when there is none yet.
BSpheresContainerClass* StoredTree(const std::string& meshName) {
  lua_State* L = LuaState();
  if (!L || !PushMeshEntry(L, meshName)) return nullptr;
  const std::string handle = FieldText(L, kTreeLink);
  lua_pop(L, 1);
  auto* tree = ObjectFromHandleText<BSpheresContainerClass>(handle);
  // A tree already on its way out counts as absent, so the next unit builds a new one and stores
  // it over the old handle.
  return tree && !tree->IsReleased() && !tree->_Is(BRU_MARKEDFORRELEASE) ? tree : nullptr;
}

void StoreTree(const std::string& meshName, BSpheresContainerClass* tree) {
  lua_State* L = LuaState();
  if (!L || !PushMeshEntry(L, meshName)) return;
  // The slot keeps a handle rather than a pointer. It goes in as a number and StoredTree reads it
  // as text, which FieldText allows.
  lua_pushnumber(L, HandleRegistry().HandleOf(tree));
  // lua_setfield pops the number, so the single pop that follows removes the entry itself.
  lua_setfield(L, -2, kTreeLink);
  lua_pop(L, 1);
}

}  // namespace

// The entry stays on top of the Lua stack throughout, because the field helpers look at index -1.
// Each block therefore has to leave the stack as it found it; one missing pop would make the later
// fields be read from the wrong value.
MeshEntry ReadMeshEntry(const std::string& meshName) {
  MeshEntry e;
  lua_State* L = LuaState();
  if (!L || !PushMeshEntry(L, meshName)) return e;
  e.found = true;
  e.path = FieldText(L, "path");
  e.name = FieldText(L, "name");
  e.shield = FieldText(L, "shield");
  e.defect = FieldText(L, "defect");
  // lua_getfield pushes nil for a missing field, so the pop stands outside the table test here and
  // in the blocks below.
  lua_getfield(L, -1, "helpersound");
  if (lua_istable(L, -1)) e.helperSounds = ArrayTexts(L);
  lua_pop(L, 1);
  lua_getfield(L, -1, "cylinders");
  if (lua_istable(L, -1)) {
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_istable(L, -1))
        e.cylinders.push_back({FieldText(L, "mesh"), FieldText(L, "frequency"), FieldText(L, "type"),
                               FieldText(L, "onship_object")});
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_getfield(L, -1, "nozzles");
  if (lua_istable(L, -1)) {
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_istable(L, -1))
        e.nozzles.push_back({FieldText(L, "helper_name"), FieldText(L, "fx_name"), FieldText(L, "texture"),
                             FieldText(L, "color"), FieldNumber(L, "size"), FieldNumber(L, "percents"),
                             FieldNumber(L, "frequency")});
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_getfield(L, -1, "flares");
  if (lua_istable(L, -1)) {
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_istable(L, -1))
        e.flares.push_back({FieldText(L, "max_point_name"), FieldText(L, "texture"),
                            FieldText(L, "texture_interface"), FieldText(L, "animation"), FieldNumber(L, "phase"),
                            FieldNumber(L, "dynamic"), FieldNumber(L, "frequency"), FieldNumber(L, "size")});
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_getfield(L, -1, "rays");
  if (lua_istable(L, -1)) {
    // The nil key starts the walk. Each lua_next takes the key and pushes the next key and value;
    // popping only the value leaves the key for the next round. The groups come in no fixed order.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      // The key's type is tested before lua_tostring, which would turn a numeric key into a string
      // in place and upset lua_next.
      if (lua_istable(L, -1) && lua_type(L, -2) == LUA_TSTRING) e.rays.push_back({lua_tostring(L, -2), ArrayTexts(L)});
      lua_pop(L, 1);
    }
  }
  // Two pops: the "rays" field and the entry pushed at the start.
  lua_pop(L, 2);
  return e;
}

// The prefix matches in any letter case and the trailing digits go, so that numbered rays share
// one mesh: "Mesh:gun12" and "mesh:gun3" both give "gun". A mesh whose own name ends in digits
// cannot be named this way. On false the output is left as it was.
bool RayMeshName(const std::string& rayName, std::string& mesh) {
  if (LowerCase(rayName.substr(0, 5)) != "mesh:") return false;
  mesh = rayName.substr(5);
  while (!mesh.empty() && std::isdigit(static_cast<unsigned char>(mesh.back()))) mesh.pop_back();
  return true;
}

BRUBuilderClass::BRUBuilderClass(TBaseRenderUnit* unit, uint32_t flags, std::string meshName, std::string unitName)
    : flags_(flags), unit_(unit), meshName_(std::move(meshName)), unitName_(std::move(unitName)) {}

// Null when no environment maker is registered or when it returns none. Both cases are reported
// with the caller's text, and the caller has to stop.
const TBRUEnvironmentView* BRUBuilderClass::Environment(const char* setText) {
  const TBRUEnvironmentView* env = BRUMakers().environment ? BRUMakers().environment() : nullptr;
  if (!env) ReportError(setText, "mhl");
  return env;
}

// Nothing is returned to tell success from failure, and an early return leaves the parts added so
// far on the unit.
void BRUBuilderClass::Build() {
  // 1-2. The environment, the unit's name, the mesh entry and its model.
  const TBRUEnvironmentView* env = Environment("BRUBuilderClass.Build: RE_GetEnvironmentSet(pEnvSet)");
  if (!env) return;
  WriteMemLog("BRUBuilderClass.Build: " + unitName_);
  unit_->SetName(unitName_);
  const MeshEntry entry = ReadMeshEntry(meshName_);
  // An entry with path "ships/a" and name "b" asks for "ships/a/b.cm".
  CMTreeClass* tree = GameModel(entry.path + "/" + entry.name + ".cm");
  if (!tree) return;
  // 3. The game ops keep the model.
  GameOpsClass* ops = GameOpsOf(unit_);
  if (ops) ops->SetCMTree(tree);
  // 4-6. Levels of detail or one base object.
  if (IsFlagSet(BRUB_CREATE_BASE) && IsFlagSet(BRUB_CREATE_LODS)) {
    // Both flags draw the model's "base" object, one as levels and one as a single render object,
    // so together they would put it on the unit twice. With neither flag the unit gets no render
    // object from these steps.
    ReportError("IsFlagSet(BRUB_CREATE_BASE)and (IsFlagSet(BRUB_CREATE_LODS): " + unitName_, "mhl");
    return;
  }
  if (IsFlagSet(BRUB_CREATE_LODS)) CreateLODs(*tree, *env);
  if (IsFlagSet(BRUB_CREATE_BASE)) CreateBase(*tree);
  // 7. Helpers.
  if (IsFlagSet(BRUB_HELPERS)) unit_->AddHelpersFromCM(tree);
  // 8. Nozzles: jets and their glows.
  if (IsFlagSet(BRUB_NOZZLES))
    if (auto* owner = dynamic_cast<INozzlesOwner*>(unit_)) owner->GetNozzles()->CreateNozzles(entry.nozzles);
  // 9. Engine sounds, unless the ship's config switches them off.
  if (IsFlagSet(BRUB_ENGINE_SOUNDS) && (!config_ || config_->GetEngineSound())) CreateEngineSounds(entry);
  // 10. The shield: its ellipsoid from the model's "shield" object or the box.
  if (IsFlagSet(BRUB_SHIELD) && ops) ops->GetShield()->GetEllipseMatrix(*tree, entry.shield);
  // 11. The local sky fog of the current environment's sky entry.
  if (IsFlagSet(BRUB_SKY_FOG)) CreateSkyFog();
  // 12. The physics geometry.
  if (IsFlagSet(BRUB_LOWPOLY)) {
    // This has to come before step 14, which hands the same geometry to BuildBSphereTree as the
    // mesh to cut up among the spheres.
    PhysicOpsClass* physics = PhysicOpsOf(unit_);
    if (!physics) {
      ReportError("QueryInterface(IID_IPhysicOps, fPhOps)<>S_OK", "mhl");
      return;
    }
    physics->GetMeshGeometry()->LoadFromCM("lowpoly", *tree);
  }
  // 13. The model's bounding spheres.
  if (IsFlagSet(BRUB_CM_SPHERES)) {
    unit_->AddBoundingSpheres(ModelBoundingSpheres(*tree));
    unit_->CalcBoundingSphere(nullptr, nullptr, nullptr);
  }
  // 14. The sphere tree, built once per mesh entry.
  if (IsFlagSet(BRUB_SPHERE_TREE)) CreateSphereTree(*tree);
  // 15. Rays.
  CreateRays(*tree, entry);
  // 16-17. Lamps: the entry's flares, then the model's lights.
  if (IsFlagSet(BRUB_FLARES)) CreateFlares(*tree, entry);
  if (IsFlagSet(BRUB_LAMPS)) CreateLampsFromLights(*tree);
  // 18. The defect template.
  if (!entry.defect.empty() && ops) ops->SetDefectTemplate(TBaseRenderUnit::FindFXTemplate(unit_, entry.defect));
  // 19. Rings.
  for (const MeshCylinder& ring : entry.cylinders) SetRingCM(*tree, ring);
  // 20. The unit's bounding sphere.
  unit_->CalcBoundingSphere(nullptr, nullptr, nullptr);
  // 21. The sub-objects the entry lists, as parts of the unit.
  if (IsFlagSet(BRUB_SUBOBJECTS)) LoadAdditionalSubobjects(unit_, meshName_, tree);
  // 22.
  WriteMemLog("LoadShip_" + unitName_);
  // Dropped so that it cannot affect a later Build of this builder, where having no config means
  // that engine sounds are on.
  config_.reset();
}

void BRUBuilderClass::CreateEngineSounds(const MeshEntry& entry) {
  // The silent engine plays nothing.
  if (!SoundEngine() || !SoundEngine()->IsSoundEnabled()) return;
  // One text serves twice: it names the effect template and also the helper to play it at. A model
  // places a sound by having a helper named like the effect.
  for (const std::string& name : entry.helperSounds) {
    TBaseRenderUnit* templ = TBaseRenderUnit::FindFXTemplate(unit_, name);
    if (!templ) return;
    // On the helper of that name, else on the unit itself.
    TBaseRenderUnit* on = nullptr;
    if (!unit_->GetHelper(name, on)) on = unit_;
    FXDescrStruct d;
    d.sound.target = on;
    on->SpawnEffect(templ, &d);
  }
}

void BRUBuilderClass::CreateSkyFog() {
  // Units built before the planet system stands (the start-up scene) have no sky to take fog from.
  TEnvironmentClass* environment = RE_GetEnvironment();
  IEngineObject* fog = nullptr;
  if (!environment || !unit_->GetFog(fog)) return;
  if (auto* ops = dynamic_cast<IFogOperationsInterface*>(fog))
    ops->FogLoadFromLua(environment->GetSkyLuaMeshName(), "LocalSkyFog");
}

void BRUBuilderClass::CreateFlares(CMTreeClass& tree, const MeshEntry&) {
  AddFlaresFromMeshTable(unit_, &tree, meshName_);
}

void BRUBuilderClass::CreateLampsFromLights(CMTreeClass& tree) { AddLampsFromCMLights(unit_, nullptr, &tree); }

void BRUBuilderClass::CreateLODs(CMTreeClass& tree, const TBRUEnvironmentView& env) {
  auto* owner = dynamic_cast<IBRULODOwner*>(unit_);
  // A unit that keeps no levels of detail is passed over without a report.
  if (!owner) return;
  WriteMemLog("CreateShipMesh: " + unitName_);
  TBRULOD* lod = owner->GetLOD();
  lod->SetList(tree.CreateLODs("base", kLODOptions));
  for (const LodStruct& l : lod->Levels()) {
    // A level without a render object stays in the list, but gives the unit nothing to draw.
    if (!l.ro) continue;
    UseEnvironmentEmissive(l.ro, env);
    unit_->AddRenderObject(l.ro);
    UseMaterialSpecular(l.ro);
  }
  // Level 0 alone is examined for the unit's blend status; the other levels have no say.
  if (TRenderObject* first = lod->GetRO(0)) TBaseRenderUnit::CheckBlendStatus(first, unit_);
  WriteMemLog("CreateShipMesh_" + unitName_);
}

void BRUBuilderClass::CreateBase(CMTreeClass& tree) {
  TRenderObject* ro = tree.CreateRO("base", 0, kBaseOptions);
  if (!ro) return;
  UseMaterialSpecular(ro);
  unit_->AddRenderObject(ro);
}

// The first unit of a mesh pays for the cutting or the cache read, and later ones copy the stored
// tree. ReadMeshEntry plays no part in this: StoredTree and StoreTree look the entry up again by
// meshName_, so units share a tree exactly when they share that name.
void BRUBuilderClass::CreateSphereTree(CMTreeClass& tree) {
  if (BSpheresContainerClass* stored = StoredTree(meshName_)) {
    TBaseRenderUnit::SetBSContainer(unit_, stored->CreateCopy(stored->GetClass(), unit_));
    return;
  }
  // A container the unit already has is used as it is; only a unit without one needs a new one.
  if (!BSContainerOf(unit_) && !unit_->CreateBSContainer()) {
    ReportError("GetBSphereOps = nil, " + unitName_, "mhl");
    return;
  }
  PhysicOpsClass* physics = PhysicOpsOf(unit_);
  // A unit without physics ops passes a null mesh, so its spheres are made but none is given a
  // part of a mesh.
  BSpheresContainerClass* built =
      BuildBSphereTree(unit_, tree, physics ? physics->GetMeshGeometry() : nullptr, LuaAdapter().ShowBSpheres());
  TEngineClass* root = EngineRoot();
  // Without an engine root the unit still keeps its tree; nothing is stored, and the next unit
  // builds again.
  if (!built || !root) return;
  // The template is a separate copy, so it does not depend on how long this unit lives.
  TBaseRenderUnit* copy = built->CreateCopy(built->GetClass(), root);
  root->AddChild(copy);
  StoreTree(meshName_, dynamic_cast<BSpheresContainerClass*>(copy));
}

// The first failure ends the whole step: the rays mounted before it stay in their groups, while
// the remaining rays and groups are not made. Build goes on with its next step either way.
void BRUBuilderClass::CreateRays(CMTreeClass& tree, const MeshEntry& entry) {
  if (entry.rays.empty()) return;
  GameOpsClass* ops = GameOpsOf(unit_);
  if (!ops) {
    ReportError("ShipClass.CreateRays: QueryInterface(IID_IGameRaysInit,fGI)<>S_OK", "mhl");
    return;
  }
  RayOpsClass* rays = ops->GetRaysInit();
  for (const MeshRayGroup& group : entry.rays) {
    // The group is added before its rays because AddRay refers to it by name; a group with an
    // empty list is still added.
    rays->AddGroup(group.name);
    for (const std::string& ray : group.rays) {
      // 1-2. The slot at the ray's object and its cannon.
      TBaseRenderUnit* slot = nullptr;
      if (!ops->AttachSlot2(tree, ray, slot)) return;
      auto* cannon = TBaseRenderUnit::Create<CannonClass>(slot);
      // The hexadecimal id tells apart cannons made for rays of the same name.
      cannon->SetName(ray + "." + cannon->ClassName() + "_" + cannon->GetHexID());
      // 3-4. Its mesh, named by the ray.
      std::string mesh;
      if (!RayMeshName(ray, mesh)) {
        // The cannon is attached to its slot only at the end, so a failure before that has to free
        // it here.
        cannon->Free();
        ReportError("ShipClass.CreateRays: invalid ray mesh name: " + ray, "mhl");
        return;
      }
      if (!cannon->LoadFromFile(mesh, ray)) {
        cannon->Free();
        return;
      }
      // A ray's parts draw without the scene's fog.
      if (const auto* parts = cannon->Children())
        for (TBaseRenderUnit* part : *parts)
          if (part && typeid(*part) == typeid(MultiroleBRUClass)) static_cast<MultiroleBRUClass*>(part)->SetFog(false);
      // 5. Mounted and grouped.
      slot->Attach(cannon);
      rays->AddRay(group.name, cannon);
    }
  }
}

void BRUBuilderClass::SetRingCM(CMTreeClass& shipTree, const MeshCylinder& ring) {
  const TBRUEnvironmentView* env = Environment("ShipClass.SetRingCM: RE_GetEnvironmentSet(pEnvSet)");
  if (!env) return;
  // The ring's mesh is the name of another mesh entry, so its model comes from that entry; the
  // ship's model only supplies the place.
  const MeshEntry entry = ReadMeshEntry(ring.mesh);
  CMTreeClass* tree = GameModel(entry.path + "/" + entry.name + ".cm");
  // Tested before the ring unit is created, so a missing model leaves nothing to clean up.
  if (!tree) return;
  auto* unit = TBaseRenderUnit::Create<TCylinder>(unit_);
  unit->LoadLevels(*tree, *env);
  unit->SetName(ring.mesh);
  const std::string axis = LowerCase(ring.type);
  // An empty frequency means speed 0 and never reaches the text conversion.
  const float speed = ring.frequency.empty() ? 0.0f : ads2f(ring.frequency, "ShipClass.SetRingCM");
  // A type of "Y" with frequency "0.5" selects ROT_Y at speed 0.5. A type other than x, y or z
  // leaves the rotator as it was created.
  if (RotatorClass* r = RotatorOf(unit)) {
    if (axis == "x") r->SetMode(ROT_X)->SetSpeedX(speed);
    else if (axis == "y") r->SetMode(ROT_Y)->SetSpeedY(speed);
    else if (axis == "z") r->SetMode(ROT_Z)->SetSpeedZ(speed);
  }
  D3DXMATRIX place;
  shipTree.GetObjectMatrix(ring.onshipObject, place);
  unit->SetBaseMatrix(place);
  // The ring joins the unit last, once its levels, name, rotation and place are set.
  unit_->AddChild(unit);
}

// The pre-cache.

namespace {
// The manager's list of kept units. PreCache discards its ship at once (the
// caches stay filled), so nothing joins it yet; Clear empties it.
std::vector<TBaseRenderUnit*>& CachedUnits() {
  static std::vector<TBaseRenderUnit*> units;
  return units;
}
}  // namespace

BRUCacheManClass& BRUCacheMan() {
  static BRUCacheManClass m;
  return m;
}

void BRUCacheManClass::PreCache(const std::string& meshName) {
  TEngineClass* root = EngineRoot();
  // Before the engine root exists there is nothing to hang the ship on, so the request is dropped
  // without a report.
  if (!root) return;
  auto* ship = TBaseRenderUnit::Create<ShipClass>(root);
  ship->LoadShip(meshName, meshName, nullptr);
  if (ship->DiscardBRU()) ship->Release();
}

void BRUCacheManClass::Clear() {
  for (TBaseRenderUnit* u : CachedUnits())
    if (u->DiscardBRU()) u->Release();
  // Emptied after the loop, so that no pointer to a discarded unit remains for a second Clear.
  CachedUnits().clear();
}

namespace {
int engine_AddMeshToCache(lua_State* L) {
  TScriptArgs args(L, "engine_AddMeshToCache");
  // Read before the argument count is checked, so that the report about a missing class can name
  // the mesh.
  const std::string mesh = args.Text(1);
  if (args.Count() < 2) {
    ReportError("engine_AddMeshToCache(): " + mesh + ", object class is missing", "mhl");
    return 0;
  }
  // The comparison is exact, including letter case, because PreCache can build nothing but a
  // ShipClass. The 0 returned on each path means that the script gets no results.
  if (args.Text(2) != "ShipClass") {
    ReportError("engine_AddMeshToCache(): " + mesh + ", unknown class name: " + args.Text(2), "mhl");
    return 0;
  }
  BRUCacheMan().PreCache(mesh);
  return 0;
}

int engine_clearCache(lua_State*) {
  BRUCacheMan().Clear();
  return 0;
}
}  // namespace

EngineFunctionGroup BuilderFunctions() {
  // Being static, the table outlives the call, so the group returned may refer to it.
  static const EngineFunction functions[] = {{"engine_AddMeshToCache", LuaEntry<engine_AddMeshToCache>},
                                             {"engine_clearCache", LuaEntry<engine_clearCache>}};
  return functions;
}
