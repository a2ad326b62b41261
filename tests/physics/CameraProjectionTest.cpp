// The engine camera's view and projection on the GL device: markers at known
// world points land on the pixels the camera's geometry says.
#include <gtest/gtest.h>

#include "physics/CA_BaseCamera.h"
#include "platform/GLTestDevice.h"
#include "render/RE_D3D.h"
#include "support/ReportCapture.h"

namespace {

struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
};
constexpr DWORD kColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

class CameraProjectionTest : public vltest::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    vltest::HaltAtOnceForReports();
    d3dd = dev_;
    camera = new CameraClass("test");
    camera->SetViewportSize(static_cast<float>(width_), static_cast<float>(height_));
  }
  void TearDown() override {
    if (camera) camera->Free();
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }
  // Small squares around world points, spanned by the side and up axes
  // (facing -X by default: the camera looks along +X).
  void Draw(const std::vector<std::pair<D3DXVECTOR3, D3DCOLOR>>& markers, const D3DXVECTOR3& side = {0, 4, 0},
            const D3DXVECTOR3& up = {0, 0, 4}) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetFVF(kColorFVF);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    dev_->SetTransform(D3DTS_WORLD, &world);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    for (const auto& [p, c] : markers) {
      const D3DXVECTOR3 q[4] = {p - side - up, p + side - up, p - side + up, p + side + up};
      ColorVertex v[4];
      for (int i = 0; i < 4; ++i) v[i] = {q[i].x, q[i].y, q[i].z, c};
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    }
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
  }

  CameraClass* camera = nullptr;
};

TEST_F(CameraProjectionTest, MarkersLandWhereTheCameraGeometryPutsThem) {
  // Eye at the origin looking along +X with +Z up, 90 degrees: a point at
  // distance 100 and 50 to the side is half way to the frame's edge. +Y
  // lies to the left (the projection mirrors the left-handed view).
  camera->SetFOV(90);
  camera->SetEyePosition(D3DXVECTOR3(0, 0, 0));
  camera->SetTarget(D3DXVECTOR3(100, 0, 0));
  camera->ApplyTransforms(false, nullptr, nullptr, 3, 150000);
  Draw({{D3DXVECTOR3(100, 50, 0), 0xFFFF0000},
        {D3DXVECTOR3(100, 0, 50), 0xFF00FF00},
        {D3DXVECTOR3(100, 0, 0), 0xFF0000FF}});
  const int w = static_cast<int>(width_), h = static_cast<int>(height_);
  EXPECT_RGB(Pixel(w / 4, h / 2), 255, 0, 0);      // +Y: left
  EXPECT_RGB(Pixel(3 * w / 4, h / 2), 0, 0, 0);    // not mirrored to the right
  EXPECT_RGB(Pixel(w / 2, h / 4), 0, 255, 0);      // +Z: up
  EXPECT_RGB(Pixel(w / 2, 3 * h / 4), 0, 0, 0);
  EXPECT_RGB(Pixel(w / 2, h / 2), 0, 0, 255);      // on the axis: the centre
}

TEST_F(CameraProjectionTest, AnOrbitingCameraKeepsItsObjectInTheCentre) {
  // Seen from 45 degrees above, at the start distance of the orbit.
  TBaseRenderUnit* ship = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 300, -200, 40);
  ship->SetBaseMatrix(m);
  ship->SmartTransform(nullptr);
  camera->SetFOV(60);
  camera->SetDistancePercent(550);
  camera->SetOrbitTarget(ship);
  camera->ApplyTransforms(false, nullptr, nullptr, 3, 150000);
  // A marker facing the eye at the ship.
  D3DXVECTOR3 dir;
  camera->GetDirection(dir);
  const D3DXVECTOR3 p(300, -200, 40);
  D3DXVECTOR3 side, up, d;
  D3DXVec3Normalize(&d, &dir);
  const D3DXVECTOR3 z(0, 0, 1);
  D3DXVec3Cross(&side, &z, &d);
  D3DXVec3Normalize(&side, &side);
  D3DXVec3Cross(&up, &d, &side);
  Draw({{p, 0xFFFFFF00}}, side, up);
  EXPECT_RGB(Pixel(static_cast<int>(width_) / 2, static_cast<int>(height_) / 2), 255, 255, 0);
  EXPECT_RGB(Pixel(2, 2), 0, 0, 0);
  ship->Free();
}

}  // namespace
