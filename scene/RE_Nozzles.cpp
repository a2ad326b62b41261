#include "scene/RE_Nozzles.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/misc.h"
#include "fx/FX_Base.h"
#include "game/ge_settings.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Lamp.h"

namespace {

bool PoorEffects() { return IniParamInt("poorfx") == 1; }

// The jet template of the name; null (and nothing reported) while none is loaded.
TBaseRenderUnit* JetTemplate(const std::string& name) {
  for (TBaseRenderUnit* t : FXTemplates())
    if (t && t->GetName() == name) return t;
  return nullptr;
}

}  // namespace

void NozzlesController::CreateNozzles(const std::vector<MeshNozzle>& nozzles) {
  if (!unit_) return;
  const std::string unitName = unit_->GetName();
  for (size_t i = 0; i < nozzles.size(); ++i) {
    const MeshNozzle& n = nozzles[i];
    TBaseRenderUnit* helper = nullptr;
    const bool hasHelper = unit_->GetHelper(n.helperName, helper);
    TBaseRenderUnit* jet = nullptr;
    // 1. The jet.
    if (!n.fxName.empty()) {
      TBRUFXStruct entry{n.fxName, n.helperName + std::to_string(i + 1), n.helperName, false, nullptr};
      if (!hasHelper) {
        ReportError("ShipClass.CreateNozzles: " + unitName + ": GetHelper(" + n.helperName + ",fxdesc.JetBRU)", "mhl");
        return;
      }
      if (TBaseRenderUnit* templ = JetTemplate(n.fxName)) {
        FXDescrStruct d;
        d.jet.carrier = helper;
        if (TBaseRenderUnit* root = unit_->GetRoot()) jet = root->SpawnEffect(templ, &d);
        if (jet) {
          jet->SetName(unitName + "_" + unit_->GetHexID() + ".fxjet_" + jet->GetHexID());
          unit_->AddMutualSubscriber(jet);
        }
      }
      entry.jet = jet;
      jets_.push_back(entry);
    }
    // 2. The glow at the nozzle.
    if (!PoorEffects()) {
      D3DXVECTOR3 at(0, 0, 0);
      if (hasHelper) helper->GetPosition(at);
      TLampClass* lamp = AddLamp(unit_, "lamp for " + unitName + "jet", at, 10);
      if (hasHelper) lamp->SetDynamicPosition(helper);
      lamps_.push_back(lamp);
      lamp->SetStaticMode();
      if (!n.color.empty()) {
        lamp->SetName(unitName + ".jetlamp_" + lamp->GetHexID());
        const auto color = static_cast<uint32_t>(ads2i("$" + n.color, "ShipClass.CreateNozzles: " + unitName));
        lamp->SetColor(color);
        lamp->SetBaseIntensity(static_cast<float>(color >> 24) / 255.0f);
        if (!n.texture.empty()) lamp->SetTexture(n.texture);
        lamp->SetBaseSize(n.size);
        lamp->SetFrequency(n.frequency);
        lamp->SetRandomMode(n.percents * 0.01f);
      }
      // The jets' thickness waits on the jets themselves: the nozzle's size.
      lamp->SetSize(n.size);
    }
    // 3. A jet burns from the start.
    if (jet) SetJetEnabled(jets_.back().effectIndex, true);
  }
}

void NozzlesController::SetJetEnabled(const std::string& effectIndex, bool on) {
  for (TBRUFXStruct& e : jets_)
    if (TextEquals(e.effectIndex, effectIndex)) {
      e.enabled = on;
      if (e.jet) on ? e.jet->_Include(BRU_JETSTATE1) : e.jet->_Exclude(BRU_JETSTATE1);
      return;
    }
  ReportError("Undefined request (bruFX name=\"" + (unit_ ? unit_->GetName() : std::string()) + "\", FXIndex=\"" +
                  effectIndex + "\")",
              "mhl");
}

void NozzlesController::ReleaseJets(const std::vector<TBRUFXStruct>& list) {
  for (const TBRUFXStruct& e : list) {
    if (e.jet) e.jet->_Include(BRU_JETSTATE2);
    jets_.erase(std::remove_if(jets_.begin(), jets_.end(),
                               [&](const TBRUFXStruct& j) { return j.effectIndex == e.effectIndex && j.jet == e.jet; }),
                jets_.end());
  }
}

void NozzlesController::ReleaseLamps(const std::vector<TLampClass*>& list) {
  for (TLampClass* lamp : list) {
    if (lamp) lamp->MarkForRelease();
    lamps_.erase(std::remove(lamps_.begin(), lamps_.end(), lamp), lamps_.end());
  }
}

void NozzlesController::SetThrust(float lampFactor, float, float) {
  if (PoorEffects()) return;
  for (TLampClass* lamp : lamps_) lamp->ScaleIntensity(lampFactor);
}

void NozzlesController::SetJetsVisible(bool on) {
  for (TBRUFXStruct& e : jets_)
    if (e.jet) on ? e.jet->_Include(BRU_VISIBLE) : e.jet->_Exclude(BRU_VISIBLE);
}
