/*
 * Carries an item through its life in a slot: built from its Lua gun model, mounted on the owner's
 * model, enabled, used, unslotted and destroyed. A change of a slot's content starts in
 * TGameItemLink::setValue, whose "onUpdate" event mounts the slot if needed and calls
 * TGameItem::setLinkPointer for the old item and then the new one. That method fires the slot and
 * enable events whose callbacks do the work. An item's currentLink_ and the value stored in its
 * link are two halves of one relation and must change together. Use runs separately, from
 * TSlots::startUse through the item's events to its effects. The unit makers must be registered
 * before an item first builds its unit.
 */
#include "game/ge_items.h"

#include <lua5.1/lua.hpp>

#include <map>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_fractions.h"
#include "game/ge_lookups.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Turret.h"
#include "scene/RE_Wing.h"

namespace {

// A gauge or float child of a ship's "param" list, or null.
TBaseGameObject* ShipParam(TEngineObject* ship, const char* name) {
  // Null at any step gives null: no game object, no "param" list or no such child. AddToCur
  // accepts that null, so callers need no test of their own.
  auto* s = dynamic_cast<TBaseGameObject*>(ship);
  TBaseGameObject* params = s ? s->Find("param") : nullptr;
  return params ? params->Find(name) : nullptr;
}

void AddToCur(TBaseGameObject* gauge, float delta) {
  // A null gauge fails the cast and nothing changes. The sign is the caller's: a cur of 100 with a
  // delta of -15 is set to 85.
  if (auto* g = dynamic_cast<TGameObjectParam*>(gauge)) g->cur->setValue(g->cur->Value() + delta);
}

void AddToInt(TEngineObject* ship, const char* name, int32_t delta) {
  // The counter is looked up directly on the ship, not under "param" as in ShipParam. A null ship
  // or a ship without the counter is passed over.
  auto* s = dynamic_cast<TBaseGameObject*>(ship);
  if (auto* c = s ? dynamic_cast<TGameObjectIntParam*>(s->Find(name)) : nullptr) c->setValue(c->Value() + delta);
}

std::map<std::string, TGunUnitMaker>& GunUnitMakers() {
  // The map is built on the first call, so a maker can be registered at any time, even during
  // static initialisation.
  static std::map<std::string, TGunUnitMaker> makers;
  return makers;
}

// The unit leaves its mount: what it gave the ship (a wing's jets and glows)
// is taken back while the ship can still be found above it.
void Detach(TBaseRenderUnit* unit) {
  if (!unit || !unit->Parent()) return;
  unit->OnDetach();
  // RemoveChild is reached through the parent pointer, so that pointer is cleared last.
  unit->Parent()->RemoveChild(unit);
  unit->SetParent(nullptr);
}

// A unit the item made goes with it. Mounted, it goes at its tree's next
// clean-up; taken out of its slot it is in no tree, so nothing else would
// free it: it gives up what it holds now and is freed at the frame's end.
void ReleaseOwnUnit(TBaseRenderUnit* unit) {
  // A unit already marked is left alone, so that it is not discarded and released a second time.
  if (unit->_Is(BRU_MARKEDFORRELEASE)) return;
  unit->MarkForRelease();
  if (unit->Parent() || unit->IsReleased()) return;
  if (unit->DiscardBRU()) unit->Release();
}

// Every effect of the list gets the data and the event fired.
void FireEffects(TBaseGameObjectList* effects, bool enable, TEngineObject* data) {
  // By index: the events run the game's handlers, which may add to the list
  // or remove from it (a removed entry is an empty slot).
  int at = 0;
  effects->EnumFirst(at);
  for (TBaseGameObject* c = nullptr; effects->EnumNext(at, c);)
    if (auto* e = dynamic_cast<TGameObjectEffect*>(c); e && !e->IsDeleted()) {
      TGameEvent* ev = enable ? e->onEnable : e->onDisable;
      // The data is set before the event fires, since the callback receives it as its second
      // argument; a gun effect gets its target this way.
      ev->SetEventData(data);
      ev->Event();
    }
}
}  // namespace

// ---- item ----

TGameItem::TGameItem(const std::string& name, TBaseGameObject* parent) : TBaseGameSceneObject(name, parent) {
  MakeChildren();
}

TGameItem::TGameItem(TBlank b) : TBaseGameSceneObject(b) { MakeChildren(); }

