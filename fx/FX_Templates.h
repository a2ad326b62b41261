// Effect templates: one template unit per entry of the script table fx whose
// type the engine knows, built by ReloadFxTemplates (particles first, so that
// every other template finds its particles by name) and registered with its
// handle written back as fx.<name>.hex.
#pragma once
#include <string>
#include <vector>

class TBaseRenderUnit;

// The templates of type "nozzlejet", in load order; the nozzles controller
// picks its jet templates from here.
std::vector<TBaseRenderUnit*>& NozzleJetTemplates();

// Builds the templates of every entry of fx. A template whose name is already
// registered replaces the older one (in both lists).
void ReloadFxTemplates();
