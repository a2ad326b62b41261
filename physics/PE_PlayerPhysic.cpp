/*
 * Flies a player unit in time steps. Steering input goes to two sets of jets with separate angular
 * velocities: one turns the orientation, the other turns the velocity, and the position then
 * follows the velocity. The collision variant wraps that flight step: it loads the velocities from
 * vectors shared with the physics unit, bends the path along a touched surface, flies, lets the
 * afterburner set the speed and stores the velocities back. The scripted turn uses the same
 * steering input as the pilot, so it has to run before the jets in each step.
 */
#include "physics/PE_PlayerPhysic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Errors.h"
#include "core/GameIniTable.h"
#include "render/RE_GameEvents.h"
#include "physics/PE_Collision.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PhysicUtils.h"

namespace {
using vlmath::Dot;
using vlmath::Length;

// Only the exact text "1" switches collisions on.
bool CollisionEnabled() { return IniParamText("useCollision") == "1"; }
}  // namespace

// Forces.

void TPhTimeForce::Reset() {
  // Force() adds this vector without looking at the active flag, so zeroing it is what really ends
  // the push.
  vector = D3DXVECTOR3(0, 0, 0);
  duration = elapsed = 0;
  active = false;
}

void TPhTimeForce::Step(float dt) {
  if (!active) return;
  elapsed += dt;
  // The comparison is strict: with a duration of 1 and steps of 0.5 the force survives the second
  // step, at elapsed 1.0, and ends in the third.
  if (elapsed > duration) Reset();
}

// Subtracting omega makes the pull vanish once omega equals direction x intensity x multiplier
// plus the timed force. As the intensity is at most 1, the multiplier is the top turn rate the
// steering alone can hold.
D3DXVECTOR3 TPhTractionForce::Force(const D3DXVECTOR3& omega) const {
  return direction * (intensity * multiplier) - omega + timed.vector;
}

void TPhTractionForce::SetDirection(const D3DXVECTOR3& d) {
  // A zero vector has no direction, so the last one is kept; SetInput gives intensity 0 in that
  // case, and the old axis then pulls nothing.
  if (Length(d) > 0) direction = PhUnit(d);
}

void TPhTractionVelocity::Step(float dt) {
  // Each step closes dt / mass of the gap to the steady rate: with mass 0.25 and dt 0.05 that is a
  // fifth. The force is taken before the timer advances, so a timed force still acts in the step
  // in which it expires.
  const D3DXVECTOR3 f = force.Force(omega);
  // A rotation mass of 0 or less settles at once (no division by it).
  if (mass > 0)
    omega += f * (dt / mass);
  else
    omega = force.direction * (force.intensity * force.multiplier) + force.timed.vector;
  force.timed.Step(dt);
}

// Jets.

TRotateByJetComponent::TRotateByJetComponent(IRollComponent* roll, float multiplier, float mass) : roll_(roll) {
  SetParams(multiplier, mass);
}

// omega is left alone, so new parameters change the pull but cause no jump in the current turn.
void TRotateByJetComponent::SetParams(float multiplier, float mass) {
  traction_.force.multiplier = multiplier;
  traction_.mass = mass;
}

void TRotateByJetComponent::SetInput(float h, float v) {
  h_ = h;
  v_ = v;
  D3DXVECTOR3 f(1, 0, 0), s(0, 1, 0), u(0, 0, 1);
  if (roll_) roll_->GetAxes(&f, &s, &u);
  // With the default axes, h = 1 gives the torque (0, 0, 1), a yaw, and v = 1 gives (0, 1, 0), a
  // pitch. Both together have length 1.41, which SetIntensity cuts to 1, so a diagonal turn is no
  // faster than a straight one. The axes come from the roll's unbanked frame, which keeps the bank
  // out of the steering.
  const D3DXVECTOR3 t = PhCross(f, s * h - u * v);
  traction_.force.SetDirection(t);
  traction_.force.SetIntensity(Length(t));
}

void TRotateByJetComponent::Step(float dt) {
  // Rotate() turns by omega times this step time, so Step has to come first in each tick.
  dt_ = dt;
  traction_.Step(dt);
}

D3DXVECTOR3 TRotateByJetComponent::Rotate(const D3DXVECTOR3& v) const {
  const float w = Length(traction_.omega);
  // Without angular velocity there is no axis to turn about.
  return w > 0 ? PhTurned(v, traction_.omega, w * dt_) : v;
}

// Rotate component.

TPlayerRotateComponent::TPlayerRotateComponent(IRollComponent* roll, const TShipPhysicParams* params,
                                               MatrixClass* orientation)
    : roll_(roll), jets_(roll, params->ph_MaxRotateVelocity, params->rotateMass), orientation_(orientation) {
  ReadRows();
}

