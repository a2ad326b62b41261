/*
 * Implements the value nodes of the game object tree: numbers, texts, object links, callable
 * methods, and the gauges, vectors and sets built from them. Values arrive as text through
 * stringUpdate or from a script table through ReadMirror, end in a setValue, and go back to
 * scripts through PushMirror. While a tree load is open, the setters first hand TTreeLoad a
 * closure that puts the old value back, so journaling must come before the write. Nodes are
 * pooled: KeepFirstState stores the starting value and InitFromPool restores it. Gauges advance on
 * their tick event, and the engine and versatility gauges then pass changes on to the physics
 * unit.
 */
#include "game/ge_params.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "game/ge_events.h"
#include "game/ge_lists.h"
#include "game/ge_mesh.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "physics/PE_BaseAIUnit.h"
#include "core/LuaEval.h"
#include "core/Handles.h"
#include "core/LuaArgs.h"

namespace {
// Moves a link's mutual subscription from the current object to the next.
uint64_t watchedLinkChanges = 0;

// True when the link's value changed.
bool MoveLink(TEngineObject* self, TEngineObject*& current, TEngineObject* next) {
  // `current` is the caller's own field, so the link and its subscriptions change together.
  // Setting the same target again returns early, leaving the existing subscription alone and
  // telling the caller that nothing changed.
  if (next == current) return false;
  if (current && self->IsSubscriber(current)) self->RemoveMutualSubscriber(current);
  if (next) self->AddMutualSubscriber(next);
  current = next;
  return true;
}

// A linked object that goes (1) or is deleted (3) is dropped at once; true when it was.
bool DropOnMessage(IEngineObject* sender, int32_t code, TEngineObject*& current) {
  // The sender comes as an interface pointer, so GetSelf gives the object to compare with the
  // link; a message from another object leaves the link alone. Unlike MoveLink, the drop only
  // clears the field and makes no call to RemoveMutualSubscriber.
  if ((code == EM_SENDER_IS_NO_LONGER_EXISTS || code == EM_SENDER_IS_DELETED) && current && sender &&
      sender->GetSelf() == current) {
    current = nullptr;
    return true;
  }
  return false;
}

// The first change of a value while a load is open: the load can put it back.
template <class F>
void Journal(TBaseGameObject* node, F&& undo) {
  // Callers capture the old value in the closure they pass, so this has to run before the field is
  // written.
  if (TTreeLoad::Journaling()) TTreeLoad::ValueSet(node, std::forward<F>(undo));
}

// The same for a value whose undo only puts its field back: a node the
// innermost open load made needs none (undoing the load destroys the node).
template <class F>
void JournalField(TBaseGameObject* node, F&& undo) {
  if (TTreeLoad::Journaling() && !TTreeLoad::MadeInInnermost(node)) TTreeLoad::ValueSet(node, std::forward<F>(undo));
}

// The counter grows only for links marked as watched, so code that keeps an earlier
// WatchedLinkChanges reading can tell from a different number that some watched link has moved or
// ended.
void CountChange(bool watched, bool changed) {
  if (watched && changed) ++watchedLinkChanges;
}

std::string NameOf(TEngineObject* obj) {
  // A null object, or one that is not a TBaseGameObject, gives an empty name, because dynamic_cast
  // yields null for both.
  auto* g = dynamic_cast<TBaseGameObject*>(obj);
  return g ? g->Name() : std::string();
}
}  // namespace

uint64_t WatchedLinkChanges() { return watchedLinkChanges; }

void TGameObjectBaseParam::ReadMirror(lua_State* L, int index) {
  const std::string text = LuaArgText(L, index);
  if (!TTreeLoad::Reading()) return stringUpdate(text);
  // Read from a shared file: a text the node cannot hold refuses the load,
  // and so does one past the bounds of a data file (before it is copied).
  if (!TTreeLoad::TakesValue(this, text)) return;
  // The scope has to be open before stringUpdate runs: a bad value is reported inside that call,
  // and the scope is asked afterwards whether this happened, so that the load can be refused with
  // the first wrong value.
  TValueErrorScope value;
  stringUpdate(text);
  if (value.Failed()) TTreeLoad::WrongValue(this, value.FirstValue());
}

