/*
 * Holds one set of fog parameters and turns it into render-state entries at a states manager. The
 * Add methods, NextMode and FogLoadFromLua change the fields, and Apply submits the current values
 * under this object's own tag after removing the old ones. Init must come first, as without a
 * manager Apply and Remove do nothing. The object subscribes to both the manager and its owner,
 * and releases itself when the manager goes away.
 */
#include "render/RE_Fog.h"

#include <cstdio>
#include <cstring>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "core/LuaEval.h"

namespace {
// Direct3D takes float states as raw bits in a DWORD: 1.0f becomes 0x3F800000, not 1.
DWORD Bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}
}  // namespace

HRESULT FogClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IFogOperationsInterface) {
    *out = static_cast<IFogOperationsInterface*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void FogClass::Init(IRenderStatesInterface* states, INameInterface* owner) {
  if (!states) {
    ReportError("FogClass.Init: _fRSManager = nil", "mhl");
    return;
  }
  states_ = states;
  owner_ = owner;
  states_->AddSubscriber(this);
  if (owner_) owner_->AddSubscriber(this);
}

void FogClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  TEngineObject::Message(sender, code, param);
  if (code != EM_SENDER_IS_NO_LONGER_EXISTS) return;
  // The fog has no use without its manager; the IsReleased check keeps it from being released
  // twice.
  if (ClearRefIfSame(sender, states_) && !IsReleased()) Release();
  ClearRefIfSame(sender, owner_);
}

void FogClass::Free() {
  if (states_) states_->RemoveSubscriber(this);
  if (owner_) owner_->RemoveSubscriber(this);
  states_ = nullptr;
  owner_ = nullptr;
  TEngineObject::Free();
}

// The object's id in the tag lets Remove pick out the set states of this fog.
std::string FogClass::Tag() { return "fog" + GetHexID(); }

std::string FogClass::OwnerName() { return owner_ ? owner_->GetName() : std::string(); }

void FogClass::Remove() {
  if (!states_) return;
  const std::string tag = Tag();
  states_->RemoveSetStatesByName(tag);
  states_->RemoveRestoreStatesByName(tag);
}

void FogClass::Apply() {
  if (!states_) return;
  Remove();
  const std::string tag = Tag();
  states_->AddSetState(D3DRS_FOGENABLE, 0xFFFFFFFF, tag);
  states_->AddSetState(D3DRS_FOGCOLOR, color_, tag);
  states_->AddSetState(D3DRS_FOGVERTEXMODE, mode_, tag);
  // Table fog is off so that the vertex mode above is the one in force.
  states_->AddSetState(D3DRS_FOGTABLEMODE, D3DFOG_NONE, tag);
  states_->AddSetState(D3DRS_FOGSTART, Bits(start_), tag);
  states_->AddSetState(D3DRS_FOGEND, Bits(end_), tag);
  states_->AddSetState(D3DRS_FOGDENSITY, Bits(density_), tag);
  states_->AddRestoreState(D3DRS_FOGENABLE, 0, "fog");
}

// Cycles none, linear, exp, exp2 and back to none; a value outside these also becomes none.
void FogClass::NextMode() {
  switch (mode_) {
    case D3DFOG_NONE: mode_ = D3DFOG_LINEAR; break;
    case D3DFOG_LINEAR: mode_ = D3DFOG_EXP; break;
    case D3DFOG_EXP: mode_ = D3DFOG_EXP2; break;
    default: mode_ = D3DFOG_NONE; break;
  }
  Apply();
}

void FogClass::AddDensity(float x) {
  density_ += x;
  Apply();
}

void FogClass::AddDistance(float x) {
  end_ += x;
  Remove();
  Apply();
}

void FogClass::FogLoadFromLua(const std::string& m, const std::string& sub) {
  const std::string prefix = "mesh[" + LuaQuote(m) + "]." + sub;
  // Nothing in the script leaves the current fog untouched, whereas fogEnable 0 takes it away.
  if (ScriptLength(prefix) == "0") return;
  if (EvalLuaString(prefix + ".fogEnable") == "0") {
    Remove();
    return;
  }
  const std::string context = "FogClass.FogLoadFromLua: " + OwnerName();
  const std::string dist = EvalLuaString(prefix + ".fogDist");
  // An empty value keeps the field's present setting, here and below.
  if (!dist.empty()) end_ = ads2f(dist, context + ", DistEnd");
  const std::string mode = EvalLuaString(prefix + ".fogMode");
  if (!mode.empty()) {
    if (mode == "exp") mode_ = D3DFOG_EXP;
    else if (mode == "exp2") mode_ = D3DFOG_EXP2;
    else if (mode == "linear") mode_ = D3DFOG_LINEAR;
    else if (mode == "none") mode_ = D3DFOG_NONE;
    else {
      ReportError(context + ", FogType", "mhl");
      return;
    }
  }
  const std::string density = EvalLuaString(prefix + ".fogDensity");
  if (!density.empty()) density_ = ads2f(density, context + ", fogDensity");
  const std::string color = EvalLuaString(prefix + ".fogColor");
  // The script gives bare digits: FF8000 is passed on as $FF8000.
  if (!color.empty()) color_ = static_cast<DWORD>(ads2i("$" + color, context + ", fogColor"));
  // The threshold holds for linear fog too: with a density of 0.00001 or less the values are
  // stored but not submitted.
  if (density_ > 0.00001f) Apply();
}

void FogClass::DumpToLog() {
  char buf[256];
  std::snprintf(buf, sizeof buf, "FogType: %d, Color: %.8X, DistStart: %e, DistEnd: %e, Density: %e, obj: ",
                static_cast<int>(mode_), static_cast<unsigned>(color_), static_cast<double>(start_),
                static_cast<double>(end_), static_cast<double>(density_));
  WriteLog(buf + OwnerName());
}
