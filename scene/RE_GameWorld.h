// What the scene units and the effects ask of the game world: the current
// planet system of the world environment and the render unit of the player's
// ship. The game binds both at start-up (BindEngineServices); unbound, there
// is neither.
#pragma once

class TBaseRenderUnit;
class WEPlanetSystemClass;

// Both answer borrowed references, or null.
struct GameWorldSource {
  WEPlanetSystemClass* (*planetSystem)() = nullptr;
  TBaseRenderUnit* (*playerShipUnit)() = nullptr;
};
void SetGameWorldSource(const GameWorldSource& source);

// The planet system the world environment holds now, or null.
WEPlanetSystemClass* CurrentPlanetSystem();
// The render unit of the player's ship; null while the player has none.
TBaseRenderUnit* PlayerShipUnit();
