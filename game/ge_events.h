// Game events: tree nodes that bind an engine callback and an optional Lua
// text to a moment of the game; active events sit in a game list that fires
// them at its tick.
#pragma once
#include <functional>
#include <string>

#include "game/ge_params.h"
#include "render/RE_GameEvents.h"

// The Lua text of an event (its "event" child). It knows whether a data file
// from elsewhere set it (a save, a track the engine did not write:
// TTreeLoad::Reading and not ReadingOwnFile), which its event asks again as
// it fires (CheckDataEventText); a text the scripts or the engine set, or a
// file of the game's own, is the game's own.
class TGameEventText : public TGameObjectStringParam {
  VL_GAME_CLASS(TGameEventText)
 public:
  using TGameObjectStringParam::TGameObjectStringParam;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void KeepFirstState() override;
  void setValue(const std::string& v) override;
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
  // The text and where it came from, as a save of the tree found them.
  void Restore(const std::string& v, bool fromFile);
  bool FromFile() const { return fromFile_; }
  // Whether its refusal as it fired, or its failure as it ran, was reported
  // (once for each text set).
  bool refusalReported = false;
  bool failureReported = false;

 private:
  bool fromFile_ = false;
};

// callback(event object, event data)
using TGameEventCallback = std::function<void(TEngineObject* eventObj, TEngineObject* eventData)>;

class TGameEvent : public TBaseGameObjectList, public IGameCollisionEvent {
  VL_GAME_CLASS(TGameEvent)
 public:
  TGameEvent(const std::string& name, TBaseGameObject* parent);
  explicit TGameEvent(TBlank b);
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // Fires: fired flag, guarded callback, then the Lua text.
  void Event() override;
  // Registers the event in its manager list.
  virtual void Activate();
  virtual void Deactivate();
  void SetEventData(TEngineObject* data) override { eventData->setValue(data); }
  TEngineObject* GetEventObject() override { return eventObj->Value(); }

  void SetCallback(TGameEventCallback cb) { callback_ = std::move(cb); }
  // Handed out again by its pool: as made, its object the owner again.
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  // An event handed out again is inactive: being active is its entry in its
  // list, which its Destroy ended, and its owner activates it again.
  void KeepFirstState() override;
  void Destroy() override;
  // Script action: optional handles of the event object and data, then Event.
  int Execute(lua_State* L) override;
  void stringUpdate(const std::string& text) override { event->setValue(text); }
  std::string stringValue() override { return event->Value(); }
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
  void SlotMoved(TBaseGameObject* holder, int32_t newIndex) override;
  // While a data file from outside is read (a TValueErrorScope lives) for a
  // game that declares its handlers (kFileEventHandlers), an event text that
  // is more than a call of a handler (CheckDataEventText) is noted in the
  // scope and nothing of the event is read.
  void ReadMirror(lua_State* L, int index) override;

  bool IsActive() const { return active->Value() == 1; }
  int32_t ManagedIndex() const { return managedIndex_; }
  TBaseGameObjectList* ManagerList() const { return manager_; }
  // Called by a manager list that is freed before the event.
  void ForgetManager() {
    manager_ = nullptr;
    managedIndex_ = -1;
  }
  bool fired = false;
  TGameObjectFreeLink* eventObj = nullptr;
  TGameObjectFreeLink* eventData = nullptr;
  TGameEventText* event = nullptr;
  TGameObjectIntNonSavedParam* active = nullptr;

 protected:
  // An event freed while registered leaves no entry behind in its list.
  ~TGameEvent() override;
  void RunCallbackGuarded();
  void RunLuaText();
  // Whether the text may run now: a text a file set only while it names what
  // the game lets a file's texts call; a refusal is reported once.
  bool TextMayRun();
  TBaseGameObjectList* manager_ = nullptr;
  bool activatable_ = false;
  TGameEventCallback callback_;

 private:
  void MakeChildren();
  int32_t managedIndex_ = -1;
};

// The class of an owner's "events" list.
class TGameEventList : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameEventList)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  // An event its owner holds by pointer: a part of the list (it lives as
  // long as the list and scripts cannot delete or move it).
  template <class T>
  T* OwnEvent(T* event) {
    return Part(event);
  }
};

// Packs its child lists at every tick.
class TGameEventManager : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameEventManager)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  void Tick(float ms) override;
};

// Fired by its owner when it is destroyed.
class TonDestroyed : public TGameEvent {
  VL_GAME_CLASS(TonDestroyed)
 public:
  using TGameEvent::TGameEvent;
};

// Fired every tick of "ticked" while active.
class TonTick : public TGameEvent {
  VL_GAME_CLASS(TonTick)
 public:
  TonTick(const std::string& name, TBaseGameObject* parent);
  explicit TonTick(TBlank b);

 protected:
  TonTick(const std::string& name, TBaseGameObject* parent, TBaseGameObjectList* manager);
  TonTick(TBlank b, TBaseGameObjectList* manager);
};

// The gauge's tick: the callback only (no deleted test, no guard, no Lua text).
class TGameObjectParamTick : public TonTick {
  VL_GAME_CLASS(TGameObjectParamTick)
 public:
  using TonTick::TonTick;
  void Event() override;
};

// Fires once at the first tick of "created" after its creation.
class TonCreated : public TGameEvent {
  VL_GAME_CLASS(TonCreated)
 public:
  TonCreated(const std::string& name, TBaseGameObject* parent);
  explicit TonCreated(TBlank b);
  void Event() override;
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
};

// Fires once per activation at the tick of "created2".
class TonLoad : public TGameEvent {
  VL_GAME_CLASS(TonLoad)
 public:
  TonLoad(const std::string& name, TBaseGameObject* parent);
  explicit TonLoad(TBlank b);
  void Event() override;
};

// Fires once per activation at the tick of "linked".
class TonLink : public TonTick {
  VL_GAME_CLASS(TonLink)
 public:
  TonLink(const std::string& name, TBaseGameObject* parent);
  explicit TonLink(TBlank b);
  void Event() override;
};

// The collision event of a scene object: activation hands it to the object's
// render unit, which fires it on a contact.
class tOnCollision : public TGameEvent {
  VL_GAME_CLASS(tOnCollision)
 public:
  tOnCollision(const std::string& name, TBaseGameObject* parent);
  explicit tOnCollision(TBlank b);
  void Activate() override;
  void Deactivate() override;
  void resetFired() { fired = false; }
};

// The resolver of a link parameter: the pending name, resolved in the link
// table when the "linked" list fires "onLink".
class TGameLinker : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameLinker)
 public:
  TGameLinker(const std::string& name, TBaseGameObject* parent);
  explicit TGameLinker(TBlank b);
  void onLinkFunc(TEngineObject* eventObj, TEngineObject* eventData);
  TBaseGameObject* linkTable = nullptr;
  std::string pendingName;
  // Whether the pending name came from a data file: one still missing at the
  // next tick is then reported ("m") and the link left empty, where a name a
  // script set ends the game through Get.
  bool fromFile = false;
  // Set by the owner of a link that answers such a name itself: at the next
  // tick it gets the name in place of the resolution (and of its report).
  std::function<void(const std::string& name)> fromFileOwner;
  TGameObjectLinkParam* link = nullptr;
  TonLink* onLink = nullptr;

 private:
  void MakeChildren();
};
