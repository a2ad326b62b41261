// The camera as the render engine reads and drives it. The engine camera of
// the physics subsystem implements these interfaces; render units, viewports
// and the post-processing see a camera only through them.
#pragma once
#include <cstdint>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;

// {6D054BF8-5272-48E5-8BC7-D0BA58563954}
constexpr TGUID IID_ICameraPosition = {0x6D054BF8, 0x5272, 0x48E5, {0x8B, 0xC7, 0xD0, 0xBA, 0x58, 0x56, 0x39, 0x54}};

// Eye, view direction, up vector and target of a camera; the motion
// components of the camera drive it back through this interface.
class ICameraPosition {
 public:
  virtual void GetEyePosition(D3DXVECTOR3& out) const = 0;
  // Not normalized: its length is the orbit distance, or 10 in free look.
  virtual void GetDirection(D3DXVECTOR3& out) const = 0;
  virtual void GetUpVector(D3DXVECTOR3& out) const = 0;
  virtual void GetTarget(D3DXVECTOR3& out) const = 0;
  // Eye movement per second of the last update.
  virtual void GetVelocity(D3DXVECTOR3& out) const = 0;
  virtual void SetEyePosition(const D3DXVECTOR3& v) = 0;
  virtual void SetDirection(const D3DXVECTOR3& v) = 0;
  // target := v, direction := target - eye.
  virtual void SetTarget(const D3DXVECTOR3& v) = 0;
  virtual void SetUpVector(const D3DXVECTOR3& v) = 0;
  virtual float GetDistance() const = 0;
  // Vertical field of view in degrees.
  virtual float GetFOV() const = 0;

 protected:
  ~ICameraPosition() = default;
};

// {A4A84C49-EEFC-4BC1-A833-AF21381CBF6F}
constexpr TGUID IID_IMatrixSource = {0xA4A84C49, 0xEEFC, 0x4BC1, {0xA8, 0x33, 0xAF, 0x21, 0x38, 0x1C, 0xBF, 0x6F}};

// Copies of the matrices built by the camera's last ApplyTransforms.
class IMatrixSource {
 public:
  virtual void GetViewMatrix(D3DXMATRIX& out) const = 0;
  virtual void GetProjMatrix(D3DXMATRIX& out) const = 0;
  // Camera to world, orientation only.
  virtual void GetCameraWorldMatrix(D3DXMATRIX& out) const = 0;
  virtual void GetInvViewMatrix(D3DXMATRIX& out) const = 0;

 protected:
  ~IMatrixSource() = default;
};

// What viewports and render units call on the camera of a viewport.
class IRenderCamera : public ICameraPosition, public IMatrixSource {
 public:
  // With a device: builds the camera world, view (left-handed look-at),
  // inverse view and projection matrices (aspect -width / height of the last
  // viewport size, a mirror on purpose) and sets the device's view and
  // projection. With an eye: from it towards eye + direction (the camera's
  // direction when none is given). rotationOnly: from the origin along the
  // view direction (sky objects). Nothing without a device.
  virtual void ApplyTransforms(bool rotationOnly, const D3DXVECTOR3* eye, const D3DXVECTOR3* dir, float zNear,
                               float zFar) = 0;
  // View, projection (near 3, far 150000) and camera world matrices for
  // another eye and direction; the camera's own matrices stay. False (after
  // a report) without an eye.
  virtual bool CalcViewProjMatrices(D3DXMATRIX& view, D3DXMATRIX& proj, D3DXMATRIX& world, const D3DXVECTOR3* eye,
                                    const D3DXVECTOR3& dir) = 0;
  virtual void GetPosition(D3DXVECTOR3& out) const = 0;
  // Rows: normalized direction, side, up; row 4: the eye.
  virtual void GetCameraMatrix(D3DXMATRIX& out) const = 0;
  virtual void SetViewportSize(float width, float height) = 0;
  // A fixed eye and target (mode 32); direction := target - eye.
  virtual void SetPosAndTarget(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) = 0;
  // Removes the unit from the camera's objects; nothing when it is not there.
  virtual void RemoveObject(TBaseRenderUnit* unit) = 0;
  virtual bool HasMode(uint64_t bits) const = 0;
  virtual void IncludeMode(uint64_t bits) = 0;
  virtual void ExcludeMode(uint64_t bits) = 0;
  // Field of view in degrees; the transforms are applied at once.
  virtual void SetFOV(float degrees) = 0;

 protected:
  ~IRenderCamera() = default;
};

// The engine camera of the game camera; null until the game camera makes it.
IRenderCamera*& GameEngineCamera();
