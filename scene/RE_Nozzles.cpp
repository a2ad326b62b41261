/*
 * Builds and drives a craft's nozzle effects: CreateNozzles turns mesh entries into jets and
 * lamps, kept in two lists that the other methods walk. A jet entry carries a text index, by which
 * SetJetEnabled finds it, and a jet pointer that may be null, so code walking the list tests the
 * pointer first. Message clears that pointer when a jet goes away, which relies on the mutual
 * subscription made in AddJetEntry. The poor-effects setting suppresses the lamps and the thrust
 * scaling, but not the jets themselves.
 */
#include "scene/RE_Nozzles.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "core/misc.h"
#include "core/GameIniTable.h"
#include "render/RE_Effects.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Lamp.h"

namespace {

bool PoorEffects() { return IniParamInt("poorfx") == 1; }

}  // namespace

NozzlesController::NozzlesController(TBaseRenderUnit* unit) : unit_(unit) {
  if (unit_) AddMutualSubscriber(unit_);
}

// The entry of a vanished jet stays in the list with a null pointer, so its index can still be
// switched without a report.
void NozzlesController::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    const TEngineObject* self = sender->GetSelf();
    if (unit_ && self == unit_) unit_ = nullptr;
    for (TBRUFXStruct& e : jets_)
      if (e.jet && e.jet == self) e.jet = nullptr;
  }
  TEngineObject::Message(sender, code, param);
}

void NozzlesController::Free() {
  ReleaseJets(jets_);
  TEngineObject::Free();
}

// An entry without a jet is stored too: the index stays known to SetJetEnabled although there is
// nothing to subscribe to.
void NozzlesController::AddJetEntry(const TBRUFXStruct& entry) {
  jets_.push_back(entry);
  if (entry.jet) AddMutualSubscriber(entry.jet);
}

// Stops at the first nozzle that fails; those built before it stay. An exception, for example from
// reading a number, ends the loop the same way after a report.
void NozzlesController::CreateNozzles(const std::vector<MeshNozzle>& nozzles) {
  if (!unit_) return;
  const std::string unitName = unit_->GetName();
  try {
    for (size_t i = 0; i < nozzles.size(); ++i)
      if (!CreateNozzle(nozzles[i], i + 1)) return;
  } catch (const std::exception&) {
    ReportError("ShipClass.CreateNozzles: " + unitName, "mhl");
  }
}

bool NozzlesController::CreateNozzle(const MeshNozzle& n, size_t place) {
  const std::string unitName = unit_->GetName();
  TBaseRenderUnit* helper = nullptr;
  // A missing helper is an error only for a nozzle that names an effect. Without an effect the
  // lamp is still made and sits at (0, 0, 0).
  const bool hasHelper = unit_->GetHelper(n.helperName, helper);
  TBaseRenderUnit* jet = nullptr;
  // 1. The jet.
  if (!n.fxName.empty()) {
    // The place makes the index differ between nozzles sharing a helper: "noz" in second place
    // becomes "noz2".
    TBRUFXStruct entry{n.fxName, n.helperName + std::to_string(place), n.helperName, false, nullptr};
    if (!hasHelper) {
      ReportError("ShipClass.CreateNozzles: " + unitName + ": GetHelper(" + n.helperName + ",fxdesc.JetBRU)", "mhl");
      return false;
    }
    // No jet for a template name the finder does not know (it reports the
    // name) or while no template is loaded: ships built before the scripts
    // load their effect templates get their glows and no jets.
    if (TBaseRenderUnit* templ = FindNozzleJetTemplate(n.fxName)) {
      FXDescrStruct d;
      d.jet.carrier = helper;
      if (TBaseRenderUnit* root = unit_->GetRoot()) jet = root->SpawnEffect(templ, &d);
      if (jet) {
        jet->SetName(unitName + "_" + unit_->GetHexID() + ".fxjet_" + jet->GetHexID());
        if (!dynamic_cast<INozzleJet*>(jet)) {
          ReportError("ShipClass.CreateNozzles: fxjet.ClassType<>FXJetClass", "mhl");
          return false;
        }
        unit_->AddMutualSubscriber(jet);
      }
    }
    entry.jet = jet;
    AddJetEntry(entry);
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
      // The top byte of the colour doubles as the base intensity: 0x80FF8000 gives 128 / 255,
      // about 0.5.
      const auto color = static_cast<uint32_t>(ads2i("$" + n.color, "ShipClass.CreateNozzles: " + unitName));
      lamp->SetColor(color);
      lamp->SetBaseIntensity(static_cast<float>(color >> 24) / 255.0f);
      if (!n.texture.empty()) lamp->SetTexture(n.texture);
      lamp->SetBaseSize(n.size);
      lamp->SetFrequency(n.frequency);
      lamp->SetRandomMode(n.percents * 0.01f);
    }
    // The glow covers the jet's width; without a jet, the nozzle's size.
    lamp->SetSize(jet ? dynamic_cast<INozzleJet*>(jet)->GetThickness() * 1.5f : n.size);
  }
  // 3. A jet burns from the start.
  if (jet) SetJetEnabled(jets_.back().effectIndex, true);
  return true;
}

