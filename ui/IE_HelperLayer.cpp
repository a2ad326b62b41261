/*
 * Keeps the player's selected object in step with the helpers drawn for game objects, and flies
 * the pointer that locks a target. Init comes first: it finds the three layers in which AddHelper
 * creates its nodes and which Collect reads. Nearly all selection commands refill a list through
 * Collect, pick an entry and pass its object to SelectObject, which applies the invisibility rule;
 * Select goes by name and sets the player directly. The enemy and friend cycles keep an index
 * each, and stepping one resets the other. TMovingNode holds its own position and moves on each
 * Tick towards its helper, or to the centre without one.
 */
#include "ui/IE_HelperLayer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <typeinfo>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "game/ge_gameobject.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "game/ge_player.h"
#include "ui/IE_Cursor.h"
#include "ui/IE_iTools.h"
#include "ui/IE_desktop.h"

namespace {

// The values index both layers_ and kLayerNames, so the order here and there must stay the same.
enum : uint8_t { kWaypointLayer, kFriendLayer, kEnemyLayer };

// What a helper kind is made of: its class, pattern and layer, the suffix
// of its name, whether its active frame shows the object's displayed name,
// whether a middle click on its frame selects the object, and the nodes
// inside it that follow the object too, each with the look holding it.
struct HelperKind {
  const char* word;
  const char* cls;
  const char* pattern;
  uint8_t layer;
  const char* suffix;
  bool label;
  bool clickSelects;
  struct Binding {
    const char* holder;
    const char* name;
  };
  // Unused entries stay null and the first null holder ends the loop in AddHelper. FRIEND fills
  // all seven, so an eighth node needs a larger array.
  Binding bindings[7];
};

// Rows stand in the order of TAHLayer::Kind, because KindOf turns a row number into a kind and
// AddHelper indexes by it: "ENEMY" is row 4 and kEnemy is 4.
constexpr HelperKind kHelperKinds[TAHLayer::kKinds] = {
    {"WAYPOINT", "TAHWaypoint", "TWPHelper", kWaypointLayer, "", false, true, {{"ActiveFrame", "W_Distance"}}},
    {"WAYPOINTONSHIP", "TAHWaypoint", "TWPHelper", kWaypointLayer, "_cp", false, true,
     {{"ActiveFrame", "W_Distance"}}},
    {"NEUTRAL", "TShipHelper", "TNSHelper", kFriendLayer, "", true, true,
     {{"ActiveFrame", "Durability"}, {"ActiveFrame", "Armor"}, {"ActiveFrame", "F_Distance"},
      {"ActiveFrame", "F_Speed"}}},
    {"FRIEND", "TShipHelper", "TFSHelper", kFriendLayer, "", true, true,
     {{"ActiveFrame", "Durability"},
      {"ActiveFrame", "Armor"},
      {"ActiveFrame", "Shield"},
      {"ActiveFrame", "F_Distance"},
      {"ActiveFrame", "F_Speed"},
      {"ActivePointer", "APF_Distance"},
      {"HelperFrame", "TargetedCounter"}}},
    {"ENEMY", "TEnemyShipHelper", "TESHelper", kEnemyLayer, "", true, true,
     {{"ActiveFrame", "Durability"},
      {"ActiveFrame", "Armor"},
      {"ActiveFrame", "Shield"},
      {"ActiveFrame", "e_Distance"},
      {"ActivePointer", "APE_Distance"}}},
    {"FRIENDMINE", "TMineHelper", "TMineHelper", kFriendLayer, "", false, false, {}},
    {"ENEMYROCKET", "TRocketHelper", "TEnemyRocketHelper", kEnemyLayer, "", false, false, {}},
};

constexpr const char* kLayerNames[] = {"WaypointAHLayer", "FriendAHLayer", "EnemyAHLayer"};
// The NAME part that marks the friend the OMEGA command selects.
constexpr const char* kOmegaMark = "1PG";

// For commands that cannot go on without a player. Selectable and Cycle read GameGlobals
// themselves, since they accept that there is none.
TPlayer& Player() {
  if (!GameGlobals().player) throw EEngineError("the player is not in the game");
  return *GameGlobals().player;
}

// Null for a null helper, an unbound one, or one whose object is of another class; Selectable then
// refuses it, so callers need no check of their own.
TBaseGameObject* ObjectOf(TAHSelector* helper) {
  return helper ? dynamic_cast<TBaseGameObject*>(helper->Object()) : nullptr;
}

// Follows the object's "ai" child to its "curEnemy" link and gives null when either is absent. The
// object itself must not be null.
TEngineObject* CurrentEnemy(TBaseGameObject* object) {
  TBaseGameObject* model = object->Find("ai");
  auto* link = model ? dynamic_cast<TGameObjectFreeLink*>(model->Find("curEnemy")) : nullptr;
  return link ? link->Value() : nullptr;
}

}  // namespace

