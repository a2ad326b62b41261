#include "sound/SE_SoundEngine.h"

ISoundEngine*& SoundEngine() {
  static ISoundEngine* e = nullptr;
  return e;
}
