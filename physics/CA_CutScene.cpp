/*
 * Plays one cut-scene shot by driving the camera's eye, view and up vector around a near and a far
 * object. SetCutSceneParams turns the shot's parameters into offsets, a shot matrix and a timer;
 * Step does nothing until that setup has completed. Each Step then updates the inertial source,
 * the shot matrix and the timer before it writes the eye, the view and the up vector, because the
 * later parts read the results of the earlier ones. The mode bits choose the formulas, and a shot
 * whose time is up holds its end pose for as long as it is stepped.
 */
#include "physics/CA_CutScene.h"

#include <cmath>

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_PhVector.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"

namespace {

constexpr float kRadPerDeg = 0.0174532925f;

using vlmath::Length;
using vlmath::Normalized;

// v x M with the rotation rows of M only.
D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 r;
  D3DXVec3TransformNormal(&r, &v, &m);
  return r;
}

D3DXVECTOR3 Row(const D3DXMATRIX& m, int i) { return D3DXVECTOR3(m.m[i][0], m.m[i][1], m.m[i][2]); }

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

D3DXMATRIX Basis(const D3DXVECTOR3& direction, const D3DXVECTOR3& up) {
  D3DXMATRIX m = Identity();
  MatrixGetBasisForDirVect(direction, up, m);
  return m;
}

IOwnerPhObj* PhysicsOf(TBaseRenderUnit* unit) { return unit ? PhysicUnitOf(unit) : nullptr; }

// The object's orientation; the identity without a physics unit.
D3DXMATRIX OrientationOf(TBaseRenderUnit* unit) {
  IOwnerPhObj* ph = PhysicsOf(unit);
  MatrixClass* m = ph ? ph->GetOrientationMatrix() : nullptr;
  if (!m) return Identity();
  D3DXMATRIX r = m->Matrix();
  r._41 = r._42 = r._43 = 0;
  return r;
}

// The object's forward (row 1) and up (row 3) axes: its physics unit's
// basis, else its world matrix.
D3DXVECTOR3 AxisOf(TBaseRenderUnit* unit, int row) {
  // The row index counts from zero: 0 is forward, 2 is up. A null unit answers with the world's X
  // or Z axis.
  if (!unit) return row == 0 ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 0, 1);
  if (IOwnerPhObj* ph = PhysicsOf(unit)) {
    D3DXVECTOR3 forward, side, up;
    ph->GetBasis(&forward, &side, &up);
    return row == 0 ? forward : up;
  }
  return Normalized(Row(unit->WorldMatrix(), row));
}

D3DXVECTOR3 VelocityOf(TBaseRenderUnit* unit) {
  D3DXVECTOR3 v(0, 0, 0);
  IOwnerPhObj* ph = PhysicsOf(unit);
  if (IPhVector* vel = ph ? ph->GetVelocityVector() : nullptr) vel->GetVector(v);
  return v;
}

}  // namespace

TCutSceneComponent::TCutSceneComponent(ICameraPosition* camera)
    : shot_(Identity()), heading_(0.0f, 70.0f, 10.0f, 180.0f), camera_(camera) {}

float TCutSceneComponent::Progress() const {
  // A shot of zero length stays at its start offset, and TimerStep ends it on the first step.
  // Otherwise 2 of 8 elapsed gives 0.25.
  if (duration_ == 0) return 0;
  return std::fmin(elapsed_ / duration_, 1.0f);
}

D3DXVECTOR3 TCutSceneComponent::NearPosition() {
  // The last position seen is kept, so a shot goes on smoothly at that point when its object
  // disappears.
  if (TBaseRenderUnit* u = nearObj_.Get()) u->GetPosition(lastNear_);
  return lastNear_;
}

D3DXVECTOR3 TCutSceneComponent::FarPosition() {
  // In the move-with-object mode the near object also serves as the far one, so the view target
  // travels with it.
  TBaseRenderUnit* u = (mode_ & CA_CUTMODE_MOVEWITHOBJ) ? nearObj_.Get() : farObj_.Get();
  if (u) u->GetPosition(lastFar_);
  return lastFar_;
}

