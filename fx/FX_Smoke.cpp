/*
 * Emits particles at a moving point until it is told to stop, then waits for the last of them to
 * vanish. SetFromDescStruct ties a copy to its position source, finds the particle template and
 * joins the global updater, whose _Tick calls run the emission timer. MarkForRelease just sets
 * stopped_; _Tick does the real release once no live particle is left among the children. The
 * source may be made for this smoke or belong to a carrier, and ownSource_ records which, as it
 * decides whether a subscription must be undone.
 */
#include "fx/FX_Smoke.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/RE_Updater.h"
#include "core/misc.h"
#include "fx/FX_Particles.h"
#include "fx/FX_Random.h"
#include "render/RE_D3D.h"
#include "render/RE_TEngine.h"
#include "scene/RE_DynamicPosition.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

void FXSmokeClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  // Smoke sorts between 2.01 and 3.0, behind the bursts.
  SetSortValue(2.01f + fxrandom::Unit() * 0.99f);
  _Include(BRU_FX | BRU_BLENDED);
  timer_ = interval_ = 0;
  stopped_ = false;
  ownSource_ = false;
}

// The source is read before the pointer is cleared, since it is still needed for the
// unsubscribing. A carrier was subscribed to in SetFromDescStruct and is released from that here.
void FXSmokeClass::DropSource() {
  IDynamicTargetPosition* s = PositionSource();
  SetPositionSourceObject(nullptr);
  // A source made for the smoke releases itself with the smoke.
  if (s && !ownSource_) RemoveMutualSubscriber(s);
  ownSource_ = false;
}

// An exception while the source is dropped is reported and goes no further, so the base class
// still frees its part.
void FXSmokeClass::Free() {
  try {
    DropSource();
  } catch (const std::exception&) {
    ReportError("FXSmokeClass.Free AV", "mhl");
  }
  FXBaseClass::Free();
}

// Leaves the updater first, so that no _Tick reaches a discarded smoke. The cast gives the same
// interface pointer that AddClient received.
bool FXSmokeClass::DiscardBRU() {
  if (GlobalUpdater()) GlobalUpdater()->RemoveClient(static_cast<IUpdatableInterface*>(this));
  return FXBaseClass::DiscardBRU();
}

void FXSmokeClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  IDynamicTargetPosition* s = PositionSource();
  // Compared through GetSelf because two interface pointers to one object can differ. A lost
  // target still exists and is unsubscribed from; for a sender that is going away just the pointer
  // is cleared.
  if ((code == EM_SENDER_IS_NO_LONGER_EXISTS || code == EM_TARGET_LOST) && s && sender &&
      s->GetSelf() == sender->GetSelf()) {
    if (code == EM_TARGET_LOST) DropSource();
    else SetPositionSourceObject(nullptr);
  }
  FXBaseClass::Message(sender, code, param);
}

// The position source is not passed on: a copy gets its own in SetFromDescStruct.
TBaseRenderUnit* FXSmokeClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* s = dynamic_cast<FXSmokeClass*>(c);
  if (!s) return c;
  s->mode_ = mode_;
  s->stopped_ = stopped_;
  s->throw_ = throw_;
  s->particleTemplate_ = particleTemplate_;
  s->timer_ = timer_, s->interval_ = interval_;
  return c;
}

void FXSmokeClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  const std::string context = "FXSmokeClass.CreateFromLua: " + name + ": ";
  throw_.Read(name, context);
  const float frequency = ads2f(value("frequency"), context + "frequency");
  // No particles per second would be an endless interval.
  if (!(frequency > 0)) {
    ReportError(context + "frequency must be above 0: " + value("frequency"), "mhl");
    return;
  }
  // Seconds between particles. A frequency of 30 gives 0.033 s, but in steps of 20 ms the timer
  // runs out at every second step, which makes 25 a second. Above 50 nothing is gained, as a step
  // emits one particle at most.
  interval_ = 1.0f / frequency;
}

void FXSmokeClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) return;
  // A copy, because the position and the sound's source are filled in below and the caller's
  // structure is const.
  FXDescrStruct desc = *d;
  if (d->smoke.target) {
    SetPositionSourceObject(DynamicPositionClass::Init(this, d->smoke.helper, d->smoke.target));
    ownSource_ = true;
  } else {
    auto* carrier = dynamic_cast<IDynamicTargetPosition*>(d->smoke.carrier);
    if (!carrier) {
      ReportError("FXSmokeClass.SetFromDescStruct: FCarrier=nil: invalid params", "mhl");
      return;
    }
    SetPositionSourceObject(carrier);
    AddMutualSubscriber(carrier);
  }
  if (IDynamicTargetPosition* source = PositionSource()) source->GetPosition(desc.smoke.position);
  SetPosition(desc.smoke.position);
  // The particle template is looked up once and kept on the template too.
  if (!particleTemplate_ && !throw_.particleName.empty()) {
    particleTemplate_ = FindFXTemplate(this, throw_.particleName);
    if (auto* t = dynamic_cast<FXSmokeClass*>(GetTemplate())) t->particleTemplate_ = particleTemplate_;
  }
  desc.sound.positionSource = PositionSource();
  // The sounds go to the engine root and not under the smoke, whose children _Tick expects to be
  // particles.
  SpawnSounds(EngineRoot(), &desc);
  // Joined last, when source and template are in place for the first step. A smoke without a
  // carrier returned earlier and gets no steps.
  if (GlobalUpdater()) GlobalUpdater()->AddClient(static_cast<IUpdatableInterface*>(this));
}

void FXSmokeClass::MarkForRelease() { stopped_ = true; }

void FXSmokeClass::_Tick(float ms) {
  // A pause holds back the timer and the release check alike.
  if (GamePaused()) return;
  timer_ -= ms * 0.001f;
  if (timer_ <= 0) {
    if (!stopped_) AddParticle(fxrandom::Direction());
    timer_ = interval_;
  }
  bool empty = true;
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children) {
      if (!c) continue;
      if (!IsExactClass(c, &FXParticleClass::NewUnit)) {
        ReportError("FXSmokeClass._Tick: bru.ClassType<>FXParticleClass", "mhl");
        // A child of another class ends the step before the release below, so such a smoke stays.
        return;
      }
      if (!c->_Is(BRU_MARKEDFORRELEASE)) empty = false;
    }
  // Stopped with its last particle gone (or with none ever emitted): it goes.
  if (stopped_ && empty) FXBaseClass::MarkForRelease();
}

void FXSmokeClass::AddParticle(const D3DXVECTOR3& direction) {
  if (!particleTemplate_) {
    ReportError("FXSmokeClass.AddParticle: ParticleTemplate=nil", "mhl");
    return;
  }
  IDynamicTargetPosition* source = PositionSource();
  if (!source) return;
  FXDescrStruct d;
  source->GetPosition(d.particle.position);
  // The particle is given the source's full position, so the smoke itself is put at the origin
  // before the spawn.
  SetPosition(D3DXVECTOR3(0, 0, 0));
  auto* p = dynamic_cast<FXParticleClass*>(SpawnEffect(particleTemplate_, &d));
  if (!p) return;
  p->SetRenderMode(mode_);
  throw_.Apply(p, direction);
}

void FXSmokeClass::RenderSelf() {
  TBaseRenderUnit* parent = Parent();
  IDynamicTargetPosition* source = PositionSource();
  if (source && parent && parent != EngineRoot()) {
    D3DXVECTOR3 at;
    source->GetPosition(at);
    SetPosition(at);
    SmartTransform(&parent->WorldMatrix());
  }
  if (d3dd) d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  PreRender();
}
