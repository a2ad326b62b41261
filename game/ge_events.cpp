/*
 * Implements event nodes that wait in a game list and, when fired, run an engine callback and then
 * a Lua text. Activate adds the node to its manager list and remembers the slot, Deactivate
 * empties that slot, and SlotMoved keeps the index right in between, so active flag, index and
 * list entry must change together. Derived events choose the list and whether they leave it before
 * or after firing, while a collision event is handed to a render unit instead. The linker uses
 * such an event to turn a pending name into a link.
 */
#include "game/ge_events.h"

#include <lua5.1/lua.hpp>

#include "core/DataEventText.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaArgs.h"

void TGameEventText::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectStringParam::InitFromPool(name, parent);
  fromFile_ = refusalReported = failureReported = false;
}

void TGameEventText::KeepFirstState() {
  TGameObjectStringParam::KeepFirstState();
  fromFile_ = refusalReported = failureReported = false;
}

void TGameEventText::setValue(const std::string& v) {
  // The undo writes the fields directly: setValue would work out the file mark afresh from the
  // load under way instead of bringing back the old one.
  if (TTreeLoad::Journaling())
    TTreeLoad::ValueSet(this, [this, old = value_, was = fromFile_] {
      value_ = old;
      fromFile_ = was;
    });
  value_ = v;
  // A text of a file the engine wrote for the game is the game's own.
  fromFile_ = TTreeLoad::Reading() && !TTreeLoad::ReadingOwnFile();
  refusalReported = failureReported = false;
}

// The mark is set after the base copy so that it has the last word: a copied file text is still
// checked when the copy fires.
void TGameEventText::CopyTo(TBaseGameObject* dest, bool byReference) {
  TGameObjectStringParam::CopyTo(dest, byReference);
  if (auto* d = dynamic_cast<TGameEventText*>(dest)) d->fromFile_ = fromFile_;
}

void TGameEventText::Restore(const std::string& v, bool fromFile) {
  setValue(v);
  fromFile_ = fromFile;
}

TGameEvent::TGameEvent(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
  // The owner, when the event sits in the owner's events list.
  if (Parent() && Parent()->Parent()) eventObj->setValue(Parent()->Parent());
}

TGameEvent::TGameEvent(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameEvent::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  // Active while in its pool (its constructor started it), it leaves its list first.
  if (IsActive()) Deactivate();
  TBaseGameObjectList::InitFromPool(name, parent);
  fired = false;
  if (Parent() && Parent()->Parent()) eventObj->setValue(Parent()->Parent());
}

void TGameEvent::KeepFirstState() {
  TBaseGameObjectList::KeepFirstState();
  active->KeepFirstValue(0);
}

// Empties the slot only if it still holds this event, so a stale index cannot remove another one.
// A list freed first has called ForgetManager, which leaves manager_ null here.
TGameEvent::~TGameEvent() {
  if (!manager_ || managedIndex_ < 0) return;
  auto* slots = manager_->Children();
  if (static_cast<size_t>(managedIndex_) < slots->size() && (*slots)[managedIndex_] == this)
    manager_->EmptySlot(static_cast<size_t>(managedIndex_));
}

void TGameEvent::MakeChildren() {
  Children()->reserve(4);
  eventObj = Part(new TGameObjectFreeLink("eventObj", this));
  eventData = Part(new TGameObjectFreeLink("eventData", this));
  event = Part(new TGameEventText("event", this));
  active = Part(new TGameObjectIntNonSavedParam("active", this));
}

HRESULT TGameEvent::QueryInterface(const TGUID& iid, void** out) {
  if (out && (iid == IID_IGameEvent || iid == IID_IGameCollisionEvent)) {
    *out = static_cast<IGameCollisionEvent*>(this);
    return S_OK;
  }
  return TBaseGameObjectList::QueryInterface(iid, out);
}

// An exception from the callback stops here. The owner is written to its file before ReportError,
// so the dump does not depend on what the report does.
void TGameEvent::RunCallbackGuarded() {
  try {
    callback_(eventObj->Value(), eventData->Value());
  } catch (...) {
    WriteErrLog("TGameEvent.Event: AV: " + Name());
    // The owner is written out for inspection.
    if (Parent() && Parent()->Parent()) Parent()->Parent()->SaveToFile(LogFolder + "/last_AV_object.lua");
    ReportError("Exception in the event object " + GetChainName() + " ", "mhl");
  }
}