// ---- float ----

void TGameObjectSubParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectBaseParam::InitFromPool(name, parent);
  // Written straight to the field, not through setValue, so restoring a pooled node adds no
  // journal entry of its own.
  value_ = first_;
}

void TGameObjectSubParam::KeepFirstState() {
  first_ = value_;
  TGameObjectBaseParam::KeepFirstState();
}

// A text that is no float (or past a float's range) is reported and leaves
// the value as it was.
void TGameObjectSubParam::stringUpdate(const std::string& text) {
  // The text is tried quietly first. ads2f below is reached only when that fails, for the sake of
  // its error report; its result is dropped and value_ stays as it was.
  if (double v = 0; TryTextToFloat(text, v)) {
    setValue(static_cast<float>(v));
    return;
  }
  ads2f(text, "TGameObjectSubParam.stringUpdate error: инициализация обьекта " + GetChainName() +
                  " неправильным значением" + ReportExcerpt(text));
}

void TGameObjectSubParam::setValue(float v) {
  // The undo writes value_ directly because nothing else depends on this field. Where a setter has
  // side effects, as for max and min below, the undo has to go through setValue instead.
  JournalField(this, [this, old = value_] { value_ = old; });
  value_ = v;
}

std::string TGameObjectSubParam::stringValue() { return ScriptFloatText(value_); }

// The number the script reads is the one its text gives back; a value
// that is no finite number is left out.
void TGameObjectSubParam::PushMirror(lua_State* L) {
  // Both paths push exactly one value, so the Lua stack grows by the same amount whether or not
  // the number is finite.
  if (!std::isfinite(value_)) return lua_pushnil(L);
  lua_pushnumber(L, std::strtod(ScriptFloatText(value_).c_str(), nullptr));
}

void TGameObjectSubParam::CopyTo(TBaseGameObject* dest, bool) {
  // Copying through setValue journals the change on the destination. A destination of another type
  // is skipped.
  if (auto* d = dynamic_cast<TGameObjectSubParam*>(dest)) d->setValue(value_);
}

void TGameObjectCurSubParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectSubParam::InitFromPool(name, parent);
  // The bounds come back after the base has put value_ back directly, so the restored value is not
  // clamped against the bounds left from the node's previous use.
  upper = firstUpper_;
  lower = firstLower_;
}

void TGameObjectCurSubParam::KeepFirstState() {
  firstUpper_ = upper;
  firstLower_ = lower;
  TGameObjectSubParam::KeepFirstState();
}

void TGameObjectCurSubParam::setValue(float v) {
  JournalField(this, [this, old = value_] { value_ = old; });
  // Clamps to the bounds: with lower 0 and upper 100, 150 becomes 100, -5 becomes 0 and 40 stays.
  // The upper bound is tested first, so it wins should the bounds ever cross. A NaN fails both
  // comparisons and ends as lower.
  if (v > upper) value_ = upper;
  else if (v >= lower) value_ = v;
  else value_ = lower;
}

namespace {
TGameObjectCurSubParam* SiblingCur(TBaseGameObject* self) {
  // The sibling is looked up by name, so this relies on the gauge calling its current value "cur".
  // The result is null for a node without a parent or a parent without such a child.
  return self->Parent() ? dynamic_cast<TGameObjectCurSubParam*>(self->Parent()->Find("cur")) : nullptr;
}
}  // namespace

void TGameObjectMaxSubParam::setValue(float v) {
  // The undo calls setValue because the old maximum must also return to the upper bound of "cur";
  // putting back value_ alone would leave the two apart.
  Journal(this, [this, old = value_] { setValue(old); });
  value_ = v;
  // Only the bound moves here. With cur at 80, setting max to 50 leaves cur at 80 until the next
  // cur->setValue, which brings it down to 50. The gauge's tick makes such a call.
  if (auto* cur = SiblingCur(this)) cur->upper = v;
}

void TGameObjectMinSubParam::setValue(float v) {
  Journal(this, [this, old = value_] { setValue(old); });
  value_ = v;
  if (auto* cur = SiblingCur(this)) cur->lower = v;
}

// ---- integer ----

