// The templates of the script table fx as the engine's own units ask for
// them by key.
#pragma once
#include <string>

class FXParticleClass;

// The template of an fx entry: the one its handle fx[key].hex names, else
// the particle template built from the entry; null when fx has no such entry.
FXParticleClass* SampleParticleTemplate(const std::string& key);
// The particle template the engine's own units spawn (a lamp's glow): a
// loaded template of the key's name, else SampleParticleTemplate. Found once
// per key and kept by handle, so a template that went is looked up again
// rather than used. Null for a key no template has, reported once per key
// once any template is loaded.
FXParticleClass* EngineParticleTemplate(const std::string& key);
