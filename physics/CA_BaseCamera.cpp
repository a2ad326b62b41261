/*
 * Moves a camera through one of several modes held as flags and turns the result into view,
 * projection and frustum data. Update advances the camera: it drops objects that are gone, then
 * lets free look, spline, cockpit or cut scene take the step, or else runs the chase view, orbit
 * and quake. The steps change eye_ and dir_, after which Recalculate derives target_, velocity and
 * the culling shapes from them. ApplyTransforms later hands the matrices to the device. Mouse
 * input arrives between updates and waits in mouseDx_, mouseDy_ and a set of accumulators shared
 * by all cameras.
 */
#include "physics/CA_BaseCamera.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/RE_Pause.h"
#include "core/VarManager.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "physics/CA_CockpitFly.h"
#include "physics/CA_CutScene.h"
#include "physics/CA_Spline.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_VectorHelpers.h"

namespace {

using vlmath::kPi;
using vlmath::kTwoPi;
// SetFOV and CalcViewProjMatrices use this pair; ApplyTransforms takes its planes from the caller
// instead.
constexpr float kNearPlane = 3.0f;
constexpr float kFarPlane = 150000.0f;

float Sensitivity() { return IeVars().GetFloat("sensitivity"); }

// Takes off one turn at most, so 7.0 becomes about 0.717. That is enough while a single step adds
// less than a full circle.
float WrapPhase(float p) { return p > kTwoPi ? p - kTwoPi : p; }

bool IsNanVector(const D3DXVECTOR3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

using vlmath::Cross;
using vlmath::Normalized;

// Unit vector with pitch measured down from +Z and yaw from +X towards +Y: pitch 0 points straight
// up, pitch pi/2 lies level.
D3DXVECTOR3 Spheric(float pitch, float yaw) {
  return D3DXVECTOR3(std::sin(pitch) * std::cos(yaw), std::sin(pitch) * std::sin(yaw), std::cos(pitch));
}

float RandomPhase() {
  static GameGenerator<std::mt19937> gen(0x5EED);
  return std::uniform_real_distribution<float>(0.0f, kTwoPi)(gen());
}

}  // namespace

// One set for the whole program, not one per camera: orbit swing and drag zoom speed carry over
// between cameras until someone clears them.
CameraMouseAccumulators& CameraMouse() {
  static CameraMouseAccumulators a;
  return a;
}

// Caps a step at 30 ms so that the motion code does not see a longer one. 70 makes two steps of 30
// and returns 10; 20 makes one step of 20 and returns 20. The callback runs at least once, even
// for 0.
float CameraSubSteps(float ms, const std::function<void(float)>& step) {
  float x = ms;
  for (;;) {
    if (x > 30.0f) {
      step(30.0f);
      x -= 30.0f;
    } else {
      step(x);
    }
    if (x <= 30.0f) break;
  }
  return x;
}

CameraClass::CameraClass(std::string name)
    : name_(std::move(name)),
      yaw_(kPi / 2),
      pitch_(kPi / 2),
      vpWidth_(static_cast<float>(Settings().width)),
      vpHeight_(static_cast<float>(Settings().height)) {
  // The accumulators are shared, so creating a camera also drops mouse motion still pending for
  // another one.
  CameraMouse() = CameraMouseAccumulators{};
  D3DXMatrixIdentity(&world_);
  D3DXMatrixIdentity(&view_);
  D3DXMatrixIdentity(&invView_);
  D3DXMatrixIdentity(&proj_);
  nearPlane_.Set(eye_, dir_);
  cutScene_ = std::make_unique<TCutSceneComponent>(this);
  cockpit_ = std::make_unique<TCockpitComponent>(this);
  spline_ = std::make_unique<TSplineMoveComponent>(100, this);
  fly2_ = std::make_unique<TFlyComponent2>(this);
  // The chase view stays idle until StartAlignToObjOri gives it something to follow.
  fly2_->Stop();
}

CameraClass::~CameraClass() = default;

// The casts matter: each interface is its own base with its own address inside the object. No
// reference is added here for the pointer handed out.
HRESULT CameraClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_ICameraPosition) {
    *out = static_cast<ICameraPosition*>(this);
    return S_OK;
  }
  if (out && iid == IID_IMatrixSource) {
    *out = static_cast<IMatrixSource*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

// Without a pause object the camera counts as running.
bool CameraClass::Paused() const { return RenderPause() && RenderPause()->IsPaused(); }

// ---- ICameraPosition ----

void CameraClass::SetDirection(const D3DXVECTOR3& v) {
  dir_ = v;
  // Free look rebuilds dir_ from yaw_ and pitch_ at each step, so without this the new direction
  // would be lost at the next update.
  if (HasMode(CAM_FREELOOK)) CalcSphericAngles(v, &yaw_, &pitch_);
  Recalculate();
}

// Only dir_ follows at once. The near plane and frustum keep their old values until the next
// Recalculate, which needs dir_ to be right because it rebuilds target_ from it.
void CameraClass::SetTarget(const D3DXVECTOR3& v) {
  target_ = v;
  dir_ = target_ - eye_;
}

// ---- Matrices ----

void CameraClass::SetViewportSize(float width, float height) {
  vpWidth_ = width;
  vpHeight_ = height;
}

void CameraClass::SetPosAndTarget(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
  // The fixed copies outlive the updates: ApplyTransforms and CalcViewProjMatrices restore eye_,
  // target_ and dir_ from them, whatever the other modes did in between.
  IncludeMode(CAM_FIXED);
  eye_ = fixedEye_ = eye;
  target_ = fixedTarget_ = target;
  dir_ = target - eye;
}

void CameraClass::ApplyTransforms(bool rotationOnly, const D3DXVECTOR3* eye, const D3DXVECTOR3* dir, float zNear,
                                  float zFar) {
  if (!d3dd) return;
  if (HasMode(CAM_FIXED)) {
    eye_ = fixedEye_;
    target_ = fixedTarget_;
    dir_ = target_ - eye_;
  }
  // A caller's eye replaces the camera's own for these matrices only; eye_ stays as it is. A
  // missing dir falls back to dir_.
  if (eye) {
    const D3DXVECTOR3 at = *eye + (dir ? *dir : dir_);
    MatrixLookAtWithRoll(*eye, at, up_, view_, 0.0f);
    // A view matrix that cannot be inverted yields identity, so readers of invView_ do not get a
    // stale or undefined matrix.
    if (!D3DXMatrixInverse(&invView_, nullptr, &view_)) D3DXMatrixIdentity(&invView_);
    MatrixLookAtInverse(*eye, at, up_, 0.0f, world_);
  } else {
    const D3DXVECTOR3 origin(0, 0, 0);
    // With rotationOnly the view has no translation, so the drawn things stay centred on the
    // camera. world_ below is still built from the real eye_.
    if (rotationOnly)
      D3DXMatrixLookAtLH(&view_, &origin, &dir_, &up_);
    else
      D3DXMatrixLookAtLH(&view_, &eye_, &target_, &up_);
    if (!D3DXMatrixInverse(&invView_, nullptr, &view_)) D3DXMatrixIdentity(&invView_);
    MatrixLookAtInverse(eye_, target_, up_, 0.0f, world_);
  }
  d3dd->SetTransform(D3DTS_VIEW, &view_);
  // A negative aspect mirrors the image left to right, as the scene's
  // left-handed world expects.
  const float aspect = vpHeight_ != 0.0f ? -(vpWidth_ / vpHeight_) : -1.0f;
  D3DXMatrixPerspectiveFovLH(&proj_, fov_ * kPi / 180.0f, aspect, zNear, zFar);
  d3dd->SetTransform(D3DTS_PROJECTION, &proj_);
}

bool CameraClass::CalcViewProjMatrices(D3DXMATRIX& view, D3DXMATRIX& proj, D3DXMATRIX& world,
                                       const D3DXVECTOR3* eye, const D3DXVECTOR3& dir) {
  // Fixed mode only resets the members here; the matrices still come from the eye and dir passed
  // in. It also happens before the null check, so it takes effect even when the call fails.
  if (HasMode(CAM_FIXED)) {
    eye_ = fixedEye_;
    target_ = fixedTarget_;
    dir_ = target_ - eye_;
  }
  if (!eye) {
    ReportError("CameraClass.CalcViewProjMatrices: ", "mhl");
    return false;
  }
  const D3DXVECTOR3 at = *eye + dir, up(0, 0, 1);
  D3DXMatrixLookAtLH(&view, eye, &at, &up);
  MatrixLookAtInverse(*eye, at, up, 0.0f, world);
  // Height over width here, where ApplyTransforms passes width over height: at 800 by 600 this is
  // -0.75 against -1.33. The two projection functions are therefore not interchangeable with the
  // same argument.
  const float factor = vpWidth_ != 0.0f ? -(vpHeight_ / vpWidth_) : -1.0f;
  MatrixPerspectiveFov(proj, fov_ * kPi / 180.0f, factor, kNearPlane, kFarPlane);
  return true;
}

// Builds a frame of heading, side and up with +Z as reference: a heading of (1,0,0) gives side
// (0,1,0) and up (0,0,1). dir_ must be neither zero nor vertical, or the first cross product has
// no direction.
void CameraClass::GetCameraMatrix(D3DXMATRIX& out) const {
  const D3DXVECTOR3 d = Normalized(dir_);
  const D3DXVECTOR3 s = Normalized(Cross(D3DXVECTOR3(0, 0, 1), d));
  const D3DXVECTOR3 u = Normalized(Cross(d, s));
  D3DXMatrixIdentity(&out);
  MatrixSetAxes(out, &d, &s, &u);
  out._41 = eye_.x;
  out._42 = eye_.y;
  out._43 = eye_.z;
}

// The angle is in degrees and reaches the device at once; without a device it is still stored for
// later.
void CameraClass::SetFOV(float degrees) {
  fov_ = degrees;
  ApplyTransforms(false, nullptr, nullptr, kNearPlane, kFarPlane);
}

// objects_ and objectRefs_ run in parallel: index i must mean the same unit in both. The raw
// pointer is for use, the reference tells whether the unit still exists.
void CameraClass::AddObject(TBaseRenderUnit* unit) {
  objects_.push_back(unit);
  objectRefs_.emplace_back().Set(unit);
}

void CameraClass::SetOnlyObject(TBaseRenderUnit* unit) {
  objects_.assign(1, unit);
  objectRefs_.assign(1, TObjectRef());
  objectRefs_[0].Set(unit);
}

void CameraClass::RemoveObject(TBaseRenderUnit* unit) {
  auto it = std::find(objects_.begin(), objects_.end(), unit);
  if (it == objects_.end()) return;
  // The chase view follows entry 0: without it the view ends.
  if (it == objects_.begin() && HasMode(CAM_FLY2)) {
    if (fly2_) fly2_->Stop();
    ExcludeMode(CAM_FLY2);
  }
  // The references go first because the index comes from the iterator into objects_, which the
  // erase below invalidates.
  objectRefs_.erase(objectRefs_.begin() + (it - objects_.begin()));
  objects_.erase(it);
}

void CameraClass::PruneGoneObjects() {
  // Walking backwards keeps the indexes still to be visited valid after an erase.
  for (size_t i = objects_.size(); i-- > 0;) {
    // Only the reference is consulted, as the raw pointer may already point to a destroyed unit.
    const TEngineObject* alive = objectRefs_[i].Get();
    if (alive && !alive->IsReleased()) continue;
    if (i == 0 && HasMode(CAM_FLY2)) {
      if (fly2_) fly2_->Stop();
      ExcludeMode(CAM_FLY2);
    }
    objects_.erase(objects_.begin() + i);
    objectRefs_.erase(objectRefs_.begin() + i);
  }
}

// ---- Update ----

void CameraClass::Recalculate() {
  // Velocity is per second and measured from the eye at the start of the update: 3 units in 0.03 s
  // give 100. Repeated calls within one update therefore still see the whole movement. A zero step
  // gives zero instead of a division by zero.
  velocity_ = stepTime_ > 0 ? (eye_ - prevEye_) / stepTime_ : D3DXVECTOR3(0, 0, 0);
  // target_ is overwritten here, so code that moves target_ must set dir_ before calling, as Shake
  // does.
  target_ = eye_ + dir_;
  nearPlane_.Set(eye_, Normalized(dir_));
  // The frustum takes the plain positive aspect; the mirroring sign belongs to the projection
  // matrix alone.
  frustum_.Build(eye_, dir_, fov_, up_, vpHeight_ != 0.0f ? vpWidth_ / vpHeight_ : 1.0f);
}

void CameraClass::Update(float ms) {
  // Must come first: the steps below dereference entry 0 of the list.
  PruneGoneObjects();
  stepTime_ = ms / 1000.0f;
  prevEye_ = eye_;
  const bool paused = Paused();
  // Free look is tested before the others and ignores the pause. A paused spline, cockpit or cut
  // scene fails its own test and falls through to the orbit code.
  if (HasMode(CAM_FREELOOK)) {
    FreeLookStep(ms / 1000.0f);
    Recalculate();
    return;
  }
  if (HasMode(CAM_SPLINE) && !paused) {
    if (spline_) spline_->Step(ms / 1000.0f);
    Recalculate();
    return;
  }
  if (HasMode(CAM_COCKPIT) && !paused) {
    CameraSubSteps(ms, [this](float x) {
      if (cockpit_) cockpit_->Step(x / 1000.0f);
    });
    // The quake adds its offset to target_, so target_ must first be brought up to date with the
    // cockpit's step.
    Recalculate();
    QuakeStep(ms / 1000.0f);
    Recalculate();
    return;
  }
  if (HasMode(CAM_CUTSCENE) && !paused) {
    CameraSubSteps(ms, [this](float x) {
      if (cutScene_) cutScene_->Step(x / 1000.0f);
    });
    Recalculate();
    return;
  }
  // Holding the look button hands the view to the orbit, and the chase step is skipped meanwhile.
  const bool looking = look_ && !dragZoom_;
  float x = ms;
  if (!looking && !paused)
    x = CameraSubSteps(x, [this](float step) {
      if (!HasMode(CAM_FLY2)) return;
      if (fly2_) fly2_->Step(step / 1000.0f);
      Recalculate();
    });
  // The orbit runs while paused too: the player may look around a paused scene.
  if (looking || HasMode(CAM_LOOKAROUND)) CameraSubSteps(x, [this](float step) { OrbitStep(step); });
  if (!paused) QuakeStep(ms / 1000.0f);
  Recalculate();
}

void CameraClass::OrbitStep(float ms) {
  if (objects_.empty()) return;
  // The radius of the first object is the unit for the distance limits; reading it at each step
  // follows a change of object or size.
  unit_ = objects_[0]->GetRadiusF();
  const int32_t m = static_cast<int32_t>(std::lround(ms));
  // MouseOrbit is what places the eye, so distance and angles changed by the zoom and wobble steps
  // show from the next orbit step on.
  MouseOrbit(m);
  ZoomStep(m);
  WobbleStep(m);
}

void CameraClass::ClampAngles() {
  // Equal limits pin the pitch, which StartLookAround relies on.
  pitch_ = std::clamp(pitch_, pitchMin_, pitchMax_);
  // A fast swing may turn by more than a full circle in one step.
  if (yaw_ > kPi || yaw_ < -kPi) yaw_ = std::remainder(yaw_, kTwoPi);
  // remainder may give exactly -pi; moving it to +pi leaves one value per heading, in the range
  // above -pi up to pi. A yaw of 4.0 ends as about -2.283.
  if (yaw_ <= -kPi) yaw_ += kTwoPi;
}

void CameraClass::MouseOrbit(int32_t ms) {
  CameraMouseAccumulators& acc = CameraMouse();
  if (!HasMode(CAM_MOUSE) && !HasMode(CAM_FREELOOK)) {
    // Without mouse control the stored swing is dropped, so the view does not jump when control
    // returns.
    acc.orbitX = acc.orbitY = 0;
    return;
  }
  // A single object is followed as it moves; with several, lookAt_ keeps its last value.
  if (objects_.size() == 1) objects_[0]->GetPosition(lookAt_);
  const float dt = static_cast<float>(ms) / 1000.0f;
  const float s = Sensitivity();
  acc.orbitX += mouseDx_ * (dt * 80.0f * s) * InterfaceScaleX;
  acc.orbitY += mouseDy_ * (dt * 80.0f * s) * InterfaceScaleY;
  // The swing fades by about a fifth per step, slightly more for long ones: the factor is 0.8 at
  // 10 ms and about 0.769 at 50 ms.
  const float damping = std::max(0.0f, 0.8f - std::pow(10.0f * dt, 5.0f));
  yaw_ += acc.orbitX * 0.25f;
  pitch_ -= acc.orbitY * 0.25f;
  if (HasMode(CAM_LOOKAROUND)) yaw_ += 0.00025f;
  ClampAngles();
  // Free look needs only the angles from here; FreeLookStep moves the eye itself.
  if (!HasMode(CAM_FREELOOK)) {
    CalcPosByLAParams(lookAt_, &eye_, dir_, pitch_, yaw_, distance_);
    Recalculate();
  }
  // The movement is used up, so one mouse event does not turn the view in several steps. The
  // accumulators carry the after-swing.
  mouseDx_ = mouseDy_ = 0;
  if (damping > 0) {
    acc.orbitX *= damping;
    acc.orbitY *= damping;
  }
  // A call without movement keeps the drag zoom coasting and fading between mouse events.
  MouseMove(0, 0, std::round(dt));
}

void CameraClass::ZoomStep(int32_t ms) {
  if (!HasMode(CAM_STEPZOOM) || !HasMode(CAM_MOUSE)) return;
  float& p = zoomSpeed_;
  if (p == 0) {
    ExcludeMode(CAM_STEPZOOM);
    return;
  }
  const float lo = GetMinDist(), hi = GetMaxDist();
  // The exact comparison works because distance_ was clamped to these same ends. Stopping here
  // lets the next step clear the mode.
  if ((p < 0 && distance_ == lo) || (p > 0 && distance_ == hi)) {
    p = 0;
    return;
  }
  // Speed is highest mid-range and a tenth of that at the ends: between 100 and 300 the factor k
  // is 1 at 200 and 0.1 at 100 or 300.
  const float range = hi - lo;
  const float limit = range * 1.4f;
  p = std::clamp(p, -limit, limit);
  // An empty range (equal ends) has no speed profile: the distance stays.
  const float k = range > 0 ? 1.0f - 0.9f * std::pow(2.0f * (distance_ - lo) / range - 1.0f, 4.0f) : 0.0f;
  const float dt = static_cast<float>(ms) / 1000.0f;
  distance_ = std::clamp(distance_ + k * p * dt, lo, hi);
  // Braking takes three ranges per second off the speed, so a speed of one range per second is
  // gone in a third of a second. Limiting at zero gives the exact 0 that ends the mode.
  const float loss = range * 3.0f * dt;
  if (p > 0)
    p = std::max(0.0f, p - loss);
  else
    p = std::min(0.0f, p + loss);
}

void CameraClass::WobbleStep(int32_t ms) {
  if (!HasMode(CAM_WOBBLE)) return;
  // Turns per second become radians for this step: 1 at 30 ms gives about 0.188. Pitch runs 2.5
  // times faster than yaw, so the sway does not trace a straight line.
  const float d = wobbleFreq_ * static_cast<float>(ms) * kTwoPi / 1000.0f;
  wobble1_ = WrapPhase(wobble1_ + d);
  wobble2_ = WrapPhase(wobble2_ + d * 2.5f);
  yaw_ += std::sin(wobble1_) * wobbleAmp_ * 0.5f;
  pitch_ += std::sin(wobble2_) * wobbleAmp_ * 0.5f;
  // The wobble never carries the view past the pitch limits.
  ClampAngles();
}

void CameraClass::CalcPosByLAParams(const D3DXVECTOR3& L, D3DXVECTOR3* eye, D3DXVECTOR3& dir, float pitch,
                                    float yaw, float distance) {
  // With an eye pointer, the eye is put on a sphere around L and dir points back to the centre;
  // with null only dir is computed, from the current eye_. NaN is reported, but the values are
  // still handed back.
  if (eye) {
    *eye = L + Spheric(pitch, yaw) * distance;
    if (IsNanVector(*eye)) ReportError("CameraClass.CalcPosByLAParams: IsNAN(_pvPos^)", "mhl");
    dir = L - *eye;
  } else {
    dir = L - eye_;
  }
  if (IsNanVector(dir)) ReportError("CameraClass.CalcPosByLAParams: IsNAN(_pvDir^)", "mhl");
}

// ---- Distances and zoom ----

float CameraClass::GetMinDist() {
  // Crossed factors are mended by raising the maximum, since std::clamp needs its lower bound not
  // above the upper one.
  if (maxFactor_ < minFactor_) maxFactor_ = minFactor_;
  return unit_ * minFactor_;
}

float CameraClass::GetMaxDist() {
  if (maxFactor_ < minFactor_) maxFactor_ = minFactor_;
  return unit_ * maxFactor_;
}

// Percentages of the object's radius: 550 with a radius of 20 means a distance of 110.
void CameraClass::SetDistanceRange(float minPercent, float maxPercent) {
  minFactor_ = minPercent / 100.0f;
  maxFactor_ = maxPercent / 100.0f;
}

// Uses unit_ as it is now, so the radius must be set first. The distance takes effect when
// SetOrbitTarget copies it.
void CameraClass::SetDistancePercent(float percent) { startDistance_ = unit_ * percent / 100.0f; }

void CameraClass::Zoom(float percent) {
  // A positive percentage moves closer, and repeated calls add up: over a range of 200, 50 changes
  // the speed by -100 per second.
  zoomSpeed_ -= (GetMaxDist() - GetMinDist()) * percent / 100.0f;
  IncludeMode(CAM_STEPZOOM);
}

void CameraClass::SetZoom(float factor) {
  // Factor 0 means back to the base angle. Otherwise the target is the base divided by the factor:
  // 60 degrees at factor 2 gives 30.
  if (factor == 0 && fov_ == baseFov_) return;
  zoomTargetFov_ = baseFov_ / (factor == 0 ? 1.0f : factor);
}

float CameraClass::DragZoomSpeed(float lo, float hi, float d) {
  if (d > 999999999.0f) {
    WriteLog("Camera critical error");
    std::string text = "LADist=" + FloatToGeneralStr(d) + ", GetMinDist=" + FloatToGeneralStr(lo) + ", EndDist=" + FloatToGeneralStr(hi) +
                       ", ObjsBRUList.Count=" + std::to_string(objects_.size());
    for (TBaseRenderUnit* o : objects_) {
      D3DXMATRIX t, w;
      o->GetTransformMatrix(t);
      o->GetWorldMatrix(w);
      text += ", obj name=" + o->GetName() + ", mat: " + MatrixToStr(t) + ", CurMat: " + MatrixToStr(w);
    }
    WriteLog(text);
    ReportError(text, "mhl");
    // Zero speed adds nothing to the runaway distance, and the clamp in MouseMove then pulls it
    // back into range.
    return 0.0f;
  }
  // Equal ends leave no range to move in.
  if (!(hi > lo)) return 0.0f;
  d = std::clamp(d, lo, hi);
  // A cosine bell over the range: between 100 and 300 the result is 0.25 at 200 and about 0.15 at
  // 150 or 250. The guard against negatives below keeps pow from returning NaN.
  const float c = (std::cos(6.2832f * (d - (lo + hi) / 2.0f) / (hi - lo)) + 1.0f) / 2.0f;
  return 0.25f * std::pow(std::max(0.0f, c), 0.7f);
}

// ---- Input ----

void CameraClass::MouseMove(int32_t dx, int32_t dy, float ms) {
  CameraMouseAccumulators& acc = CameraMouse();
  if (!HasMode(CAM_MOUSE) && !HasMode(CAM_FREELOOK)) {
    acc.zoom = 0;
    return;
  }
  const float c = ms / 1000.0f;
  const float s = Sensitivity();
  const float lo = GetMinDist(), hi = GetMaxDist();
  if ((dragZoom_ && look_) || HasMode(CAM_FREELOOK)) {
    float e = static_cast<float>(dy);
    // Close to the minimum, within 1.3 times of it, further movement inwards is ignored.
    if (dy < 0 && lo * 1.3f > distance_) e = 0;
    acc.zoom += e / 20000.0f * s;
  }
  distance_ += DragZoomSpeed(lo, hi, distance_) * (acc.zoom * 29000.0f * s) * InterfaceScaleY;
  distance_ = std::clamp(distance_, lo, hi);
  if ((look_ && !dragZoom_) || HasMode(CAM_FREELOOK)) {
    mouseDx_ = -static_cast<float>(dx) * 0.0005f;
    // The sign turns in free look because there the angles aim the view itself, while in orbit
    // they place the eye around the object.
    mouseDy_ = static_cast<float>(dy) * 0.0005f * (HasMode(CAM_FREELOOK) ? -1.0f : 1.0f);
  }
  const float f = 0.95f - c;
  if (f > 0) acc.zoom *= f;
}

void CameraClass::SetLookButtons(uint8_t a, uint8_t b) {
  // Each case changes only its own flag, so the order of calls counts: b, then both, sets look_
  // and dragZoom_ and MouseMove zooms; a alone then ends the zoom, and look_ lasts until neither
  // is held.
  if (a && b) {
    dragZoom_ = 1;
  } else if (b) {
    look_ = 1;
    CameraMouse().zoom = 0;
  } else if (a) {
    dragZoom_ = 0;
  } else {
    look_ = 0;
    mouseDx_ = mouseDy_ = 0;
  }
}

void CameraClass::SetMouseControl(bool on) {
  if (on)
    IncludeMode(CAM_MOUSE);
  else
    ExcludeMode(CAM_MOUSE);
}

// ---- Orbit targets ----

void CameraClass::SetObject(TBaseRenderUnit* unit) {
  SetOnlyObject(unit);
  if (unit) unit_ = unit->GetRadiusF();
}

void CameraClass::SetOrbitTarget(TBaseRenderUnit* unit) {
  if (!unit) return;
  D3DXVECTOR3 heading;
  MatrixGetAxes(unit->WorldMatrix(), &heading, nullptr, nullptr);
  const D3DXVECTOR3 h = Normalized(heading), x(1, 0, 0);
  // Rounding can push the dot product just past 1, where acos would return NaN.
  yaw_ = std::acos(std::clamp(D3DXVec3Dot(&h, &x), -1.0f, 1.0f));
  pitch_ = 45.0f * kPi / 180.0f;
  unit->GetPosition(lookAt_);
  ClampAngles();
  target_ = lookAt_;
  distance_ = startDistance_;
  CalcPosByLAParams(lookAt_, &eye_, dir_, pitch_, yaw_, distance_);
  SetOnlyObject(unit);
}

void CameraClass::StartLookAround(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent) {
  if (!unit) return;
  StopQuake();
  // The radius comes before the distance calls, which multiply by it; the old angle is likewise
  // saved before SetFOV replaces it.
  unit_ = unit->GetRadiusF();
  pitchMax_ = pitchMin_ = DegToRad(65.0f);
  savedFov_ = fov_;
  SetFOV(fov);
  SetDistanceRange(minPercent, maxPercent);
  SetDistancePercent(250);
  SetOrbitTarget(unit);
  up_ = D3DXVECTOR3(0, 0, 1);
  StopFreeLook();
  if (fly2_) fly2_->Stop();
  IncludeMode(CAM_LOOKAROUND);
  // SetOrbitTarget took the yaw from the object's heading; the view starts from yaw 0 instead, so
  // the eye is placed again.
  yaw_ = 0;
  pitch_ = pitchMax_;
  CalcPosByLAParams(lookAt_, &eye_, dir_, pitch_, yaw_, distance_);
}

void CameraClass::StopLookAround() {
  // Without a started look-around, savedFov_ holds nothing worth restoring.
  if (!HasMode(CAM_LOOKAROUND)) return;
  // The limits stop just short of 0 and pi, keeping the view off the vertical, where an up vector
  // of +Z gives no side axis.
  pitchMax_ = 3.14f;
  pitchMin_ = 0.01f;
  SetFOV(savedFov_);
  SetDistanceRange(550, 550);
  SetDistancePercent(550);
  ExcludeMode(CAM_LOOKAROUND);
}

// ---- Quake ----

void CameraClass::ResetQuake() {
  quakeAmp_ = quakeBase_ = quakeFreq_ = 0;
  quakeDuration_ = quakeElapsed_ = 0;
  quakeFade_ = 0;
  // Random phases let the sideways and vertical shakes start apart and differ between quakes.
  quakePhase1_ = RandomPhase();
  quakePhase2_ = RandomPhase();
}

void CameraClass::StartQuake(uint8_t fade, float duration, float amplitude, float frequency) {
  // The reset zeroes the fields set below, so it has to run first.
  ResetQuake();
  IncludeMode(CAM_QUAKE);
  quakeAmp_ = quakeBase_ = amplitude;
  quakeFreq_ = frequency;
  quakeDuration_ = duration;
  if (duration == 0) ReportError("CameraClass.StartQuake: _fTime = 0", "mhl");
  quakeFade_ = fade;
}

void CameraClass::StopQuake() {
  ResetQuake();
  ExcludeMode(CAM_QUAKE);
}

void CameraClass::QuakeStep(float dt) {
  if (!HasMode(CAM_QUAKE) || objects_.size() != 1) return;
  quakeElapsed_ += dt;
  // Tested before the fade divides by the duration, so a duration of 0 ends the quake at its first
  // step.
  if (quakeElapsed_ >= quakeDuration_) {
    StopQuake();
    return;
  }
  // Scaled from the base amplitude, not the current one, or the fade would compound: a base of 4
  // is 2 at half time.
  if (quakeFade_) quakeAmp_ = quakeBase_ * (1.0f - quakeElapsed_ / quakeDuration_);
  Shake(dt);
}

void CameraClass::Shake(float dt) {
  quakePhase1_ = WrapPhase(quakePhase1_ + quakeFreq_ * dt * kTwoPi * 1.1f);
  quakePhase2_ = WrapPhase(quakePhase2_ + quakeFreq_ * dt * kTwoPi);
  const float a = HasMode(CAM_COCKPIT) ? quakeAmp_ * 0.5f : quakeAmp_;
  D3DXMATRIX m;
  GetCameraMatrix(m);
  D3DXVECTOR3 side, up;
  MatrixGetAxes(m, nullptr, &side, &up);
  // Only the target moves, so the view swings while the eye stays in place. The slightly different
  // phase speeds, 1.1 to 1, keep the pattern changing.
  target_ += side * (std::sin(quakePhase1_) * a) + up * (std::sin(quakePhase2_) * a);
  dir_ = target_ - eye_;
  Recalculate();
}

// ---- Free look ----

void CameraClass::StartFreeLook() {
  StopQuake();
  IncludeMode(CAM_FREELOOK);
  freeLookVelocity_ = D3DXVECTOR3(0, 0, 0);
}

void CameraClass::StopFreeLook() { ExcludeMode(CAM_FREELOOK); }

void CameraClass::FreeLookStep(float dt) {
  if (!HasMode(CAM_FREELOOK)) return;
  MouseOrbit(static_cast<int32_t>(std::lround(dt * 1000.0f)));
  dir_ = Spheric(pitch_, yaw_) * 10.0f;
  const D3DXVECTOR3 side = Normalized(Cross(up_, dir_));
  const D3DXVECTOR3 up2 = Normalized(Cross(dir_, side));
  // The velocity is in view axes: x forward, y sideways, z along the view's own up.
  eye_ += Normalized(dir_) * (dt * freeLookVelocity_.x) + side * (dt * freeLookVelocity_.y) +
          up2 * (dt * freeLookVelocity_.z);
  target_ = eye_ + dir_;
  // A roll turns the up vector only for this step; the view keeps +Z up.
  if (freeLookRotVelocity_ != 0) Vec3RotateAroundAxisCopy(up_, dir_, freeLookRotVelocity_ * dt, up_);
  up_ = D3DXVECTOR3(0, 0, 1);
}

// ---- Cockpit, cut scene, spline, fly2 ----

void CameraClass::SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit,
                                 float lean, float acceleration) {
  StopQuake();
  IncludeMode(CAM_COCKPIT);
  IBRUPhysicUnit* bpu = nullptr;
  IPhObjInfo* info = nullptr;
  // A cockpit mounted on a ship rides on the ship's physics unit.
  for (TBaseRenderUnit* u = unit; u && !info; u = u->Parent())
    if (u->GetBPU(bpu)) info = dynamic_cast<IPhObjInfo*>(bpu);
  if (!info) {
    ReportError("CameraClass.SetCockpitMode : not _obj.GetBPU( bpu)", "mhl");
    return;
  }
  if (cockpit_) cockpit_->Start(info, eyeUnit, secondUnit, lean, acceleration);
}

