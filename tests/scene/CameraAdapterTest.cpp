// The camera adapter of cinematics: two helpers under the carrier place the
// camera, which leaves its own modes 1 and 8.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/CA_BaseCamera.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/CA_CameraAdapter.h"
#include "scene/RE_Animator.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"
#include "tests/render/CMTestModel.h"

namespace {

// Init hangs two helpers under the carrier, and Update turns their placement into the camera's
// position and direction. The test follows that path and then removes the carrier while the
// adapter is still alive.
TEST(CameraAdapter, TheCameraStandsAtTheFirstHelperLookingAtTheSecond) {
  auto* carrier = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  auto* camera = new CameraClass();
  // Mode 2 is set beside 1 and 8 to show that Init clears just those two and leaves other modes
  // alone.
  camera->IncludeMode(1 | 8 | 2);
  auto* adapter = new CameraAdapterClass();
  adapter->Init(camera, carrier);
  ASSERT_NE(adapter->PositionHelper(), nullptr);
  EXPECT_EQ(adapter->PositionHelper()->Parent(), carrier);
  // The adapter's hex ID is part of both helper names, which keeps them distinct when several
  // adapters share a carrier.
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
  // The helper matrices are relative to the carrier, so the hierarchy is transformed before Update
  // reads it. The eye then lands at (100, 0, 0) + (0, 0, 10) = (100, 0, 10).
  carrier->SmartTransform(nullptr);
  adapter->Update(16);
  D3DXVECTOR3 eye;
  camera->GetPosition(eye);
  EXPECT_EQ(eye, D3DXVECTOR3(100, 0, 10));
  D3DXVECTOR3 dir;
  camera->GetDirection(dir);
  // The target stands at (110, 0, 0), so the view runs along (10, 0, -10): positive x, negative z.
  EXPECT_GT(dir.x, 0);
  EXPECT_LT(dir.z, 0);
  // The helpers go with the carrier; the adapter forgets them.
  carrier->DiscardBRU();
  carrier->Release();
  // Released units are destroyed when the manager processes its queue, so the helper pointer is
  // checked after this call.
  DestroyManager().Process();
  EXPECT_EQ(adapter->PositionHelper(), nullptr);
  // An Update without helpers has to return normally, because an adapter may outlive its carrier.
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
  // Two helpers for each adapter, none shared or replaced.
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

// A cinematic whose cameras have no keys: the camera stands where the
// camera record puts it, with the record's field of view, looking at the
// target record, and stays there step after step.
TEST(CameraAdapter, StillCameraRecordsPlaceTheCameraOnceAndHoldIt) {
  cmtest::ModelBytes m;
  m.Scene("still");
  m.Chunk(CHUNK_CAMERA_LIST_BEGIN);
  // The two records carry different fields of view, 50 and 10, so the later check can tell which
  // one reached the camera.
  const struct {
    const char* name;
    float fov, x, y, z;
  } records[] = {{"shot", 50, 30, -40, 12}, {"shot_target", 10, 0, 0, 2}};
  for (const auto& r : records) {
    CMHeaderClass& cam = m.Named(CHUNK_CAMERA, CM_HDR_CAMERA, r.name);
    cam.SetF32(116, r.fov);
    // Twelve floats from offset 56: three identity axes, then the position.
    cmtest::ModelBytes::Floats(cam, 56, {1, 0, 0, 0, 1, 0, 0, 0, 1, r.x, r.y, r.z});
    m.Chunk(CHUNK_CAMERA_END);
  }
  m.Chunk(CHUNK_CAMERA_LIST_END);
  vltest::TempDir dir;
  dir.Write("still.cm", m.Bytes());
  CMTreeClass tree;
  ASSERT_TRUE(tree.LoadFromFile(dir.File("still.cm")));

  auto* carrier = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  auto* camera = new CameraClass();
  // A starting value that neither record holds, so reading 50 afterwards proves that
  // AttachAnimators set it.
  camera->SetFOV(75);
  auto* adapter = new CameraAdapterClass();
  adapter->Init(camera, carrier);
  adapter->AttachAnimators(&tree, "shot", "shot_target");
  // Records without keys leave both helpers with no key animation, so nothing moves them between
  // steps.
  EXPECT_EQ(KeyAnimationOf(adapter->PositionHelper()), nullptr);
  EXPECT_EQ(KeyAnimationOf(adapter->TargetHelper()), nullptr);
  // The target's record gives no field of view.
  EXPECT_EQ(camera->GetFOV(), 50.0f);
  carrier->SmartTransform(nullptr);
  // Repeated steps of 500 show that Update neither drifts nor resets the camera once it is placed.
  for (int step = 0; step < 3; ++step) {
    adapter->Update(500);
    D3DXVECTOR3 eye, look;
    camera->GetPosition(eye);
    camera->GetDirection(look);
    // Only the direction matters here, so its length is removed before comparing with the unit
    // vector, about (-0.588, 0.784, -0.196).
    D3DXVec3Normalize(&look, &look);
    EXPECT_EQ(eye, D3DXVECTOR3(30, -40, 12)) << step;
    // (0, 0, 2) - (30, -40, 12) is 10 x (-3, 4, -1).
    const D3DXVECTOR3 expected = D3DXVECTOR3(-3, 4, -1) / std::sqrt(26.0f);
    EXPECT_NEAR(look.x, expected.x, 1e-4f) << step;
    EXPECT_NEAR(look.y, expected.y, 1e-4f) << step;
    EXPECT_NEAR(look.z, expected.z, 1e-4f) << step;
    // Mode 32 must be on after every Update, not just the first.
    EXPECT_TRUE(camera->HasMode(32)) << step;
  }
  carrier->DiscardBRU();
  carrier->Release();
  adapter->Release();
  camera->Free();
  DestroyManager().Process();
}

// Both misuses are reported by message. With camera and carrier both null, Init's first report
// names the carrier, and a null tree gives the same report as a missing camera list would suggest
// by its text.
TEST(CameraAdapter, AModelWithoutCamerasOrACarrierIsReported) {
  vltest::HaltAtOnceForReports();
  CameraAdapterClass* adapter = new CameraAdapterClass();
  EXPECT_EQ(vltest::FirstReport([&] { adapter->Init(nullptr, nullptr); }), "CameraAdapterClass.Init: carrier = nil");
  EXPECT_EQ(vltest::FirstReport([&] { adapter->AttachAnimators(nullptr, "cam", "target"); }),
            "CameraAdapterClass.AttachAnimators: _cmtree.CameraList = nil");
  // The adapter can still be released normally after both calls have failed.
  adapter->Release();
  DestroyManager().Process();
}

}  // namespace
