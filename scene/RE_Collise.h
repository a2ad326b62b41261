// Stand-in of the scene side that game events rely on, until the scene
// objects land: the collision event a render unit carries and the contact
// between two such units.
#pragma once

class IGameCollisionEvent;

// The part of a render unit that carries its game object's collision event.
class TCollisionCarrier {
 public:
  void SetBRUCollisionEvent(IGameCollisionEvent* e) { event_ = e; }
  IGameCollisionEvent* GetCollisionEvent() const { return event_; }

 private:
  IGameCollisionEvent* event_ = nullptr;
};

// Implemented by game objects bound to a render unit.
class IBRUOwner {
 public:
  virtual TCollisionCarrier* GetBRUCollision() = 0;

 protected:
  ~IBRUOwner() = default;
};

// A contact of unit with other: when both carry an event, unit's event gets
// the event object of other's event as its data and fires.
void BRUContact(TCollisionCarrier& unit, TCollisionCarrier& other);
