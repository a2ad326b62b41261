/*
 * Ties visual effects to game objects and runs the timed stages of an object's destruction. A link
 * holds the effect's name, its owner and a helper name; starting it makes a separate effect
 * object, hands these values over and keeps a free link to it, so that stopping can find and
 * destroy it. The effect object turns the name into a template and spawns a render unit at the
 * owner's unit when CreateBru runs. The destruction effects replace that single step with timers,
 * each of which leads to the event of the next stage. Values are handed over at the start, so a
 * link must be filled in before it.
 */
#include "game/ge_fxlinks.h"

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/eClasses.h"
#include "core/misc.h"
#include "fx/FX_Spawn.h"
#include "game/ge_lookups.h"
#include "game/ge_pools.h"
#include "game/ge_settings.h"
#include "game/ge_world.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaArgs.h"

// The text decides, not a number: "1" and even "00" count as on, while an empty text, exactly "0"
// or no ini at all count as off.
bool PoorFx() {
  const std::string poor = GameGlobals().ini ? GameGlobals().ini->GetParam("poorfx") : std::string();
  return !poor.empty() && poor != "0";
}

namespace {

// The text of fx[name].hex, read through the Lua API ("" when missing).
std::string TemplateHexText(const std::string& name) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  return L ? GlobalEntryFieldText(L, "fx", name, "hex") : std::string();
}

// The table is read from the globals at this moment. A link made before the object list is there
// keeps the old pointer until linkTable is set again.
TGameObjectLinkParam* ObjectLink(const char* name, TBaseGameObject* parent) {
  auto* link = new TGameObjectLinkParam(name, parent);
  link->linkTable = GameGlobals().obj;
  return link;
}


// The owner of a list: the game object whose child the list is.
TBaseGameObject* ListOwner(TBaseGameObject* list) { return list ? list->Parent() : nullptr; }

// Under PoorFx neither direction does anything, so effects are neither started nor stopped from
// here.
void SwitchAll(TBaseGameObject* list, bool on) {
  if (!list || PoorFx() || !list->Children()) return;
  const char* who = on ? "TGameObjectFxLinkList.enableAllFx" : "TGameObjectFxLinkList.DisableAllFx";
  for (TBaseGameObject* child : *list->Children()) {
    if (!child) continue;
    // The name must match exactly, so a child whose class reports another name is reported and
    // skipped even if it derives from TGameObjectFxLink. The static_cast below relies on this
    // test.
    if (std::string(child->ClassName()) != "TGameObjectFxLink") {
      ReportError(std::string(who) + " error: в таблице \"" + list->Name() + "\" корабля " + list->GetChainName() +
                      " найден обьект типа " + child->ClassName() +
                      " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                  "mhl");
      continue;
    }
    auto* link = static_cast<TGameObjectFxLink*>(child);
    // startFx begins with stopFx, so without this test enabling a list twice would destroy and
    // remake its running effects.
    if (link->IsRunning() == on) continue;
    // The owner goes in first because startFx passes objId on to the effect object.
    link->objId->setValue(ListOwner(list));
    if (on)
      link->startFx();
    else
      link->stopFx();
  }
}

}  // namespace

// ---- effect link ----

TGameObjectFxLink::TGameObjectFxLink(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectFxLink::TGameObjectFxLink(TBlank b) : TBaseGameObjectList(b) {
  MakeChildren();
  // A blank link has no name or place yet, so its creation event sleeps until InitFromPool has
  // given it both.
  onCreated->Deactivate();
}

// Each class down the chain builds its own parts from its own constructor, so the parts of the
// base exist before those of a derived link are added.
void TGameObjectFxLink::MakeChildren() {
  fx = Part(new TGameObjectStringParam("fx", this));
  objId = Part(ObjectLink("objId", this));
  helperId = Part(new TGameObjectStringParam("helperId", this));
  fxLink = Part(new TGameObjectFreeLink("fxLink", this));
  onCreated = Part(new TonCreated("onCreated", this));
  onCreated->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
  fxPointer = Part(new TGameObjectFreeLink("fxPointer", this));
}

// Looks the template up once, ahead of any start: effect name to the text of its hex field, text
// to a handle number, number to the object kept in fxPointer.
void TGameObjectFxLink::onCreatedFunc(TEngineObject*, TEngineObject*) {
  const std::string context = "TGameObjectFxLink.onCreatedFunc error: (" + GetPath() + ") визуального эффекта \"" +
                              fx->Value() + "\" не существует";
  const std::string text = TemplateHexText(fx->Value());
  // The conversion comes before the test for empty text, so ads2i is given the missing text
  // together with the message. The return then leaves fxPointer as it was.
  const int32_t handle = ads2i(text, context);
  if (text.empty()) return;
  fxPointer->setValue(ObjectFromHandleArg(std::to_string(handle), context));
}

void TGameObjectFxLink::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameObjectList::InitFromPool(name, parent);
  onCreated->Activate();
}

