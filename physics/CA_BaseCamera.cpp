#include "physics/CA_BaseCamera.h"

#include <algorithm>

#include "render/RE_D3D.h"

CameraClass::CameraClass() = default;

void CameraClass::SetViewportSize(float width, float height) {
  vpWidth_ = width;
  vpHeight_ = height;
}

void CameraClass::SetPosAndTarget(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
  eye_ = eye;
  at_ = target;
  dir_ = target - eye;
}

void CameraClass::ApplyTransforms(bool fromOrigin, const D3DXVECTOR3* eye, const D3DXVECTOR3* dir, float zNear,
                                  float zFar) {
  if (!d3dd) return;
  D3DXVECTOR3 from = eye_, to = at_;
  if (eye) {
    from = *eye;
    to = *eye + (dir ? *dir : dir_);
  } else if (fromOrigin) {
    from = D3DXVECTOR3(0, 0, 0);
    to = dir_;
  }
  D3DXMatrixLookAtLH(&view_, &from, &to, &up_);
  if (!D3DXMatrixInverse(&invView_, nullptr, &view_)) invView_ = D3DXMATRIX();
  world_ = invView_;
  const float aspect = vpHeight_ != 0.0f ? -vpWidth_ / vpHeight_ : -1.0f;
  D3DXMatrixPerspectiveFovLH(&proj_, fov_ / 57.29578f, aspect, zNear, zFar);
  d3dd->SetTransform(D3DTS_VIEW, &view_);
  d3dd->SetTransform(D3DTS_PROJECTION, &proj_);
}

void CameraClass::RemoveObject(TBaseRenderUnit* unit) {
  auto it = std::find(objects_.begin(), objects_.end(), unit);
  if (it != objects_.end()) objects_.erase(it);
}

CameraClass*& GameEngineCamera() {
  static CameraClass* c = nullptr;
  return c;
}