void TPlayerRotateComponent::ReadRows() { orientation_->GetAxes(&rows_[0], &rows_[1], &rows_[2]); }

void TPlayerRotateComponent::Step(float dt) {
  ReadRows();
  D3DXVECTOR3 up(0, 0, 1);
  if (roll_) roll_->GetAxes(nullptr, nullptr, &up);
  // Minus the jets' angular velocity along the unbanked up axis.
  if (roll_) roll_->SetTurn(dt, -Dot(jets_.Omega(), PhUnit(up)));
  // SetTurn may have written a new bank into the orientation. Rows read before it would wipe out
  // that bank when they are written back below.
  ReadRows();
  jets_.Step(dt);
  // All three rows get the same rotation, which keeps them at right angles to each other.
  for (D3DXVECTOR3& row : rows_) row = jets_.Rotate(row);
  orientation_->SetAxes(&rows_[0], &rows_[1], &rows_[2]);
}

// The scripted turn.

void TPlayerRotate180Control::Start(const D3DXVECTOR3& startDirection, float h, float v) {
  if (active_) return;
  start_ = startDirection;
  active_ = true;
  h_ = h;
  v_ = v;
  CheckIntensity();
}

void TPlayerRotate180Control::CheckIntensity() {
  if (std::fabs(h_) > 1) h_ = h_ > 0 ? 1.0f : -1.0f;
  if (std::fabs(v_) > 1) v_ = v_ > 0 ? 1.0f : -1.0f;
  if (h_ == 0 && v_ == 0)
    ReportError("TPlayerRotate180Control.CheckIntensity() : (c_HIntensity = 0) and (c_VIntensity = 0)", "mhl");
}

void TPlayerRotate180Control::Step(float dt) {
  if (!active_) return;
  dt_ = dt;
  D3DXVECTOR3 dir;
  component_->GetDirection(dir);
  const float la = Length(dir), lb = Length(start_);
  const float cosine = la > 0 && lb > 0 ? Dot(dir, start_) / (la * lb) : 1.0f;
  // A cosine of 0.3 is about 72.5 degrees away from the start. If either vector has no length the
  // cosine counts as 1 and the turn goes on.
  if (cosine <= 0.3f) {
    active_ = false;
    if (onEnd_) onEnd_();
    // Zero input removes the steering pull but not the angular velocity, so the nose keeps
    // swinging while the jets run down.
    component_->SetRotateInput(0, 0);
  } else {
    // Sent again in each step, so it replaces any steering set since the last one.
    component_->SetRotateInput(h_, v_);
  }
}

// Flight model.

TPlayerPhysicComponent::TPlayerPhysicComponent(const TShipPhysicParams* params, MatrixClass* orientation,
                                               TVec3d* position, TRollComponent* roll)
    : velocity_(params), orientation_(orientation), position_(position), params_(params), roll_(roll),
      rotate_(roll, params, orientation), jets_(roll, params->ph_MaxRotateVelocity, params->rotateMass),
      turn_(this, [this] { turnActive_ = false; }) {}

