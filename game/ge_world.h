// World-level singletons the core drives: environment, dialogs and
// statistics (the game camera: game/ge_camera.h).
#pragma once
#include <string>

#include "platform/d3dx9math.h"

class WEPlanetSystemClass;

class TEnv {
 public:
  virtual ~TEnv() = default;
  virtual void OrderToAllSelected_MoveToPoint() {}
  // One physics step of the given length for every object of "obj".
  virtual void TickPhys(float stepMs) { (void)stepMs; }
  // The current planet system (a borrowed reference), null when there is none.
  virtual WEPlanetSystemClass* GetPlanetSystem() const { return planetSystem_; }
  void SetPlanetSystem(WEPlanetSystemClass* system) { planetSystem_ = system; }
  bool HasPlanetSystem() const { return GetPlanetSystem() != nullptr; }
  // Places the planet system's units (it is not in the render tree).
  virtual void PlanetSystemSmartTransform();

 private:
  WEPlanetSystemClass* planetSystem_ = nullptr;
};
TEnv*& Env();



class TGameDialog {
 public:
  void SetFolder(const std::string& folder) { folder_ = folder; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};
TGameDialog*& GameDialog();

class TStatictics {
 public:
  virtual ~TStatictics() = default;
  virtual void ComputeFinal() {}
};
TStatictics*& Statistics();
