#include "game/ge_world.h"

#include <exception>

#include "core/Errors.h"

TEnv*& Env() {
  static TEnv* e = new TEnv();
  return e;
}

TGameDialog*& GameDialog() {
  static TGameDialog* d = nullptr;
  return d;
}

TStatictics*& Statistics() {
  static TStatictics* s = new TStatictics();
  return s;
}
