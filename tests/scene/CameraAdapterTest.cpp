// The camera adapter of cinematics: two helpers under the carrier place the
// camera, which leaves its own modes 1 and 8.
#include <gtest/gtest.h>

#include "physics/CA_BaseCamera.h"
#include "scene/CA_CameraAdapter.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/ReportCapture.h"

namespace {

TEST(CameraAdapter, TheCameraStandsAtTheFirstHelperLookingAtTheSecond) {
  auto* carrier = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  auto* camera = new CameraClass();
  camera->IncludeMode(1 | 8 | 2);
  auto* adapter = new CameraAdapterClass();
  adapter->Init(camera, carrier);
  ASSERT_NE(adapter->PositionHelper(), nullptr);
  EXPECT_EQ(adapter->PositionHelper()->Parent(), carrier);
  EXPECT_EQ(adapter->PositionHelper()->GetName(), "cam_for_camadapter_" + adapter->GetHexID());
  EXPECT_EQ(adapter->TargetHelper()->GetName(), "camtarget_for_camadapter_" + adapter->GetHexID());
  EXPECT_EQ(carrier->Children()->size(), 2u);
  EXPECT_FALSE(camera->HasMode(1) || camera->HasMode(8));
  EXPECT_TRUE(camera->HasMode(2));
  // The carrier stands at (100, 0, 0); the helpers 10 above and 10 ahead of it.
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 100, 0, 0);
  carrier->SetTransformMatrix(m);
  D3DXMatrixTranslation(&m, 0, 0, 10);
  adapter->PositionHelper()->SetTransformMatrix(m);
  D3DXMatrixTranslation(&m, 10, 0, 0);
  adapter->TargetHelper()->SetTransformMatrix(m);
  carrier->SmartTransform(nullptr);
  adapter->Update(16);
  D3DXVECTOR3 eye;
  camera->GetPosition(eye);
  EXPECT_EQ(eye, D3DXVECTOR3(100, 0, 10));
  D3DXVECTOR3 dir;
  camera->GetDirection(dir);
  EXPECT_GT(dir.x, 0);
  EXPECT_LT(dir.z, 0);
  // The helpers go with the carrier; the adapter forgets them.
  carrier->DiscardBRU();
  carrier->Release();
  DestroyManager().Process();
  EXPECT_EQ(adapter->PositionHelper(), nullptr);
  adapter->Update(16);
  adapter->Release();
  camera->Free();
  DestroyManager().Process();
}

TEST(CameraAdapter, TwoAdaptersOnOneCarrierNameTheirHelpersApart) {
  auto* carrier = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  auto* camera = new CameraClass();
  CameraAdapterClass* adapters[] = {new CameraAdapterClass(), new CameraAdapterClass()};
  for (CameraAdapterClass* a : adapters) a->Init(camera, carrier);
  EXPECT_EQ(carrier->Children()->size(), 4u);
  EXPECT_NE(adapters[0]->GetHexID(), adapters[1]->GetHexID());
  EXPECT_NE(adapters[0]->PositionHelper()->GetName(), adapters[1]->PositionHelper()->GetName());
  EXPECT_NE(adapters[0]->TargetHelper()->GetName(), adapters[1]->TargetHelper()->GetName());
  carrier->DiscardBRU();
  carrier->Release();
  for (CameraAdapterClass* a : adapters) a->Release();
  camera->Free();
  DestroyManager().Process();
}

TEST(CameraAdapter, AModelWithoutCamerasOrACarrierIsReported) {
  vltest::HaltAtOnceForReports();
  CameraAdapterClass* adapter = new CameraAdapterClass();
  EXPECT_EQ(vltest::FirstReport([&] { adapter->Init(nullptr, nullptr); }), "CameraAdapterClass.Init: carrier = nil");
  EXPECT_EQ(vltest::FirstReport([&] { adapter->AttachAnimators(nullptr, "cam", "target"); }),
            "CameraAdapterClass.AttachAnimators: _cmtree.CameraList = nil");
  adapter->Release();
  DestroyManager().Process();
}

}  // namespace