// Both constructors end here, so a named item and a blank one have the same children. Methods
// elsewhere use these pointers without a null test and rely on this having run.
void TGameItem::MakeChildren() {
  itemName = Part(Text("name", this));
  for (const char* n : {"description", "master_des"}) Part(Text(n, this));
  mesh = Part(Text("mesh", this));
  Part(Text("itemmesh", this));
  itemClass = Part(Int("class", this));
  weaponType = Part(Int("weaponType", this));
  Part(Int("bulletType", this));
  Part(Text("group", this));
  functionalType = Part(Int("functionalType", this));
  Part(new TGameObjectParam("durability", this));
  Part(new TGameObjectParam("quanity", this));
  status = Part(Int("status", this));
  used = Part(Int("used", this));
  slots = Part(new TSlots("slots", this));
  reloading = Part(new TGameObjectParam("reloading", this));
  reloading->speed->setValue(1.0f);
  charge = Part(new TGameObjectParam("charge", this));
  parentShip = Part(new TGameObjectFreeLink("parentShip", this));
  auto own = [this](const char* n) { return events->OwnEvent(new TGameEvent(n, events)); };
  onInSlot = own("onInSlot");
  onOutSlot = own("onOutSlot");
  onEnable = own("onEnable");
  onDisable = own("onDisable");
  onUse = own("onUse");
  onStartUse = own("onStartUse");
  onEndUse = own("onEndUse");
  // This event is a direct child of the item, not an entry of its event list, and is given the
  // item as its event object by hand.
  onLoadItem = Part(new TGameEvent("onLoadItem", this));
  onLoadItem->eventObj->setValue(this);
  // The callbacks call virtual methods, so an override in a derived class takes effect without
  // registering anything again.
  onStartUse->SetCallback([this](TEngineObject* o, TEngineObject* d) { onStartUseFunc(o, d); });
  onEndUse->SetCallback([this](TEngineObject* o, TEngineObject* d) { onEndUseFunc(o, d); });
  onInSlot->SetCallback([this](TEngineObject* o, TEngineObject* d) { onInSlotFunc(o, d); });
  onOutSlot->SetCallback([this](TEngineObject* o, TEngineObject* d) { onOutSlotFunc(o, d); });
  onEnable->SetCallback([this](TEngineObject* o, TEngineObject* d) { onEnableFunc(o, d); });
  onDisable->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDisableFunc(o, d); });
  onUse->SetCallback([this](TEngineObject* o, TEngineObject* d) { onUseFunc(o, d); });
  onLoadItem->SetCallback([this](TEngineObject* o, TEngineObject* d) { onLoadItemFunc(o, d); });
  Part(Float("range", this));
  minRange = Part(Float("minRange", this));
  minRange->setValue(800.0f);
  energyTake = Part(Float("energyTake", this));
  itemMass = Part(Float("mass", this));
  for (const char* n : {"energyGive", "capacityGive", "cost"}) Part(Float(n, this));
  isNew = Part(Int("isNew", this));
  isNew->setValue(1);
  Part(Int("isNpcItem", this));
  Part(Text("shortName", this));
  for (const char* n : {"custom", "minRank"}) Part(Int(n, this));
  Part(Text("subgroup", this));
  for (const char* n : {"index", "res1", "res2", "res3", "res4", "res5"}) Part(Int(n, this));
}

bool TGameItem::werifyMesh() {
  if (!mesh->Value().empty()) return true;
  ReportError("TGameItem.werifyMesh error: у предмета " + GetPath() + " не прописан меш!", "mhl");
  return false;
}

namespace {
// "gunmodel.<mesh>.type", "" when none.
std::string GunModelTypeOf(const std::string& mesh) {
  // With no Lua state the answer is "", which GunUnitClassOf turns into null, the same as for an
  // unknown mesh.
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return "";
  // The mesh name is a table key, never text pasted into a statement.
  lua_getglobal(L, "gunmodel");
  std::string type;
  if (lua_istable(L, -1)) {
    // Each push is matched by a pop on both branches, as lua_getfield pushes a value even when the
    // key is missing. An unmatched one would leave the shared Lua stack growing with every call.
    lua_getfield(L, -1, mesh.c_str());
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "type");
      // lua_type is tested because lua_isstring would also accept a number. The text is copied
      // into a std::string before the pop, after which Lua may collect it.
      if (lua_type(L, -1) == LUA_TSTRING) type = lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return type;
}

// The class of the part an item's gun model type is built as, null for a
// type the engine builds none of.
const char* GunUnitClassOf(const std::string& type) {
  // Three gun kinds share one render class, so the class alone cannot tell them apart; slots
  // therefore compare the type text. Any other text, "" included, gives null.
  if (type == "gun" || type == "ray" || type == "doubleGun") return "CannonClass";
  if (type == "turret") return "TurretClass";
  if (type == "wing") return "WingClass";
  return nullptr;
}
}  // namespace

