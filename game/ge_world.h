// World-level singletons the core drives: environment, dialogs and
// statistics (the game camera: game/ge_camera.h).
#pragma once
#include <string>

#include "platform/d3dx9math.h"

class TEnv {
 public:
  virtual ~TEnv() = default;
  virtual void OrderToAllSelected_MoveToPoint() {}
  // One physics step of the given length for every object of "obj".
  virtual void TickPhys(float stepMs) { (void)stepMs; }
  // The current planet system; false when there is none.
  virtual bool HasPlanetSystem() const { return false; }
  virtual void PlanetSystemSmartTransform() {}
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