D3DXVECTOR3 TCutSceneComponent::Source() {
  if (mode_ & CA_CUTMODE_POSINERTIA) return inertSource_;
  return NearPosition();
}

D3DXVECTOR3 TCutSceneComponent::Target() {
  // The order matters when bits are combined: the far object wins over the midpoint, and with
  // neither the target is the source itself.
  if (mode_ & (CA_CUTMODE_MOVETOOBJ | CA_CUTMODE_FARNEARLOCK)) return FarPosition();
  if (mode_ & CA_CUTMODE_MIDDLELOOK) return (NearPosition() + FarPosition()) * 0.5f;
  return Source();
}

void TCutSceneComponent::SetCutSceneParams(IGameEvent* endEvent, const std::vector<TBaseRenderUnit*>& objects,
                                           const TCutSceneParams& params) {
  // 1. The end event and the mode.
  endEvent_.Set(endEvent);
  screenFraction_ = 0;
  // Cleared first, so that an early return below leaves Step idle instead of running a
  // half-prepared shot.
  prepared_ = false;
  if (objects.empty()) {
    ReportError("TCutSceneComponent.SetCutSceneParams : BRUList.Count = 0", "mhl");
    return;
  }
  mode_ = params.mode;
  // 2. The near object and the radii the offsets are measured in.
  TBaseRenderUnit* nearObj = objects[0];
  float rN = 1, rF = 1;
  if (mode_ & CA_CUTMODE_MOVETOOBJ) {
    if (!params.farObj) {
      ReportError("TCutSceneComponent.SetCutSceneParams : Mode = CA_CUTMODE_MOVETOOBJ, but AIMObj = nil", "mhl");
      return;
    }
    rN = objects[0] ? objects[0]->GetRadiusF() : 1;
    rF = params.farObj->GetRadiusF();
  } else if (objects.size() == 1) {
    rN = rF = objects[0] ? objects[0]->GetRadiusF() : 1;
  } else {
    // For a group, the unit picked by CalcNearestBRU for the group's centre becomes the near
    // object; a negative index falls back to the first entry.
    D3DXVECTOR3 mean;
    CalcBRUGroupCenter(mean, objects);
    float largest = 0;
    const int i = CalcNearestBRU(mean, objects, &largest);
    nearObj = objects[i < 0 ? 0 : i];
    rN = rF = largest;
  }
  // With nearBasisAuto the distances are multiples of the radius: distance 3 at radius 20 is 60
  // units. Without it they are plain world units.
  if (!params.nearBasisAuto) rN = rF = 1;
  nearObj_.Set(nearObj);
  // 3. The far unit and what follows it.
  const float rD = params.farBasisAuto && params.farObj ? params.farObj->GetRadiusF() : 1;
  farObj_.Set(params.farObj);
  if (nearObj) nearObj->GetPosition(lastNear_);
  // Seeding the far position with the near one gives FarPosition a value to return when there is
  // no far object; the call then refreshes it if there is one.
  lastFar_ = lastNear_;
  FarPosition();
  inertSource_ = lastNear_;
  // 4. The offsets.
  D3DXVECTOR3 d(0, 0, 0);
  if (mode_ & CA_CUTMODE_MIDDLELOOK) {
    D3DXVECTOR3 up = AxisOf(nearObj, 2) + AxisOf(params.farObj, 2);
    // Two opposite up axes cancel to zero, which has no direction, so the near object's axis is
    // used alone.
    if (Length(up) == 0) up = AxisOf(nearObj, 2);
    shot_ = Basis(Normalized(Target() - Source()), Normalized(up));
    Vec3RotateAroundAxis(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 0, 0), params.angle * kRadPerDeg, nearOffset_);
    screenFraction_ = params.screenPercent;
  } else {
    nearOffset_ = Normalized(params.nearFrom) * params.nearFromDist * rN;
    farOffset_ = Normalized(params.nearTo) * params.nearToDist * rF;
    // Kept for step 8, where a given velocity replaces the length of the travel but keeps its
    // direction: velocity 5 over time 4 moves the end offset 20 from the start.
    d = farOffset_ - nearOffset_;
  }
  // 5. The far path and the shot matrix of the locked and moving shots.
  if (mode_ & (CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVEWITHOBJ)) {
    const float a = params.angle * kRadPerDeg;
    // A unit vector across the shot's forward axis, along which the look-at point slides. Angle 0,
    // farFrom -5, farTo 5 and rD 1 give a start of (0, -5, 0) and a delta of (0, 10, 0).
    const D3DXVECTOR3 q(0, std::cos(a), std::sin(a));
    farPathStart_ = q * params.farFrom * rD;
    farPathDelta_ = q * params.farTo * rD - farPathStart_;
    shot_ = OrientationOf(nearObj);
    const float force = params.inertOri, fading = params.inertOri / 5;
    heading_.Set(nullptr, &force, &fading, nullptr);
    inertSpeed_ = Length(VelocityOf(nearObj));
  }
  // 6. The fixed view direction.
  if (mode_ & CA_CUTMODE_FIXEDDIR) {
    // In this mode farPathDelta_ holds the view direction that LookStep uses.
    if (Length(params.ori) == 0)
      ReportError("TCutSceneComponent.SetCutSceneParams: ivalid param for move_to_obj mode: Ori = 0", "mhl");
    else
      farPathDelta_ = Normalized(params.ori);
  }
  // 7. Position inertia.
  if (mode_ & CA_CUTMODE_POSINERTIA) inertPos_ = params.inertPos;
  // 8. A given velocity sets the end offset.
  if (params.velocity != 0) farOffset_ = nearOffset_ + Normalized(d) * params.velocity * params.animationTime;
  // 9. The timer.
  duration_ = std::fabs(params.animationTime);
  elapsed_ = 0;
  timerRunning_ = true;
  running_ = true;
  prepared_ = true;
}

