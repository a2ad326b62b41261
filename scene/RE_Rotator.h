// Components a render unit carries: the rotator spins its unit about X, Y, Z
// or an own axis at constant speeds (turns per second); the killer marks its
// unit for release when the object it is linked to goes away.
#pragma once
#include <cstdint>

#include "core/RE_Clam.h"
#include "render/RE_BaseRenderUnit.h"

// Rotator mode bits.
enum : uint16_t { ROT_X = 1, ROT_Y = 2, ROT_Z = 4, ROT_AXIS = 8 };

class RotatorClass : public ClamClass, public IBRURotator {
 public:
  // Bound to the carrier unit (released with it).
  explicit RotatorClass(TBaseRenderUnit* carrier);
  const char* ClassName() const override { return "RotatorClass"; }

  // The unit's tick: advances every angle whose mode bit is set (all of them
  // when the carrier is a portal) by speed x ms x 2 pi / 1000, kept in 0..2 pi.
  void Tick(float ms);
  // matrix := rotation x matrix for each set mode bit in the order X, Y, Z, axis.
  void Apply(D3DXMATRIX& m) const;
  void Advance(float ms) override { Tick(ms); }
  void ApplyRotation(D3DXMATRIX& world) override { Apply(world); }
  // Mode, angles and X/Y/Z matrices go with the copy; the own axis does not.
  IBRUComponent* CopyToCarrier(TBaseRenderUnit* carrier) override;

  // Setters return the rotator itself.
  RotatorClass* SetMode(uint16_t bits);
  RotatorClass* SetSpeedX(float v);
  RotatorClass* SetAngleX(float v);
  RotatorClass* SetSpeedY(float v);
  RotatorClass* SetAngleY(float v);
  RotatorClass* SetSpeedZ(float v);
  RotatorClass* SetAngleZ(float v);
  RotatorClass* SetSpeedAxis(float v);
  RotatorClass* SetAngleAxis(float v);
  RotatorClass* SetAxis(float x, float y, float z);

  uint16_t Mode() const { return mode_; }
  float AngleX() const { return angle_[0]; }
  float AngleY() const { return angle_[1]; }
  float AngleZ() const { return angle_[2]; }
  float AngleAxis() const { return axisAngle_; }

 protected:
  void CarrierLost() override { unit_ = nullptr; }

 private:
  uint16_t mode_ = 0;
  float angle_[3] = {0, 0, 0}, speed_[3] = {0, 0, 0};
  float axisSpeed_ = 0, axisAngle_ = 0;
  D3DXMATRIX matrix_[3], axisMatrix_;
  D3DXVECTOR3 axis_{0, 0, 1};
  TBaseRenderUnit* unit_;
};

// The rotator of a unit (made on first request), null without the maker.
RotatorClass* RotatorOf(TBaseRenderUnit* unit);

class KillerClass : public ClamClass {
 public:
  // Binds a killer to the unit to kill, subscribed mutually with the link;
  // a missing unit or link is reported (null).
  static KillerClass* Init(TBaseRenderUnit* unit, IEngineObject* link);
  const char* ClassName() const override { return "KillerClass"; }
  // The link's end marks the unit for release; then the base handling.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

 protected:
  void CarrierLost() override { unit_ = nullptr; }

 private:
  KillerClass(TBaseRenderUnit* unit, IEngineObject* link);
  TBaseRenderUnit* unit_;
  IEngineObject* link_;
};

void RegisterRotatorMakers();