std::string TGameItem::GunModelType() const { return GunModelTypeOf(mesh->Value()); }

// Foretells the outcome of onLoadItemFunc and onInSlotFunc without changing the item or the slot.
// The tests and their order copy those methods, so a change there has to be repeated here.
std::string TGameItem::SlotRefusal(TGameSlot& slot) {
  const std::string& own = mesh->Value();
  // These two tests matter just for an item without a unit, because onInSlotFunc fires
  // "onLoadItem" in that case alone.
  if (!GetBRUHex()) {
    if (own.empty()) return "has no mesh";
    if (!GunUnitClassOf(GunModelType())) return "has a mesh of no gun model the engine builds";
  }
  // An item that has its unit but no mesh passes, as onInSlotFunc returns before its slot tests
  // when the mesh is empty.
  if (own.empty()) return "";
  if (slot.itemType->Value() != itemClass->Value()) return "is of another class than the slot's items";
  if (slot.weaponType->Value() != weaponType->Value()) return "is of another weapon type than the slot's";
  // A mesh set on the slot overrides the item's own. An item whose mesh is a "gun" is judged as a
  // "turret" when the slot names a turret mesh.
  const std::string type = GunModelTypeOf(slot.mesh->Value().empty() ? own : slot.mesh->Value());
  // A "doubleGun" slot takes every type. Other slots need the exact text: a "gun" slot refuses a
  // "ray", although both are built as CannonClass.
  if (slot.slotClass->Value() != "doubleGun" && slot.slotClass->Value() != type)
    return "is a " + ReportExcerpt(type) + " where the slot takes a " + ReportExcerpt(slot.slotClass->Value());
  return "";
}

std::string TGameItem::LoadedFault() {
  return mesh->Value().empty() && !IsDeleted() ? "holds the item " + GetPath() + " without a mesh" : "";
}

// Recurses through the items held in this item's slots, so a gun on a turret gets the same ship as
// the turret. A null ship clears the whole branch.
void TGameItem::setParentShip(TEngineObject* ship) {
  parentShip->setValue(ship);
  if (!slots->Children()) return;
  for (TBaseGameObject* c : *slots->Children())
    if (auto* slot = dynamic_cast<TGameSlot*>(c))
      if (TGameItem* sub = slot->item->Item()) sub->setParentShip(ship);
}

void TGameItem::onStartUseFunc(TEngineObject*, TEngineObject* data) {
  // "used" pairs each start with one end. Without this test a repeated start would raise the
  // ship's counter twice while the end lowers it once.
  if (used->Value() == 1) return;
  // An item with exactly zero charge does not start: no counter moves and no effect is enabled.
  if (charge->cur->Value() == 0.0f) {
    used->setValue(0);
    return;
  }
  if (functionalType->Value() == 1) AddToInt(parentShip->Value(), "repairedCount", 1);
  if (functionalType->Value() == 2) AddToInt(parentShip->Value(), "coolingCount", 1);
  // Set before the effects fire, so a handler that starts the same item again returns at the first
  // test.
  used->setValue(1);
  FireEffects(effects, true, data);
}

void TGameItem::onEndUseFunc(TEngineObject*, TEngineObject* data) {
  if (used->Value() == 0) return;
  // Undoes the step of onStartUseFunc on the current "parentShip", so the use must end before the
  // ship link is cleared or changed.
  if (functionalType->Value() == 1) AddToInt(parentShip->Value(), "repairedCount", -1);
  if (functionalType->Value() == 2) AddToInt(parentShip->Value(), "coolingCount", -1);
  used->setValue(0);
  FireEffects(effects, false, data);
}

