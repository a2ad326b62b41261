/*
 * Keeps one pair of finder functions and forwards each template lookup to it; before
 * SetEffectTemplateFinders is called, a lookup returns null.
 */
#include "render/RE_Effects.h"

namespace {
EffectTemplateFinders& Finders() {
  static EffectTemplateFinders finders{nullptr, nullptr};
  return finders;
}
}  // namespace

void SetEffectTemplateFinders(const EffectTemplateFinders& finders) { Finders() = finders; }

TBaseRenderUnit* FindParticleTemplate(const std::string& key) {
  return Finders().particle ? Finders().particle(key) : nullptr;
}

TBaseRenderUnit* FindNozzleJetTemplate(const std::string& name) {
  return Finders().nozzleJet ? Finders().nozzleJet(name) : nullptr;
}
