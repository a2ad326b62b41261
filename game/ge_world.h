// World-level singletons the core drives: environment, game camera,
// dialogs and statistics.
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

class TGameCamera {
 public:
  virtual ~TGameCamera() = default;
  virtual void Init() {}
  virtual void ApplyStartFlags(unsigned lo, unsigned hi) {
    (void)lo;
    (void)hi;
  }
  // Once per tick: the camera, then the sound listener follows it.
  virtual void Tick(float dt) {
    (void)dt;
    UpdateListener();
  }
  // The engine camera's eye, view direction, up vector and velocity.
  D3DXVECTOR3 eye{0, 0, 0};
  D3DXVECTOR3 view{0, 0, 1};
  D3DXVECTOR3 up{0, 1, 0};
  D3DXVECTOR3 velocity{0, 0, 0};

 protected:
  // Places the sound listener where the camera is.
  void UpdateListener();
};
TGameCamera*& GameCamera();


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
