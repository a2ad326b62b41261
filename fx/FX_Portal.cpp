/*
 * Runs a portal's life and draws the cut at its plane. LoadFromMesh takes plane, parts and timing
 * from a model, and SetFromDescStruct can then set placement and axis anew. Tick turns elapsed
 * time into state bits, phase and frame, and marks the portal for release once it has closed.
 * RenderSelf sets the clip plane and places the children, and RenderEnd turns clipping off again,
 * so each RenderSelf needs its RenderEnd.
 */
#include "fx/FX_Portal.h"

#include <cmath>
#include <filesystem>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "fx/FX_Base.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Animator.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_Multirole.h"
#include "core/LuaEval.h"

namespace {
// The texturing technique of the portal's parts.
constexpr int32_t kPortalPartTechnique = 60;
// Type bit of a portal's part.
constexpr uint16_t kPortalPartType = 2;
// The render-object options of a portal's parts.
constexpr uint64_t kPortalPartOptions = 0x78;
}  // namespace

// A portal starts out opening, with clipping on. While its length is still 0, the first Tick
// already takes it to the hold state, where it stays until a close is requested.
void FXPortalClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("FX Portal");
  _Include(BRU_PORTAL);
  _Include2(BRUO_IDENTITYCHILDREN | BRUO_PORTAL);
  state_ = PORTAL_OPENING | PORTAL_CLIP;
  opening_ = closing_ = 0;
  origin_ = D3DXVECTOR3(0, 0, 0);
  axis_ = D3DXVECTOR3(0, 1, 0);
  SetSortValue(10);
  phase_ = time_ = length_ = 0;
  frame_ = frameCount_ = 0;
}

// The portal fields are handed over only when cls made a portal; a unit of another class keeps
// just what the base copy gave it.
TBaseRenderUnit* FXPortalClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  if (auto* p = dynamic_cast<FXPortalClass*>(c)) {
    p->phase_ = phase_, p->frame_ = frame_, p->state_ = state_;
    p->origin_ = origin_, p->axis_ = axis_;
    std::copy(plane_, plane_ + 4, p->plane_);
    p->opening_ = opening_, p->closing_ = closing_;
    p->length_ = length_, p->frameCount_ = frameCount_;
  }
  return c;
}

void FXPortalClass::LoadFromMesh(const std::string& mesh, const std::string& name) {
  SetName(name);
  const std::string entry = "mesh[" + LuaQuote(mesh) + "]";
  const std::string model = EvalLuaString(entry + ".name");
  const std::string path = EvalLuaString(entry + ".path") + "/";
  CMTreeClass* tree = GameModel(path + model + ".cm");
  // Without the model only the name has changed; axis and times stay as they were.
  if (!tree) return;
  AddHelpersFromCM(tree);
  SmartTransform(nullptr);
  // The plane: through "point01", along the way to "point02".
  D3DXMATRIX a, b;
  GetHelperWorldMatrix("point01", a);
  GetHelperWorldMatrix("point02", b);
  origin_ = D3DXVECTOR3(a._41, a._42, a._43);
  D3DXVECTOR3 axis = D3DXVECTOR3(b._41, b._42, b._43) - origin_;
  // Helpers at the same spot give no direction, so the axis then keeps its earlier value, (0, 1,
  // 0) after Init.
  if (D3DXVec3Length(&axis) > 1e-6f) D3DXVec3Normalize(&axis_, &axis);
  // The animation, bound to the object "base"; its lights become lamps.
  const std::string cma = path + model + ".cma";
  CMTreeClass* anim = GameFileExists(cma) ? GameModel(cma) : nullptr;
  if (anim) {
    SetKeyAnimationFromCM(this, anim, "base");
    AddLampsFromCMLights(this, tree, anim);
  }
  // The parts "fx1", "fx2", ... with their key animations; the last one
  // lights its scene with the model's colour.
  MultiroleBRUClass* last = nullptr;
  // Numbers must run without a gap from 1: with fx1, fx2 and fx4 the loop ends at 3 and fx4 is not
  // loaded.
  for (int i = 1; tree->GetGeomobject("fx" + std::to_string(i)); ++i) {
    MultiroleBRUClass* part = AddMultiroleFromCM("fx" + std::to_string(i), this, tree, anim, kPortalPartOptions);
    part->_Include(BRU_BLENDED);
    part->AddTypeBits(kPortalPartType);
    part->_Include2(BRUO_PORTALMESH);
    if (auto* ro = dynamic_cast<TRenderObject*>(part->RenderObject(0)))
      if (ROMaterialClass* m = ro->GetMaterial(0)) m->SetTexturingTechnique(kPortalPartTechnique);
    AddChild(part);
    part->SetVisible(true);
    last = part;
  }
  if (last) last->SetAmbientColor(tree->GetSceneColor());
  // The timing: the first track's length at 30 frames a second.
  const CMTreeClass* timing = anim ? anim : tree;
  // A model without tracks leaves length and frame count untouched.
  if (!timing->AnimationTracks().empty()) {
    if (!timing->GetAnimationRoot()) {
      ReportError("CMAData.PAnimationRoot=nil", "mhl");
      return;
    }
    length_ = FirstTrackDuration(timing);
    frameCount_ = static_cast<int32_t>(timing->AnimationTracks().front().keyCount);
  }
  // A 10 second track opens until 3 s, holds until 7 s and closes until 10 s.
  opening_ = 0.3f * length_;
  closing_ = 0.7f * length_;
}

void FXPortalClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) return;
  SetTransformMatrix(d->portal.transform);
  SetPosition(d->portal.position);
  const D3DXVECTOR3 up(-d->portal.transform._21, -d->portal.transform._22, -d->portal.transform._23);
  if (D3DXVec3Length(&up) > 1e-6f) D3DXVec3Normalize(&axis_, &up);
}

// The states are tested in order within one call, so a long step can pass through several of them.
// Once closed, the clock stands still.
void FXPortalClass::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  if (!(state_ & (PORTAL_OPENING | PORTAL_HOLDING | PORTAL_CLOSING))) return;
  time_ += ms * 0.001f;
  if ((state_ & PORTAL_OPENING) && time_ >= opening_) {
    state_ = (state_ & ~PORTAL_OPENING) | PORTAL_HOLDING;
  }
  // With opening 3 and closing 7, a time of 7.2 goes back to 3.2. A close request, even one made
  // while opening, takes effect only here, so the hold part plays to its end first.
  if ((state_ & PORTAL_HOLDING) && time_ >= closing_) {
    if (state_ & PORTAL_CLOSEREQUESTED) {
      state_ = (state_ & ~PORTAL_HOLDING) | PORTAL_CLOSING;
    } else {
      // The hold part loops.
      time_ = opening_ + (time_ - closing_);
    }
  }
  if ((state_ & PORTAL_CLOSING) && time_ >= length_) {
    state_ = (state_ & ~(PORTAL_OPENING | PORTAL_HOLDING | PORTAL_CLOSING)) | PORTAL_CLOSED;
    // The loop walks a copy of the child list, so a child may leave the list while it is sent
    // home.
    if (const auto* children = Children())
      for (TBaseRenderUnit* c : std::vector<TBaseRenderUnit*>(*children))
        if (c && c->GetHomeOwner()) c->ReturnToHome();
    MarkForRelease();
  }
  // The clamp keeps phase at 1 or below and so the frame within the track: 31 keys at phase 0.5
  // give frame 15, at phase 1 frame 30.
  if (time_ > length_) time_ = length_;
  phase_ = length_ > 0 ? time_ / length_ : 0;
  frame_ = frameCount_ > 0 ? static_cast<int32_t>(std::lround((frameCount_ - 1) * phase_)) : 0;
}

bool FXPortalClass::IsSkippedInPass(uint16_t) {
  if (!EngineRoot() || !EngineRoot()->HasEnvironment()) return true;
  return _Is(BRU_MARKEDFORRELEASE);
}

void FXPortalClass::RenderSelf() {
  PreRender();
  if (!d3dd) return;
  // The plane through the origin (in world space) across the axis.
  D3DXVECTOR3 o;
  D3DXVec3TransformCoord(&o, &origin_, &WorldMatrix());
  // Direct3D keeps points where ax + by + cz + d is at least 0, the side the axis points to. Axis
  // (0, 1, 0) and a world origin at height 2 give d = -2, which keeps y >= 2.
  plane_[0] = axis_.x, plane_[1] = axis_.y, plane_[2] = axis_.z;
  plane_[3] = -D3DXVec3Dot(&axis_, &o);
  d3dd->SetClipPlane(0, plane_);
  if (state_ & PORTAL_CLIP) d3dd->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  // What comes through is placed by the portal: C' = C without translation × (P translated by t).
  D3DXMATRIX p;
  GetTransformMatrix(p);
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children) {
      if (!c || c->_Is(BRU_SHIP)) continue;
      D3DXMATRIX m, c0, pt;
      c->GetTransformMatrix(m);
      c0 = m;
      // The child's offset is added unrotated: a portal at (10, 0, 0), however turned, puts a
      // child at (0, 0, 5) at (10, 0, 5).
      c0._41 = c0._42 = c0._43 = 0;
      pt = p;
      pt._41 += m._41, pt._42 += m._42, pt._43 += m._43;
      D3DXMATRIX placed;
      D3DXMatrixMultiply(&placed, &c0, &pt);
      // Placed for this draw; the child keeps its own transform.
      c->SetTransformMatrix(placed);
      c->SmartTransform(nullptr);
      // Without this the portal's placement would be applied again on top of itself at every draw.
      c->SetTransformMatrix(m);
    }
}

// The plane is switched off whether or not this portal enabled it, since it would otherwise cut
// whatever is drawn next.
void FXPortalClass::RenderEnd() {
  TBaseRenderUnit::RenderEnd();
  if (d3dd) d3dd->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}
