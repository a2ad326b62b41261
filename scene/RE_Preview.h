// Previews the interface shows in 3D viewports of their own: a ship built
// from its mesh entry, turning in a lit scene under a viewport scene root.
#pragma once
#include <cstdint>
#include <string>

class ShipClass;
class TBaseRenderUnit;
class TMorphedAnimatedObjClass;

// Under the root's "scene" child (made with its own lights when missing): a
// ship of the mesh (no engine sounds) turning at 0.2 turns per second, on
// the viewport, with the viewport's camera placed to see it whole and two
// white lights. The scene is drawn in the preview layer.
ShipClass* AddShipPreview(TBaseRenderUnit* root, const std::string& meshName, int32_t viewport);

// A talking head of the mesh key under the unit, on the viewport, started;
// a model with a second face object "base2" gets a looping second object
// that follows the first, and that one is returned.
TMorphedAnimatedObjClass* AddHead(TBaseRenderUnit* unit, const std::string& key, const std::string& unitName,
                                  int32_t viewport, const std::string& secondKey);

// An item of the mesh key under the unit, on the viewport, turning about z
// and looping, in front of the background of "items_scene" (the second key
// of every item, whatever the argument holds).
TMorphedAnimatedObjClass* AddItemModel(TBaseRenderUnit* unit, const std::string& key, const std::string& unitName,
                                       int32_t viewport, const std::string& secondKey);