void TGameObjectFxLink::startFx() {
  // An effect still held from an earlier start goes first; otherwise fxLink would be overwritten
  // and that effect could no longer be stopped from here.
  stopFx();
  TBaseGameObject* made = NewGameObject("TGameObjectFx", "fx_", this);
  auto* object = dynamic_cast<TGameObjectFx*>(made);
  if (!object) return;
  object->MakeUniqueName();
  fxLink->setValue(object);
  // A null template is passed on as well: CreateBru then looks it up itself from fxId.
  object->fxLink->setValue(fxPointer->Value());
  object->fxId->setValue(fx->Value());
  object->helperId->setValue(helperId->Value());
  object->objId->setValue(objId->getValue());
}

void TGameObjectFxLink::stopFx() {
  auto* object = dynamic_cast<TBaseGameObject*>(fxLink->Value());
  if (!object) return;
  // The link is emptied before the effect is destroyed, so whatever runs during the destruction
  // finds no effect here and a nested stopFx returns at once.
  fxLink->setValue(nullptr);
  object->Destroy();
}

void TGameObjectFxLink::Destroy() {
  if (IsDeleted()) return;
  // The effect is stopped while fxLink can still be read, before the base class takes the link
  // down.
  stopFx();
  TBaseGameObjectList::Destroy();
}

TGameObjectDamageFxLink::TGameObjectDamageFxLink(const std::string& name, TBaseGameObject* parent)
    : TGameObjectFxLink(name, parent) {
  MakeChildren();
}

TGameObjectDamageFxLink::TGameObjectDamageFxLink(TBlank b) : TGameObjectFxLink(b) { MakeChildren(); }

void TGameObjectDamageFxLink::MakeChildren() {
  procent = Part(new TGameObjectSubParam("procent", this));
  param = Part(new TGameObjectStringParam("param", this));
  param->setValue("armor");
}

void TGameObjectFxLinkList::enableAllFx(TBaseGameObject* list) { SwitchAll(list, true); }
void TGameObjectFxLinkList::DisableAllFx(TBaseGameObject* list) { SwitchAll(list, false); }

// ---- effect object ----

TGameObjectFx::TGameObjectFx(const std::string& name, TBaseGameObject* parent) : TBaseGameSceneObject(name, parent) {
  MakeChildren();
}

TGameObjectFx::TGameObjectFx(TBlank b) : TBaseGameSceneObject(b) { MakeChildren(); }

void TGameObjectFx::MakeChildren() {
  fxId = Part(new TGameObjectStringParam("fxId", this));
  fxLink = Part(new TGameObjectFreeLink("fxLink", this));
  helperId = Part(new TGameObjectStringParam("helperId", this));
  objId = Part(ObjectLink("objId", this));
  hexId = Part(new TGameObjectFreeLink("hexId", this));
}

void TGameObjectFx::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameSceneObject::InitFromPool(name, parent);
  // A pooled object may have been made before the world's object list.
  objId->linkTable = GameGlobals().obj;
}

// Needs a template and a unit to attach to; when either is missing it returns without spawning.
void TGameObjectFx::CreateBru() {
  if (IsDeleted()) return;
  // 1. The template, when the link did not bring it.
  if (!fxLink->Value()) {
    const std::string text = TemplateHexText(fxId->Value());
    const std::string context = "TGameObjectFx.CreateBru error:" + GetPath() + " визуального эффекта \"" +
                                fxId->Value() + "\"] не существует";
    if (text.empty()) {
      ReportError(context, "mhl");
      return;
    }
    fxLink->setValue(ObjectFromHandleArg(std::to_string(ads2i(text, context)), context));
  }
  // 2-3. At the helper of the owner's render unit.
  if (TEngineObject* owner = objId->getValue()) hexId->setValue(UnitOf(owner));
  // With no owner, hexId keeps what it held, so a unit put there directly serves as well.
  TEngineObject* templ = fxLink->Value();
  if (!hexId->Value() || !templ) return;
  TBaseRenderUnit* unit = FXSpawn({"", HandleTextOf(templ), HandleTextOf(hexId->Value()), helperId->Value()});
  if (!unit) return;
  SetBRUHex(unit);
  // Kept beside the base class's own reference so that Message can recognise this unit by pointer
  // alone.
  spawned_ = unit;
}