TGameObjectIntParam::TGameObjectIntParam(const std::string& name, TBaseGameObject* parent)
    : TGameObjectBaseParam(name, parent) {
  setValue(0);
}

TGameObjectIntParam::TGameObjectIntParam(TBlank b) : TGameObjectBaseParam(b) { setValue(0); }

void TGameObjectIntParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectBaseParam::InitFromPool(name, parent);
  // Unlike the float parameter, the reset goes through setValue, so an onChange handler that is
  // set hears of the restored number.
  setValue(first_);
}

void TGameObjectIntParam::KeepFirstState() {
  first_ = value_;
  TGameObjectBaseParam::KeepFirstState();
}

void TGameObjectIntParam::setValue(int32_t v) {
  // Undoing through setValue runs onChange again with the old number, so whatever the handler
  // derived from the value is brought back too.
  Journal(this, [this, old = value_] { setValue(old); });
  value_ = v;
  // Called after the field is written, and on every setValue, even when the number is the same as
  // before. Handlers that do costly work must compare for themselves.
  if (onChange) onChange(v);
}

// A text that is no 32-bit integer is reported and leaves the value as it was.
void TGameObjectIntParam::stringUpdate(const std::string& text) {
  if (int32_t v = 0; TryTextToInt(text, v)) {
    setValue(v);
    return;
  }
  ads2i(text, "TGameObjectIntParam.stringUpdate error " + GetChainName());
}

void TGameObjectIntParam::PushMirror(lua_State* L) {
  // The script gets the integer as a string, not as a number. Lua does not treat "5" and 5 as
  // equal, so a script has to convert before comparing.
  const std::string text = std::to_string(value_);
  lua_pushlstring(L, text.data(), text.size());
}

// Pushes nil, as the float parameter does for a value to be left out, so the number never reaches
// the script through the mirror.
void TGameObjectIntNonSavedParam::PushMirror(lua_State* L) { lua_pushnil(L); }

void TGameObjectIntParam::CopyTo(TBaseGameObject* dest, bool byReference) {
  TGameObjectBaseParam::CopyTo(dest, byReference);
  if (auto* d = dynamic_cast<TGameObjectIntParam*>(dest)) d->setValue(value_);
}

// ---- text ----

void TGameObjectStringParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectBaseParam::InitFromPool(name, parent);
  if (first_) value_ = *first_;
  else value_.clear();
}

void TGameObjectStringParam::KeepFirstState() {
  // A null first_ stands for an empty starting text, which saves a string allocation in nodes that
  // start empty; InitFromPool reads null back as a cleared value.
  first_ = value_.empty() ? nullptr : std::make_unique<std::string>(value_);
  TGameObjectBaseParam::KeepFirstState();
}

void TGameObjectStringParam::setValue(const std::string& v) {
  JournalField(this, [this, old = value_] { value_ = old; });
  value_ = v;
}

// The length is passed explicitly, so a text with zero bytes inside reaches the script whole.
void TGameObjectStringParam::PushMirror(lua_State* L) { lua_pushlstring(L, value_.data(), value_.size()); }

void TGameObjectStringParam::CopyTo(TBaseGameObject* dest, bool) {
  if (auto* d = dynamic_cast<TGameObjectStringParam*>(dest)) d->value_ = value_;
}

// ---- free link ----

TGameObjectFreeLink::~TGameObjectFreeLink() = default;

void TGameObjectFreeLink::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameObject::InitFromPool(name, parent);
  // Going through setValue also ends the mutual subscription with an object still linked from the
  // node's previous use.
  setValue(nullptr);
}

void TGameObjectFreeLink::Free() {
  CountChange(watched_, true);  // a watched link that ends counts, its value or none
  object_ = nullptr;  // the subscribers hear of the end below
  TBaseGameObject::Free();
}

void TGameObjectFreeLink::setValue(TEngineObject* obj) {
  // The undo uses setValue so that the subscription moves back together with the pointer.
  Journal(this, [this, old = object_] { setValue(old); });
  CountChange(watched_, MoveLink(this, object_, obj));
}