// ---- TAHLayer -----------------------------------------------------------

bool TAHLayer::KindOf(const std::string& word, Kind& kind) {
  // Words match exactly, case included; kind is left untouched when none does.
  for (int i = 0; i < kKinds; ++i)
    if (word == kHelperKinds[i].word) {
      kind = static_cast<Kind>(i);
      return true;
    }
  return false;
}

void TAHLayer::Init() {
  for (int i = 0; i < 3; ++i) layers_[i].Set(FindFromRoot(kLayerNames[i], true));
  enemies_.clear();
  friends_.clear();
  combined_.clear();
  enemyIndex_ = friendIndex_ = 0;
}

// The object and the layer are checked before anything is created, so a bad handle or an absent
// layer raises without leaving a half-made helper behind.
TAHSelector* TAHLayer::AddHelper(Kind kind, const std::string& handle) {
  const HelperKind& k = kHelperKinds[kind];
  // 1.
  auto* object = ObjectFromHandleText<TBaseGameObject>(handle);
  if (!object) throw EEngineError("no game object has the handle " + handle);
  TSimpleNode* layer = layers_[k.layer].Get();
  if (!layer) throw EEngineError(std::string("the helper layer ") + kLayerNames[k.layer] + " is not in the game");
  const std::string handleText = HandleToText(HandleRegistry().HandleOf(object));
  // 2.
  auto* helper = dynamic_cast<TAHSelector*>(layer->CreateChild(k.cls, k.pattern));
  if (!helper) throw EEngineError(std::string("no helper class ") + k.cls);
  helper->SetProperty("OBJPOINTER", handleText);
  // Select finds helpers by this name. The suffix keeps a ship's waypoint apart from its ordinary
  // helper: an object "Alpha" gives "Alpha" as ENEMY and "Alpha_cp" as WAYPOINTONSHIP.
  helper->SetName(object->Name() + k.suffix);
  helper->BindChildren();
  // 3. The object's name is quoted as Lua text, whatever it holds.
  if (k.clickSelects && helper->helperFrame)
    helper->helperFrame->SetProperty(
        "ONMMOUSEDOWN", helper->helperFrame->EventText(NE_MMOUSEDOWN) + " setVar(\"player.selected\"," +
                            LuaQuote(object->Name()) + ") ");
  // 4.
  if (k.label && helper->activeFrame) {
    auto* shown = dynamic_cast<TGameObject*>(object);
    helper->activeFrame->SetText(shown && shown->displayName ? shown->displayName->Value() : std::string());
    helper->activeFrame->SetProperty("TEXTTOP", "-15");
  }
  // This kind has no label flag in the table, so it gets the displayed name here and keeps the
  // text position of its pattern.
  if (kind == kShipWaypoint && helper->activeFrame) {
    auto* shown = dynamic_cast<TGameObject*>(object);
    helper->activeFrame->SetText(shown && shown->displayName ? shown->displayName->Value() : std::string());
  }
  for (const HelperKind::Binding& b : k.bindings) {
    if (!b.holder) break;
    uint8_t fault = 0;
    TSimpleNode* holder = helper->ChildByName(fault, b.holder, true);
    // A pattern without the holder or the inner node is accepted: the binding is skipped and the
    // fault code is not looked at.
    if (TSimpleNode* node = holder ? holder->ChildByName(fault, b.name, true) : nullptr)
      node->SetProperty("OBJPOINTER", handleText);
  }
  return helper;
}