void TGameObjectFx::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Only the spawned unit is compared: the children may be gone already
  // while the object itself is freed.
  const bool ownUnitGone =
      code == EM_SENDER_IS_NO_LONGER_EXISTS && spawned_ && sender == static_cast<IEngineObject*>(spawned_);
  if (ownUnitGone) spawned_ = nullptr;
  // The base handler may leave the object deleted, so IsDeleted is asked only after it. An effect
  // whose unit ends by itself thus raises onDestroyed, while one being destroyed does not.
  TBaseGameSceneObject::Message(sender, code, param);
  if (ownUnitGone && !IsDeleted()) onDestroyed->Event();
}

void TGameObjectFx::Destroy() {
  if (IsDeleted()) return;
  // Forgotten first, so that the end of the unit during this teardown is not taken for the effect
  // running out.
  spawned_ = nullptr;
  fxId->setValue("");
  fxLink->setValue(nullptr);
  helperId->setValue("");
  objId->setValue(nullptr);
  hexId->setValue(nullptr);
  TBaseGameSceneObject::Destroy();
}

// ---- destroy-effect entries ----

TDestroyFxLink::TDestroyFxLink(const std::string& name, TBaseGameObject* parent) : TGameObjectFxLink(name, parent) {
  time = Part(new TGameObjectSubParam("time", this));
}

TDestroyFxLink::TDestroyFxLink(TBlank b) : TGameObjectFxLink(b) { time = Part(new TGameObjectSubParam("time", this)); }

void TDestroyFxLink::startFx() {
  // The effect is made in the world's object list, not under this link, and fxLink is not set. It
  // therefore does not hang on the link, and stopFx has nothing to find.
  auto* object = dynamic_cast<TGameObjectDestroyFx*>(NewGameObject("TGameObjectDestroyFx", "fx_", GameGlobals().obj));
  if (!object) return;
  object->MakeUniqueName();
  object->fxLink->setValue(fxPointer->Value());
  object->helperId->setValue(helperId->Value());
  object->objId->setValue(objId->getValue());
  object->time->setValue(time->Value());
}

TDestroyFxAbandonedLink::TDestroyFxAbandonedLink(const std::string& name, TBaseGameObject* parent)
    : TGameObjectFxLink(name, parent) {
  MakeChildren();
}

TDestroyFxAbandonedLink::TDestroyFxAbandonedLink(TBlank b) : TGameObjectFxLink(b) { MakeChildren(); }

void TDestroyFxAbandonedLink::MakeChildren() {
  mesh = Part(new TGameMeshLink("mesh", this));
  time = Part(new TGameObjectSubParam("time", this));
  lifetime = Part(new TGameObjectSubParam("lifetime", this));
}

void TDestroyFxAbandonedLink::startFx() { ReportError("TDestroyFxAbandonedLink.startFx error: not use", "mhl"); }

// ---- destruction effect ----

TGameObjectDestroyFx::TGameObjectDestroyFx(const std::string& name, TBaseGameObject* parent)
    : TGameObjectFx(name, parent) {
  MakeChildren();
}

TGameObjectDestroyFx::TGameObjectDestroyFx(TBlank b) : TGameObjectFx(b) { MakeChildren(); }

void TGameObjectDestroyFx::MakeChildren() {
  time = Part(new TGameObjectSubParam("time", this));
  onEndTime = events->OwnEvent(new TGameEvent("onEndTime", events));
  onEndTime->SetCallback([this](TEngineObject* o, TEngineObject* d) { onEndTimeFunc(o, d); });
  onEndTime->eventObj->setValue(this);
}

void TGameObjectDestroyFx::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectFx::InitFromPool(name, parent);
  onEndTime->eventObj->setValue(this);
  // The timer is a child of effects and is not owned through this pointer, so a value from an
  // earlier use must not be followed.
  timer = nullptr;
}

// The timer is created under effects and made unique there, so several stages can wait side by
// side. The caller may drop the result, as the later stages do.
TGameTimeEffect* TGameObjectDestroyFx::AddTimer(const std::string& name, TGameEvent* fires, float seconds) {
  auto* t = new TGameTimeEffect(name, effects);
  t->MakeUniqueName();
  t->funcLink->setValue(fires);
  t->timeMax->setValue(seconds);
  return t;
}

void TGameObjectDestroyFx::onCreatedFunc(TEngineObject*, TEngineObject*) {
  // The delay is read here, so time must be set before the creation event arrives;
  // TDestroyFxLink::startFx sets it right after making the object.
  timer = AddTimer("effect", onEndTime, time->Value());
}

// ---- wreck ----

TAbandonedDestroyFx::TAbandonedDestroyFx(const std::string& name, TBaseGameObject* parent)
    : TGameObjectDestroyFx(name, parent) {
  MakeChildren();
}

