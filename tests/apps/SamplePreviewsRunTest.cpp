// The game program on the sample game folder makes the interface's preview
// viewports of its script: the pilot's talking head (a morph-animated
// object with its parts) and the cargo pod, without an error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Handles.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_TEngine.h"
#include "scene/CA_CameraAdapter.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "support/TestSupport.h"
#include "ui/IE_ViewPortList.h"

namespace fs = std::filesystem;

namespace {

TEST(SamplePreviewsRun, TheSampleScriptMakesTheHeadAndItemPreviews) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-previews");
  vltest::AfterSampleTicks(dir,
                           "  if n == 3 then\n"
                           "    local f = io.open('flare.txt', 'w') "
                           "f:write(mesh.exp_decor_antenna.flares[1].texture_interface) f:close()\n"
                           "    engine_Serv('game', 'quit')\n"
                           "  end");
  std::string out;
  EXPECT_EQ(vltest::RunGame(dir, out), 0) << out;
  const std::string log = dir.Read("logs/log.txt");
  // The head read its animation and the extra parts of its entry; the item
  // those of the items' scene.
  EXPECT_NE(log.find("pilot.cma"), std::string::npos) << log;
  EXPECT_NE(log.find("--------------------: pilot"), std::string::npos) << log;
  EXPECT_NE(log.find("--------------------: items_scene"), std::string::npos) << log;
  // The antenna's flare texture went back to the script as a handle.
  uint32_t handle = 0;
  EXPECT_TRUE(ParseHandleText(dir.Read("flare.txt"), handle)) << dir.Read("flare.txt");
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
  EXPECT_FALSE(fs::exists(dir.Path() + "/Logs/ErrorLogs"));
}

// The pilot's animation file carries a cinematic: an animated camera and a
// still target. Its adapter stands the head viewport's camera on the
// camera's keys, swaying 10 units to either side of the face over two
// seconds at (32, y, 4), always looking at the target on the face (0, 0, 1).
TEST(SamplePreviewsRun, ThePilotsCinematicSwaysItsViewportCameraAcrossTheFace) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "sample-cinematic");
  float lowest = 0, highest = 0;
  std::string faults;
  vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    TViewPortList* list = ViewPortList();
    TBaseRenderUnit* scene = list ? list->GetViewPort(list->IndexOf("pilot")) : nullptr;
    auto* head = scene ? dynamic_cast<TMorphedAnimatedObjClass*>(scene->FindChildBRU("vpSelf_Head")) : nullptr;
    CameraAdapterClass* adapter = head ? head->GetCameraAdapter() : nullptr;
    if (!adapter) {
      out << "frame " << frame << ": no cinematic on the pilot's head\n";
      return false;
    }
    if (frame == 0) {
      // Its helpers stand under the head, named by the adapter's identity.
      if (adapter->PositionHelper()->GetName() != "cam_for_camadapter_" + adapter->GetHexID() ||
          adapter->TargetHelper()->Parent() != head)
        out << "helpers not under the head\n";
    }
    IRenderCamera* camera = EngineRoot()->Viewports().GetCamera(scene->GetViewport());
    D3DXVECTOR3 eye, look;
    camera->GetPosition(eye);
    camera->GetDirection(look);
    D3DXVECTOR3 toTarget = D3DXVECTOR3(0, 0, 1) - eye;
    D3DXVec3Normalize(&toTarget, &toTarget);
    D3DXVec3Normalize(&look, &look);
    if (std::abs(eye.x - 32) > 0.01f || std::abs(eye.z - 4) > 0.01f || D3DXVec3Dot(&look, &toTarget) < 0.9999f)
      out << "frame " << frame << ": camera at " << eye.x << " " << eye.y << " " << eye.z << "\n";
    lowest = std::min(lowest, eye.y);
    highest = std::max(highest, eye.y);
    // Two seconds and a little more: one whole sway.
    if (frame < 75) return true;
    out << "sway " << lowest << " " << highest << "\n";
    return false;
  }).swap(faults);
  EXPECT_NE(faults.find("sway "), std::string::npos) << faults;
  EXPECT_EQ(faults.find("frame "), std::string::npos) << faults;
  EXPECT_EQ(faults.find("helpers"), std::string::npos) << faults;
  float low = 0, high = 0;
  ASSERT_EQ(std::sscanf(faults.c_str() + faults.find("sway "), "sway %f %f", &low, &high), 2) << faults;
  EXPECT_LT(low, -9.5f);
  EXPECT_GT(high, 9.5f);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
