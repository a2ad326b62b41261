// The scene side's makers of render-unit components: helper containers and
// the bounding-sphere container. Start-up registers them once.
#pragma once

void RegisterSceneMakers();
