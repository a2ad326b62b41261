#include "game/ge_world.h"

#include <exception>

#include "core/Errors.h"
#include "scene/WE_Location.h"
#include "sound/SE_SoundEngine.h"

TEnv*& Env() {
  static TEnv* e = new TEnv();
  return e;
}

void TEnv::PlanetSystemSmartTransform() {
  if (WEPlanetSystemClass* system = GetPlanetSystem()) system->SmartTransform(nullptr);
}

TGameCamera*& GameCamera() {
  static TGameCamera* c = nullptr;
  return c;
}

void TGameCamera::UpdateListener() {
  ISoundEngine* sound = SoundEngine();
  if (!sound) return;
  try {
    sound->SetListenerPosition(eye);
    sound->SetListenerOrientation(view, up * -1.0f);
    sound->SetListenerVelocity(velocity);
  } catch (const std::exception&) {
    ReportError("TGameCamera.Tick: SoundEngine UpdateListener fault", "mhl");
  }
}

TGameDialog*& GameDialog() {
  static TGameDialog* d = nullptr;
  return d;
}

TStatictics*& Statistics() {
  static TStatictics* s = new TStatictics();
  return s;
}
