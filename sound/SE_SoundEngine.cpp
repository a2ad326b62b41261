#include "sound/SE_SoundEngine.h"

ISoundEngine*& SoundEngine() {
  static ISoundEngine* e = nullptr;
  return e;
}

TSoundCore*& SoundCore() {
  static TSoundCore* c = nullptr;
  return c;
}