HRESULT TPlayerPhysicComponent::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IPhPlayerPhysicComponent) {
    *out = static_cast<IPhPlayerPhysicComponent*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TPlayerPhysicComponent::SetRotateInput(float h, float v) {
  rotate_.Jets().SetInput(h, v);
  jets_.SetInput(h, v);
}

void TPlayerPhysicComponent::GetDirection(D3DXVECTOR3& out) {
  if (!orientation_) {
    out = D3DXVECTOR3(1, 0, 0);
    return;
  }
  orientation_->GetAxes(&out, nullptr, nullptr);
}

// The jets hold copies of these two values, so a change in the record does not reach the steering
// until this is called.
void TPlayerPhysicComponent::RefreshRotationParams() {
  rotate_.Jets().SetParams(params_->ph_MaxRotateVelocity, params_->rotateMass);
  jets_.SetParams(params_->ph_MaxRotateVelocity, params_->rotateMass);
}

void TPlayerPhysicComponent::StartTurn180(float h, float v) {
  // Two flags cover one turn: turnActive_ makes Tick step it, and the control's end callback
  // clears that flag again.
  if (turn_.Active()) return;
  D3DXVECTOR3 dir;
  GetDirection(dir);
  turnActive_ = true;
  turn_.Start(dir, h, v);
}

void TPlayerPhysicComponent::Tick(float dt) {
  // 1. The scripted turn sets the input.
  dt_ = dt;
  if (turnActive_) turn_.Step(dt);
  // 2. The orientation turns by its jets.
  rotate_.Step(dt);
  // 3. Speed.
  velocity_.Step(dt);
  // 4. The velocity turns by its jets.
  jets_.Step(dt);
  velocity_.SetDirection(jets_.Rotate(velocity_.Direction()));
  D3DXVECTOR3 v;
  velocity_.GetVelocityVector()->GetVector(v);
  const float speed = Length(v);
  // 5. Strafe, and the roll it gives.
  D3DXVECTOR3 side(0, 1, 0);
  if (roll_) roll_->GetAxes(nullptr, &side, nullptr);
  side = PhUnit(side);
  // Closes 5 x dt of the gap: at dt 0.02 a full strafe goes 0, 0.1, 0.19 and so on, which eases
  // the sideways motion in and out.
  strafeCurrent_ += (strafeTarget_ - strafeCurrent_) * 5 * dt;
  combined_ = v + side * (speed * 0.5f * strafeCurrent_);
  // A zero ph_MaxVelocity gives the least share (no division by it).
  float k = params_->ph_MaxVelocity > 0 ? speed / params_->ph_MaxVelocity : 0.0f;
  // The bank from strafing grows with speed but never drops below 0.4 of its full share, so a slow
  // ship still leans.
  k = std::max(std::min(k, 1.0f), 0.4f);
  // This is the second SetTurn of the tick when a roll exists: the roll advances by dt once more,
  // now with the strafe as its turn rate instead of the yaw.
  if (roll_) roll_->SetTurn(dt, k * strafeCurrent_ * params_->ph_MaxRotateVelocity);
  // 6. Position: |v| dt along the tilted direction.
  const D3DXVECTOR3 d = v + combined_;
  // The sum is twice v plus up to half the speed sideways, so a full strafe tilts the path by
  // about 14 degrees when the side axis is square to v. Only the direction is taken from it; the
  // distance stays speed x dt, and strafing does not make the ship faster.
  if (Length(d) != 0 && position_) {
    const D3DXVECTOR3 step = PhUnit(d) * (speed * dt);
    position_->x += step.x;
    position_->y += step.y;
    position_->z += step.z;
  }
  // 7. The nose chases the velocity.
  if (orientation_ && speed > 0) {
    D3DXVECTOR3 nose, up;
    orientation_->GetAxes(&nose, nullptr, &up);
    // The target is v and not the strafed direction, so the nose does not swing with a strafe.
    // Passing the current up axis carries the bank over.
    orientation_->SetDirection(heading_.CalcValue(nose, v, dt), up);
  }
}

// With collisions.

TPlayerCollisionPhysicComponent::TPlayerCollisionPhysicComponent(IEngineObject* physicOps, TShipPhysicParams* params,
                                                                 MatrixClass* orientation, TPhVector* velocity,
                                                                 TPhVector* angularVelocity, TVec3d* position,
                                                                 TRollComponent* roll, BaseAIUnitClass*)
    : TPlayerPhysicComponent(params, orientation, position, roll), unitVelocity_(velocity),
      unitAngularVelocity_(angularVelocity), forsageControl_([this] { forsage_ = false; }) {
  void* owner = nullptr;
  // An owner without this interface still flies, but has no collision step and no collision
  // events.
  if (physicOps && physicOps->QueryInterface(IID_IOwnerBRU, &owner) == S_OK && owner) {
    owner_ = static_cast<IOwnerBRU*>(owner);
    collision_ = std::make_unique<TCollisionComponet>(owner_);
  }
}

// Defined here because the unique_ptr needs the complete TCollisionComponet to delete it, and the
// header only declares that class.
TPlayerCollisionPhysicComponent::~TPlayerCollisionPhysicComponent() = default;

HRESULT TPlayerCollisionPhysicComponent::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IPhPlayerCollision) {
    *out = static_cast<IPhPlayerCollision*>(this);
    return S_OK;
  }
  return TPlayerPhysicComponent::QueryInterface(iid, out);
}

void TPlayerCollisionPhysicComponent::Free() {
  collision_.reset();
  TPlayerPhysicComponent::Free();
}

void TPlayerCollisionPhysicComponent::StartForsage(float topSpeed, float upTime, float downTime) {
  // The unit's vector may have been changed since the last tick, while velocity_ catches up only
  // in Tick, so the ramp starts from the vector.
  const float start = unitVelocity_ ? unitVelocity_->Length() : velocity_.GetSpeed();
  forsageControl_.Start(start, topSpeed, params_->ph_MaxVelocity, upTime, downTime);
  forsage_ = true;
}

void TPlayerCollisionPhysicComponent::StopForsage() {
  // Starts the downward ramp instead of cutting the speed; forsage_ stays set until the control's
  // callback clears it.
  if (forsage_) forsageControl_.StartDown();
}

bool TPlayerCollisionPhysicComponent::GetContactPoint(D3DXVECTOR3& p) const {
  return collision_ && collision_->GetContactPoint(p);
}

