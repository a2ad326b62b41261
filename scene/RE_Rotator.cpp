/*
 * Turns units at constant speed and ties a unit's life to another object. On each tick the rotator
 * advances its angles and rebuilds their matrices; applying it later multiplies those stored
 * matrices into the unit's world matrix. The killer waits for the end message of its linked object
 * and then marks its unit for release. Both are clams of the unit and are reached through the
 * maker table filled at the end.
 */
#include "scene/RE_Rotator.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/Errors.h"

namespace {
using vlmath::kTwoPi;

// Advances an angle by turns per second and keeps it within 0..2 pi.
void Advance(float& angle, float speed, float ms) {
  // Turns per second times milliseconds become radians: 0.2 turns per second over 16 ms adds about
  // 0.02. Only one full turn is corrected either way, so a single step must stay below one turn. A
  // negative speed wraps too: -0.1 becomes about 6.18.
  angle += speed * ms * kTwoPi * 0.001f;
  if (angle > kTwoPi) angle -= kTwoPi;
  if (angle < 0) angle += kTwoPi;
}

using RotationFn = D3DXMATRIX* (*)(D3DXMATRIX*, float);
// Index i means the same axis here, in kBits and in the rotator's angle, speed and matrix arrays,
// so their order must match.
constexpr RotationFn kRotations[3] = {&D3DXMatrixRotationX, &D3DXMatrixRotationY, &D3DXMatrixRotationZ};
constexpr uint16_t kBits[3] = {ROT_X, ROT_Y, ROT_Z};

std::string HexID(IEngineObject* o) {
  auto* e = o ? dynamic_cast<TEngineObject*>(o) : nullptr;
  return e ? e->GetHexID() : std::string("00000000");
}
}  // namespace

RotatorClass::RotatorClass(TBaseRenderUnit* carrier) : ClamClass(carrier), unit_(carrier) {}

void RotatorClass::Tick(float ms) {
  // A portal advances every angle whatever the mode, while Apply still uses only the rotations
  // whose bits are set.
  const bool all = unit_ && unit_->_Is2(BRUO_PORTAL);
  for (int i = 0; i < 3; ++i) {
    if (!(mode_ & kBits[i]) && !all) continue;
    ::Advance(angle_[i], speed_[i], ms);
    kRotations[i](&matrix_[i], angle_[i]);
  }
  if ((mode_ & ROT_AXIS) || all) {
    ::Advance(axisAngle_, axisSpeed_, ms);
    D3DXMatrixRotationAxis(&axisMatrix_, &axis_, axisAngle_);
  }
}

// Each rotation is multiplied on the left, so with row vectors it acts before what m already
// holds, about the unit's own origin. With X and Y set the result is Y * X * m: a point is turned
// about Y first, then X.
void RotatorClass::Apply(D3DXMATRIX& m) const {
  for (int i = 0; i < 3; ++i)
    if (mode_ & kBits[i]) D3DXMatrixMultiply(&m, &matrix_[i], &m);
  if (mode_ & ROT_AXIS) D3DXMatrixMultiply(&m, &axisMatrix_, &m);
}

IBRUComponent* RotatorClass::CopyToCarrier(TBaseRenderUnit* carrier) {
  auto* r = new RotatorClass(carrier);
  r->mode_ = mode_;
  for (int i = 0; i < 3; ++i) {
    r->angle_[i] = angle_[i];
    r->speed_[i] = speed_[i];
    // The matrices go along with the angles so that the copy can be applied before its first tick.
    r->matrix_[i] = matrix_[i];
  }
  return r;
}

RotatorClass* RotatorClass::SetMode(uint16_t bits) {
  mode_ = bits;
  return this;
}
RotatorClass* RotatorClass::SetSpeedX(float v) {
  speed_[0] = v;
  return this;
}
RotatorClass* RotatorClass::SetAngleX(float v) {
  // Only the angle changes here; the matrix follows at the next tick that advances this axis. The
  // other angle setters work the same way.
  angle_[0] = v;
  return this;
}
RotatorClass* RotatorClass::SetSpeedY(float v) {
  speed_[1] = v;
  return this;
}
RotatorClass* RotatorClass::SetAngleY(float v) {
  angle_[1] = v;
  return this;
}
RotatorClass* RotatorClass::SetSpeedZ(float v) {
  speed_[2] = v;
  return this;
}
RotatorClass* RotatorClass::SetAngleZ(float v) {
  angle_[2] = v;
  return this;
}
RotatorClass* RotatorClass::SetSpeedAxis(float v) {
  axisSpeed_ = v;
  return this;
}
RotatorClass* RotatorClass::SetAngleAxis(float v) {
  axisAngle_ = v;
  return this;
}
RotatorClass* RotatorClass::SetAxis(float x, float y, float z) {
  axis_ = D3DXVECTOR3(x, y, z);
  return this;
}

RotatorClass* RotatorOf(TBaseRenderUnit* unit) {
  IBRURotator* r = nullptr;
  if (!unit || !unit->GetRotator(r)) return nullptr;
  return dynamic_cast<RotatorClass*>(r);
}

KillerClass::KillerClass(TBaseRenderUnit* unit, IEngineObject* link) : ClamClass(unit), unit_(unit), link_(link) {
  AddMutualSubscriber(link_);
}

KillerClass* KillerClass::Init(TBaseRenderUnit* unit, IEngineObject* link) {
  if (!unit) {
    ReportError("KillerClass.Init: bruToKill = nil", "mhl");
    return nullptr;
  }
  if (!link) {
    ReportError("KillerClass.Init: _link = nil", "mhl");
    return nullptr;
  }
  return new KillerClass(unit, link);
}

void KillerClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Identity is compared through GetSelf because one object can be reached through different
  // interface pointers.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && link_ && sender && sender->GetSelf() == link_->GetSelf()) {
    try {
      if (unit_) unit_->MarkForRelease();
    } catch (const std::exception&) {
      ReportError("KillerClass.Message: AV, _sender: " + HexID(sender) + ", linkObj: " + HexID(link_) +
                      ", bruToKill: " + HexID(unit_),
                  "mhl");
    }
    // Both pointers are cleared, so a repeated message cannot mark the unit again or touch the
    // ended link.
    link_ = nullptr;
    unit_ = nullptr;
  }
  ClamClass::Message(sender, code, param);
}

void RegisterRotatorMakers() {
  BRUMakers().rotator = [](TBaseRenderUnit* u) -> IBRURotator* { return new RotatorClass(u); };
  BRUMakers().killer = [](TBaseRenderUnit* u, TBaseRenderUnit* link) -> IEngineObject* {
    return KillerClass::Init(u, link);
  };
}
