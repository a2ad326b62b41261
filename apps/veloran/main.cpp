#include "apps/compose/EngineServices.h"
#include "core/Core.h"

int main(int argc, char** argv) {
  // The layers are bound before the core starts them.
  BindEngineServices();
  return GameMain(argc, argv);
}