// The list holds plain pointers to nodes that scripts can delete, so each command collects afresh
// instead of using an earlier list.
void TAHLayer::Collect(int layer, bool all, std::vector<TAHSelector*>& out) const {
  out.clear();
  TSimpleNode* list = layers_[layer].Get();
  if (!list) return;
  for (TSimpleNode* child : list->Children()) {
    auto* h = dynamic_cast<TAHSelector*>(child);
    if (!h || h->IsReleased() || !h->Visible() || h->GetState() == TAHSelector::kHidden) continue;
    if (!all && !h->OnScreen()) continue;
    // Inserting at the upper bound keeps the list sorted by distance, and equal distances in child
    // order: 300, 100, 300 becomes 100, first 300, second 300.
    const auto at = std::upper_bound(out.begin(), out.end(), h->Distance(),
                                     [](int32_t d, const TAHSelector* o) { return d < o->Distance(); });
    out.insert(at, h);
  }
}

bool TAHLayer::Selectable(TBaseGameObject* object) {
  if (!object) return false;
  // The comparison is with the exact class, so an object of a class derived from TGameObject is
  // selectable without the invisibility test.
  if (typeid(*object) != typeid(TGameObject)) return true;
  auto* go = static_cast<TGameObject*>(object);
  if (!go->invisible || go->invisible->isInvisible() == 0) return true;
  TBaseGameObject* ship = GameGlobals().player ? GameGlobals().player->getPShip() : nullptr;
  auto* detector = ship ? dynamic_cast<TGameObjectIntParam*>(ship->Find("isDetector")) : nullptr;
  // Without a player, a ship or an "isDetector" value of exactly 1, an invisible object stays
  // unselectable.
  return detector && detector->Value() == 1;
}

bool TAHLayer::SelectObject(TBaseGameObject* object) {
  if (!Selectable(object)) return false;
  TPlayer& player = Player();
  // Selecting the present object again plays no sound but still returns true, which Cycle takes as
  // leave to move its index on.
  if (object != player.Selected()) {
    CallScriptFunction("play_ex", TScriptField{"i_sound", "event_target_lock"});
    player.setSelected(object);
  }
  return true;
}

void TAHLayer::Cycle(std::vector<TAHSelector*>& list, int32_t& index) {
  // The cycle goes on after the object selected now, however it came to be
  // selected (another command, a click) and wherever the ships' distances
  // have moved it in the list since the last step.
  const TPlayer* player = GameGlobals().player;
  // With A, B, C listed and B selected, the index becomes 2 and C is taken. On the next call C is
  // found at 2, the index becomes 3, wraps to 0 and A follows.
  if (TBaseGameObject* selected = player ? player->Selected() : nullptr)
    for (size_t i = 0; i < list.size(); ++i)
      if (ObjectOf(list[i]) == selected) index = static_cast<int32_t>(i + 1);
  if (index >= static_cast<int32_t>(list.size())) index = 0;
  if (list.empty()) {
    SelectObject(nullptr);
    return;
  }
  if (SelectObject(ObjectOf(list[static_cast<size_t>(index)]))) ++index;
}

void TAHLayer::SelectNextEnemy(bool all) {
  // The next friend cycle starts again from the nearest friend, unless a listed friend is selected
  // by then.
  friendIndex_ = 0;
  Collect(kEnemyLayer, all, enemies_);
  Cycle(enemies_, enemyIndex_);
}

void TAHLayer::SelectNextFriend() {
  enemyIndex_ = 0;
  Collect(kFriendLayer, true, friends_);
  Cycle(friends_, friendIndex_);
}

TAHSelector* TAHLayer::NearestToPoint(const std::vector<TAHSelector*>& list, int32_t x, int32_t y) {
  TAHSelector* best = nullptr;
  int32_t bestDistance = 0;
  for (TAHSelector* h : list) {
    if (!Selectable(ObjectOf(h))) continue;
    // Doubles keep the squares from overflowing.
    const double dx = double(h->Left()) - x, dy = double(h->Top()) - y;
    // Distances are compared in whole units, so 10.05 and 10 are equal and the earlier entry wins.
    // In a collected list that is the one nearer in space; in combined_ an enemy goes before a
    // friend.
    const auto d = static_cast<int32_t>(std::trunc(std::sqrt(dx * dx + dy * dy)));
    if (!best || d < bestDistance) best = h, bestDistance = d;
  }
  return best;
}

