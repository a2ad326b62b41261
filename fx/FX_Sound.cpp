/*
 * Plays a sound in space and keeps it moving with whatever it follows. The template adds the file
 * to the sound engine once and its copies share the handle; SetFromDescStruct picks what to
 * follow, starts the sound and keeps the link to it. SmartTransform then feeds position and
 * velocity through that link. Message hears of the end of the sound or of the followed object and
 * sets done_, without which MarkForRelease ignores a sound that does not loop.
 */
#include "fx/FX_Sound.h"

#include <cmath>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "fx/FX_Random.h"
#include "render/RE_D3D.h"
#include "scene/RE_DynamicPosition.h"
#include "core/LuaEval.h"
#include "sound/SE_DynamicLink.h"
#include "sound/SE_SoundEngine.h"

namespace {

// Bit 4 of the high word of the option set: the sound stays where it is.
constexpr uint64_t kSoundHeld = BRU_HI(0x10);

// Asks for the engine first, so a program without one counts as sound off.
bool SoundOn() { return SoundEngine() && SoundEngine()->IsSoundEnabled(); }


}  // namespace

float SoundEffectSpeed(float speed) {
  if (speed == 0) return 0;
  // A speed of 300 gives 800 × 0.637 × 0.785, about 400; a speed of 1000 gives about 652.
  return 800.0f * (2.0f / 3.14f) * std::atan(speed / 300.0f);
}

void FXSoundClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  SetSortValue(1.01f + fxrandom::Unit() * 0.99f);
  _Include(BRU_FX | BRU_SOUND);
  followed_ = nullptr;
  link_ = nullptr;
  fileName_.clear();
  handle_ = -1;
  loop_ = false;
  done_ = false;
  minRange_ = 100, maxRange_ = 1000, priority_ = 1;
}

// The pointer is cleared before the unsubscribing, so a message sent back during that call would
// no longer match it.
void FXSoundClass::DropFollowed() {
  if (!followed_) return;
  TBaseRenderUnit* f = followed_;
  followed_ = nullptr;
  RemoveMutualSubscriber(f);
}

void FXSoundClass::DropSource() {
  IDynamicTargetPosition* s = PositionSource();
  SetPositionSourceObject(nullptr);
  if (s) RemoveMutualSubscriber(s);
}

void FXSoundClass::DropLink() {
  // The link stays subscribed: when this effect is freed it lets its sound
  // go (a looping sound stops there).
  link_ = nullptr;
}

void FXSoundClass::Free() {
  link_ = nullptr;
  DropFollowed();
  DropSource();
  FXBaseClass::Free();
}

bool FXSoundClass::DiscardBRU() {
  DropSource();
  DropLink();
  return FXBaseClass::DiscardBRU();
}

void FXSoundClass::MarkForRelease() {
  // Otherwise the request is dropped, not remembered: it has to be made again once done_ is set.
  if (loop_ || done_) FXBaseClass::MarkForRelease();
}

void FXSoundClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS || code == 2) {
    if (SameObject(sender, link_)) {
      // The sound has ended: nothing is left to follow.
      link_ = nullptr;
      // done_ has to be set before the request, or a sound that does not loop would refuse it.
      done_ = true;
      MarkForRelease();
    } else if (SameObject(sender, followed_) || SameObject(sender, PositionSource())) {
      // The sender is just forgotten here, with no unsubscribing. A lost target below goes through
      // DropSource, which also ends the subscription.
      if (SameObject(sender, followed_)) followed_ = nullptr;
      else SetPositionSourceObject(nullptr);
      done_ = true;
      MarkForRelease();
    }
  } else if (code == EM_TARGET_LOST && SameObject(sender, PositionSource())) {
    DropSource();
    done_ = true;
    MarkForRelease();
  }
  FXBaseClass::Message(sender, code, param);
}