TAbandonedDestroyFx::TAbandonedDestroyFx(TBlank b) : TGameObjectDestroyFx(b) { MakeChildren(); }

void TAbandonedDestroyFx::MakeChildren() {
  mesh = Part(new TGameMeshLink("mesh", this));
  lifetime = Part(new TGameObjectSubParam("lifetime", this));
  onDeleted = Part(new TGameEvent("onDeleted", this));
  onDeleted->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDeletedFunc(o, d); });
  isDeleted = Part(new TGameObjectIntParam("isDeleted", this));
}

HRESULT TAbandonedDestroyFx::QueryInterface(const TGUID& iid, void** out) {
  // The cast yields the address of the interface part, which may differ from this; a caller
  // reading the void pointer needs exactly that one. A null out goes to the base class.
  if (out && iid == IID_IGameMeshedObject) {
    *out = static_cast<IGameMeshedObject*>(this);
    return S_OK;
  }
  return TGameObjectDestroyFx::QueryInterface(iid, out);
}

void TAbandonedDestroyFx::CreateBru() {
  if (IsDeleted() || !Env()) return;
  Env()->AddObjectAdv(this);
  auto* bpu = dynamic_cast<BaseAIUnitClass*>(ph->Value());
  TBaseRenderUnit* own = GetBRUHex();
  TBaseRenderUnit* from = UnitOf(objId->getValue());
  // The owner may be gone by now, so the place remembered at creation will do; with neither there
  // is nowhere to put the wreck.
  if (!bpu || !own || (!from && !hasLeftAt_)) return;
  D3DXMATRIX m = leftAt_;
  if (from) from->GetWorldMatrix(m);
  // The order matters: the physics unit gets the place, is stepped, and only then is the render
  // unit updated from it.
  bpu->SetMatrix(m);
  bpu->Tick(30);
  UpdateBRUFromBPU(own);
  // The wreck takes the object's place: the object's own model, with its
  // lights and jets, is seen no more, also where nothing deletes the object
  // (the player's ship).
  if (from) from->SetVisibleTree(false);
}

// First of three stages. With time 2 and lifetime 5, the wreck is due 2 seconds after creation,
// onDestroyed at 7, and onDeleted later still by the length spawnDestroyFx returns.
void TAbandonedDestroyFx::onCreatedFunc(TEngineObject* o, TEngineObject* d) {
  TGameObjectDestroyFx::onCreatedFunc(o, d);
  // Reset before the owner is asked, so a reused object cannot fall back on the place of an
  // earlier wreck.
  hasLeftAt_ = false;
  if (TBaseRenderUnit* from = UnitOf(objId->getValue())) {
    from->GetWorldMatrix(leftAt_);
    hasLeftAt_ = true;
  }
}

void TAbandonedDestroyFx::onEndTimeFunc(TEngineObject*, TEngineObject*) {
  // Started before CreateBru, which may return early; the lifetime runs out even if no wreck could
  // be placed.
  AddTimer("dffect", onDestroyed, lifetime->Value());
  CreateBru();
  if (LuaMachine()) LuaMachine()->Call("engine_PhCommand", {Name(), "startFluctuation", ""});
}

void TAbandonedDestroyFx::onDestroyedFunc(TEngineObject*, TEngineObject*) {
  // A repeated onDestroyed stops here, so the mesh's effects are spawned once and only one
  // onDeleted timer is set.
  if (isDeleted->Value() == 1) return;
  isDeleted->setValue(1);
  // Spawning has to come first, because the value it returns is the delay before onDeleted.
  const float longest = TGameMesh::spawnDestroyFx(GetMesh(), this);
  AddTimer("deffect", onDeleted, longest);
}

// NewGameObject above asks for "TGameObjectFx" and "TGameObjectDestroyFx" by text, so these names
// must stay in step with those calls.
void RegisterFxLinkClasses() {
  RegisterGameClass<TGameObjectFxLink>("TGameObjectFxLink");
  RegisterGameClass<TGameObjectDamageFxLink>("TGameObjectDamageFxLink");
  RegisterGameClass<TGameObjectFxLinkList>("TGameObjectFxLinkList");
  RegisterGameClass<TGameObjectFx>("TGameObjectFx");
  RegisterGameClass<TDestroyFxLink>("TDestroyFxLink");
  RegisterGameClass<TDestroyFxAbandonedLink>("TDestroyFxAbandonedLink");
  RegisterGameClass<TGameObjectDestroyFx>("TGameObjectDestroyFx");
  RegisterGameClass<TAbandonedDestroyFx>("TAbandonedDestroyFx");
}