// A file's text is checked at every firing, not just at the load. A refused text is thus tested
// again next time, but reported once until a text is set anew.
bool TGameEvent::TextMayRun() {
  if (!event->FromFile()) return true;
  std::string why;
  if (CheckDataEventText(LuaMachine() ? LuaMachine()->State() : nullptr, FileKind(), event->Value(), why,
                         EventTextCheck::kFiring))
    return true;
  if (!event->refusalReported)
    ReportError(GetChainName() + ": the event text \"" + ReportExcerpt(event->Value()) + "\" read from a file " +
                    why + ": it does not run",
                "m");
  event->refusalReported = true;
  return false;
}

// The text finds the event object and data as handles in the global table tmp, entries 1 and 2.
// The table is made anew each time, so a null object leaves its entry nil instead of an earlier
// event's handle. For the text f() the run is setHook(chain, text); f(); emptyHook(); and an error
// in f() ends it before emptyHook.
void TGameEvent::RunLuaText() {
  if (!TextMayRun()) return;
  const std::string& text = event->Value();
  GameRunLua("tmp={}");
  if (TEngineObject* o = eventObj->Value()) GameRunLua("tmp[1]=" + LuaQuote(HandleTextOf(o)));
  if (TEngineObject* d = eventData->Value()) GameRunLua("tmp[2]=" + LuaQuote(HandleTextOf(d)));
  const std::string chain = GetChainName();
  try {
    // A text that fails as it runs is told in the error log once for each
    // text set, and the game goes on.
    if (!GameRunLua(" setHook(" + LuaQuote(chain) + "," + LuaLongOrQuoted(text) + "); " + text + "; emptyHook(); ") &&
        !event->failureReported && LuaMachine()) {
      event->failureReported = true;
      ReportError(chain + ": the event text \"" + ReportExcerpt(text) + "\" failed: " +
                      ReportExcerpt(LuaMachine()->LastScriptError()),
                  "");
    }
  } catch (...) {
    ReportError("Exception in object " + chain + " in string " + ReportExcerpt(text), "mhl");
  }
}

// The fired flag is set even when no callback is assigned, but then the Lua text does not run
// either. The text is read after the callback, so a callback that changes it decides what runs.
void TGameEvent::Event() {
  if (IsDeleted()) return;
  fired = true;
  if (!callback_) {
    ReportError(" TGameEvent.Event error:" + GetChainName() + " fvalue not assigned", "mhl");
    return;
  }
  RunCallbackGuarded();
  if (!event->Value().empty()) RunLuaText();
}

// Needs activatable_, which a plain TGameEvent lacks; without a manager list it adds nothing. The
// test for active 0 keeps a second call from making a second entry.
void TGameEvent::Activate() {
  if (!activatable_) {
    ReportError("TGameEvent.Activate error: попытка активизации обьекта " + GetChainName() + " ", "mhl");
    return;
  }
  if (manager_ && active->Value() == 0) {
    // The undo sets active to 1 first, as Deactivate returns at once for any other value; the undo
    // in Deactivate sets 0 for the matching reason.
    if (TTreeLoad::Journaling()) TTreeLoad::Changed(this, [this] {
      active->setValue(1);
      Deactivate();
    });
    active->setValue(1);
    managedIndex_ = manager_->AddChild(this);
  }
}

void TGameEvent::Deactivate() {
  if (active->Value() != 1) return;
  if (TTreeLoad::Journaling() && manager_) TTreeLoad::Changed(this, [this] {
    active->setValue(0);
    Activate();
  });
  active->setValue(0);
  if (!manager_) return;
  if (managedIndex_ == -1) {
    ReportError("TGameEvent.Deactivate error: managedIndex=-1", "mhl");
    return;
  }
  // Range and identity are tested before emptying, so a wrong index is reported and no other event
  // loses its entry.
  auto* slots = manager_->Children();
  if (static_cast<size_t>(managedIndex_) >= slots->size() || (*slots)[managedIndex_] != this) {
    ReportError("TGameEvent.Deactivate error:eventManager.objects[managedIndex]<>self", "mhl");
    return;
  }
  manager_->EmptySlot(static_cast<size_t>(managedIndex_));
  managedIndex_ = -1;
}

