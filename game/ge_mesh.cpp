/*
 * Builds the node trees that describe meshes and space-object patterns, and spawns the destroy
 * effects listed in a mesh type. Each constructor, named or blank, makes the same children, so
 * code and scripts can reach them by name. A look-up in the mesh table can run a script that
 * builds the missing type. A pattern fills itself when its onCreatedSO event fires: first the
 * parent's values, then the link to the mesh type.
 */
#include "game/ge_mesh.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "game/ge_fxlinks.h"
#include "game/ge_pools.h"
#include "game/ge_settings.h"

namespace {

// The new nodes are not kept here: each attaches itself to set, which holds it from then on. The
// set needs its child list by then, or SetParent refuses the node; the TBaseGameObjectList
// constructor makes that list before MakeChildren runs.
void Floats(TBaseGameObject* set, std::initializer_list<const char*> names) {
  for (const char* n : names) new TGameObjectSubParam(n, set);
}

void Strings(TBaseGameObject* set, std::initializer_list<const char*> names) {
  for (const char* n : names) new TGameObjectStringParam(n, set);
}


}  // namespace

// Mesh table.

TBaseGameObject* TGameMeshTable::Find(const std::string& name) const {
  if (TBaseGameObject* found = TBaseGameObjectList::Find(name)) return found;
  if (name.empty() || !LuaMachine() ||
      std::find(building_.begin(), building_.end(), name) != building_.end())
    return nullptr;
  // The script may look the same name up while it builds it; with the name noted here, that inner
  // look-up returns null instead of calling the script again. Other names can still be built
  // meanwhile, so the vector may grow during the call and the entry is searched for afresh below.
  building_.push_back(name);
  LuaMachine()->Call("updateMeshToEngine", {name});
  building_.erase(std::find(building_.begin(), building_.end(), name));
  // The base look-up is used so that a name the scripts did not build ends as null here. Nothing
  // remembers the failure: the next Find of that name calls the script again.
  return TBaseGameObjectList::Find(name);
}

// Physics values.

