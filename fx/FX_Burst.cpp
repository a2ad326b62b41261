/*
 * Throws a set number of particles from one place and lives until none of them is left. A template
 * reads its settings from the script and passes them to its copies; either SetFromDescStruct or
 * SetFromDescStruct2 then picks a position source and ends in Start, which places the burst,
 * throws the particles and plays the sounds. Afterwards Tick and RenderSelf call Place to keep the
 * burst on its source. ownSource_ records whether that source was made for the burst, which
 * decides whether DropSource has to unsubscribe from it.
 */
#include "fx/FX_Burst.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Random.h"
#include "fx/FX_Spawn.h"
#include "core/GameIniTable.h"
#include "render/RE_TEngine.h"
#include "scene/RE_DynamicPosition.h"
#include "core/LuaEval.h"

void FXBurstClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  // Bursts sort among themselves between 1.01 and 2.0.
  SetSortValue(1.01f + fxrandom::Unit() * 0.99f);
  _Include(BRU_FX | BRU_BLENDED | BRU_BURST);
  notAttached_ = false;
  anchor_ = nullptr;
  ownSource_ = false;
}

void FXBurstClass::DropSource() {
  IDynamicTargetPosition* s = PositionSource();
  SetPositionSourceObject(nullptr);
  // A source made for the burst releases itself with the burst.
  if (s && !ownSource_) RemoveMutualSubscriber(s);
  ownSource_ = false;
}

void FXBurstClass::Free() {
  try {
    DropSource();
    anchor_ = nullptr;
  } catch (const std::exception&) {
    ReportError("FXBurstClass.Free AV", "mhl");
  }
  FXBaseClass::Free();
}

void FXBurstClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) {
    IDynamicTargetPosition* s = PositionSource();
    // s is a local copy, so clearing it does not reach the stored source, which needs its own
    // reset. With the source gone, Place returns early and the burst stays where it last was.
    if (ClearRefIfSame(sender, s)) SetPositionSourceObject(nullptr);
    ClearRefIfSame(sender, anchor_);
  }
  FXBaseClass::Message(sender, code, param);
}

TBaseRenderUnit* FXBurstClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* b = dynamic_cast<FXBurstClass*>(c);
  if (!b) return c;
  // The particle template is looked up once, on the template, and shared.
  if (!particleTemplate_ && !throw_.particleName.empty())
    particleTemplate_ = FindFXTemplate(this, throw_.particleName);
  b->count_ = count_;
  b->throw_ = throw_;
  b->notAttached_ = notAttached_;
  b->particleTemplate_ = particleTemplate_;
  return c;
}

void FXBurstClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  const std::string context = "FXBurstClass.CreateFromLua: " + name + ": ";
  count_ = ads2i(value("numParticles"), context + "numParticles");
  throw_.Read(name, context);
  // Only the exact text 1 sets this; a missing entry or any other text leaves the burst attached.
  notAttached_ = value("notattached") == "1";
}

void FXBurstClass::SetFromDescStruct(const FXDescrStruct* d) {
  // A burst turned away here has thrown no particles, so its first Tick finds no children and
  // marks it for release.
  if (!d || IniParamInt("poorfx") == 1) return;
  auto* initiator = dynamic_cast<IDynamicTargetPosition*>(d->burst.initiator);
  if (notAttached_) {
    // 1. It stays where it started: a helper of the engine root marks the place.
    D3DXVECTOR3 at(0, 0, 0);
    if (d->burst.target) {
      d->burst.target->GetPosition(at);
    } else if (initiator) {
      initiator->GetPosition(at);
    } else {
      ReportError("FXBurstClass.SetFromDescStruct: FInitiator=nil: invalid params 2", "mhl");
      return;
    }
    TEngineClass* root = EngineRoot();
    anchor_ = root ? root->AddHelper("!attached", at) : nullptr;
    if (!anchor_) return;
    // The subscription lets Message clear anchor_ if the helper goes first; otherwise Tick could
    // use a dead pointer.
    AddMutualSubscriber(anchor_);
    SetPositionSource(anchor_);
    ownSource_ = true;
  } else if (d->burst.target) {
    // 2. On the target's named helper.
    SetPositionSourceObject(DynamicPositionClass::Init(this, d->burst.helper, d->burst.target));
    ownSource_ = true;
    Place();
  } else {
    // 3. On the initiator, which must know its unit.
    if (!initiator) {
      ReportError("FXBurstClass.SetFromDescStruct: FInitiator=nil: invalid params 1", "mhl");
      return;
    }
    TBaseRenderUnit* unit = nullptr;
    if (!initiator->GetUnit(unit)) {
      ReportError("FXBurstClass.SetFromDescStruct: not FInitiator.GetObject(bru)", "mhl");
      return;
    }
    SetPositionSourceObject(initiator);
    AddMutualSubscriber(initiator);
  }
  Start(*d);
}

