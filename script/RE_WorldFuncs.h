// The world's placements the game objects call (not script functions).
#pragma once

class TBaseGameObject;
class TBaseGameSceneObject;

// Gives a new scene object its render and physics units and places it by its
// placement texts ("max_name", "location_hex", "parent_ship_name",
// "helper_name", "position").
void engine_AddObjAdv(TBaseGameSceneObject* object);
// Places a new rocket at the launcher in its "gunId", leaving the launch
// helper "helperId" + "_out" at the carrier's velocity plus its own top speed,
// its game ops linked with the launcher's. Reports ("mhl") and throws
// EScriptArgError when a unit or a helper is missing.
void engine_AddRocketAdv(TBaseGameSceneObject* rocket);
// Makes the game object a planet of the planet system's environment, built
// from the script mesh of the object's name; the planet becomes its render unit.
void AddEnvObjForGameObject(TBaseGameSceneObject* object);
