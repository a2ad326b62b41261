// The scene side's makers of render-unit components: helper containers, the
// bounding-sphere container, game ops and physics ops. Start-up registers them once.
#pragma once

void RegisterSceneMakers();
