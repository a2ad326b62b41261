#include "game/ge_world.h"

TEnv*& Env() {
  static TEnv* e = new TEnv();
  return e;
}

TGameCamera*& GameCamera() {
  static TGameCamera* c = nullptr;
  return c;
}

TGameDialog*& GameDialog() {
  static TGameDialog* d = nullptr;
  return d;
}

TStatictics*& Statistics() {
  static TStatictics* s = new TStatictics();
  return s;
}