void TGameItem::onEnableFunc(TEngineObject*, TEngineObject*) {
  // Ticks are paused and resumed as a group through the list; the effects are not enabled by this.
  // The status set below is what TSlots::startUse tests.
  if (auto* list = dynamic_cast<TGameObjectEffectList*>(effects)) list->ResumeTicks();
  status->setValue(1);
}

void TGameItem::onDisableFunc(TEngineObject*, TEngineObject*) {
  if (auto* list = dynamic_cast<TGameObjectEffectList*>(effects)) list->PauseTicks();
  status->setValue(0);
}

// Moving an item from slot A to slot B fires onDisable and onOutSlot, empties A's link, then fires
// onInSlot and onEnable for B. From cargo to a slot, just the last two fire.
void TGameItem::setLinkPointer(TGameItem* item, TBaseGameObject* link) {
  // 1. Out of a slot: disabled and unslotted; a cargo link is simply left.
  if (auto* old = dynamic_cast<TGameItemLink*>(item->currentLink_); old && dynamic_cast<TGameSlot*>(old->Parent())) {
    // Disabling comes first, so the effects' ticks are paused before the ship link is cleared and
    // the unit leaves its mount. The old link is emptied through setLinkValue, which does not fire
    // "onUpdate" and so does not lead back here.
    item->onDisable->Event();
    item->onOutSlot->Event();
    old->setLinkValue(nullptr);
  }
  // 2-3. Into the new container.
  item->currentLink_ = link;
  // A null link means the item is now in no container, and there is nothing to enter.
  if (!link) return;
  TBaseGameObject* holder = link->Parent();
  if (dynamic_cast<TGameSlot*>(holder)) {
    // currentLink_ is already set, because onInSlotFunc finds its slot through it. The unit and
    // the ship link are dealt with here before onEnable resumes the effects' ticks.
    item->onInSlot->Event();
    item->onEnable->Event();
  } else if (!dynamic_cast<TGameObjectCargo*>(holder)) {
    ReportError("TGameItem.setLinkPointer error: " + link->GetPath() + " неизвестный тип предка " +
                    (holder ? holder->ClassName() : "nil"),
                "mhl");
  }
}

void TGameItem::onInSlotFunc(TEngineObject*, TEngineObject*) {
  // 1. The render unit is built on the first slotting.
  if (!GetBRUHex()) onLoadItem->Event();
  // 2. Reload progress regenerates from now on.
  reloading->onTick->Activate();
  // 3. The ship: the slot owner's own ship when the owner is an item.
  auto* link = dynamic_cast<TGameItemLink*>(currentLink_);
  // A missing link or slot leaves the owner null, and "parentShip" is then cleared below.
  auto* slot = link ? dynamic_cast<TGameSlot*>(link->Parent()) : nullptr;
  TBaseGameObject* owner = slot ? slot->Owner() : nullptr;
  // For a gun in a turret's slot the owner is the turret, so the gun takes the turret's
  // "parentShip" rather than the turret itself.
  if (auto* ownerItem = dynamic_cast<TGameItem*>(owner))
    setParentShip(ownerItem->parentShip->Value());
  else
    setParentShip(owner);
  // 4. Energy and mass are taken (and not given back when unslotted).
  if (TEngineObject* ship = parentShip->Value()) {
    AddToCur(ShipParam(ship, "power"), -energyTake->Value());
    AddToCur(ShipParam(ship, "capacity"), itemMass->Value());
  }
  // 5. The slot must accept the item.
  if (mesh->Value().empty() || !slot) return;
  if (slot->itemType->Value() != itemClass->Value()) {
    ReportError("TGameItem.onInSlotFunc error :_slot.itemType.value(" + std::to_string(slot->itemType->Value()) +
                    ")in " + slot->GetPath() + " <>_item.class.value(" + std::to_string(itemClass->Value()) +
                    ") in " + GetPath(),
                "mhl");
    return;
  }
  if (slot->weaponType->Value() != weaponType->Value()) {
    ReportError("TGameItem.onInSlotFunc error :_slot.weaponType.value(" +
                    std::to_string(slot->weaponType->Value()) + ")in " + slot->GetPath() +
                    "  <>_item.weaponType.value(" + std::to_string(weaponType->Value()) + ") in " + GetPath(),
                "mhl");
    return;
  }
  // The slot's mesh replaces the item's before the type is read, so the kind test below judges the
  // slot's mesh.
  if (!slot->mesh->Value().empty()) mesh->setValue(slot->mesh->Value());
  const std::string type = GunModelType();
  if (slot->slotClass->Value() != "doubleGun" && slot->slotClass->Value() != type) {
    ReportError("TGameItem.onInSlotFunc error: " + slot->GetPath() + " slotItemType(" + slot->slotClass->Value() +
                    ")<> gunModelType(" + type + ") " + GetPath() + " ",
                "mhl");
    return;
  }
  auto mountUnder = [](TBaseRenderUnit* unit, TBaseRenderUnit* mount) {
    // A unit already under this mount is left as it is, so OnAttach does not run twice for one
    // mounting. An item without a second barrel passes null here and is skipped.
    if (!unit || !mount || unit->Parent() == mount) return;
    Detach(unit);
    unit->SetParent(mount);
    mount->AddChild(unit);
    // OnAttach runs once the unit is in the tree, mirroring Detach, which calls OnDetach while the
    // unit is still in it.
    unit->OnAttach(mount);
  };
  mountUnder(GetBRUHex(), dynamic_cast<TBaseRenderUnit*>(slot->helperHex->Value()));
  mountUnder(SecondBarrel(), slot->SecondMount());
}