void TPlayerCollisionPhysicComponent::Tick(float dt) {
  // 1. Read in what others changed.
  if (unitVelocity_) velocity_.SetVelocity(unitVelocity_->Vector());
  // Only the orientation jets share their angular velocity with the unit; the velocity jets keep
  // their own between ticks.
  if (unitAngularVelocity_) RotateJets().SetOmega(unitAngularVelocity_->Vector());
  // 2. Collision.
  CollisionStep();
  // 3. Flight.
  TPlayerPhysicComponent::Tick(dt);
  // 4. Afterburner.
  if (forsage_) {
    forsageControl_.Step(dt);
    // Set after the flight step, so this speed moves the ship from the next tick on. When the ramp
    // ends in this very step, its last value is still applied.
    velocity_.SetSpeed(forsageControl_.GetValue());
  }
  // 5. Write out.
  D3DXVECTOR3 v;
  velocity_.GetVelocityVector()->GetVector(v);
  if (unitVelocity_) unitVelocity_->Set(v);
  if (unitAngularVelocity_) unitAngularVelocity_->Set(RotateJets().Omega());
}

void TPlayerCollisionPhysicComponent::CollisionStep() {
  if (!collision_ || !CollisionEnabled()) return;
  collision_->CalcIntersection();
  D3DXVECTOR3 v;
  velocity_.GetVelocityVector()->GetVector(v);
  const D3DXVECTOR3 n = collision_->GetContactNormal();
  const float lv = Length(v), ln = Length(n);
  if (collision_->HasContact() && lv > 0 && ln > 0) {
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    const float a = std::acos(std::clamp(Dot(v, n) / (lv * ln), -1.0f, 1.0f));
    // More than 90 degrees from the normal means moving into the surface. A ship already moving
    // along it or away keeps its velocity and raises no event.
    if (a > std::numbers::pi_v<float> / 2) {
      // Turned in the plane of v and n until it is perpendicular to n.
      const D3DXVECTOR3 nu = n / ln;
      // Removes the part of v along the normal: v = (3, 0, -4) with normal (0, 0, 1) slides along
      // (3, 0, 0).
      D3DXVECTOR3 slide = v - nu * Dot(v, nu);
      if (Length(slide) <= 1e-6f * lv) {
        // Head-on: no plane; any direction along the surface, the side axis first.
        D3DXVECTOR3 side(0, 1, 0);
        if (roll_) roll_->GetAxes(nullptr, &side, nullptr);
        slide = side - nu * Dot(side, nu);
        // The side axis can be parallel to the normal too. The cross product then uses whichever
        // of x or y is clearly not parallel to the normal, so it cannot be zero.
        if (Length(slide) <= 1e-6f) slide = PhCross(nu, std::fabs(nu.x) < 0.9f ? D3DXVECTOR3(1, 0, 0)
                                                                             : D3DXVECTOR3(0, 1, 0));
      }
      float base = velocity_.GetSpeed();
      if (forsage_) {
        // The hit ends the afterburner, and the loss is reckoned from the normal top speed, not
        // the boosted one. With forsage_ still set, Tick would overwrite the reduced speed after
        // the flight.
        base = params_->ph_MaxVelocity;
        forsage_ = false;
        forsageControl_.Reset();
      }
      // The share of speed kept runs from 1 at a grazing 90 degrees to 0 head-on. For v = (3, 0,
      // -4) and normal (0, 0, 1) the angle is about 143 degrees, so about 0.41 of the speed
      // remains.
      const float f = (std::numbers::pi_v<float> - a) * 2 / std::numbers::pi_v<float>;
      velocity_.SetDirection(PhUnit(slide));
      velocity_.SetSpeed(f * base);
      // The owner's collision event, carrying the struck body's event object.
      ICollisionBRU* body = nullptr;
      if (collision_->GetCollidedBody(body) && owner_) {
        void* own = nullptr;
        void* other = nullptr;
        IEngineObject* ownEvent = owner_->GetCollisionEvent();
        IEngineObject* otherEvent = body->GetCollisionEvent();
        // Both sides must offer the collision event interface. The other body's event object is
        // stored before Event() fires, so handlers can find out what was hit; only the owner's
        // event is raised here.
        if (ownEvent && otherEvent && ownEvent->QueryInterface(IID_IGameCollisionEvent, &own) == S_OK && own &&
            otherEvent->QueryInterface(IID_IGameCollisionEvent, &other) == S_OK && other) {
          auto* mine = static_cast<IGameCollisionEvent*>(own);
          mine->SetEventData(static_cast<IGameCollisionEvent*>(other)->GetEventObject());
          mine->Event();
        }
      }
    }
  }
  // Done with or without a contact, so the next step does not start with this step's candidates.
  collision_->ClearCandidates();
}
