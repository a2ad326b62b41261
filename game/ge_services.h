// What the game world asks of the layers above it: the world placements of
// the script interface and the interface's controllers, loading bar and
// ship previews.
// Start-up binds them (BindEngineServices); unbound, each does nothing.
#pragma once
#include <cstdint>
#include <string>

class TBaseGameObject;
class TBaseGameSceneObject;

struct TGameWorldServices {
  // Gives a new scene object its render and physics units and places it.
  void (*addObjAdv)(TBaseGameSceneObject* object) = [](TBaseGameSceneObject*) {};
  // Places a new rocket at its launcher.
  void (*addRocketAdv)(TBaseGameSceneObject* rocket) = [](TBaseGameSceneObject*) {};
  // Makes the game object a planet of the planet system's environment.
  void (*addEnvObj)(TBaseGameSceneObject* object) = [](TBaseGameSceneObject*) {};
  // The player's ship changed (null: none): the ship and gun controllers follow it.
  void (*playerShipChanged)(TBaseGameObject* ship) = [](TBaseGameObject*) {};
  // The ship controller steers the player's ship for this tick.
  void (*applySteering)() = [] {};
  // A game object was created: the loading bar shows the progress.
  void (*updateLoadingBar)() = [] {};
  // The player's selected object was destroyed: the status display says so.
  void (*showKillMessage)() = [] {};
  // A ship came into the world: the interface readies the hidden preview
  // of its model, which its target panel shows.
  void (*preloadShipModel)(const std::string& model) = [](const std::string&) {};
  // The camera tracks' point label of the interface shows the number.
  void (*showCameraPoint)(int32_t num) = [](int32_t) {};
  // The tactical map binds its picture again and takes the location's: the
  // picture, the offsets added to world x and y, the rotation in degrees and
  // map units per world unit.
  void (*setTacticalMap)(const std::string& image, int32_t dx, int32_t dy, float angleDeg, float scale) =
      [](const std::string&, int32_t, int32_t, float, float) {};
};

TGameWorldServices& GameWorldServices();
