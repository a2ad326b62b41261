/*
 * Plays one key track of a model on a render unit. SetKeyAnimationFromCM resolves a name to a
 * track, drops the unit's old animation and attaches a SimpleKeyAnimationClass, whose constructor
 * enters it in the global updater. Each update then runs Advance, which moves the time, picks a
 * key and hands its matrix to the unit. The track stays the property of the model tree, so the
 * tree has to outlive the animations that play it.
 */
#include "scene/RE_Animator.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "render/CMParser.h"
#include "core/RE_Pause.h"

namespace {

// The track of the first object of that name, in the tree's lookup order;
// found is false when no object has the name.
const CMAnimationTrackStruct* ObjectTrack(const CMTreeClass& tree, const std::string& name, bool& found) {
  found = true;
  if (const GeomObjStruct* g = tree.GetGeomobject(name)) return g->animationTrack.get();
  if (const CMHelperStruct* h = tree.GetHelper(name)) return h->animationTrack.get();
  if (const CMLightStruct* l = tree.GetLight(name)) return l->animationTrack.get();
  if (const CMCameraStruct* c = tree.FindCamera(name)) return c->animationTrack.get();
  found = false;
  return nullptr;
}

// The slot is emptied before the release, so the unit never holds a pointer to a released
// component.
void DropKeyAnimation(TBaseRenderUnit* unit) {
  IBRUComponent* old = unit->GetKeyAnimation();
  unit->SetKeyAnimation(nullptr);
  if (old) old->GetSelf()->Release();
}

}  // namespace

int32_t TrackSpan(const CMAnimationTrackStruct* track) {
  // Frames 10 to 25.7 give 15; the fraction is cut, not rounded.
  return track ? static_cast<int32_t>(std::trunc(track->endFrame - track->startFrame)) : 0;
}

float FirstTrackDuration(const CMTreeClass* tree) {
  if (!tree || tree->AnimationTracks().empty()) return 0;
  const CMAnimationTrackStruct& t = tree->AnimationTracks().front();
  // Unlike TrackSpan this keeps fractions of a frame: 0 to 45 gives 1.5 seconds.
  return (t.endFrame - t.startFrame) / kKeyFramesPerSecond;
}

SimpleKeyAnimationClass::SimpleKeyAnimationClass(TBaseRenderUnit* carrier, const std::string& name)
    : ClamClass(carrier), unit_(carrier), name_(name) {
  if (GlobalUpdater()) GlobalUpdater()->AddClient(static_cast<IUpdatableInterface*>(this));
}

HRESULT SimpleKeyAnimationClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IUpdatableInterface) {
    *out = static_cast<IUpdatableInterface*>(this);
    return S_OK;
  }
  return ClamClass::QueryInterface(iid, out);
}

void SimpleKeyAnimationClass::LeaveUpdater() {
  // The same base pointer the constructor registered; with several bases, another cast could yield
  // a different address. The HasClient test lets CarrierLost and Free both come here.
  IEngineObject* self = static_cast<IUpdatableInterface*>(this);
  if (GlobalUpdater() && GlobalUpdater()->HasClient(self)) GlobalUpdater()->RemoveClient(self);
}

void SimpleKeyAnimationClass::Free() {
  LeaveUpdater();
  ClamClass::Free();
}

void SimpleKeyAnimationClass::CarrierLost() {
  LeaveUpdater();
  // With no unit, Advance writes no matrix and GetMatrix adds no translation.
  unit_ = nullptr;
}

bool SimpleKeyAnimationClass::SetTrack(const CMAnimationTrackStruct* track) {
  if (!track) return false;
  track_ = track;
  span_ = TrackSpan(track);
  duration_ = static_cast<float>(span_) / kKeyFramesPerSecond;
  return true;
}

void SimpleKeyAnimationClass::Advance(float ms) {
  if (GamePaused() || !track_) return;
  time_ += ms * 0.001f;
  if (time_ >= duration_) time_ = 0;
  // A track spanning less than one frame stands at its first key.
  phase_ = duration_ > 0 ? std::min(time_ / duration_, 1.0f) : 0.0f;
  const int32_t keys = static_cast<int32_t>(track_->AnimationKeys.size());
  // Keys are stepped, not blended: 31 keys at phase 0.5 give trunc(30 x 0.5) = key 15. An empty
  // track gets key 0, which GetMatrix then refuses.
  key_ = keys > 0 ? static_cast<int32_t>(std::trunc(static_cast<float>(keys - 1) * phase_)) : 0;
  if (flags_ & KA_NODRIVE || !unit_) return;
  D3DXMATRIX m;
  if (GetMatrix(m)) unit_->SetTransformMatrix(m);
}

bool SimpleKeyAnimationClass::GetMatrix(D3DXMATRIX& out) const {
  if (!track_ || key_ < 0 || key_ >= static_cast<int32_t>(track_->AnimationKeys.size())) return false;
  const D3DXMATRIX& key = track_->AnimationKeys[static_cast<size_t>(key_)].matrix;
  if (!(flags_ & KA_INVERSE)) {
    out = key;
    return true;
  }
  if (!D3DXMatrixInverse(&out, nullptr, &key)) out = D3DXMATRIX();
  if (unit_) {
    D3DXMATRIX own;
    unit_->GetTransformMatrix(own);
    // The fourth row is the translation, so only rotation and scale come from the inverted key.
    out._41 = own._41, out._42 = own._42, out._43 = own._43;
  }
  return true;
}

IBRUComponent* SimpleKeyAnimationClass::CopyToCarrier(TBaseRenderUnit* carrier) {
  auto* c = new SimpleKeyAnimationClass(carrier, name_);
  c->SetTrack(track_);
  c->flags_ = flags_;
  return c;
}

bool SetKeyAnimationFromCM(TBaseRenderUnit* unit, CMTreeClass* tree, const std::string& name) {
  if (!unit || !tree) return false;
  bool found = false;
  // The found flag parts two kinds of null: an object without a track, which ends the search, and
  // an unknown name, which goes on to the top-level tracks.
  const CMAnimationTrackStruct* track = ObjectTrack(*tree, name, found);
  // An object without a track leaves the unit as it is.
  if (found && !track) return false;
  if (!found) track = tree->FindAnimationTrack(name);
  if (!track) {
    DropKeyAnimation(unit);
    return false;
  }
  DropKeyAnimation(unit);
  auto* anim = new SimpleKeyAnimationClass(unit, name);
  unit->SetKeyAnimation(anim);
  return anim->SetTrack(track);
}

SimpleKeyAnimationClass* KeyAnimationOf(TBaseRenderUnit* unit) {
  IBRUComponent* k = unit ? unit->GetKeyAnimation() : nullptr;
  return k ? dynamic_cast<SimpleKeyAnimationClass*>(k->GetSelf()) : nullptr;
}