void TAHLayer::SelectEnemyNearCursor() {
  Collect(kEnemyLayer, false, enemies_);
  TAHSelector* best = nullptr;
  int bestDistance = 0;
  for (TAHSelector* h : enemies_) {
    if (!Selectable(ObjectOf(h))) continue;
    const int d = Cursor().DistanceFrom(h->Left(), h->Top());
    if (!best || d < bestDistance) best = h, bestDistance = d;
  }
  if (best) SelectObject(ObjectOf(best));
  // The fallback also takes enemies off the screen, but runs only while nothing is selected; an
  // earlier selection is left alone when no enemy is near the cursor.
  if (!Player().Selected()) SelectNextEnemy(true);
}

void TAHLayer::SelectCentralEnemy() {
  Collect(kEnemyLayer, false, enemies_);
  if (TAHSelector* h = NearestToPoint(enemies_, kLayoutCentreX, kLayoutCentreY)) SelectObject(ObjectOf(h));
}

void TAHLayer::SelectCentralObject() {
  Collect(kEnemyLayer, false, enemies_);
  Collect(kFriendLayer, false, friends_);
  // Enemies go in first, which decides ties in NearestToPoint.
  combined_ = enemies_;
  combined_.insert(combined_.end(), friends_.begin(), friends_.end());
  if (TAHSelector* h = NearestToPoint(combined_, kLayoutCentreX, kLayoutCentreY)) SelectObject(ObjectOf(h));
}

void TAHLayer::SelectNearestEnemy() {
  Collect(kEnemyLayer, true, enemies_);
  // The list is sorted, so its front is the nearest enemy, on the screen or not.
  SelectObject(enemies_.empty() ? nullptr : ObjectOf(enemies_.front()));
}

void TAHLayer::SelectAttackingEnemy() {
  Collect(kEnemyLayer, true, enemies_);
  TBaseGameObject* ship = Player().getPShip();
  if (!ship) return;
  for (TAHSelector* h : enemies_) {
    TBaseGameObject* object = ObjectOf(h);
    // The list runs by distance, so the first match is the nearest enemy whose current enemy is
    // the player's ship. The null test must stay first, as CurrentEnemy uses the object at once.
    if (object && Selectable(object) && CurrentEnemy(object) == ship) {
      SelectObject(object);
      return;
    }
  }
}

void TAHLayer::Select(const std::string& name) {
  TPlayer& player = Player();
  if (name.empty()) {
    // This command sets the player's selection directly: no lock sound and no invisibility test,
    // unlike the others.
    player.setSelected(nullptr);
    return;
  }
  uint8_t fault = 0;
  TSimpleNode* node = ChildByName(fault, name, false);
  if (!node) {
    ReportError("TAHLayer.Select fault: control not found - \"" + name + "\"", "mhl");
    return;
  }
  auto* objectNode = dynamic_cast<TObjectNode*>(node);
  // A node that is found but holds no game object clears the selection, while an unknown name
  // leaves it as it was.
  player.setSelected(objectNode ? dynamic_cast<TBaseGameObject*>(objectNode->Object()) : nullptr);
}

void TAHLayer::SelectOmega() {
  Collect(kFriendLayer, true, friends_);
  for (TAHSelector* h : friends_)
    if (UpperCase(h->Name()).find(kOmegaMark) != std::string::npos) {
      SelectObject(ObjectOf(h));
      return;
    }
}

TAHLayer* TargetHelperLayer() { return Desktop() ? dynamic_cast<TAHLayer*>(Desktop()->targetHelperLayer.Get()) : nullptr; }

// ---- TMovingNode --------------------------------------------------------

TMovingNode::TMovingNode() {
  // Must agree with the initial x_ and y_, since SetTarget recognises a resting pointer by its
  // Left and Top being at the centre.
  SetLeft(kLayoutCentreX);
  SetTop(kLayoutCentreY);
}

TAHSelector* TMovingNode::GetTarget() const { return target_.Get(); }

