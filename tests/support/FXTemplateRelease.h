// For the tests on a render device: the effect templates and the effect
// models they took from the model cache go before the device's buffers.
#pragma once
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "fx/FX_Base.h"
#include "fx/FX_Smoke.h"
#include "fx/FX_Templates.h"
#include "render/CMParser.h"

namespace fxtest {

// Smoke trails only stop when asked to go and wait for their particles; a
// torn-down tree has no more ticks, so they are released outright.
inline void EndSmokeTrails(TBaseRenderUnit* root) {
  if (const auto* children = root->Children())
    for (TBaseRenderUnit* c : *children)
      if (dynamic_cast<FXSmokeClass*>(c)) c->TBaseRenderUnit::MarkForRelease();
}

// Frees every registered template (pooled ones stay with their pool) and
// empties the template lists; the model files named go from the model cache.
inline void ReleaseEffectTemplates(const std::string& modelFolder = "",
                                   const std::vector<std::string>& modelFiles = {}) {
  for (TBaseRenderUnit* t : FXTemplates())
    if (t && !t->PoolSlot() && t->DiscardBRU()) t->Release();
  FXTemplates().clear();
  NozzleJetTemplates().clear();
  DestroyManager().Process();
  for (const std::string& file : modelFiles) CMTreeManager().ReleaseCMTree(modelFolder + file);
}

}  // namespace fxtest
