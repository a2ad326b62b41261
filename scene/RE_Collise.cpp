/*
 * Fires one side of a contact only; the other unit's event needs a second call with swapped
 * arguments.
 */
#include "scene/RE_Collise.h"

#include "game/ge_events.h"

void BRUContact(TCollisionCarrier& unit, TCollisionCarrier& other) {
  IGameCollisionEvent* mine = unit.GetCollisionEvent();
  IGameCollisionEvent* theirs = other.GetCollisionEvent();
  if (!mine || !theirs) return;
  mine->SetEventData(theirs->GetEventObject());
  mine->Event();
}