// The event is a child of its tree parent as well as of the manager list, and only a move in the
// latter changes managedIndex_.
void TGameEvent::SlotMoved(TBaseGameObject* holder, int32_t newIndex) {
  if (holder == manager_ && managedIndex_ != -1) managedIndex_ = newIndex;
  TBaseGameObjectList::SlotMoved(holder, newIndex);
}

void TGameEvent::Destroy() {
  Deactivate();
  TBaseGameObjectList::Destroy();
}

int TGameEvent::Execute(lua_State* L) {
  TScriptArgs args(L, "TGameEvent.Execute");
  const std::string label = "TGameEvent.Execute error " + GetChainName();
  if (args.Count() >= 2) eventObj->setValue(ObjectFromHandleArg(args.Text(2), label));
  if (args.Count() >= 3) eventData->setValue(ObjectFromHandleArg(args.Text(3), label));
  Event();
  return 0;
}

void TGameEvent::ReadMirror(lua_State* L, int index) {
  // A game without a table of handlers reads the text: the load drops it
  // when the file may not hold it (TBaseGameObject::ReadDataFile).
  lua_State* game = LuaMachine() ? LuaMachine()->State() : nullptr;
  // Looks at the text before anything else of the event is read, so a refused one leaves the event
  // as it was. The check also runs with no Lua machine, then with a null state.
  if (TValueErrorScope* scope = TValueErrorScope::Current();
      scope && !TTreeLoad::ReadingOwnFile() && (!game || DeclaresFileEventHandlers(game))) {
    const bool read = PushMirrorField(L, index, event);
    const std::string text = LuaArgText(L, -1);
    lua_pop(L, 1);
    if (!read) return;  // the load is refused for it
    std::string why;
    if (!CheckDataEventText(game, FileKind(), text, why)) {
      TTreeLoad::Refuse("the event text \"" + ReportExcerpt(text) + "\" " + why);
      scope->Note(text);
      return;
    }
  }
  TBaseGameObjectList::ReadMirror(L, index);
}

// The source reads as inactive during the copy: a copy that took over a 1 without an entry in a
// list would never register, as Activate skips an active event.
void TGameEvent::CopyTo(TBaseGameObject* dest, bool byReference) {
  const int32_t saved = active->Value();
  active->setValue(0);
  TBaseGameObjectList::CopyTo(dest, byReference);
  active->setValue(saved);
}

void TGameEventManager::Tick(float) { PackChildren(); }

// ---- event classes ----

TonTick::TonTick(const std::string& name, TBaseGameObject* parent) : TonTick(name, parent, GameGlobals().ticked) {}
TonTick::TonTick(TBlank b) : TonTick(b, GameGlobals().ticked) {}

TonTick::TonTick(const std::string& name, TBaseGameObject* parent, TBaseGameObjectList* manager)
    : TGameEvent(name, parent) {
  manager_ = manager;
  activatable_ = true;
}

TonTick::TonTick(TBlank b, TBaseGameObjectList* manager) : TGameEvent(b) {
  manager_ = manager;
  activatable_ = true;
}

void TGameObjectParamTick::Event() {
  fired = true;
  if (callback_) callback_(eventObj->Value(), eventData->Value());
}

TonCreated::TonCreated(const std::string& name, TBaseGameObject* parent) : TGameEvent(name, parent) {
  manager_ = GameGlobals().created;
  activatable_ = true;
  Activate();
}

TonCreated::TonCreated(TBlank b) : TGameEvent(b) {
  manager_ = GameGlobals().created;
  activatable_ = true;
}

// Leaves the list before firing, so the callback sees the event inactive and may activate it again
// for another tick. TonLoad fires first: an Activate in its callback meets an event still active,
// does nothing, and the entry is then removed.
void TonCreated::Event() {
  Deactivate();
  TGameEvent::Event();
}