void TGameObjectFreeLink::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // The entry is taken before DropOnMessage can clear object_, since afterwards the old target
  // would be unknown. It is made for any message that arrives while something is linked, because
  // the code is examined only in the next step.
  if (object_) Journal(this, [this, old = object_] { setValue(old); });
  CountChange(watched_, DropOnMessage(sender, code, object_));
  TBaseGameObject::Message(sender, code, param);
}

void TGameObjectFreeLink::stringUpdate(const std::string& text) {
  // Only a live object of the handle registry can be linked from a text; a
  // text that is no handle is reported and leaves the link as it was.
  const std::string context = "TGameObjectFreeLink.stringUpdate error" + GetChainName();
  // ParseHandleText serves only as a test. When it fails, ObjectFromHandleArg is called for its
  // report and the link is kept; when it succeeds, the object found becomes the link, and a null
  // result clears it.
  if (uint32_t handle = 0; !ParseHandleText(text, handle)) {
    ObjectFromHandleArg(text, context);
    return;
  }
  setValue(ObjectFromHandleArg(text, context));
}

std::string TGameObjectFreeLink::stringValue() { return HandleTextOf(object_); }

void TGameObjectFreeLink::PushMirror(lua_State* L) { lua_pushnil(L); }

// ---- named link ----

TGameObjectLinkParam::TGameObjectLinkParam(const std::string& name, TBaseGameObject* parent)
    : TGameObjectBaseParam(name, parent) {
  MakeLinker();
}

TGameObjectLinkParam::TGameObjectLinkParam(TBlank b) : TGameObjectBaseParam(b) { MakeLinker(); }

TGameObjectLinkParam::~TGameObjectLinkParam() = default;

void TGameObjectLinkParam::MakeLinker() {
  MakeChildList();
  // The linker carries the state of a name that is not resolved yet: pendingName, the table to
  // search, and the onLink event, which is active while the link is waiting.
  linker_ = Part(new TGameLinker("linker", this));
  linker_->link = this;
}

void TGameObjectLinkParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectBaseParam::InitFromPool(name, parent);
  // Unlink is used here because setValue refuses to work without a table and would also call
  // onChange_. The event is switched off below so that a wait from the previous use cannot act on
  // the reused node.
  Unlink();
  linkTable = firstTable_;
  linker_->onLink->Deactivate();
}

void TGameObjectLinkParam::KeepFirstState() {
  firstTable_ = linkTable;
  TGameObjectBaseParam::KeepFirstState();
}

void TGameObjectLinkParam::Unlink() {
  TEngineObject* none = nullptr;
  // Leaves the link with neither a table check, a journal entry nor a call to onChange_, which
  // suits a reset but not an ordinary change of value.
  if (object_) CountChange(watched_, MoveLink(this, object_, none));
}

void TGameObjectLinkParam::Free() {
  CountChange(watched_, true);
  object_ = nullptr;
  // Cleared before the base Free, so nothing that happens during the teardown can call back
  // through this link.
  onChange_ = nullptr;
  TGameObjectBaseParam::Free();
}

void TGameObjectLinkParam::setValue(TEngineObject* obj) {
  // A table is required even to clear the link with null. Without one the call is reported and the
  // link stays as it was.
  if (!linkTable) {
    ReportError("TGameObjectLinkParam.setValue error: в ссылке " + GetChainName() + " не указана ассоциативная таблица",
                "mhl");
    return;
  }
  JournalLink();
  const bool changed = MoveLink(this, object_, obj);
  CountChange(watched_, changed);
  // The callback comes last, when object_ already holds the new target, and only if the target
  // really changed.
  if (changed && onChange_) onChange_();
}

void TGameObjectLinkParam::JournalLink() {
  if (!TTreeLoad::Journaling()) return;
  // A load can change a link at once or leave a name waiting, so the undo has to keep the target,
  // the pending name, its origin and whether the wait was active. Restoring the target alone could
  // let a name from the undone load link later.
  TTreeLoad::ValueSet(this, [this, old = object_, pending = linker_->pendingName, waiting = linker_->onLink->IsActive(),
                             fromFile = linker_->fromFile] {
    // MoveLink is used directly because setValue would refuse when no table is set and would
    // journal again.
    const bool moved = MoveLink(this, object_, old);
    linker_->pendingName = pending;
    linker_->fromFile = fromFile;
    if (waiting) linker_->onLink->Activate();
    else linker_->onLink->Deactivate();
    if (moved && onChange_) onChange_();
  });
}

