// Interface nodes that show viewports: nodes naming one viewport share its
// scene, a node lets go by hiding, the viewport is drawn only by a fully
// opaque node, the status display's target view; video nodes that play a
// clip of the cinematics folder and run their end text, loop or let go, and
// the desktop's "VideoPlayer".
#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/Paths.h"
#include "core/RE_Updater.h"
#include "core/Core.h"
#include "core/VarManager.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Ship.h"
#include "support/ReportCapture.h"
#include "ui/IE_Input.h"
#include "ui/IE_ViewPortList.h"
#include "ui/IE_ViewportNode.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"
#include "NodeTestSupport.h"

namespace {

class ViewportNodes : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    RunSampleScripts();
    // The ship builder reads the environment the ship's materials take.
    UsePlainEnvironment();
    InitInterfaceEngine();
    savedList_ = ViewPortList();
    ViewPortList() = &list;
    scoped_.emplace();
    desk = scoped_->desk;
    iTools()->capOn = true;
    // The scripts' hooks around event texts, the subtitles and a log to read.
    LuaMachine()->RunCommand(
        "function setHook() end function emptyHook() end logged='' "
        "function log(s) logged=logged..s..';' end "
        "iSubtitles={Start=function(n) logged=logged..'subtitles '..n..';' end, "
        "Stop=function() logged=logged..'subtitles off;' end}");
    // The sample clip as the cinematic "intro", and a cinematic that is no clip.
    dataRoot_ = DataRoot;
    std::filesystem::create_directories(media.Path() + "/cinematics");
    std::filesystem::copy_file(DataRoot + "Textures/clip.avi", media.Path() + "/cinematics/intro.avi");
    std::ofstream(media.Path() + "/cinematics/broken.avi") << "no clip";
  }
  void TearDown() override {
    scoped_.reset();
    list.Destroy();
    ViewPortList() = savedList_;
    if (root) ReleaseRootUnits();
    GoldenFrameFixture::TearDown();
  }
  template <class T>
  T* Add(const std::string& name, int32_t left = 100, int32_t top = 50) {
    T* node = new T();
    node->SetName(name);
    node->SetParent(desk);
    desk->AddChild(node);
    node->SetProperty("LEFT", std::to_string(left));
    node->SetProperty("TOP", std::to_string(top));
    node->SetProperty("WIDTH", "200");
    node->SetProperty("HEIGHT", "80");
    return node;
  }
  // Runs f with the cinematics folder's data root (only a clip's loading
  // reads it).
  template <class F>
  void WithMedia(F&& f) {
    DataRoot = media.Path() + "/";
    f();
    DataRoot = dataRoot_;
  }
  void StartClip(TVideoNode* node, const std::string& clip) {
    WithMedia([&] { node->SetProperty("VIDEOCLIP", clip); });
  }
  // The game's ticks for that long, in the updater's fixed steps.
  void Play(float ms) { GlobalUpdater()->Tick(ms); }
  std::string TakeLogged() {
    std::string s = EvalLuaString("logged");
    LuaMachine()->RunCommand("logged=''");
    return s;
  }
  D3DVIEWPORT9 RectOf(int32_t index) {
    D3DVIEWPORT9 r{};
    root->Viewports().GetRect(list.GetViewPort(index)->GetViewport(), r);
    return r;
  }

  TViewPortList list;
  TDeskTop* desk = nullptr;
  vltest::TempDir media;

 private:
  TViewPortList* savedList_ = nullptr;
  std::optional<uitest::ScopedDesktop> scoped_;
  std::string dataRoot_;
};

TEST_F(ViewportNodes, NodesNamingOneViewportShareItsSceneAndLettingGoHidesItForBoth) {
  auto* a = Add<TViewportNode>("a");
  auto* b = Add<TViewportNode>("b", 400);
  a->SetProperty("VIEWPORTSHIP", "ship");
  b->SetProperty("viewportship", "ship");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(a->ViewportIndex(), 0);
  EXPECT_EQ(b->ViewportIndex(), 0);
  TBaseRenderUnit* scene = list.GetViewPort(0);
  EXPECT_TRUE(scene->_Is(BRU_VISIBLE));
  // A ship preview: the sample ship in the scene's own viewport.
  ASSERT_NE(scene->FindChildBRU("scene"), nullptr);
  // One node lets go: the scene is hidden, for the other node too, and a
  // node naming it again finds the same scene.
  a->SetProperty("VIEWPORTSHIP", "");
  EXPECT_EQ(a->ViewportIndex(), -1);
  EXPECT_FALSE(scene->_Is(BRU_VISIBLE));
  EXPECT_EQ(b->ViewportIndex(), 0);
  a->SetProperty("VIEWPORTSHIP", "ship");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(scene->_Is(BRU_VISIBLE));
  std::string value = "x";
  EXPECT_TRUE(a->GetProperty("--", value));
  EXPECT_EQ(value, "");
}