void NozzlesController::SetJetEnabled(const std::string& effectIndex, bool on) {
  for (TBRUFXStruct& e : jets_)
    if (TextEquals(e.effectIndex, effectIndex)) {
      // The wish is recorded even when the entry has no jet. The search ends at the first matching
      // index.
      e.enabled = on;
      if (e.jet) on ? e.jet->_Include(BRU_JETSTATE1) : e.jet->_Exclude(BRU_JETSTATE1);
      return;
    }
  ReportError("Undefined request (bruFX name=\"" + (unit_ ? unit_->GetName() : std::string()) + "\", FXIndex=\"" +
                  effectIndex + "\")",
              "mhl");
}

void NozzlesController::ReleaseJets(const std::vector<TBRUFXStruct>& list) {
  const std::vector<TBRUFXStruct> released = list;  // may be this controller's own list
  for (const TBRUFXStruct& e : released) {
    if (e.jet) {
      e.jet->_Include(BRU_JETSTATE2);
      RemoveMutualSubscriber(e.jet);
    }
    // Index and pointer must both match, so an entry with the same index but another jet survives.
    jets_.erase(std::remove_if(jets_.begin(), jets_.end(),
                               [&](const TBRUFXStruct& j) { return j.effectIndex == e.effectIndex && j.jet == e.jet; }),
                jets_.end());
  }
}

// Erasing goes by pointer, so a null in the list is simply removed without a release call.
void NozzlesController::ReleaseLamps(const std::vector<TLampClass*>& list) {
  const std::vector<TLampClass*> released = list;  // may be this controller's own list
  for (TLampClass* lamp : released) {
    if (lamp) lamp->MarkForRelease();
    lamps_.erase(std::remove(lamps_.begin(), lamps_.end(), lamp), lamps_.end());
  }
}

void NozzlesController::SetThrust(float lampFactor, float lifeTimeFactor, float spawnFactor) {
  if (PoorEffects()) return;
  // The cast of a null jet yields null, which skips entries that have no jet before their flags
  // are read.
  for (const TBRUFXStruct& e : jets_)
    if (auto* jet = dynamic_cast<INozzleJet*>(e.jet); jet && e.jet->_Is(BRU_JET)) {
      jet->ScaleSpawnTimeDelta(spawnFactor);
      jet->ScaleLifeTime(lifeTimeFactor);
    }
  for (TLampClass* lamp : lamps_) lamp->ScaleIntensity(lampFactor);
}

// Touches the visible flag alone; the enabled state and the lamps stay as they are.
void NozzlesController::SetJetsVisible(bool on) {
  for (TBRUFXStruct& e : jets_)
    if (e.jet) on ? e.jet->_Include(BRU_VISIBLE) : e.jet->_Exclude(BRU_VISIBLE);
}