void TGameObjectLinkParam::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Journaled before the drop, as in the free link. Dropping the object here does not call
  // onChange_, unlike a change through setValue.
  if (object_) JournalLink();
  CountChange(watched_, DropOnMessage(sender, code, object_));
  TGameObjectBaseParam::Message(sender, code, param);
}

void TGameObjectLinkParam::Defer(const std::string& name) {
  // The journal entry reads the linker's present state, so it must come before the fields below
  // are overwritten. object_ is not touched here: the old target stays linked while the new name
  // waits.
  JournalLink();
  linker_->linkTable = linkTable;
  linker_->link = this;
  linker_->pendingName = name;
  // A name read from a data file (a save another player made) may name an
  // object that never comes: that costs a report, not the game.
  linker_->fromFile = TValueErrorScope::Current() != nullptr;
  // Activated last, so the event finds the table, the link and the name already filled in.
  linker_->onLink->Activate();
}

void TGameObjectLinkParam::stringUpdate(const std::string& name) {
  // During a load, a link without a table refuses the whole load; if Refuse returns false, the
  // ordinary error report below follows instead.
  if (!linkTable && TTreeLoad::Refuse("holds a link " + GetPath() + " that names no table")) return;
  if (!linkTable) {
    ReportError("TGameObjectLinkParam.stringUpdate error: в ссылке " + GetChainName() +
                    " не указана ассоциативная таблица",
                "mhl");
    return;
  }
  if (name.empty()) {
    // setValue comes before Deactivate here and in the next branch: it journals whether the link
    // was waiting, and with the order reversed an undo would restore the link as not waiting.
    setValue(nullptr);
    linker_->onLink->Deactivate();
  } else if (TBaseGameObject* o = linkTable->Find(name)) {
    setValue(o);
    linker_->onLink->Deactivate();
  } else {
    // The name is not in the table yet, for example because its object is created later in the
    // same load, so the linker keeps it until it can be resolved.
    Defer(name);
  }
}

std::string TGameObjectLinkParam::stringValue() { return NameOf(object_); }

void TGameObjectLinkParam::PushMirror(lua_State* L) {
  // No link gives nil, which a script can tell from the empty string that a linked object without
  // a name would give.
  if (!object_) return lua_pushnil(L);
  const std::string name = NameOf(object_);
  lua_pushlstring(L, name.data(), name.size());
}

void TGameObjectLinkParam::CopyTo(TBaseGameObject* dest, bool byReference) {
  TGameObjectBaseParam::CopyTo(dest, byReference);
  if (auto* d = dynamic_cast<TGameObjectLinkParam*>(dest)) {
    // The table goes first, because setValue on the destination reports an error and changes
    // nothing while its linkTable is null.
    d->linkTable = linkTable;
    d->setValue(object_);
  }
}

void TGameObjectDelayedLinkParam::stringUpdate(const std::string& name) {
  if (!linkTable && TTreeLoad::Refuse("holds a link " + GetPath() + " that names no table")) return;
  if (!linkTable) {
    ReportError("TGameObjectDelayedLinkParam.stringUpdate error: в ссылке " + GetChainName() +
                    " не указана ассоциативная таблица",
                "mhl");
    return;
  }
  if (name.empty()) setValue(nullptr);
  // Unlike the base class, the table is not searched here even when it already holds the name;
  // finding the object is left to the linker's event.
  Defer(name);
}

// ---- method ----

void TGameObjectMethodParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameObject::InitFromPool(name, parent);
  method_ = first_;
}

void TGameObjectMethodParam::KeepFirstState() {
  first_ = method_;
  TBaseGameObject::KeepFirstState();
}

int TGameObjectMethodParam::Execute(lua_State*) {
  if (!method_) {
    ReportError("TGameObjectMethodParam.Execute error: обьекту " + GetChainName() +
                    " не назначена исполняеммая процедура",
                "mhl");
    return 0;
  }
  method_();
  // Both paths return 0, which in Lua's calling convention means that no results are handed back
  // to the script.
  return 0;
}

