/*
 * Gives a ship's AI its lists for choosing an enemy or the next patrol point, the link to its
 * current enemy, and the parameter that swaps its model by name. setAnchor must supply a centre
 * and a radius first, since both searches measure from that anchor and not from the ship. The
 * searches walk the global object lists, while updateObj stores nodes that they do not read.
 * Setting the current enemy writes the ship into that enemy's "targeted" list, and the enemy
 * search counts those entries to spread ships over their targets.
 */
#include "game/ge_aimemory.h"

#include <lua5.1/lua.hpp>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "game/ge_ai.h"
#include "game/ge_fractions.h"
#include "game/ge_gameobject.h"
#include "game/ge_lookups.h"
#include "game/ge_pools.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"

namespace {

// The class of the anchor objects of a level.
constexpr int32_t kAnchorClass = 13;
// Where the counts of the searches start.
constexpr int32_t kNoAttackers = 99999, kNoAnchor = 999999999;
// The characters of an anchor's name before its number.
constexpr size_t kAnchorPrefix = 6;


// Gives -1 for null and for anything that is not a scene object, so such objects fail the test for
// the anchor class.
int32_t ClassOf(TBaseGameObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  return so ? so->SOClass->Value() : -1;
}


// The attitude is asked with the ship's fraction first, and the comparison is strict: a neutral
// object is not hostile.
bool Hostile(TBaseGameObject* ship, TBaseGameObject* object) {
  return FractionAttitude(FractionOf(ship), FractionOf(object)) < kNeutralAttitude;
}

// An object without the "invisible" parameter counts as visible. The object itself must not be
// null.
bool Invisible(TBaseGameObject* object) {
  auto* p = dynamic_cast<TGameObjectInvisibilityParam*>(object->Find("invisible"));
  return p && p->isInvisible() != 0;
}

// The game object of a registration entry of "targetedObjects".
TBaseGameObject* Registered(TBaseGameObject* entry) {
  // An entry is an event whose event object is the registered game object. Other entries give
  // null, which BestEnemy skips.
  auto* e = dynamic_cast<TGameEvent*>(entry);
  return e ? dynamic_cast<TBaseGameObject*>(e->GetEventObject()) : nullptr;
}

}  // namespace

// Counts the links that TCurEnemyLink::setValue adds to and removes from the object's "targeted"
// list. An object without that list counts 0 and so ranks as the least attacked.
int32_t LiveAttackers(TBaseGameObject* object) {
  auto* targeted = dynamic_cast<TSmartList*>(object->Find("targeted"));
  if (!targeted) return 0;
  int32_t n = 0;
  int it;
  TEngineObject* attacker;
  targeted->EnumFirst(it);
  // Empty slots of the list do not count as attackers.
  while (targeted->IterNextObject(it, attacker))
    if (attacker) ++n;
  return n;
}

// Drops the first six characters and parses the rest: "patrol12" gives 12. A name of six
// characters or fewer hands the parser an empty text.
bool AnchorNumber(const std::string& name, int32_t& number) {
  number = 0;
  return TryTextToInt(name.size() > kAnchorPrefix ? name.substr(kAnchorPrefix) : std::string(), number);
}

// ---- memory ----