void CameraClass::ResetCockpitMode() {
  ExcludeMode(CAM_COCKPIT);
  if (cockpit_) cockpit_->Reset();
}

void CameraClass::CockpitLookUp(float x) {
  if (cockpit_) cockpit_->LookUp(x);
}
void CameraClass::CockpitLookDown(float x) {
  if (cockpit_) cockpit_->LookDown(x);
}
void CameraClass::CockpitLookLeft(float x) {
  if (cockpit_) cockpit_->LookLeft(x);
}
void CameraClass::CockpitLookRight(float x) {
  if (cockpit_) cockpit_->LookRight(x);
}
void CameraClass::CockpitLookReset() {
  if (cockpit_) cockpit_->LookReset();
}

void CameraClass::StartCutScene(IGameEvent* endEvent, const std::vector<TBaseRenderUnit*>& objects,
                                const TCutSceneParams& params) {
  StopQuake();
  IncludeMode(CAM_CUTSCENE);
  if (cutScene_) cutScene_->SetCutSceneParams(endEvent, objects, params);
}

void CameraClass::PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd) {
  // The spline mode must already be on; this call does not switch it on. An empty node list is
  // ignored and its callback is not passed on.
  if (HasMode(CAM_SPLINE) && spline_ && !nodes.empty()) spline_->PlaySpline(nodes, onEnd);
}