// ---- gauge ----

TGameObjectParam::TGameObjectParam(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectParam::TGameObjectParam(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// Both constructors share this. The children are found by name as well as through these pointers:
// min and max look up "cur" to move its bounds, so the names must stay as they are.
void TGameObjectParam::MakeChildren() {
  cur = Part(new TGameObjectCurSubParam("cur", this));
  cur->lower = 0.0f;
  speed = Part(new TGameObjectSubParam("speed", this));
  onTick = Part(new TGameObjectParamTick("onTick", this));
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  min = Part(new TGameObjectMinSubParam("min", this));
  max = Part(new TGameObjectMaxSubParam("max", this));
}

void TGameObjectParam::ReadMirror(lua_State* L, int index) {
  const std::vector<TBaseGameObject*>* children = Children();
  if (!children) return;
  // Bounds are read before the other children because cur is clamped as it is set. With an old max
  // of 100 and a table holding max 200 and cur 150, reading in list order would cut cur to 100;
  // with the bounds first it becomes 150.
  auto isBound = [this](const TBaseGameObject* c) { return c && (c == min || c == max); };
  for (size_t i = 0; i < children->size(); ++i)
    if (isBound((*children)[i])) ReadMirrorChild(L, index, (*children)[i]);
  for (size_t i = 0; i < children->size(); ++i)
    if (!isBound((*children)[i])) ReadMirrorChild(L, index, (*children)[i]);
}

void TGameObjectParam::onTickFunc(TEngineObject*, TEngineObject* eventData) {
  auto* list = dynamic_cast<tTickedObjects*>(eventData);
  // Event data that is no tTickedObjects counts as zero time. cur->setValue still runs then, so
  // the value is clamped to the current bounds even though speed adds nothing.
  const float dt = list ? list->LastTickTime() : 0.0f;
  // The factor 0.001 scales the tick time: a speed of 5 with a LastTickTime of 200 adds 5 * 200 *
  // 0.001 = 1.
  cur->setValue(cur->Value() + speed->Value() * dt * 0.001f);
}

TGameObjectIncDecParam::TGameObjectIncDecParam(const std::string& name, TBaseGameObject* parent)
    : TGameObjectParam(name, parent) {
  incSpeed = Part(new TGameObjectSubParam("incSpeed", this));
  decSpeed = Part(new TGameObjectSubParam("decSpeed", this));
}

TGameObjectIncDecParam::TGameObjectIncDecParam(TBlank b) : TGameObjectParam(b) {
  incSpeed = Part(new TGameObjectSubParam("incSpeed", this));
  decSpeed = Part(new TGameObjectSubParam("decSpeed", this));
}

bool TGameObjectParam::TakeChange(float& lastApplied) const {
  // Exact float comparison is right here, as lastApplied is a plain copy of an earlier value. A
  // true result also stores the new value, so each change is reported once and the caller must act
  // on it straight away.
  if (cur->Value() == lastApplied) return false;
  lastApplied = cur->Value();
  return true;
}

namespace {
// The game object whose parameter set holds the gauge.
TBaseGameObject* OwnerOfSet(const TBaseGameObject* gauge) {
  // Climbs two levels, from gauge to set to object, and gives null if either is absent.
  TBaseGameObject* set = gauge->Parent();
  return set ? set->Parent() : nullptr;
}

bool IsPlayerShip(const TBaseGameObject* object) {
  const TPlayer* player = GameGlobals().player;
  return object && player && player->getPShip() == object;
}

// The engine power and versatility ranges of the object's mesh type, or null.
TGameMinMaxPhysicParams* PhysicRangesOf(TBaseGameObject* object) {
  TBaseGameObject* type = MeshTypeOf(object);
  return type ? dynamic_cast<TGameMinMaxPhysicParams*>(type->Find("minmax_ph_param")) : nullptr;
}

// The object's "physic_params.ph_MaxVelocity". A game object keeps its
// physics values in its mesh type, so that type's list stands in when the
// object has no list of its own; null without the value.
TBaseGameObject* MaxVelocityOf(TBaseGameObject* object) {
  TBaseGameObject* list = object->Find("physic_params");
  if (!list)
    if (TBaseGameObject* type = MeshTypeOf(object)) list = type->Find("physic_params");
  return list ? list->Find("ph_MaxVelocity") : nullptr;
}
}  // namespace

void TGameObjectParamP_engine::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectParam::InitFromPool(name, parent);
  // With 0 as the last applied value, a reused gauge that starts above zero is applied on its
  // first tick, while one at 0 waits for its first change.
  lastApplied = 0.0f;
}

void TGameObjectParamP_engine::onTickFunc(TEngineObject* o, TEngineObject* d) {
  TGameObjectParam::onTickFunc(o, d);
  // Tested after the base tick has moved cur, so the physics unit is only touched on ticks where
  // the value differs from the last one taken.
  if (!TakeChange(lastApplied)) return;
  TBaseGameObject* owner = OwnerOfSet(this);
  BaseAIUnitClass* unit = PhysicUnitOfObject(owner);
  if (!unit) return;
  if (IsPlayerShip(owner)) {
    // For the player's ship max sets the engine power and cur the speed percent. Without ranges
    // the power step is skipped, but the percent is still set.
    if (TGameMinMaxPhysicParams* ranges = PhysicRangesOf(owner))
      unit->ApplyEnginePower(ranges, max->Value(), max->Value());
    unit->SetSpeedPercent(cur->Value());
    return;
  }
  // Without a top speed to take a share of, the ship keeps the speed it has.
  TBaseGameObject* top = MaxVelocityOf(owner);
  if (!top) return;
  const float v = ads2f(top->stringValue(), "TGameObjectParamP_engine.onTickFunc error: " + top->GetChainName());
  // For other ships cur is a percentage of the top speed: cur 50 with ph_MaxVelocity 120 gives 50
  // * 0.01 * 120 = 60.
  unit->SetTargetSpeed(cur->Value() * 0.01f * v);
}

void TGameObjectParamP_versatility::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TGameObjectParam::InitFromPool(name, parent);
  lastApplied = 0.0f;
}