void FXBurstClass::SetFromDescStruct2(IEngineObject* configuration) {
  if (!configuration || IniParamInt("poorfx") == 1) return;
  IDynamicTargetPosition* source = nullptr;
  if (configuration->QueryInterface(IID_IFXInitiator, reinterpret_cast<void**>(&source)) != S_OK || !source) {
    ReportError("FXBurstClass.SetFromDescStruct: _fConfig.QueryInterface(IID_IFXInitiator, FInitiator)", "mhl");
    return;
  }
  // The configuration made it with the burst as its carrier.
  SetPositionSourceObject(source);
  ownSource_ = true;
  TBaseRenderUnit* unit = nullptr;
  if (notAttached_ && source->GetUnit(unit)) anchor_ = unit;
  if (anchor_) AddMutualSubscriber(anchor_);
  Place();
  Start(FXDescrStruct{});
}

// The description is taken by value because the position and the sound source are written into it,
// which leaves the caller's own untouched. Without a source, the position it came with is used.
void FXBurstClass::Start(FXDescrStruct d) {
  // 4. The burst moves to its source, throws its particles and plays its
  // sounds with the source.
  IDynamicTargetPosition* source = PositionSource();
  if (source) source->GetPosition(d.burst.position);
  SetPosition(d.burst.position);
  // The burst's matrix is brought up to date before the particles are thrown, as they are its
  // children and start from its place.
  if (Parent()) SmartTransform(&Parent()->WorldMatrix());
  AddParticles();
  d.sound.positionSource = source;
  SpawnSounds(EngineRoot(), &d);
}

void FXBurstClass::AddParticles() {
  // A missing template ends only the throwing: Start goes on to play the sounds, and the next Tick
  // ends the childless burst.
  if (!particleTemplate_) {
    ReportError("FXBurstClass.AddParticle: ParticleTemplate=nil", "mhl");
    return;
  }
  for (int32_t i = 0; i < count_; ++i) {
    auto* p = dynamic_cast<FXParticleClass*>(SpawnEffect(particleTemplate_, nullptr));
    if (!p) return;
    // The zero is relative to the burst, so each particle starts at its centre and gets its own
    // random direction.
    p->SetPosition(D3DXVECTOR3(0, 0, 0));
    throw_.Apply(p, fxrandom::Direction());
  }
}

void FXBurstClass::Place() {
  IDynamicTargetPosition* source = PositionSource();
  if (!source) return;
  D3DXVECTOR3 at;
  source->GetPosition(at);
  TBaseRenderUnit* parent = Parent();
  if (!parent || parent == EngineRoot()) {
    // Directly under the root the source's position is the world position.
    SetPosition(at);
    SmartTransform(nullptr);
    return;
  }
  SetPosition(at);
  SmartTransform(&parent->WorldMatrix());
}

void FXBurstClass::Tick(float ms) {
  FXBaseClass::Tick(ms);
  // Every particle gone, or none ever thrown: the burst is over.
  const auto* children = Children();
  // Children already marked for release do not count as alive, so the burst need not wait until
  // they are removed.
  bool empty = true;
  if (children)
    for (TBaseRenderUnit* c : *children)
      if (c && !c->_Is(BRU_MARKEDFORRELEASE)) empty = false;
  if (empty && !_Is(BRU_MARKEDFORRELEASE)) {
    MarkForRelease();
    if (notAttached_ && anchor_) anchor_->MarkForRelease();
  }
  Place();
}

void FXBurstClass::RenderSelf() {
  // The source may have moved since the last Tick, so the burst is placed again just before
  // drawing to keep it from trailing behind.
  Place();
  PreRender();
}
