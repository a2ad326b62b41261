// Effect templates: one template unit per entry of the script table fx whose
// type the engine knows, built by ReloadFxTemplates (particles first, so that
// every other template finds its particles by name) and registered with its
// handle written back as fx.<name>.hex.
#pragma once
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

// The templates of type "nozzlejet", in load order; the nozzles controller
// picks its jet templates from here.
std::vector<TBaseRenderUnit*>& NozzleJetTemplates();
// The nozzle-jet template of the name; null while none is loaded, and null
// for a name no loaded template has, which is reported once per name.
TBaseRenderUnit* FindNozzleJet(const std::string& name);

// Builds the templates of every entry of fx. A template whose name is already
// registered replaces the older one (in both lists).
void ReloadFxTemplates();

// The class a template entry of this type makes (type names compared
// exactly); nullptr for the particles, which come from the particle pool,
// and for a type the engine does not know.
TBRUClass TemplateClassOf(const std::string& type);
