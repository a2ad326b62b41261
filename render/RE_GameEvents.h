// The game events that engine objects fire: a clip's end event, the collision
// event a unit carries. The game's events (TGameEvent) implement them; the
// engine holds them as engine objects and fires them through these interfaces.
#pragma once
#include "core/eClasses.h"

// {64FEAFA6-2550-4F23-B844-8C01E7A18C9B}
constexpr TGUID IID_IGameEvent = {0x64FEAFA6, 0x2550, 0x4F23, {0xB8, 0x44, 0x8C, 0x01, 0xE7, 0xA1, 0x8C, 0x9B}};
// {BF0CA46C-FBA6-49D8-A9CA-26B5419C3AB8}
constexpr TGUID IID_IGameCollisionEvent = {0xBF0CA46C, 0xFBA6, 0x49D8, {0xA9, 0xCA, 0x26, 0xB5, 0x41, 0x9C, 0x3A, 0xB8}};

class IGameEvent : public virtual IEngineObject {
 public:
  // Fires the event: its callback (guarded), then its Lua text.
  virtual void Event() = 0;
  // The object the event carries to its handlers (a borrowed reference).
  virtual void SetEventData(TEngineObject* data) = 0;
  // The object that owns the event.
  virtual TEngineObject* GetEventObject() = 0;

 protected:
  ~IGameEvent() = default;
};

// A unit's collision event: on a contact the unit hands the other unit's
// event object to its own event as event data and fires it.
class IGameCollisionEvent : public IGameEvent {
 protected:
  ~IGameCollisionEvent() = default;
};