// The fractions are kept in x_ and y_ while the node gets whole units. At speed 10 a 16 ms tick
// moves 0.16, which would be lost if steps were counted from Left and Top.
void TMovingNode::MoveTo(float x, float y) {
  x_ = x;
  y_ = y;
  SetLeft(static_cast<int32_t>(std::trunc(x)));
  SetTop(static_cast<int32_t>(std::trunc(y)));
}

void TMovingNode::SetTarget(TAHSelector* helper) {
  // Repeating the same helper changes nothing, so the approach is not restarted.
  if (helper == GetTarget()) return;
  target_.Set(helper);
  // From rest at the centre the approach starts APPROACHDIST short of the
  // helper, on the line from the centre; a helper at the centre itself is
  // approached from there.
  if (helper && Left() == kLayoutCentreX && Top() == kLayoutCentreY) {
    // With a helper 300 right of and 400 below the centre, n is 500; at distance 511 the start is
    // about 7 left of and 9 above the centre, beyond it as seen from the helper.
    const float tx = float(helper->Left()), ty = float(helper->Top());
    const float ux = tx - kLayoutCentreX, uy = ty - kLayoutCentreY;
    const float n = std::sqrt(ux * ux + uy * uy);
    if (!Visible()) FadeIn();
    SetTicked(true);
    if (n > 0)
      MoveTo(tx - float(approachDist_) * ux / n, ty - float(approachDist_) * uy / n);
    else
      MoveTo(kLayoutCentreX, kLayoutCentreY);
  }
  if (!Visible()) FadeIn();
}

void TMovingNode::Tick(int dt) {
  TPlayer* player = GameGlobals().player;
  TBaseGameObject* ship = player ? player->getPShip() : nullptr;
  TAHSelector* helper = GetTarget();
  // Without a helper the pointer flies back to the centre and hides there.
  const float tx = helper ? float(helper->Left()) : float(kLayoutCentreX);
  const float ty = helper ? float(helper->Top()) : float(kLayoutCentreY);
  // 1. Locked: the pointer stays on its helper, and nothing else; a mouse
  // move meanwhile still makes the first free tick back off.
  if (ship && player->getPShipTarget()) {
    MoveTo(tx, ty);
    return;
  }
  // 2.
  if (!GetText().empty()) SetText("");
  const float b = std::sqrt((tx - x_) * (tx - x_) + (ty - y_) * (ty - y_));
  // With minDist_ at 0 or more, the other branch has b above 0, which its divisions by b need.
  if (b <= float(minDist_)) {
    // 3. Arrived.
    TEngineObject* object = helper && helper->Object() ? helper->Object()->GetSelf() : nullptr;
    if (object && ship) player->setPShipTarget(object);
    SetVisible(false);
  } else {
    // 4.
    SetTicked(true);
    // After ClearApproach one tick moves away at a fifth of the speed: speed 10 over 100 ms gives
    // a step of -0.2 instead of 1.
    const float speed = approaching_ ? speed_ : -0.2f * speed_;
    // Limiting the step to b stops the pointer on its goal instead of beyond it.
    const float step = std::min(b, speed * float(dt) / 1000.0f);
    MoveTo(x_ + step * (tx - x_) / b, y_ + step * (ty - y_) / b);
    TMegaButton::Tick(dt);
  }
  // 5.
  approaching_ = true;
}

void TMovingNode::CopyTo(TSimpleNode* target) {
  TMegaButton::CopyTo(target);
  if (auto* t = dynamic_cast<TMovingNode*>(target)) {
    // Only the settings are copied; position, target and approach state stay the copy's own.
    t->approachDist_ = approachDist_;
    t->speed_ = speed_;
    t->minDist_ = minDist_;
  }
}

bool TMovingNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "SPEED") return speed_ = float(IntValue(value)), true;
    if (key == "MINDIST") return minDist_ = IntValue(value), true;
    if (key == "APPROACHDIST") return approachDist_ = IntValue(value), true;
  } catch (const std::exception&) {
    // A value that is no number is reported here, and the key still counts as handled, so the base
    // class does not see it.
    if (iTools())
      iTools()->ReportError("TMovingNode.SetProperty fault: control - " + Name() + ", property - " + key +
                                ", value - " + value,
                            NodeFault::EndsGame);
    return true;
  }
  return TMegaButton::SetKey(key, value);
}