TBaseRenderUnit* FXSoundClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  // Callers must expect null here, as sound can be switched off after the templates were built.
  if (!SoundOn()) return nullptr;
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* s = dynamic_cast<FXSoundClass*>(c);
  if (!s) return c;
  s->fileName_ = fileName_;
  s->handle_ = handle_;
  s->minRange_ = minRange_, s->maxRange_ = maxRange_;
  s->priority_ = priority_;
  // A copy of a looping sound knows it loops: asked to go, it goes, and the
  // loop with it, rather than playing on for good with a slot of the channel.
  s->loop_ = loop_;
  return c;
}

void FXSoundClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  auto integer = [&](const char* key, int32_t fallback) {
    const std::string v = value(key);
    return v.empty() ? fallback : ads2i(v, "FXSoundClass.CreateFromLua: " + name + ": " + key);
  };
  fileName_ = value("name");
  // Loops for the value 1 and nothing else; a missing key falls back to -1 and plays once.
  loop_ = integer("loop", -1) == 1;
  priority_ = integer("priority", 1);
  minRange_ = integer("minrange", 100);
  maxRange_ = integer("maxrange", 1000);
  // Without a sound engine at this moment handle_ keeps the -1 from Init, and copies inherit it.
  if (SoundEngine()) handle_ = SoundEngine()->Add(sgSpace, DataRoot + fileName_, 0, 0, "", loop_);
}

void FXSoundClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) return;
  // A position source wins over a target; when both are given the target is not followed.
  if (auto* source = dynamic_cast<IDynamicTargetPosition*>(d->sound.positionSource)) {
    SetPositionSourceObject(source);
    AddMutualSubscriber(source);
  } else if (d->sound.target) {
    followed_ = d->sound.target;
    AddMutualSubscriber(followed_);
  }
  ISoundObjectController* link = nullptr;
  if (SoundEngine()) SoundEngine()->Play3DSound(sgSpace, handle_, minRange_, maxRange_, priority_, this, &link);
  link_ = link;
  // A sound that could not start has nothing to wait for.
  if (!link_) done_ = true;
  // A parent "ship", a template "hum" and the id 1F give "ship.hum_1F".
  SetName((Parent() ? Parent()->GetName() : std::string()) + "." + GetName() + "_" + GetHexID());
  // Hands over the first position at once instead of leaving it to the next transform pass.
  SmartTransform(Parent() ? &Parent()->WorldMatrix() : nullptr);
}

void FXSoundClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  FXBaseClass::SmartTransform(parentWorld);
  if (!link_ || _Is2(kSoundHeld) || _Is(BRU_MARKEDFORRELEASE)) return;
  // A position source gives its velocity as it is; a followed unit's speed goes through
  // SoundEffectSpeed further down.
  if (IDynamicTargetPosition* source = PositionSource()) {
    D3DXVECTOR3 at(0, 0, 0), v(0, 0, 0);
    source->GetPosition(at);
    source->GetVelocity(v);
    link_->SetPositionAndVelocity(at, v);
    return;
  }
  if (!followed_) return;
  D3DXVECTOR3 at;
  followed_->GetPosition(at);
  // FXShieldClass::Init sets this flag: a sound under a shield flash follows the place but is
  // given no velocity.
  if (Parent() && Parent()->_Is(BRU_SHIELD)) {
    link_->SetPositionAndVelocity(at, D3DXVECTOR3(0, 0, 0));
    return;
  }
  IBRUPhysicUnit* bpu = BPUOf(followed_);
  // A followed unit without a physics unit gets no update at all, not even of the position.
  if (!bpu) return;
  D3DXVECTOR3 direction(0, 0, 0);
  float speed = 0;
  bpu->GetVelocity(nullptr, &direction, &speed);
  link_->SetPositionAndVelocity(at, direction * SoundEffectSpeed(speed));
}

void FXSoundClass::RenderSelf() {
  if (d3dd) d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  PreRender();
}