TEST_F(ViewportNodes, AShipReadiedAheadIsTheSceneTheTargetViewShows) {
  // Every ship of a model readies its preview; the first made stays the one.
  list.PreloadMesh("ship", "self", "ship");
  list.PreloadMesh("ship", "self", "ship");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.GetViewPort(0)->_Is(BRU_VISIBLE));
  // The status display's target panel: shown, ticking, with that scene.
  auto* view = Add<TViewportNode>("TargetViewport");
  view->SetVisible(false);
  view->SetTicked(false);
  static_cast<IHudTargetView*>(view)->ShowModel("ship");
  EXPECT_TRUE(view->Visible());
  EXPECT_TRUE(view->Ticked());
  EXPECT_EQ(view->GetKind(), TViewportNode::kShipKind);
  EXPECT_EQ(view->ViewportIndex(), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.GetViewPort(0)->_Is(BRU_VISIBLE));
  // Another ship of the model made while the panel shows it (the player's
  // new ship after a loss, of the pirate's model): the picture stays.
  list.PreloadMesh("ship", "self", "ship");
  EXPECT_TRUE(list.GetViewPort(0)->_Is(BRU_VISIBLE));
  EXPECT_EQ(view->ViewportIndex(), 0);
}

// A new target of the model the target view showed last shows it anew: its
// scene shown again when another node let go of it, and made again when it
// is gone.
TEST_F(ViewportNodes, TheTargetViewShowsTheModelShownLastAnewForANewTarget) {
  list.PreloadMesh("ship", "self", "ship");
  auto* view = Add<TViewportNode>("TargetViewport");
  auto* target = static_cast<IHudTargetView*>(view);
  target->ShowModel("ship");
  ASSERT_EQ(view->ViewportIndex(), 0);
  // A preview of the same model, let go.
  auto* preview = Add<TViewportNode>("preview", 400);
  preview->SetProperty("VIEWPORTSHIP", "ship");
  preview->SetProperty("VIEWPORTSHIP", "");
  ASSERT_FALSE(list.GetViewPort(0)->_Is(BRU_VISIBLE));
  target->ShowModel("ship");
  EXPECT_EQ(view->ViewportIndex(), 0);
  EXPECT_TRUE(list.GetViewPort(0)->_Is(BRU_VISIBLE));
  // The scene released with the render tree's clean-up.
  list.GetViewPort(0)->MarkForRelease();
  root->CleanChildLists();
  DestroyManager().Process();
  ASSERT_EQ(list.IndexOf("ship"), -1);
  target->ShowModel("ship");
  ASSERT_GE(view->ViewportIndex(), 0);
  EXPECT_EQ(list.IndexOf("ship"), view->ViewportIndex());
  ASSERT_NE(list.GetViewPort(view->ViewportIndex()), nullptr);
  EXPECT_TRUE(list.GetViewPort(view->ViewportIndex())->_Is(BRU_VISIBLE));
}

TEST_F(ViewportNodes, OnlyANodeAboveOpacity099DrawsItsViewportIntoItsRectangle) {
  const struct {
    float opacity;
    bool drawn;
  } cases[] = {{1.0f, true}, {0.995f, true}, {0.99f, false}, {0.5f, false}};
  // The layout's 1024 x 768 on the fixture's 160 x 120 screen: 64 to 10,
  // 320 to 50, 200 to 31.
  const SettingsRecord saved = Settings();
  Settings().width = kWidth;
  Settings().height = kHeight;
  auto* node = Add<TViewportNode>("view", 64, 50);
  node->SetProperty("VIEWPORTSHIP", "ship");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    // The node moved since it named the viewport: a drawing takes the new place.
    node->SetProperty("LEFT", "64");
    node->SetOpacity(1.0f);
    node->Draw();
    node->SetProperty("LEFT", "320");
    node->SetOpacity(c.opacity);
    node->Draw();
    EXPECT_EQ(RectOf(0).X, c.drawn ? 50u : 10u);
    EXPECT_EQ(RectOf(0).Width, 31u);
  }
  // A node reaching past the screen's edge draws the part on the screen
  // (976 to 1024 of the layout: from pixel 153, rounded, to the edge), and
  // the device takes it.
  node->SetOpacity(1.0f);
  node->SetProperty("LEFT", "976");
  for (const std::string& r : vltest::Reports([&] { node->Draw(); })) ADD_FAILURE() << r;
  EXPECT_EQ(RectOf(0).X, 153u);
  EXPECT_EQ(RectOf(0).Width, 7u);
  // Wholly off the screen, or of no size, it draws no viewport at all.
  for (const char* left : {"1100", "-300"}) {
    node->SetProperty("LEFT", left);
    for (const std::string& r : vltest::Reports([&] { node->Draw(); })) ADD_FAILURE() << left << ": " << r;
  }
  Settings() = saved;
}