void TGameObjectParamP_versatility::onTickFunc(TEngineObject* o, TEngineObject* d) {
  TGameObjectParam::onTickFunc(o, d);
  TBaseGameObject* owner = OwnerOfSet(this);
  // The ship test comes first, so TakeChange does not use up a change on a ship that is not the
  // player's. Should that ship become the player's, its value is applied on the next tick.
  if (!IsPlayerShip(owner) || !TakeChange(lastApplied)) return;
  BaseAIUnitClass* unit = PhysicUnitOfObject(owner);
  TGameMinMaxPhysicParams* ranges = PhysicRangesOf(owner);
  if (unit && ranges) unit->ApplyVersatility(ranges, cur->Value());
}

// ---- vector ----

TGameObjectVectorParam::TGameObjectVectorParam(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectVectorParam::TGameObjectVectorParam(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameObjectVectorParam::MakeChildren() {
  x = Part(new TGameObjectSubParam("x", this));
  y = Part(new TGameObjectSubParam("y", this));
  z = Part(new TGameObjectSubParam("z", this));
}

void TGameObjectVectorParam::getValue(float& vx, float& vy, float& vz) const {
  vx = x->Value();
  vy = y->Value();
  vz = z->Value();
}

void TGameObjectVectorParam::setValue(float vx, float vy, float vz) {
  // Each component journals its own old value, so an undo restores the vector without an entry for
  // the vector itself.
  x->setValue(vx);
  y->setValue(vy);
  z->setValue(vz);
}

// ---- stealth ----

TGameObjectInvisibilityParam::TGameObjectInvisibilityParam(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectInvisibilityParam::TGameObjectInvisibilityParam(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameObjectInvisibilityParam::MakeChildren() {
  active = Part(new TGameObjectIntParam("active", this));
  detected = Part(new TGameObjectIntParam("detected", this));
}

void TGameObjectInvisibilityParam::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  TBaseGameObjectList::InitFromPool(name, parent);
  // 0 is the code UpdateStealth computes for neither active nor detected, so a node in that state
  // reports no change at first.
  lastState = 0;
}

void TGameObjectInvisibilityParam::setValue(int32_t v) {
  if (v != 0 && v != 1) {
    ReportError("TGameObjectInvisibilityParam.setValue error:(_value<>1) and (_value<>0) " + GetChainName(), "mhl");
    return;
  }
  // An equal value is not written again, which avoids a needless journal entry and onChange call
  // on "active".
  if (v != active->Value()) active->setValue(v);
}

// Detection overrides the active flag: active 1 with detected 1 gives 0, and active 1 with
// detected 0 gives 1.
int32_t TGameObjectInvisibilityParam::isInvisible() const { return detected->Value() == 1 ? 0 : active->Value(); }

bool TGameObjectInvisibilityParam::UpdateStealth() {
  // Packs both flags into one number so that a single comparison notices either changing: active
  // alone is 1, detected alone is 2, both are 3. The new code is stored at once, so each change
  // returns true only once.
  const int32_t state = active->Value() + 2 * detected->Value();
  if (state == lastState) return false;
  lastState = state;
  return true;
}

void TGameObjectInvisibilityParam::stringUpdate(const std::string& text) {
  setValue(ads2i(text, "TGameObjectInvisibilityParam.stringUpdate error " + GetChainName()));
}

// ---- sets ----

namespace {
void MakeParamSet(TBaseGameObject* set) {
  // The pointers are not kept, because each gauge receives the set as its parent and is later
  // fetched by name. A gauge renamed or added here needs the same change in InitParamTicks.
  new TGameObjectParam("durability", set);
  new TGameObjectParam("armor", set);
  new TGameObjectParamP_versatility("versatility", set);
  new TGameObjectParam("power", set);
  new TGameObjectParamP_engine("p_engine", set);
  new TGameObjectIncDecParam("force_charge", set);
  for (const char* n : {"sensibility", "invisibility", "damagefactor", "defencefactor", "capacity", "shield",
                        "temperature"})
    new TGameObjectParam(n, set);
}

void MakePhysicRanges(TBaseGameObject* set) {
  // These names are the keys that GetMinMax accepts; a caller asking for another one gets no
  // range.
  for (const char* n : {"rollForceMultiply", "rollFading", "rollAngle", "rotateVelocity", "rotateMass", "maxVelocity",
                        "accelerateTime"})
    new TGameMinMaxParam(n, set);
}
}  // namespace

TGameObjectParams::TGameObjectParams(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeParamSet(this);
}

TGameObjectParams::TGameObjectParams(TBlank b) : TBaseGameObjectList(b) { MakeParamSet(this); }

void TGameObjectParams::InitParamTicks() {
  auto gauge = [this](const char* n) { return dynamic_cast<TGameObjectParam*>(Get(n)); };
  // Gauges in this group stop ticking, so their speed no longer moves them. Those in the second
  // group keep ticking, which "p_engine" and "versatility" also need to pass their values to the
  // physics unit. A name without a matching gauge is skipped.
  for (const char* n : {"sensibility", "invisibility", "capacity", "defencefactor", "damagefactor"})
    if (auto* g = gauge(n)) g->onTick->Deactivate();
  for (const char* n : {"versatility", "durability", "armor", "power", "p_engine", "force_charge", "shield",
                        "temperature"})
    if (auto* g = gauge(n)) g->onTick->Activate();
}

TGameMinMaxParam::TGameMinMaxParam(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameMinMaxParam::TGameMinMaxParam(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

void TGameMinMaxParam::MakeChildren() {
  min = Part(new TGameObjectSubParam("min", this));
  max = Part(new TGameObjectSubParam("max", this));
}

TGameMinMaxPhysicParams::TGameMinMaxPhysicParams(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakePhysicRanges(this);
}

TGameMinMaxPhysicParams::TGameMinMaxPhysicParams(TBlank b) : TBaseGameObjectList(b) { MakePhysicRanges(this); }

std::optional<PhMinMax> TGameMinMaxPhysicParams::GetMinMax(const std::string& name) {
  auto* range = dynamic_cast<TGameMinMaxParam*>(Get(name));
  // An unknown name, or a child that is no range, gives nullopt, so callers can tell a missing
  // range from one whose bounds are both 0.
  if (!range) return std::nullopt;
  return PhMinMax{range->min->Value(), range->max->Value()};
}
