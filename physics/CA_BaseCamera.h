// The engine camera as the render engine sees it, until the camera units
// land: an eye, a look-at point, an up vector and a field of view, and the
// matrices the last ApplyTransforms built from them.
#pragma once
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;

class CameraClass : public TEngineObject {
 public:
  CameraClass();
  const char* ClassName() const override { return "CameraClass"; }

  // With a device: builds the world, view (left-handed look-at), inverse view
  // and projection matrices (aspect -width / height of the last viewport
  // size) and sets the device's view and projection; nothing without one.
  void ApplyTransforms(bool fromOrigin, const D3DXVECTOR3* eye, const D3DXVECTOR3* dir, float zNear, float zFar);
  void SetViewportSize(float width, float height);
  // A fixed look-at: eye and target; the view direction becomes target - eye.
  void SetPosAndTarget(const D3DXVECTOR3& eye, const D3DXVECTOR3& target);
  void SetFOV(float degrees) { fov_ = degrees; }

  void GetPosition(D3DXVECTOR3& out) const { out = eye_; }
  void GetDirection(D3DXVECTOR3& out) const { out = dir_; }
  void GetUpVector(D3DXVECTOR3& out) const { out = up_; }
  float GetFOV() const { return fov_; }
  void GetViewMatrix(D3DXMATRIX& out) const { out = view_; }
  void GetProjMatrix(D3DXMATRIX& out) const { out = proj_; }
  void GetCameraWorldMatrix(D3DXMATRIX& out) const { out = world_; }
  void GetInvViewMatrix(D3DXMATRIX& out) const { out = invView_; }
  // Removes the unit from the camera's objects; nothing when it is not there.
  void RemoveObject(TBaseRenderUnit* unit);
  void AddObject(TBaseRenderUnit* unit) { objects_.push_back(unit); }
  const std::vector<TBaseRenderUnit*>& Objects() const { return objects_; }

 private:
  D3DXVECTOR3 eye_{0, 0, 0}, at_{1, 0, 0}, dir_{1, 0, 0}, up_{0, 0, 1};
  float fov_ = 60.0f;
  float vpWidth_ = 1024.0f, vpHeight_ = 768.0f;
  D3DXMATRIX view_, proj_, world_, invView_;
  std::vector<TBaseRenderUnit*> objects_;
};

// The engine camera of the game camera; null until the game camera makes it.
CameraClass*& GameEngineCamera();