TGameObjectMemoryNode::TGameObjectMemoryNode(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectMemoryNode::TGameObjectMemoryNode(TBlank b) : TBaseGameObjectList(b) { MakeChildren(); }

// Run by both constructors, so a node made from a blank has the same parts as a named one.
void TGameObjectMemoryNode::MakeChildren() {
  SetDefaultChildClass("TGameObjectMemory");
  obj = Part(new TGameObjectFreeLink("obj", this));
  range = Part(new TGameObjectSubParam("range", this));
}

TGameAiAnchor::TGameAiAnchor(const std::string& name, TBaseGameObject* parent) : TGameObjectMemoryNode(name, parent) {
  number = Part(new TGameObjectIntParam("number", this));
}

TGameAiAnchor::TGameAiAnchor(TBlank b) : TGameObjectMemoryNode(b) {
  number = Part(new TGameObjectIntParam("number", this));
}

// ---- anchor lists ----

TGameAiAnchorList::TGameAiAnchorList(const std::string& name, TBaseGameObject* parent)
    : TGameObjectMemory(name, parent) {
  MakeChildren();
}

TGameAiAnchorList::TGameAiAnchorList(TBlank b) : TGameObjectMemory(b) { MakeChildren(); }

void TGameAiAnchorList::MakeChildren() {
  mainAnchor = Part(new TGameObjectFreeLink("mainAnchor", this));
  maxRange = Part(new TGameObjectSubParam("maxRange", this));
}

// The list's parent is the model, and the model's parent is the ship.
TBaseGameObject* TGameAiAnchorList::getOwner() const { return Parent() ? Parent()->Parent() : nullptr; }

void TGameAiAnchorList::setAnchor(TEngineObject* anchor, float range) {
  maxRange->setValue(range);
  mainAnchor->setValue(anchor);
}

// Keeps hostile anchors only, not ships; BestEnemy finds the ships by itself.
void TGameAiEnemies::updateObj(TBaseGameObject* object, float range) {
  if (!object || ClassOf(object) != kAnchorClass || !Hostile(getOwner(), object)) return;
  auto* node = new TGameObjectMemoryNode(object->Name(), this);
  node->obj->setValue(object);
  node->range->setValue(range);
}

// Picks the visible hostile ship around the main anchor that has the fewest attackers. On a tie
// the earlier entry stays, because the comparison is strict: counts of 2, 1, 1 choose the second.
// Null means that no anchor is set or no ship qualifies.
TBaseGameObject* TGameAiEnemies::BestEnemy() {
  TBaseRenderUnit* anchor = UnitOf(mainAnchor->Value());
  TBaseGameObjectList* entries = GameGlobals().targetedObjects;
  TBaseGameObject* ship = getOwner();
  if (!mainAnchor->Value() || !entries) return nullptr;
  TBaseGameObject* best = nullptr;
  int32_t fewest = kNoAttackers;
  int it;
  TBaseGameObject* entry;
  entries->EnumFirst(it);
  while (entries->EnumNext(it, entry)) {
    TBaseGameObject* object = Registered(entry);
    if (!object || object->IsDeleted() || object == ship || !UnitOf(object)) continue;
    if (ClassOf(object) != TGameObject::kShip || Invisible(object)) continue;
    // An anchor without a render unit has no position to measure from, so every candidate is
    // skipped. A ship at exactly maxRange still qualifies.
    if (!anchor || GetCenterRange(UnitOf(object), anchor) > maxRange->Value()) continue;
    if (!Hostile(ship, object)) continue;
    // The count includes this ship itself when the object is already its current enemy.
    const int32_t attackers = LiveAttackers(object);
    if (attackers < fewest) {
      fewest = attackers;
      best = object;
    }
  }
  return best;
}

void TGameAiPatrols::updateObj(TBaseGameObject* object, float range) {
  if (!object || ClassOf(object) != kAnchorClass || object->Name().find("patrol") == std::string::npos) return;
  auto* node = new TGameAiAnchor(object->Name(), this);
  node->obj->setValue(object);
  node->range->setValue(range);
  int32_t n = 0;
  // A name without a readable number is reported, but its node stays in the list.
  if (!AnchorNumber(object->Name(), n)) ReportError("TGameAiPatrols.updateObj error: " + GetChainName(), "l");
  node->number->setValue(n);
}

// Returns the anchor in range with the smallest number above the current one. With anchors 1, 3
// and 7, a current 3 gives 7 and a current 7 gives null, as the search does not wrap round.
// Without a current anchor it starts from 0 and gives 1.
TBaseGameObject* TGameAiPatrols::getNextAnchor(TBaseGameObject* current) {
  TBaseRenderUnit* anchor = UnitOf(mainAnchor->Value());
  TBaseGameObjectList* objects = GameGlobals().obj;
  if (!anchor || !objects) return nullptr;
  int32_t n = 0;
  if (current && !AnchorNumber(current->Name(), n))
    ReportError("TGameAiPatrols.getNextAnchor error: " + GetChainName(), "l");
  TBaseGameObject* ship = getOwner();
  TBaseGameObject* best = nullptr;
  int32_t smallest = kNoAnchor;
  int it;
  TBaseGameObject* object;
  objects->EnumFirst(it);
  while (objects->EnumNext(it, object)) {
    // Unlike updateObj, this does not look for "patrol" in the name; class, range and number
    // decide.
    if (ClassOf(object) != kAnchorClass || object == ship || !UnitOf(object)) continue;
    if (GetCenterRange(UnitOf(object), anchor) > maxRange->Value()) continue;
    int32_t number = 0;
    // A level's other anchors carry no number: logged, never chosen.
    if (!AnchorNumber(object->Name(), number)) ReportError("TGameAiPatrols.getNextAnchor error", "l");
    if (number > n && number < smallest) {
      smallest = number;
      best = object;
    }
  }
  return best;
}

// ---- current enemy ----

void TCurEnemyLink::setValue(TEngineObject* obj) {
  // Read before the base call at the end replaces it, or the old enemy's list could no longer be
  // found.
  TEngineObject* old = Value();
  // Setting the same enemy again leaves the "targeted" lists untouched.
  if (obj != old) {
    TBaseGameObject* model = Parent();
    TBaseGameObject* ship = model ? model->Parent() : nullptr;
    if (auto* enemy = dynamic_cast<TBaseGameObject*>(old))
      if (auto* targeted = dynamic_cast<TSmartList*>(enemy->Find("targeted")); targeted && ship)
        targeted->RemoveLinkTo(ship);
    if (auto* enemy = dynamic_cast<TBaseGameObject*>(obj))
      if (auto* targeted = dynamic_cast<TSmartList*>(enemy->Find("targeted")); targeted && ship)
        targeted->AddLinkTo(ship);
  }
  TGameObjectFreeLink::setValue(obj);
}

// ---- model by name ----

namespace {

// True when ai[name] is a table with at least one entry, read through the
// Lua API: the name is a table key, never part of a statement.
bool AiEntryExists(const std::string& name) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return false;
  // The saved height lets one lua_settop clean up after every branch, however many values it
  // pushed.
  const int top = lua_gettop(L);
  bool found = false;
  lua_getglobal(L, "ai");
  if (lua_istable(L, -1)) {
    lua_pushlstring(L, name.data(), name.size());
    // A raw read runs no metamethods, so an unknown name gives plain nil.
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
      lua_pushnil(L);
      // lua_next returns 0 for an empty table, so an entry without fields counts as missing.
      found = lua_next(L, -2) != 0;
    }
  }
  lua_settop(L, top);
  return found;
}

