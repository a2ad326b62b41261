/*
 * Plays the key animation of one model object and draws it with a material of its own.
 * LoadFromMesh finds the model and animation tree, adds the render object, saves its material and
 * takes the duration from the first track. StartAnimation sets the clock, Tick advances it and
 * derives the phase from 0 at the start, and RenderSelf draws with the current material, which
 * callers can change between frames.
 */
#include "scene/RE_AnimatedObject.h"

#include <filesystem>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "scene/RE_Animator.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

void AnimatedObjClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("AnimatedObj");
  _Include(BRU_ANIMATED);
  animFlags_ = 0;
  time_ = duration_ = phase_ = 0;
}

TBaseRenderUnit* AnimatedObjClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  // The copy is made as class cls, which need not be an animated one, so the playback state is
  // carried over only if the cast succeeds.
  if (auto* a = dynamic_cast<AnimatedObjClass*>(c)) {
    a->animFlags_ = animFlags_;
    a->phase_ = phase_;
    a->time_ = time_;
    a->duration_ = duration_;
  }
  return c;
}

void AnimatedObjClass::LoadFromMesh(const std::string& key, const std::string& object, uint64_t options) {
  // 1-2. The model and its animation tree from the cache.
  const std::string path = EvalLuaString("mesh[" + LuaQuote(key) + "].path") + "/";
  CMTreeClass* model = GameModel(path + key + ".cm");
  if (!model) return;
  const std::string cma = CMAnimationFileName(path + key);
  // A separate animation file is optional; without it, or if it fails to load, the model's own
  // tree supplies the tracks.
  CMTreeClass* anim = GameFileExists(cma) ? GameModel(cma) : model;
  if (!anim) anim = model;
  SetCMTree(anim, false);
  // 3. The object.
  if (!model->GetGeomobject(object)) {
    ReportError("not cmtree.GetGeomobject(_GOName,pgeomobj): " + object, "mhl");
    return;
  }
  // 4. Its render object, material, matrix and key animation.
  TRenderObject* ro = model->CreateRO(object, 0, options);
  if (!ro) return;
  AddRenderObject(ro);
  CheckBlendStatus(ro, this);
  SaveRoMaterial();
  SetTransformMatrix(ro->Matrix);
  SetKeyAnimationFromCM(this, anim, object);
  // 5. The duration of the first track.
  if (!anim->AnimationTracks().empty()) {
    if (!anim->GetAnimationRoot()) {
      ReportError("CMAData.PAnimationRoot=nil", "mhl");
      return;
    }
    duration_ = FirstTrackDuration(anim);
  }
}

void AnimatedObjClass::SaveRoMaterial() {
  if (RenderObjectCount() == 0) return;
  TRenderObject* ro = GetFirstRO();
  ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr;
  if (!m) return;
  m->GetD3DMaterial(base_);
  // The current material starts equal to the saved one, so the object looks unchanged until
  // someone alters it.
  current_ = base_;
}

void AnimatedObjClass::GetROMaterialPointer(D3DMATERIAL9*& base, D3DMATERIAL9*& current) {
  if (RenderObjectCount() == 0) ReportError("AnimatedObjClass.GetROMaterialPointer: ROList=nil", "mhl");
  // Both pointers lead into this object, so they are valid only as long as it lives, and writes
  // through current show at the next draw.
  base = &base_;
  current = &current_;
}

TRenderObject* AnimatedObjClass::GetFirstRO() {
  return RenderObjectCount() > 0 ? dynamic_cast<TRenderObject*>(RenderObject(0)) : nullptr;
}

void AnimatedObjClass::SetMaterialIntensity(float x) {
  // The saved colours become white first, so x = 0.5 gives 0.5 in all four colours, alpha
  // included, whatever the model's material was.
  for (D3DCOLORVALUE* c : {&base_.Diffuse, &base_.Ambient, &base_.Specular, &base_.Emissive}) *c = {1, 1, 1, 1};
  const D3DCOLORVALUE* from[] = {&base_.Diffuse, &base_.Ambient, &base_.Specular, &base_.Emissive};
  D3DCOLORVALUE* to[] = {&current_.Diffuse, &current_.Ambient, &current_.Specular, &current_.Emissive};
  for (int i = 0; i < 4; ++i) *to[i] = {from[i]->r * x, from[i]->g * x, from[i]->b * x, from[i]->a * x};
}

void AnimatedObjClass::StartAnimation(float t) {
  animFlags_ |= AO_PLAYING;
  time_ = t;
}

void AnimatedObjClass::SetPaused(bool on) {
  if (on) animFlags_ |= AO_PAUSED;
  else animFlags_ &= ~AO_PAUSED;
}

void AnimatedObjClass::Tick(float ms) {
  // The pause flag is taken from the game's state at each tick, so a value set elsewhere lasts
  // only until the next one.
  SetPaused(GamePaused());
  if (animFlags_ & AO_PLAYING) {
    if (!(animFlags_ & AO_PAUSED)) time_ += ms * 0.001f;
    // With a duration of 0 this holds at the first tick, so a non-looping object without tracks
    // stops at once. A loop restarts at exactly 0 and drops any overshoot.
    if (time_ >= duration_) {
      if (animFlags_ & AO_LOOP) {
        time_ = 0;
      } else {
        if (animFlags_ & AO_RELEASEATEND) MarkForRelease();
        time_ = 1.0f;
        animFlags_ &= ~AO_PLAYING;
      }
    }
  }
  // A model without tracks has no duration: it stands at phase 0.
  phase_ = duration_ > 0 ? time_ / duration_ : 0.0f;
}

void AnimatedObjClass::RenderSelf() {
  if (!d3dd) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(4);
  PreRender();
  if (_Is(BRU_VISIBLE)) {
    DeviceSetRenderState(D3DRS_LIGHTING, TRUE);
    DeviceSetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    for (int32_t i = 0; i < RenderObjectCount(); ++i) {
      auto* ro = dynamic_cast<TRenderObject*>(RenderObject(i));
      if (!ro) continue;
      // The same material goes to slot 0 of each render object just before its draw.
      if (ROMaterialClass* m = ro->GetMaterial(0)) m->SetD3DMaterial(current_);
      ro->Draw();
    }
  }
  // This stands outside the visibility test because SetLights has run for hidden objects too.
  ClearDynamicLights();
}

void AnimatedObjClass::SetLights(uint64_t kindMask) { TBaseRenderUnit::SetLights(kindMask); }
