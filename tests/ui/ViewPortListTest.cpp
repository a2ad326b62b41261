// The interface's viewport list: viewports made by name with their scene,
// engine viewport, camera and model, reused by name, drawn into their
// rectangle, and the reports of wrong arguments.
#include <gtest/gtest.h>

#include "core/Paths.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Ship.h"
#include "core/LuaEval.h"
#include "ui/IE_ViewPortList.h"

namespace {

class ViewPortListTest : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    RunSampleScripts();
    root->hasEnvironment = true;
  }
  void TearDown() override {
    list.Destroy();
    if (root) ReleaseRootUnits();
    for (const char* name : {"pilot.cm", "pilot.cma", "exp_decor_antenna.cm"}) {
      std::string file;
      if (!GameFile(EvalLuaString("mesh.pilot.path") + "/" + name, file)) continue;
      if (CMTreeManager().GetCMTree(file)) CMTreeManager().ReleaseCMTree(file);
    }
    GoldenFrameFixture::TearDown();
  }
  TViewPortList list;
};

TEST_F(ViewPortListTest, AHeadViewportIsMadeOnceAndReusedByName) {
  const int32_t index = list.SetViewPort("pilot", TViewPortRect{512, 0, 512, 384}, true, 0, VP_HEAD, true);
  ASSERT_EQ(index, 0);
  TBaseRenderUnit* scene = list.GetViewPort(index);
  ASSERT_NE(dynamic_cast<MultiroleBRUClass*>(scene), nullptr);
  EXPECT_EQ(scene->GetName(), "pilot");
  EXPECT_TRUE(scene->_Is(BRU_VIEWPORTSCENE));
  auto* head = dynamic_cast<TMorphedAnimatedObjClass*>(scene->FindChildBRU("vpSelf_Head"));
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(head->TestAnimFlags(MAO_PLAYING | MAO_LOOP));
  // Its own camera on its own engine viewport, placed on the frame.
  const int32_t viewport = scene->GetViewport();
  EXPECT_NE(viewport, root->GetViewport());
  auto* camera = dynamic_cast<CameraClass*>(root->Viewports().GetCamera(viewport));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Name(), "pilot_" + std::to_string(viewport));
  // The second call reuses it and only moves and hides it.
  EXPECT_EQ(list.SetViewPort("pilot", TViewPortRect{0, 0, 256, 192}, false, 0, VP_HEAD, true), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(head->_Is(BRU_VISIBLE));
  EXPECT_EQ(list.IndexOf("pilot"), 0);
  EXPECT_EQ(list.IndexOf("nobody"), -1);
}

TEST_F(ViewPortListTest, AVideoViewportHasNoModelAndStaysHidden) {
  list.PreloadMesh("intro", "self", "video");
  ASSERT_EQ(list.Count(), 1);
  TBaseRenderUnit* scene = list.GetViewPort(0);
  EXPECT_TRUE(scene->Children() == nullptr || scene->Children()->empty());
  EXPECT_FALSE(scene->_Is(BRU_VISIBLE));
  // Hiding and drawing ignore negative indices.
  list.HideViewPort(-1);
  list.UpdateViewPortRect(-1, TViewPortRect{});
}

TEST(ViewPortList, WrongArgumentsAreReported) {
  vltest::HaltAtOnceForReports();
  TViewPortList list;
  EXPECT_EQ(vltest::FirstReport([&] { list.PreloadMesh("x", "other", "video"); }),
            "procedure TViewPortList.PreloadMesh fault: wrong param _Object: other");
  EXPECT_EQ(vltest::FirstReport([&] { list.PreloadMesh("y", "self", "planet"); }),
            "procedure TViewPortList.PreloadMesh fault: wrong param _Class: planet");
  EXPECT_EQ(vltest::FirstReport([&] { list.GetViewPort(7); }),
            "TViewPortList.GetViewPort fault - wrong viewport index: 7");
}

TEST_F(ViewPortListTest, ReleasingAGroupMarksTheScenesOfItsModels) {
  list.SetViewPort("pilot", TViewPortRect{0, 0, 100, 100}, false, 1, VP_HEAD, true);
  list.PreloadMesh("intro", "self", "video");
  list.ReleaseGroup(0);
  EXPECT_FALSE(list.GetViewPort(0)->_Is(BRU_MARKEDFORRELEASE));
  list.ReleaseGroup(1);
  EXPECT_TRUE(list.GetViewPort(0)->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_FALSE(list.GetViewPort(1)->_Is(BRU_MARKEDFORRELEASE));
  // Once the clean-up pass took it, the released scene is no longer found.
  root->CleanChildLists();
  DestroyManager().Process();
  EXPECT_EQ(list.IndexOf("pilot"), -1);
  EXPECT_EQ(list.GetViewPort(0), nullptr);
  EXPECT_EQ(list.IndexOf("intro"), 1);
}

}  // namespace