TEST_F(ViewportNodes, AVideoNodesClipEndRunsItsCallbackOrKeepsTheClip) {
  const struct {
    const char* what;
    const char* callback;  // null: never set
    bool kept;
    const char* logged;
  } cases[] = {
      {"a Lua text", "log('menu')", false, "menu;"},
      {"LOOP", "LOOP", true, ""},
      {"no callback", nullptr, false, "VIDEOPLAYER Critical Error! Не указан параметр CALLBACK ;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* node = Add<TVideoNode>(std::string("video_") + c.what);
    node->SetProperty("LOOP", "0");
    if (c.callback) node->SetProperty("CALLBACK", c.callback);
    iTools()->capOn = false;
    StartClip(node, "intro");
    ASSERT_GE(node->ViewportIndex(), 0);
    TBaseRenderUnit* scene = list.GetViewPort(node->ViewportIndex());
    EXPECT_TRUE(scene->_Is(BRU_VISIBLE));
    // Three of the clip's four seconds: still playing.
    Play(3000);
    EXPECT_EQ(TakeLogged(), "");
    EXPECT_EQ(node->ViewportName(), "intro");
    Play(1200);
    EXPECT_EQ(TakeLogged(), c.logged);
    EXPECT_EQ(node->ViewportName(), c.kept ? "intro" : "");
    EXPECT_EQ(scene->_Is(BRU_VISIBLE), c.kept);
    EXPECT_EQ(iTools()->capOn, !c.kept);
    // The node is done with the clip for the next case.
    node->StopClip();
    EXPECT_EQ(node->ViewportIndex(), -1);
    TakeLogged();
  }
}

TEST_F(ViewportNodes, AClipThatCannotBeShownEndsAsItStarts) {
  auto* node = Add<TVideoNode>("video");
  node->SetProperty("CALLBACK", "log('menu')");
  StartClip(node, "broken");
  EXPECT_EQ(TakeLogged(), "menu;");
  EXPECT_EQ(node->ViewportIndex(), -1);
}

TEST_F(ViewportNodes, AClipLetGoEndsForNobody) {
  auto* node = Add<TVideoNode>("video");
  node->SetProperty("CALLBACK", "log('menu')");
  StartClip(node, "intro");
  const int32_t first = node->ViewportIndex();
  node->SetProperty("VIDEOCLIP", "");
  // Hidden, the clip stopped without running the text; later ticks end nothing.
  EXPECT_FALSE(list.GetViewPort(first)->_Is(BRU_VISIBLE));
  Play(5000);
  EXPECT_EQ(TakeLogged(), "");
}

TEST_F(ViewportNodes, TheDesktopPlaysAClipInItsVideoPlayerAndItsEndOpensWhatTheScriptSays) {
  auto* player = Add<TVideoNode>("VideoPlayer", 0, 0);
  IeVars().Put("playvideo", int32_t(1));
  WithMedia([&] { desk->PlayVideo("intro", "log('menu')"); });
  EXPECT_EQ(player->ViewportName(), "intro");
  EXPECT_FALSE(player->Loop());
  EXPECT_EQ(player->EndText(), "iSubtitles.Stop() log('menu')");
  EXPECT_FALSE(iTools()->capOn);
  Play(4200);
  EXPECT_EQ(TakeLogged(), "subtitles off;menu;");
  EXPECT_TRUE(iTools()->capOn);
  // "LOOP": the clip loops and its node keeps it; stopping it lets go.
  WithMedia([&] { desk->PlayVideo("intro", "LOOP"); });
  EXPECT_TRUE(player->Loop());
  EXPECT_TRUE(player->LoopCallback());
  Play(9000);
  EXPECT_EQ(player->ViewportName(), "intro");
  EXPECT_FALSE(iTools()->capOn);
  desk->StopVideo();
  EXPECT_EQ(player->ViewportIndex(), -1);
  EXPECT_TRUE(iTools()->capOn);
  EXPECT_EQ(TakeLogged(), "");
}

}  // namespace