// An undefined global reads as nil and gives false, which lets setValue skip the script call.
bool ScriptFunctionExists(const char* name) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L) return false;
  lua_getglobal(L, name);
  const bool f = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return f;
}

}  // namespace

// Replaces the object's "ai" child with a model of the class that the script table names in
// "engineType". An empty text selects "dummy". Without a parent object only the name is stored.
// The name is checked before the old model is touched.
void TGameObjectAiModelLink::setValue(const std::string& text) {
  TBaseGameObject* object = Parent();
  const std::string name = text.empty() ? "dummy" : text;
  if (!object) {
    TGameObjectStringParam::setValue(name);
    return;
  }
  // A name the table does not hold changes nothing: the object keeps its model.
  if (!AiEntryExists(name)) {
    ReportError("TGameObjectAiModelLink.setValue error ai[\"" + name + "\"]== nil\"", "mhl");
    return;
  }
  const std::string className =
      GlobalEntryFieldText(LuaMachine() ? LuaMachine()->State() : nullptr, "ai", name, "engineType");
  // 1. The old model goes; its anchor and guard radius stay with the object.
  TEngineObject* anchor = nullptr;
  // Copied out before the old model is destroyed. They stay null and 0 when there was no old ship
  // model.
  float anchorRange = 0;
  if (auto* old = dynamic_cast<TGameObjectBaseAIModel*>(object->Find("ai"))) {
    if (auto* ship = dynamic_cast<TGameObjectEmptyShipAIModel*>(old)) {
      anchor = ship->curAnchor->Value();
      anchorRange = ship->maxAnchorRange->Value();
    }
    // Shutdown fires while the model and its children still exist. The old model must go before
    // the new one is made, since both are found under the name "ai".
    old->onShutdownEvent->Event();
    old->Destroy();
  }
  // 4. The new one of the named class.
  TBaseGameObject* made = NewGameObject(className, "ai", object);
  auto* model = dynamic_cast<TGameObjectBaseAIModel*>(made);
  if (!model) {
    ReportError("TGameObjectAiModelLink.setValue error: " + className + " is no AI model class", "l");
    if (made) made->Destroy();
  } else if (auto* ship = dynamic_cast<TGameObjectEmptyShipAIModel*>(model)) {
    ship->curAnchor->setValue(anchor);
    ship->maxAnchorRange->setValue(anchorRange);
  }
  // 5. The scripts hear of it.
  if (ScriptFunctionExists("setAi"))
    LuaMachine()->Call("setAi", {object->GetPath(), name});
  // 6.
  TGameObjectStringParam::setValue(name);
}

void RegisterAiMemoryClasses() {
  RegisterGameClass<TGameObjectMemory>("TGameObjectMemory");
  RegisterGameClass<TGameObjectMemoryNode>("TGameObjectMemoryNode");
  RegisterGameClass<TGameAiAnchor>("TGameAiAnchor");
  RegisterGameClass<TGameAiAnchorList>("TGameAiAnchorList");
  RegisterGameClass<TGameAiEnemies>("TGameAiEnemies");
  RegisterGameClass<TGameAiPatrols>("TGameAiPatrols");
  RegisterGameClass<TCurEnemyLink>("TCurEnemyLink");
  RegisterGameClass<TGameObjectAiModelLink>("TGameObjectAiModelLink");
}