void TGameItem::onOutSlotFunc(TEngineObject*, TEngineObject*) {
  // The use ends first, while "parentShip" still points at the ship whose repair or cooling
  // counter has to be lowered.
  onEndUse->Event();
  setParentShip(nullptr);
  reloading->onTick->Deactivate();
  // The units are taken off but not freed. "hex" and "hex2" keep them, so the next slotting finds
  // GetBRUHex set and mounts them again without building.
  Detach(GetBRUHex());
  Detach(SecondBarrel());
}

TBaseRenderUnit* TGameItem::SecondBarrel() const {
  // "hex2" is no fixed child; onLoadItemFunc adds it for weapon type 1. It is therefore looked up
  // by name, and its absence means no second barrel.
  auto* hex2 = dynamic_cast<TGameObjectFreeLink*>(Find("hex2"));
  return hex2 ? dynamic_cast<TBaseRenderUnit*>(hex2->Value()) : nullptr;
}

void TGameItem::onLoadItemFunc(TEngineObject*, TEngineObject*) {
  if (!werifyMesh()) return;
  const std::string type = GunModelType();
  const std::string& meshName = mesh->Value();
  if (weaponType->Value() == 1) {
    auto* hex2 = dynamic_cast<TGameObjectFreeLink*>(Find("hex2"));
    // A "hex2" link left by an earlier load is reused, so the item does not gain two children of
    // that name.
    if (!hex2) hex2 = new TGameObjectFreeLink("hex2", this);
    hex2->setValue(createBru("CannonClass", meshName));
  }
  const char* cls = GunUnitClassOf(type);
  if (!cls) {
    ReportError("TGameItem.onCreatedFunc error : тип меша предмета " + type + " не поддерживается!", "mhl");
    return;
  }
  // The unit is stored only when it was built. After a failure GetBRUHex stays null, and the next
  // slotting tries again.
  if (TBaseRenderUnit* unit = createBru(cls, meshName)) SetBRUHex(unit);
}

TBaseRenderUnit* TGameItem::createBru(const std::string& className, const std::string& meshName) {
  // 1. The mesh type and its log line.
  TBaseGameObject* table = SystemNode("mesh");
  TBaseGameObject* meshType = table ? table->Find(meshName) : nullptr;
  TBaseGameObject* path = meshType ? meshType->Find("path") : nullptr;
  WriteLog((path ? path->stringValue() : std::string()) + "/" + meshName);
  // 2-3. The unit, named after the mesh, its class and its id, built by its maker.
  auto it = GunUnitMakers().find(className);
  if (it == GunUnitMakers().end() || !it->second.create) {
    ReportError("TGameItem.createBru: unknown result.IsClassType()", "mhl");
    return nullptr;
  }
  TBaseRenderUnit* unit = it->second.create(nullptr);
  // The name is set before the build step, as the WingClass maker passes the unit's name on to
  // WingClass::Build.
  unit->SetName(meshName + "." + unit->ClassName() + "_" + unit->GetHexID());
  // A maker without a build function leaves the unit as created. A failed build frees it, so the
  // caller gets null and not a half-built unit.
  if (it->second.build && !it->second.build(unit, meshName)) {
    unit->Free();
    return nullptr;
  }
  return unit;
}