// The remembered speed follows the real one by at most inertPos_ x step, and the difference shifts
// the source along the velocity. At speed 100, a remembered 90, inertPos_ 50 and step 0.1 it
// becomes 95, and the source trails by 10; while braking it runs ahead.
void TCutSceneComponent::InertialSourceStep() {
  TBaseRenderUnit* nearObj = nearObj_.Get();
  const D3DXVECTOR3 velocity = VelocityOf(nearObj);
  const float speed = Length(velocity);
  const float most = inertPos_ * stepTime_;
  if (inertSpeed_ < speed)
    inertSpeed_ = std::fmin(speed, inertSpeed_ + most);
  else
    inertSpeed_ = std::fmax(speed, inertSpeed_ - most);
  inertSource_ = NearPosition() + Normalized(velocity) * (inertSpeed_ - speed) * 2.0f;
}

void TCutSceneComponent::ShotMatrixStep() {
  TBaseRenderUnit* nearObj = nearObj_.Get();
  if (mode_ & CA_CUTMODE_FARNEARLOCK) shot_ = Basis(Normalized(Target() - Source()), D3DXVECTOR3(0, 0, 1));
  if (mode_ & CA_CUTMODE_MOVEWITHOBJ) {
    if (mode_ & CA_CUTMODE_ORIINERTIA) {
      // The shot's previous forward row is fed back in, so the heading builds on the last step's
      // result and shot_ must survive between steps.
      const D3DXVECTOR3 turned = heading_.CalcValue(Row(shot_, 0), AxisOf(nearObj, 0), stepTime_);
      shot_ = Basis(turned, AxisOf(nearObj, 2));
    } else {
      shot_ = OrientationOf(nearObj);
    }
  }
  if (mode_ & CA_CUTMODE_MOVETOOBJ) shot_ = Basis(Target() - Source(), D3DXVECTOR3(0, 0, 1));
  if (mode_ & CA_CUTMODE_MIDDLELOOK) {
    const D3DXVECTOR3 f = Normalized(Target() - Source());
    D3DXQUATERNION q;
    // The previous up axis is carried along by the rotation from the old to the new forward axis,
    // which keeps the roll chosen at setup instead of rebuilding it from world Z.
    QuaternionBetweenVectors(Row(shot_, 0), f, q);
    D3DXVECTOR3 up;
    QuaternionRotateVector(q, Row(shot_, 2), up);
    shot_ = Basis(f, up);
  }
}

