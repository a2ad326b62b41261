// The target helper layer "spaceAH" and the rocket lock pointer. The layer
// adds one helper per object the scripts name (waypoints, friends with
// neutrals and friendly mines, enemies with enemy rockets, each in a layer
// of its own) and changes the player's selected object on the scripts'
// commands. The pointer flies across the screen onto the enemy helper in
// the lock zone and, arriving, makes that enemy the player ship's rocket
// target.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ObjectRef.h"
#include "ui/IE_HudWidgets.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_TargetHelpers.h"

class TBaseGameObject;
class TEngineObject;

class TAHLayer : public TImageNode {
  VL_NODE_CLASS(TAHLayer)

 public:
  // The kinds of helper, in the order of the scripts' words.
  enum Kind : uint8_t { kWaypoint, kShipWaypoint, kNeutral, kFriend, kEnemy, kFriendMine, kEnemyRocket, kKinds };
  // The kind of an upper-case word ("ENEMY" ...), false for another word.
  static bool KindOf(const std::string& word, Kind& kind);

  // Finds the three layers below the desktop; the indexes start at 0.
  void Init();
  // A helper of the kind for the object of the handle text; raises
  // EEngineError for a handle that names no game object.
  TAHSelector* AddHelper(Kind kind, const std::string& handle);

  // The selection commands.
  void SelectNextEnemy(bool all);
  void SelectNextFriend();
  void SelectEnemyNearCursor();
  void SelectCentralEnemy();
  void SelectCentralObject();
  void SelectNearestEnemy();
  void SelectAttackingEnemy();
  // The object of the helper of that NAME; an empty name clears the selection.
  void Select(const std::string& name);
  void SelectOmega();

  // Whether the object can be selected: it exists and, as a game object,
  // is not invisible unless the player ship is a detector.
  static bool Selectable(TBaseGameObject* object);
  // Selects a selectable object (the lock sound on a change); false when
  // it cannot be selected.
  static bool SelectObject(TBaseGameObject* object);

  int32_t EnemyIndex() const { return enemyIndex_; }
  int32_t FriendIndex() const { return friendIndex_; }
  TSimpleNode* Layer(int i) const { return layers_[i].Get(); }

 private:
  // Visible, shown helpers of the layer (on screen only without all), by distance.
  void Collect(int layer, bool all, std::vector<TAHSelector*>& out) const;
  static TAHSelector* NearestToPoint(const std::vector<TAHSelector*>& list, int32_t x, int32_t y);
  // Selects the object at the index, or after the selected object when the
  // list holds it; the index moves past a selected one.
  void Cycle(std::vector<TAHSelector*>& list, int32_t& index);

  // Followed by their handles: null once a script deleted them.
  TInterfaceRef<TSimpleNode> layers_[3];
  std::vector<TAHSelector*> enemies_, friends_, combined_;
  int32_t enemyIndex_ = 0, friendIndex_ = 0;
};

class TMovingNode : public TMegaButton, public IHudLockPointer {
  VL_NODE_CLASS(TMovingNode)

 public:
  TMovingNode();
  void SetTarget(TAHSelector* helper);
  TAHSelector* GetTarget() const;
  void LoseTarget() override { SetTarget(nullptr); }
  void ClearApproach() override { approaching_ = false; }
  bool Approaching() const { return approaching_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  void Tick(int dt) override;
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;

 private:
  void MoveTo(float x, float y);

  bool approaching_ = true;
  int32_t approachDist_ = 511;
  float x_ = kLayoutCentreX, y_ = kLayoutCentreY;
  float speed_ = 10;
  int32_t minDist_ = 1;
  TInterfaceRef<TAHSelector> target_;
};

// The desktop's helper layer "spaceAH" when it is one, else null.
TAHLayer* TargetHelperLayer();