void TGameItem::Destroy() {
  if (!IsDeleted() && currentLink_) {
    // The link is kept aside because setLinkPointer clears currentLink_. A slot link is emptied
    // there already, and the second setLinkValue changes nothing; a cargo link is merely left by
    // it and is emptied here.
    TBaseGameObject* link = currentLink_;
    setLinkPointer(this, nullptr);
    if (auto* l = dynamic_cast<TGameItemLink*>(link)) l->setLinkValue(nullptr);
  }
  // Asked again, since leaving a slot fires events whose handlers may have changed the item's
  // state.
  if (!IsDeleted()) {
    if (TBaseRenderUnit* second = SecondBarrel()) {
      // The link is cleared before the unit is released, so the item does not go on pointing at
      // it.
      dynamic_cast<TGameObjectFreeLink*>(Find("hex2"))->setValue(nullptr);
      ReleaseOwnUnit(second);
    }
    if (TBaseRenderUnit* unit = GetBRUHex()) {
      hex->setValue(nullptr);
      ReleaseOwnUnit(unit);
    }
  }
  TBaseGameSceneObject::Destroy();
}

// ---- slots ----

TSlots::TSlots(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  SetDefaultChildClass("TGameSlot");
}

TSlots::TSlots(TBlank b) : TBaseGameObjectList(b) { SetDefaultChildClass("TGameSlot"); }

void TSlots::startUse(int32_t itemClass, TEngineObject* data) {
  // By index, as the events run the game's handlers (see FireEffects).
  int at = 0;
  EnumFirst(at);
  for (TBaseGameObject* c = nullptr; EnumNext(at, c);) {
    auto* slot = dynamic_cast<TGameSlot*>(c);
    TGameItem* item = slot ? slot->item->Item() : nullptr;
    // A disabled item is skipped together with everything in its own slots, as the descent below
    // is not reached.
    if (!item || item->status->Value() != 1) continue;
    if (item->itemClass->Value() == itemClass) {
      item->onStartUse->SetEventData(data);
      item->onStartUse->Event();
    }
    // The descent does not depend on the class matching: startUse(1) passes over a turret of class
    // 2 but still starts a class 1 gun mounted on it.
    item->slots->startUse(itemClass, data);
  }
}

void TSlots::endUse(int32_t itemClass, TEngineObject* data) {
  int at = 0;
  EnumFirst(at);
  for (TBaseGameObject* c = nullptr; EnumNext(at, c);) {
    auto* slot = dynamic_cast<TGameSlot*>(c);
    TGameItem* item = slot ? slot->item->Item() : nullptr;
    // Unlike startUse, the status is not tested, so an item disabled during its use can still be
    // ended. One that is not in use ignores the event in onEndUseFunc.
    if (!item) continue;
    if (item->itemClass->Value() == itemClass) {
      item->onEndUse->SetEventData(data);
      item->onEndUse->Event();
    }
    item->slots->endUse(itemClass, data);
  }
}

// ---- item link ----

TGameItemLink::TGameItemLink(const std::string& name, TBaseGameObject* parent)
    : TGameObjectDelayedLinkParam(name, parent) {
  MakeChildren();
}

TGameItemLink::TGameItemLink(TBlank b) : TGameObjectDelayedLinkParam(b) { MakeChildren(); }

void TGameItemLink::MakeChildren() {
  linkTable = SystemNode("items");
  events = Part(new TGameEventList("events", this));
  onCreated = events->OwnEvent(new TonCreated("onCreated", events));
  onUpdate = events->OwnEvent(new TGameEvent("onUpdate", events));
  onCreated->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
  onUpdate->SetCallback([this](TEngineObject* o, TEngineObject* d) { onUpdateFunc(o, d); });
}

// With A held, setValue(B) fires "onUpdate" with A as event object and B as data. During the event
// getValue still gives A until A's leaving empties the link; B is stored last.
void TGameItemLink::setValue(TEngineObject* item) {
  onUpdate->SetEventData(item);
  onUpdate->eventObj->setValue(getValue());
  onUpdate->Event();
  TGameObjectDelayedLinkParam::setValue(item);
}