void TCutSceneComponent::TimerStep(float dt) {
  if (!timerRunning_) return;
  elapsed_ += dt;
  if (elapsed_ < duration_) return;
  elapsed_ = duration_;
  // Stopped before End, because the event may start a new shot whose running timer must not be
  // switched off afterwards.
  timerRunning_ = false;
  End();
}

void TCutSceneComponent::End() {
  running_ = false;
  IGameEvent* event = endEvent_.Get();
  // The handle is cleared before the event fires, so the event fires once and an end event set
  // from inside it is kept.
  endEvent_.Clear();
  if (event) event->Event();
}

void TCutSceneComponent::EyeStep() {
  const float t = Progress();
  D3DXVECTOR3 eye;
  if (mode_ & (CA_CUTMODE_MOVETOOBJ | CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVEWITHOBJ)) {
    // Both ends are recomputed from live positions at each step, so the straight path between them
    // moves with the objects. When moving to an object, the end offset hangs on the target instead
    // of the source.
    const D3DXVECTOR3 source = Source();
    const D3DXVECTOR3 q = Turned(nearOffset_, shot_) + source;
    const D3DXVECTOR3 p = Turned(farOffset_, shot_) + ((mode_ & CA_CUTMODE_MOVETOOBJ) ? Target() : source);
    eye = q + (p - q) * t;
  } else if (mode_ & CA_CUTMODE_MIDDLELOOK) {
    const D3DXVECTOR3 nearPos = NearPosition(), farPos = FarPosition();
    // Backs away from the midpoint in proportion to the objects' separation. Fraction 0.1 and FOV
    // 75 give 40 degrees, tangent 0.839; objects 100 apart put the eye about 60 away.
    const float tangent = std::tan((1 - 2 * screenFraction_) * camera_->GetFOV() * 2 / 3 * kRadPerDeg);
    const float d = tangent == 0 ? 0 : Length(farPos - nearPos) / 2 / tangent;
    eye = Turned(nearOffset_ * d, shot_) + (nearPos + farPos) * 0.5f;
  } else {
    return;
  }
  camera_->SetEyePosition(eye);
}

void TCutSceneComponent::LookStep() {
  if (mode_ & (CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_MOVEWITHOBJ))
    camera_->SetTarget(Turned(farPathStart_ + farPathDelta_ * Progress(), shot_) + Target());
  // The fixed direction is given in the shot's axes, so it turns whenever the shot matrix does.
  if (mode_ & CA_CUTMODE_FIXEDDIR) camera_->SetDirection(Turned(farPathDelta_, shot_) * 100.0f);
  if (mode_ & CA_CUTMODE_MIDDLELOOK) camera_->SetTarget(Target());
}

// Must run after LookStep, since the middle-look branch reads back the direction the camera has by
// then.
void TCutSceneComponent::UpStep() {
  D3DXVECTOR3 up = Row(shot_, 2);
  if (mode_ & CA_CUTMODE_MIDDLELOOK) {
    D3DXVECTOR3 dir;
    camera_->GetDirection(dir);
    dir = Normalized(dir);
    if (std::fabs(D3DXVec3Dot(&dir, &up)) <= 0.0001f) up = Row(shot_, 1);
  }
  camera_->SetUpVector(up);
}

void TCutSceneComponent::Step(float dt) {
  if (!prepared_ || !camera_) return;
  // Set before the two steps below, which read it for their inertia.
  stepTime_ = dt;
  if (mode_ & CA_CUTMODE_POSINERTIA) InertialSourceStep();
  ShotMatrixStep();
  TimerStep(dt);
  EyeStep();
  LookStep();
  UpStep();
}