TGamePhysicParams::TGamePhysicParams(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGamePhysicParams::TGamePhysicParams(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGamePhysicParams::MakeChildren() {
  Floats(this, {"ph_StaticRotate90Time", "ph_StartMoveAngle", "ph_MaxPitchAngle", "ph_MaxVelocity",
                "ph_AccelerateTime", "ph_RotateDistance", "ph_RotateForceMultiply", "ph_RotateFading",
                "ph_MaxRotateVelocity", "ph_RollForceMultiply", "ph_RollFading", "ph_MaxRollAngle"});
  // Both of these are texts, "ph_UseInFindWay" too, so they are read with TextOf, not with IntOf
  // or FloatOf.
  Strings(this, {"ph_Type", "ph_UseInFindWay"});
}

// Mesh type.

TGameMesh::TGameMesh(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameMesh::TGameMesh(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// TBaseGameObject::ReadMirror visits the children a node already has, so a field of the script's
// table needs a child of the same name and a fitting kind here to be taken over.
void TGameMesh::MakeChildren() {
  (new TGameObjectSubParam("defectSizeMultiplier", this))->setValue(1);
  (new TGameObjectIntParam("BSPhereSubdivide", this))->setValue(2);
  new TGameObjectFreeLink("BSContainer", this);
  new TGameObjectFreeLink("BRULODList", this);
  new TGameObjectIntParam("dont_use_mesh", this);
  new TGameObjectStringParam("name", this);
  new TBaseGameObjectList("cylinders", this);
  new TGameObjectStringParam("shield", this);
  new TGameObjectStringParam("icon", this);
  new TGameObjectStringParam("path", this);
  for (const char* n : {"nozzles", "flares", "destroyFx", "damageFx", "collisionFx", "slots"})
    new TBaseGameObjectList(n, this);
  new TGamePhysicParams("physic_params", this);
  new TBaseGameObjectList("helpersound", this);
  new TGameObjectStringParam("mapMarker", this);
  new TGameObjectStringParam("defect", this);
  new TBaseGameObjectList("rays", this);
  new TGameMinMaxPhysicParams("minmax_ph_param", this);
}

TBaseGameObject* MeshTypeOf(TBaseGameObject* object) {
  if (!object) return nullptr;
  void* meshed = nullptr;
  // An object that answers the interface settles the matter: a null from GetMesh is returned as it
  // is, and the "mesh" link is not tried.
  if (object->QueryInterface(IID_IGameMeshedObject, &meshed) == S_OK)
    return static_cast<IGameMeshedObject*>(meshed)->GetMesh();
  auto* link = dynamic_cast<TGameObjectLinkParam*>(object->Find("mesh"));
  return link ? dynamic_cast<TBaseGameObject*>(link->getValue()) : nullptr;
}

float TGameMesh::spawnDestroyFx(TBaseGameObject* meshType, TBaseGameObject* object) {
  // 1. Nothing with poor effects.
  float t = 0;
  if (PoorFx()) return 0;
  // 2. The entries of the object's own type.
  TBaseGameObject* type = MeshTypeOf(object);
  TBaseGameObject* list = type ? type->Find("destroyFx") : nullptr;
  if (!list || !list->Children()) return t;
  // The effects start together, so the longest time counts, not the sum: entries of 2 and 5
  // seconds give 5. An entry's time counts even when its effect object could not be made; one of
  // an unknown class is reported, adds no time and does not stop the loop.
  for (size_t i = 0; i < list->Children()->size(); ++i) {
    TBaseGameObject* entry = (*list->Children())[i];
    if (!entry) continue;
    if (auto* fx = dynamic_cast<TDestroyFxLink*>(entry)) {
      t = std::max(t, fx->time->Value());
      auto* made = dynamic_cast<TGameObjectDestroyFx*>(NewGameObject("TGameObjectDestroyFx", "dFx_", GameGlobals().obj));
      if (!made) continue;
      // All effects are made as "dFx_" under the same parent; the handle text added to the name
      // tells them apart for look-ups by name.
      made->MakeUniqueName();
      made->fxLink->setValue(fx->fxPointer->Value());
      made->fxId->setValue(fx->fx->Value());  // found by name when the entry has not resolved it yet
      made->helperId->setValue(fx->helperId->Value());
      made->objId->setValue(object);
      made->time->setValue(fx->time->Value());
      // Fired last, when the link, ids and time are already filled in for whatever the event runs.
      made->onCreated->Event();
      continue;
    }
    if (auto* wreck = dynamic_cast<TDestroyFxAbandonedLink*>(entry)) {
      t = std::max(t, wreck->time->Value());
      auto* made = new TAbandonedDestroyFx("dFx_", GameGlobals().obj);
      made->MakeUniqueName();
      made->lifetime->setValue(wreck->lifetime->Value());
      made->mesh->setValue(wreck->mesh->getValue());
      made->objId->setValue(object);
      made->time->setValue(wreck->time->Value());
      made->onCreated->Event();
      continue;
    }
    ReportError(std::string("TGameMesh.spawnDestroyFx error: в таблице \"destroyFx\" корабля ") +
                    (meshType ? meshType->GetChainName() : std::string()) + " найден обьект класса " +
                    entry->ClassName() + " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                "mhl");
  }
  // 3. The object's destruction waits this long.
  return t;
}

// Entries.

TGameMeshCilinder::TGameMeshCilinder(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameMeshCilinder::TGameMeshCilinder(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameMeshCilinder::MakeChildren() {
  // Children take slots in the order they are made, so the alternating calls put "mesh" and "name"
  // in slots 0 and 1, "frequency" in 2, "type" and "onship_object" in 3 and 4.
  Strings(this, {"mesh", "name"});
  Floats(this, {"frequency"});
  Strings(this, {"type", "onship_object"});
}

TGameMeshFlare::TGameMeshFlare(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameMeshFlare::TGameMeshFlare(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameMeshFlare::MakeChildren() {
  Strings(this, {"max_point_name", "texture", "texture_interface", "animation"});
  Floats(this, {"phase", "dynamic", "frequency", "size"});
}

TGameMeshNozzle::TGameMeshNozzle(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameMeshNozzle::TGameMeshNozzle(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameMeshNozzle::MakeChildren() {
  Strings(this, {"helper_name", "fx_name"});
  Floats(this, {"size"});
  Strings(this, {"texture", "color"});
  Floats(this, {"percents", "frequency"});
}

TGameMeshLink::TGameMeshLink(const std::string& name, TBaseGameObject* parent) : TGameObjectLinkParam(name, parent) {
  // Read once, at construction: GameGlobals().mesh has to be set before the first link is made.
  linkTable = GameGlobals().mesh;
}

TGameMeshLink::TGameMeshLink(TBlank b) : TGameObjectLinkParam(b) { linkTable = GameGlobals().mesh; }

// Space-object patterns.

TGameSpaceObjectPattern::TGameSpaceObjectPattern(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameSpaceObjectPattern::TGameSpaceObjectPattern(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameSpaceObjectPattern::MakeChildren() {
  // The members point at the same nodes the tree holds under these names, so values that CopyTo
  // writes by name are seen through them.
  parentName = Part(new TGameObjectStringParam("parent", this));
  mesh = Part(new TGameMeshLink("mesh", this));
  spacemodel = Part(new TGameObjectStringParam("spacemodel", this));
  onCreatedSO = Part(new TonCreated("onCreatedSO", this));
  onCreatedSO->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCreatedSOFunc(o, d); });
}

HRESULT TGameSpaceObjectPattern::QueryInterface(const TGUID& iid, void** out) {
  // The cast picks the ISpaceObjectPattern part of the object, whose address can differ from that
  // of the node; a caller casts the void pointer straight back to that interface.
  if (out && iid == IID_ISpaceObjectPattern) {
    *out = static_cast<ISpaceObjectPattern*>(this);
    return S_OK;
  }
  return TBaseGameObjectList::QueryInterface(iid, out);
}

void TGameSpaceObjectPattern::onCreatedSOFunc(TEngineObject*, TEngineObject*) {
  // 1. The named parent's values replace this pattern's.
  const std::string from = parentName->Value();
  TBaseGameObject* patterns = GameList("spaceobj");
  if (from != "default" && patterns)
    if (TBaseGameObject* source = patterns->Get(from); source && source != this) source->CopyTo(this);
  // 2. The mesh type named by "spacemodel".
  const std::string model = spacemodel->Value();
  auto* linked = dynamic_cast<TBaseGameObject*>(mesh->getValue());
  // A link that already leads to the type of this name is left alone.
  if (linked && linked->Name() == model) return;
  mesh->stringUpdate(model);
}

void RegisterMeshClasses() {
  // Registration keeps the first class under a name and ignores letter case, so a second call
  // changes nothing.
  RegisterGameClass<TGameMesh>("TGameMesh");
  RegisterGameClass<TGameMeshCilinder>("TGameMeshCilinder");
  RegisterGameClass<TGameMeshNozzle>("TGameMeshNozzle");
  RegisterGameClass<TGameMeshFlare>("TGameMeshFlare");
  RegisterGameClass<TGameSpaceObjectPattern>("TGameSpaceObjectPattern");
  RegisterGameClass<TGamePhysicParams>("TGamePhysicParams");
  RegisterGameClass<TGameMeshLink>("TGameMeshLink");
}
