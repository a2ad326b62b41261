// The scene side's makers of render-unit components: helper containers, the
// bounding-sphere container, game ops and physics ops; and the ship parts
// game code makes by class name (cannons, turrets, wings) in the class
// registry. Start-up registers them once.
#pragma once

void RegisterSceneMakers();