void TGameItemLink::onUpdateFunc(TEngineObject* oldItem, TEngineObject* newItem) {
  auto* slot = dynamic_cast<TGameSlot*>(Parent());
  if (!slot) return;
  // The mount is made on the first change of content. If it cannot be made, neither item is moved
  // and no slot event fires.
  if (!slot->helperHex->Value()) slot->registerOnHelper();
  if (!slot->helperHex->Value()) return;
  // The old item leaves first, so its units are off the mount before the new item's are attached.
  if (auto* old = dynamic_cast<TGameItem*>(oldItem)) TGameItem::setLinkPointer(old, nullptr);
  if (auto* item = dynamic_cast<TGameItem*>(newItem)) TGameItem::setLinkPointer(item, this);
}

void TGameItemLink::onCreatedFunc(TEngineObject*, TEngineObject*) {
  if (TEngineObject* item = getValue()) {
    // The loaded item is already stored, so just the event is fired, with null as the old item
    // because nothing has to leave.
    onUpdate->SetEventData(item);
    onUpdate->eventObj->setValue(nullptr);
    onUpdate->Event();
  }
}

std::string TGameItemLink::LoadedFault() {
  auto* slot = dynamic_cast<TGameSlot*>(Parent());
  TGameItem* item = Item();
  // Before a delayed link resolves, Item() is null while the linker's event is active. The item is
  // then looked up by its pending name, so the fault can be told before the link is made.
  if (!item && linker_->onLink->IsActive() && linkTable)
    item = dynamic_cast<TGameItem*>(linkTable->Find(linker_->pendingName));
  // An item whose current link is this one has already been moved in, so it is not judged again.
  if (!slot || !item || item->CurrentLink() == this || IsDeleted()) return "";
  const std::string why = item->SlotRefusal(*slot);
  return why.empty() ? "" : "holds the item " + item->GetPath() + " in the slot " + slot->GetPath() + ", and it " + why;
}

void TGameItemLink::setLinkValue(TEngineObject* item) {
  if (!linkTable) {
    ReportError("TGameObjectLinkParam.setValue error: в ссылке " + GetPath() + " не указана ассоциативная таблица",
                "mhl");
    return;
  }
  // Calls the base setValue by name, going round the override that fires "onUpdate";
  // setLinkPointer would otherwise re-enter itself through this link. An unchanged value is not
  // stored again.
  if (item != getValue()) TGameObjectDelayedLinkParam::setValue(item);
}

void TGameItemLink::Destroy() {
  // An item that has since moved to another container is left alone. The leaving runs before the
  // base Destroy because its events still need this link and its slot.
  if (TGameItem* held = IsDeleted() ? nullptr : Item(); held && held->CurrentLink() == this)
    TGameItem::setLinkPointer(held, nullptr);
  TGameObjectDelayedLinkParam::Destroy();
}

// ---- slot ----

TGameSlot::TGameSlot(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameSlot::TGameSlot(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameSlot::MakeChildren() {
  events = Part(new TGameEventList("events", this));
  onCreated = events->OwnEvent(new TonCreated("onCreated", events));
  onDestroyed = events->OwnEvent(new TGameEvent("onDestroyed", events));
  onCreated->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
  onDestroyed->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDestroyedFunc(o, d); });
  helper = Part(Text("helper", this));
  helperHex = Part(new TGameObjectFreeLink("helperHex", this));
  slotClass = Part(Text("class", this));
  state = Part(Text("state", this));
  itemType = Part(Int("itemType", this));
  weaponType = Part(Int("weaponType", this));
  // The link must be a direct child of the slot: onUpdateFunc and onInSlotFunc find the slot
  // through the link's Parent().
  item = Part(new TGameItemLink("item", this));
  mesh = Part(Text("mesh", this));
}

TBaseGameObject* TGameSlot::Owner() const {
  TBaseGameObject* list = Parent();
  // The owner is two levels up, above the "slots" list. A slot kept in another kind of list has no
  // owner.
  return dynamic_cast<TSlots*>(list) ? list->Parent() : nullptr;
}

void TGameSlot::onCreatedFunc(TEngineObject*, TEngineObject*) {
  if (helperHex->Value()) registerOnHelper();
}

void TGameSlot::onDestroyedFunc(TEngineObject*, TEngineObject*) {
  ReportError("TGameSlot.onDestroyedFunc error: функция не прописана", "mhl");
}

