// The benchmark program binds the engine's layers as the game's start-up does.
#include "core/Core.h"

namespace {
const bool kServicesBound = [] {
  BindEngineServices();
  return true;
}();
}  // namespace