void CameraClass::HaltSpline() {
  if (HasMode(CAM_SPLINE) && spline_) spline_->Halt();
}

void CameraClass::ResumeSpline() {
  if (HasMode(CAM_SPLINE) && spline_) spline_->Resume();
}

void CameraClass::EndSplineMode() {
  if (spline_) spline_->Halt();
  ExcludeMode(CAM_SPLINE);
}

void CameraClass::StartAlignToObjOri(const float*, const float*, const float*) {
  if (fly2_) fly2_->Stop();
  IncludeMode(CAM_FLY2);
  if (objects_.empty() || !objects_[0]) return;
  TBaseRenderUnit* obj = objects_[0];
  TBaseRenderUnit* helper = nullptr;
  // The configured helper comes first, then "cam_from"; with neither, the chase view stays
  // stopped.
  if (!obj->GetHelper(alignHelper_, helper) && !obj->GetHelper("cam_from", helper)) return;
  IBRUPhysicUnit* bpu = nullptr;
  IPhObjInfo* info = nullptr;
  if (obj->GetBPU(bpu)) info = dynamic_cast<IPhObjInfo*>(bpu);
  if (!info) {
    ReportError("CameraClass.StartAlignToObjOri : not _obj.GetBPU( bpu)", "mhl");
    return;
  }
  // Starts only with both a helper and the object's physics information, and follows entry 0,
  // which is why removing that entry stops it.
  if (fly2_) fly2_->Start(info, helper, 25.0f);
}

void CameraClass::SetAlignHelperName(const std::string& name) {
  // Used at the next StartAlignToObjOri; a chase already running keeps its helper.
  if (name != alignHelper_) alignHelper_ = name;
}
