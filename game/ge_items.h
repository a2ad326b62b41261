// Items a ship carries (guns, launchers, turrets, devices) and the slots that
// hold them. An item in an enabled slot ticks its effects; using it enables
// its effects with the target as event data.
#pragma once
#include <string>

#include "game/ge_effects.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"

class TSlots;
class TGameSlot;

class TGameItem : public TBaseGameSceneObject {
  VL_GAME_CLASS(TGameItem)
 public:
  TGameItem(const std::string& name, TBaseGameObject* parent);
  explicit TGameItem(TBlank b);

  // Event callbacks.
  void onCreatedFunc(TEngineObject*, TEngineObject*) override { werifyMesh(); }
  virtual void onStartUseFunc(TEngineObject* eventObj, TEngineObject* data);
  virtual void onEndUseFunc(TEngineObject* eventObj, TEngineObject* data);
  virtual void onInSlotFunc(TEngineObject* eventObj, TEngineObject* data);
  virtual void onOutSlotFunc(TEngineObject* eventObj, TEngineObject* data);
  virtual void onEnableFunc(TEngineObject* eventObj, TEngineObject* data);
  virtual void onDisableFunc(TEngineObject* eventObj, TEngineObject* data);
  virtual void onUseFunc(TEngineObject*, TEngineObject*) {}
  virtual void onLoadItemFunc(TEngineObject* eventObj, TEngineObject* data);

  // Moves the item between containers: out of a slot disables and unslots
  // it, into a slot slots and enables it; a cargo link does neither.
  static void setLinkPointer(TGameItem* item, TBaseGameObject* link);
  // Reports an item without a mesh; answers whether it has one.
  bool werifyMesh();
  // "parentShip" of the item and of every item in its slots.
  void setParentShip(TEngineObject* ship);
  TBaseGameObject* CurrentLink() const { return currentLink_; }
  // Leaves its container first.
  void Destroy() override;
  // The gun-model type of the item's mesh ("gunmodel.<mesh>.type"), "" when none.
  std::string GunModelType() const;
  // Why the engine ends the game when the item goes into the slot (its
  // part built for the mesh, then the slot's class, weapon type and kind of
  // gun, as onLoadItem and onInSlot test them); "" when the slot takes it.
  std::string SlotRefusal(TGameSlot& slot);
  // An item without a mesh ends the game once it is made (onCreated).
  std::string LoadedFault() override;
  // A unit of the named class built from the mesh's gun model; null (reported)
  // for a class no maker is registered for.
  TBaseRenderUnit* createBru(const std::string& className, const std::string& meshName);
  // The second barrel's unit of a double gun ("hex2"), null when none.
  TBaseRenderUnit* SecondBarrel() const;

  TGameObjectStringParam *itemName = nullptr, *mesh = nullptr;
  TGameObjectIntParam *itemClass = nullptr, *weaponType = nullptr, *functionalType = nullptr;
  TGameObjectIntParam *status = nullptr, *used = nullptr;
  TSlots* slots = nullptr;
  TGameObjectParam *reloading = nullptr, *charge = nullptr;
  TGameObjectFreeLink* parentShip = nullptr;
  TGameEvent *onInSlot = nullptr, *onOutSlot = nullptr, *onEnable = nullptr, *onDisable = nullptr,
             *onUse = nullptr, *onStartUse = nullptr, *onEndUse = nullptr, *onLoadItem = nullptr;
  TGameObjectSubParam *minRange = nullptr, *energyTake = nullptr, *itemMass = nullptr;
  TGameObjectIntParam* isNew = nullptr;

 private:
  void MakeChildren();
  TBaseGameObject* currentLink_ = nullptr;  // a borrowed reference: the slot's or cargo's item link
};

// The "slots" of a ship or an item; scripts add TGameSlot children by name.
class TSlots : public TBaseGameObjectList {
  VL_GAME_CLASS(TSlots)
 public:
  TSlots(const std::string& name, TBaseGameObject* parent);
  explicit TSlots(TBlank b);
  // Start or end the use of every slotted item of the class, also in the
  // items' own slots. Start skips disabled items with their slots.
  void startUse(int32_t itemClass, TEngineObject* data);
  void endUse(int32_t itemClass, TEngineObject* data);
};

// The "item" of a slot: a delayed link into "items".
// Every change fires "onUpdate" (old item, new item), which mounts the slot
// and moves the items; "onCreated" mounts an item loaded with the slot.
class TGameItemLink : public TGameObjectDelayedLinkParam {
  VL_GAME_CLASS(TGameItemLink)
 public:
  TGameItemLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameItemLink(TBlank b);
  // Fires "onUpdate", then stores.
  void setValue(TEngineObject* item) override;
  // Stores without events, keeping the mutual subscription.
  void setLinkValue(TEngineObject* item);
  // The held item leaves first.
  void Destroy() override;
  TGameItem* Item() { return dynamic_cast<TGameItem*>(getValue()); }
  // The item a file names here (linked at the next tick) must be one the
  // slot takes.
  std::string LoadedFault() override;
  virtual void onUpdateFunc(TEngineObject* oldItem, TEngineObject* newItem);
  virtual void onCreatedFunc(TEngineObject*, TEngineObject*);

  TGameEventList* events = nullptr;
  TonCreated* onCreated = nullptr;
  TGameEvent* onUpdate = nullptr;

 private:
  void MakeChildren();
};

class TGameSlot : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameSlot)
 public:
  TGameSlot(const std::string& name, TBaseGameObject* parent);
  explicit TGameSlot(TBlank b);
  // The ship or item whose "slots" hold this slot, or null.
  TBaseGameObject* Owner() const;
  // The mount unit(s) on the owner's model at "helper" (and "helper2").
  void registerOnHelper();
  virtual void onCreatedFunc(TEngineObject*, TEngineObject*);
  virtual void onDestroyedFunc(TEngineObject*, TEngineObject*);
  // The mount unit of "helperHex2", null when none.
  TBaseRenderUnit* SecondMount() const;
  TGameEventList* events = nullptr;
  TonCreated* onCreated = nullptr;
  TGameEvent* onDestroyed = nullptr;
  TGameObjectStringParam *helper = nullptr, *slotClass = nullptr, *state = nullptr, *mesh = nullptr;
  TGameObjectFreeLink* helperHex = nullptr;
  TGameObjectIntParam *itemType = nullptr, *weaponType = nullptr;
  TGameItemLink* item = nullptr;

 private:
  void MakeChildren();
};

// How an item's render unit of a class is made and built from a gun model
// ("gunmodel.<mesh>"); the unit classes register theirs.
struct TGunUnitMaker {
  TBRUClass create = nullptr;
  bool (*build)(TBaseRenderUnit* unit, const std::string& mesh) = nullptr;
};
void RegisterGunUnitMaker(const std::string& className, TGunUnitMaker maker);
// The maker of the class, or an empty one.
TGunUnitMaker FindGunUnitMaker(const std::string& className);

void RegisterItemClasses();
