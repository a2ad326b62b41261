// What an AI model remembers and searches around the anchor its ship guards:
// memory nodes, the anchor lists "enemies" and "patrols", the "curEnemy"
// link that keeps the targets' "targeted" lists right, and the "ai_model"
// parameter of a game object that replaces its model by name.
#pragma once
#include <string>

#include "game/ge_objects.h"
#include "game/ge_params.h"

// A list of memory nodes.
class TGameObjectMemory : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectMemory)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
};

// A remembered object and its range.
class TGameObjectMemoryNode : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectMemoryNode)
 public:
  TGameObjectMemoryNode(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectMemoryNode(TBlank b);
  TGameObjectFreeLink* obj = nullptr;
  TGameObjectSubParam* range = nullptr;

 private:
  void MakeChildren();
};

// A remembered anchor with its number.
class TGameAiAnchor : public TGameObjectMemoryNode {
  VL_GAME_CLASS(TGameAiAnchor)
 public:
  TGameAiAnchor(const std::string& name, TBaseGameObject* parent);
  explicit TGameAiAnchor(TBlank b);
  TGameObjectIntParam* number = nullptr;
};

// The searches around "mainAnchor" within "maxRange".
class TGameAiAnchorList : public TGameObjectMemory {
  VL_GAME_CLASS(TGameAiAnchorList)
 public:
  TGameAiAnchorList(const std::string& name, TBaseGameObject* parent);
  explicit TGameAiAnchorList(TBlank b);
  // The model's ship (the list's parent's parent).
  virtual TBaseGameObject* getOwner() const;
  virtual void setAnchor(TEngineObject* anchor, float range);
  virtual void updateObj(TBaseGameObject*, float) {}
  virtual TBaseGameObject* getNextAnchor(TBaseGameObject*) { return nullptr; }
  TGameObjectFreeLink* mainAnchor = nullptr;
  TGameObjectSubParam* maxRange = nullptr;

 private:
  void MakeChildren();
};

class TGameAiEnemies : public TGameAiAnchorList {
  VL_GAME_CLASS(TGameAiEnemies)
 public:
  using TGameAiAnchorList::TGameAiAnchorList;
  // A hostile anchor object: a memory node named by it.
  void updateObj(TBaseGameObject* object, float range) override;
  // Among the hostile visible ships of "targetedObjects" around the main
  // anchor, the one with the fewest live attackers (the first of equals);
  // null when none or without a main anchor.
  TBaseGameObject* BestEnemy();
};

class TGameAiPatrols : public TGameAiAnchorList {
  VL_GAME_CLASS(TGameAiPatrols)
 public:
  using TGameAiAnchorList::TGameAiAnchorList;
  // A "patrol..." anchor object: an anchor entry with its number.
  void updateObj(TBaseGameObject* object, float range) override;
  // The anchor around the main anchor with the smallest number above the
  // current one's (0 without one); null when none.
  TBaseGameObject* getNextAnchor(TBaseGameObject* current) override;
};

// The number of an anchor from its name (the text after the first six
// characters); false when it is no number.
bool AnchorNumber(const std::string& name, int32_t& number);
// The live links of the object's "targeted" list (its attackers): a link
// left by a deleted attacker holds no place.
int32_t LiveAttackers(TBaseGameObject* object);

// The model's current enemy: the ship stands in its enemy's "targeted" list.
class TCurEnemyLink : public TGameObjectFreeLink {
  VL_GAME_CLASS(TCurEnemyLink)
 public:
  using TGameObjectFreeLink::TGameObjectFreeLink;
  void setValue(TEngineObject* obj) override;
};

// A game object's "ai_model": setting a name of the script table "ai"
// replaces the object's model "ai" by one of the class "ai.<name>.engineType".
class TGameObjectAiModelLink : public TGameObjectStringParam {
  VL_GAME_CLASS(TGameObjectAiModelLink)
 public:
  using TGameObjectStringParam::TGameObjectStringParam;
  void setValue(const std::string& name) override;
};

void RegisterAiMemoryClasses();