// The base copy works with active at 0, so the flag is set back to match the slot; with 0,
// Deactivate would return early and leave the entry in the list.
void TonCreated::CopyTo(TBaseGameObject* dest, bool byReference) {
  TGameEvent::CopyTo(dest, byReference);
  // The copy registered itself when it was made.
  if (auto* d = dynamic_cast<TonCreated*>(dest); d && d->ManagedIndex() != -1) d->active->setValue(1);
}

TonLoad::TonLoad(const std::string& name, TBaseGameObject* parent) : TGameEvent(name, parent) {
  manager_ = GameGlobals().created2;
  activatable_ = true;
}

TonLoad::TonLoad(TBlank b) : TGameEvent(b) {
  manager_ = GameGlobals().created2;
  activatable_ = true;
}

void TonLoad::Event() {
  TGameEvent::Event();
  Deactivate();
}

TonLink::TonLink(const std::string& name, TBaseGameObject* parent) : TonTick(name, parent, GameGlobals().linked) {}
TonLink::TonLink(TBlank b) : TonTick(b, GameGlobals().linked) {}

void TonLink::Event() {
  TGameEvent::Event();
  Deactivate();
}

tOnCollision::tOnCollision(const std::string& name, TBaseGameObject* parent) : TGameEvent(name, parent) {
  activatable_ = true;
}

tOnCollision::tOnCollision(TBlank b) : TGameEvent(b) { activatable_ = true; }

namespace {
// The render unit of a scene object, whose hits fire the event.
TBaseRenderUnit* HitUnitOf(TEngineObject* obj) {
  auto* scene = dynamic_cast<TBaseGameSceneObject*>(obj);
  return scene ? scene->GetBRUHex() : nullptr;
}
}  // namespace

// With no manager list, the base call adds no entry and leaves active alone; the registration is
// the unit's hold on this event.
void tOnCollision::Activate() {
  TGameEvent::Activate();
  if (TBaseRenderUnit* unit = HitUnitOf(eventObj->Value())) {
    SetBRUCollisionEvent(unit, this);
  } else {
    ReportError("tOnCollision.Activate error: " + GetChainName() + " eventObj has no render unit", "mhl");
  }
}

// Finds the unit through eventObj again, so eventObj must be the same as at activation. The unit's
// event is cleared only if it is this one, which spares an event that has replaced it.
void tOnCollision::Deactivate() {
  if (TBaseRenderUnit* unit = HitUnitOf(eventObj->Value())) {
    IEngineObject* current = nullptr;
    if (unit->GetCollisionEvent(current) && current == static_cast<IEngineObject*>(this))
      SetBRUCollisionEvent(unit, nullptr);
  }
  TGameEvent::Deactivate();
}

// ---- linker ----

TGameLinker::TGameLinker(const std::string& name, TBaseGameObject* parent) : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameLinker::TGameLinker(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameLinker::MakeChildren() {
  onLink = Part(new TonLink("onLink", this));
  onLink->SetCallback([this](TEngineObject* o, TEngineObject* d) { onLinkFunc(o, d); });
}

// A pending name from a file goes to fromFileOwner if that is set; otherwise, if the table lacks
// it, it is reported and the link emptied. Other names go through Get, which ends the game on a
// missing one, hence the Find before it. An empty name clears the link.
void TGameLinker::onLinkFunc(TEngineObject*, TEngineObject*) {
  if (!link) {
    ReportError("TGameLinker.onLinkFunc error: " + GetChainName() + " link=nil", "mhl");
    return;
  }
  if (!linkTable) {
    ReportError("TGameLinker.onLinkFunc error: " + GetChainName() + " linktable=nil", "mhl");
    return;
  }
  if (!pendingName.empty() && fromFile && fromFileOwner) {
    const std::string name = pendingName;
    onLink->Deactivate();
    fromFileOwner(name);
    return;
  }
  if (!pendingName.empty() && fromFile && !linkTable->Find(pendingName)) {
    ReportError("TGameLinker.onLinkFunc error: " + link->GetChainName() + " names " + pendingName +
                    ", which a file read names but the game does not hold: the link stays empty",
                "m");
    link->setValue(nullptr);
  } else if (!pendingName.empty()) {
    if (TBaseGameObject* o = linkTable->Get(pendingName)) link->setValue(o);
  } else {
    link->setValue(nullptr);
  }
  onLink->Deactivate();
}