TBaseRenderUnit* TGameSlot::SecondMount() const {
  auto* link = dynamic_cast<TGameObjectFreeLink*>(Find("helperHex2"));
  return link ? dynamic_cast<TBaseRenderUnit*>(link->Value()) : nullptr;
}

void TGameSlot::registerOnHelper() {
  // 1. The owner's render unit; an item without one builds it first.
  TBaseGameObject* owner = Owner();
  auto* scene = dynamic_cast<TBaseGameSceneObject*>(owner);
  TBaseRenderUnit* unit = scene ? scene->GetBRUHex() : nullptr;
  if (!unit) {
    auto* item = dynamic_cast<TGameItem*>(owner);
    // An owner that is not an item, such as a ship, cannot build its unit here, so the slot stays
    // unmounted until a later call.
    if (!item) return;
    item->onLoadItem->Event();
    unit = item->GetBRUHex();
    if (!unit) return;
  }
  // 2. A mount unit at the model's object of that name.
  auto mount = [&](const std::string& helperName) -> TBaseRenderUnit* {
    GameOpsClass* ops = GameOpsOf(unit);
    CMTreeClass* tree = ops ? ops->GetCMTree() : nullptr;
    TBaseRenderUnit* out = nullptr;
    // A missing object is this slot's fault, reported with the slot's text.
    if (!tree || !tree->GetGeomobject(helperName) || !ops->AttachSlot2(*tree, helperName, out) || !out) {
      ReportError("TGameSlotOnCreated.defEventFunc error: невозможно зарегистрировать слот " + GetPath() +
                      "(хелпер \"" + helperName + "\") на обьекте " + owner->GetPath() +
                      " ,возможно на меше нет соответствующего хелпера",
                  "mhl");
      return nullptr;
    }
    return out;
  };
  // 3. "helperHex"; 4. a second one for "helper2".
  TBaseRenderUnit* first = mount(helper->Value());
  // If the first mount fails, the second is not tried and "helperHex" keeps its old value.
  if (!first) return;
  helperHex->setValue(first);
  if (TBaseGameObject* helper2 = Find("helper2")) {
    auto* link = dynamic_cast<TGameObjectFreeLink*>(Find("helperHex2"));
    // The link is added before the mount is tried. If that fails, a new link stays empty,
    // SecondMount gives null, and the second barrel is not mounted.
    if (!link) link = new TGameObjectFreeLink("helperHex2", this);
    if (TBaseRenderUnit* second = mount(helper2->stringValue())) link->setValue(second);
  }
}

// Registering a class name again replaces its earlier maker.
void RegisterGunUnitMaker(const std::string& className, TGunUnitMaker maker) { GunUnitMakers()[className] = maker; }

TGunUnitMaker FindGunUnitMaker(const std::string& className) {
  // Uses find, since operator[] would add an empty entry for each unknown name asked for.
  auto it = GunUnitMakers().find(className);
  return it == GunUnitMakers().end() ? TGunUnitMaker{} : it->second;
}

void RegisterItemClasses() {
  // The static_cast in each build function relies on its pairing with the create function of the
  // same class; the two must be changed together.
  RegisterGunUnitMaker("TurretClass", {&TurretClass::NewUnit, [](TBaseRenderUnit* unit, const std::string& mesh) {
                                         return static_cast<TurretClass*>(unit)->LoadFromGunModel(mesh);
                                       }});
  RegisterGunUnitMaker("CannonClass", {&CannonClass::NewUnit, [](TBaseRenderUnit* unit, const std::string& mesh) {
                                         return static_cast<CannonClass*>(unit)->LoadGunModel(mesh, "");
                                       }});
  RegisterGunUnitMaker("WingClass", {&WingClass::NewUnit, [](TBaseRenderUnit* unit, const std::string& mesh) {
                                       WingClass::Build(static_cast<WingClass*>(unit), mesh, unit->GetName());
                                       // The result of a wing's build is not tested, so createBru
                                       // does not free a wing at this step.
                                       return true;
                                     }});
  RegisterGameClass<TGameItem>("TGameItem");
  RegisterGameClass<TSlots>("TSlots");
  // This text must match the default child class set in the TSlots constructors.
  RegisterGameClass<TGameSlot>("TGameSlot");
  RegisterGameClass<TGameItemLink>("TGameItemLink");
}
