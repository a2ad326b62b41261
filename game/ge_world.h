// World-level singletons the core drives: environment and dialogs (the
// load statistics: game/ge_statistics.h; the game camera: game/ge_camera.h).
#pragma once
#include <cstdint>
#include <string>

#include "platform/d3dx9math.h"

class TBaseGameSceneObject;
class WEPlanetSystemClass;

class TEnv {
 public:
  virtual ~TEnv() = default;
  // Once per tick in the game modes: while the player steers a ship that has
  // a render unit and the desktop is not paused, the ship controller's
  // steering goes to the ship.
  virtual void OrderToAllSelected_MoveToPoint();
  // One physics step of the given length for every object of "obj" in list
  // order: its physics unit ("ph" link; objects without one are skipped)
  // steps, then its render unit takes the unit's matrix.
  virtual void TickPhys(float stepMs);
  // Gives the scene object a body: a render unit made by the engine from its
  // mesh type (named the type + a counter that never goes back), a physics
  // unit from the type's values in its "ph" link, the unit named after the
  // object; a container starts drifting at once.
  void AddObjectAdv(TBaseGameSceneObject* object);
  // Frees the current planet system, then loads a new one (no parent) from
  // the system description file. Answers 1.
  int32_t CreatePlanetSystem(const std::string& file);
  // Frees the current planet system (logged with its handle); nothing without one.
  void DestroyPlanetSystem();
  void ClearPlanetSystem() { DestroyPlanetSystem(); }
  // The current planet system (a borrowed reference), null when there is none.
  virtual WEPlanetSystemClass* GetPlanetSystem() const { return planetSystem_; }
  void SetPlanetSystem(WEPlanetSystemClass* system) { planetSystem_ = system; }
  bool HasPlanetSystem() const { return GetPlanetSystem() != nullptr; }
  // Places the planet system's units (it is not in the render tree).
  virtual void PlanetSystemSmartTransform();

 private:
  // Numbers the render units AddObjectAdv makes; starts at 0 and is never reset.
  static inline uint32_t objectCounter_ = 0;
  WEPlanetSystemClass* planetSystem_ = nullptr;
};
TEnv*& Env();



// The dialog navigator: game/ge_dialog.h.
#include "game/ge_dialog.h"
