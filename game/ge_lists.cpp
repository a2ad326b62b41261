/*
 * Runs the per-tick work of the game lists: firing events, freeing deleted nodes, closing holes in
 * child lists. A ticked list keeps its children in slots and their slot indexes in a TTickedOrder;
 * AddChild writes both, and Tick walks the order, so a slot refilled before its entry is dropped
 * fires at its old place.
 */
#include "game/ge_lists.h"

#include <algorithm>

#include "game/ge_events.h"

void TTickedOrder::Add(int32_t k) {
  if (std::find(items.begin(), items.begin() + (high + 1), k) != items.begin() + (high + 1)) return;
  items[++high] = k;
  // Growing as soon as the last entry is taken keeps items[++high] in range: at high 9999 of 10000
  // entries the size becomes 10500.
  if (static_cast<size_t>(high) == items.size() - 1) items.resize(items.size() + 500, -1);
}

void TTickedOrder::Compact() {
  const auto end = items.begin() + (high + 1);
  // In place and in order (no scratch buffer: it runs every tick).
  const auto kept = std::remove(items.begin(), end, -1);
  std::fill(kept, end, -1);
  high = static_cast<int32_t>(kept - items.begin()) - 1;
}

int32_t tTickedObjects::AddChild(TBaseGameObject* child) {
  const int32_t k = TBaseGameObjectList::AddChild(child);
  order_.Add(k);
  return k;
}

void tTickedObjects::Tick(float ms) {
  lastTickTime_ = ms;
  order_.Compact();
  auto& slots = *Children();
  int32_t i = 0;
  while (i <= order_.high) {
    const int32_t k = order_.items[i];
    TBaseGameObject* node = k >= 0 && static_cast<size_t>(k) < slots.size() ? slots[k] : nullptr;
    if (!node) {
      order_.items[i] = -1;
      order_.Compact();
      // i stays, since the compaction has moved the next entry into this place.
      continue;
    }
    if (auto* e = dynamic_cast<TGameEvent*>(node)) {
      e->SetEventData(this);
      e->Event();
    }
    ++i;
  }
}

void tTickedObjects::Free() {
  if (Children())
    for (TBaseGameObject* c : *Children())
      if (auto* e = dynamic_cast<TGameEvent*>(c); e && e->ManagerList() == this) e->ForgetManager();
  TBaseGameObjectList::Free();
}

void tDeletedObjects::Tick(float) {
  auto& slots = *Children();
  // Nodes queued while these are being freed lie past n and wait for the next tick.
  const size_t n = slots.size();
  for (size_t i = 0; i < n; ++i) {
    TBaseGameObject* node = slots[i];
    if (!node) continue;
    slots[i] = nullptr;
    node->Free();
  }
  std::erase(slots, nullptr);
}

void TPackedObjects::Tick(float) {
  auto& slots = *Children();
  for (TBaseGameObject* node : slots)
    if (node) node->RemoveHoles();
  slots.clear();
}

void TGameLinkersManager::Tick(float) {
  int it;
  TBaseGameObject* child;
  EnumFirst(it);
  while (EnumNext(it, child))
    if (auto* e = dynamic_cast<TGameEvent*>(child)) e->Event();
}
