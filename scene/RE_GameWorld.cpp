#include "scene/RE_GameWorld.h"

namespace {
GameWorldSource& Source() {
  static GameWorldSource s;
  return s;
}
}  // namespace

void SetGameWorldSource(const GameWorldSource& source) { Source() = source; }

WEPlanetSystemClass* CurrentPlanetSystem() { return Source().planetSystem ? Source().planetSystem() : nullptr; }

TBaseRenderUnit* PlayerShipUnit() { return Source().playerShipUnit ? Source().playerShipUnit() : nullptr; }
