#include "game/ge_world.h"

#include <exception>

#include "core/Errors.h"
#include "scene/WE_Location.h"

TEnv*& Env() {
  static TEnv* e = new TEnv();
  return e;
}

void TEnv::PlanetSystemSmartTransform() {
  if (WEPlanetSystemClass* system = GetPlanetSystem()) system->SmartTransform(nullptr);
}
TGameDialog*& GameDialog() {
  static TGameDialog* d = nullptr;
  return d;
}

TStatictics*& Statistics() {
  static TStatictics* s = new TStatictics();
  return s;
}
