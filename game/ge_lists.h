// The game lists that carry the game's time: the ordered event lists
// ("created", "created2", "ticked"), "linked", "packed" and "deleted".
#pragma once
#include <vector>

#include "game/ge_objects.h"

// The firing order of a ticked list: slot indexes in the order of their first
// registration.
class TTickedOrder {
 public:
  TTickedOrder() : items(10000, -1) {}
  // Appends k unless it is already in the order; grows by 500 entries when
  // the last entry is taken.
  void Add(int32_t k);
  // Removes the -1 entries, keeping the order of the others.
  void Compact();
  int32_t high = -1;
  std::vector<int32_t> items;
};

// Fires the events registered in it, in their order, at every tick.
class tTickedObjects : public TBaseGameObjectList {
  VL_GAME_CLASS(tTickedObjects)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  int32_t AddChild(TBaseGameObject* child) override;
  void Tick(float ms) override;
  // The events still registered forget this list.
  void Free() override;
  int32_t getOrderHigh() const { return order_.high; }
  float LastTickTime() const { return lastTickTime_; }
  const TTickedOrder& Order() const { return order_; }

 private:
  TTickedOrder order_;
  float lastTickTime_ = 0.0f;
};

// Frees the nodes deleted since its last tick.
class tDeletedObjects : public TBaseGameObjectList {
  VL_GAME_CLASS(tDeletedObjects)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  void Tick(float ms) override;
};

// Compacts the child lists of the nodes put into it, then empties itself.
class TPackedObjects : public TBaseGameObjectList {
  VL_GAME_CLASS(TPackedObjects)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  void Tick(float ms) override;
};

// Fires the pending link resolutions.
class TGameLinkersManager : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameLinkersManager)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
  void Tick(float ms) override;
};

// Holds the task sequences that the scripts define.
class TGameTaskSequences : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameTaskSequences)
 public:
  using TBaseGameObjectList::TBaseGameObjectList;
};
