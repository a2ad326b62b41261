// Previews the interface shows in 3D viewports of their own: a ship built
// from its mesh entry, turning in a lit scene under a viewport scene root.
#pragma once
#include <cstdint>
#include <string>

class ShipClass;
class TBaseRenderUnit;

// Under the root's "scene" child (made with its own lights when missing): a
// ship of the mesh (no engine sounds) turning at 0.2 turns per second, on
// the viewport, with the viewport's camera placed to see it whole and two
// white lights. The scene is drawn in the preview layer.
ShipClass* AddShipPreview(TBaseRenderUnit* root, const std::string& meshName, int32_t viewport);
