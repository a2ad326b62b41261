// The benchmark program binds the engine's layers as the game's start-up does.
#include "apps/compose/EngineServices.h"

namespace {
const bool kServicesBound = [] {
  BindEngineServices();
  return true;
}();
}  // namespace
