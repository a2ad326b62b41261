#include "render/RE_TEngine.h"

TEngineClass*& EngineRoot() {
  static TEngineClass* e = nullptr;
  return e;
}
