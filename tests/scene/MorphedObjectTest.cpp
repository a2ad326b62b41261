// The morph-animated object: the media-first rule, a clip without a player,
// the blend of its morph target at the frame of its animation, and its play
// and loop flags.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Morph.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "support/TestSupport.h"
#include "ui/IE_desktop.h"

namespace {

// A player that records what the object asks of it.
struct RecordedVideo final : IMorphedVideo {
  void Play() override { calls += "play "; }
  void Stop() override { calls += "stop "; }
  void SetVisible(bool on) override { calls += on ? "show " : "hide "; }
  void SetLoop(bool on) override { calls += on ? "loop " : "once "; }
  void Render(const D3DVIEWPORT9&) override { calls += "render "; }
  void SetOnEnd(IEngineObject* e) override { onEnd = e; }
  IEngineObject* onEnd = nullptr;
  void Release() override { released = true; }
  std::string calls;
  bool released = false;
};

class MorphedMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    oldRoot_ = DataRoot;
    DataRoot = dir.Path() + "/";
    std::filesystem::create_directories(dir.Path() + "/cinematics");
    MorphedVideoFactory() = nullptr;
    LuaInit();
  }
  void TearDown() override {
    MorphedVideoFactory() = nullptr;
    DataRoot = oldRoot_;
    DestroyManager().Process();
  }
  void Touch(const std::string& name) { dir.Write("cinematics/" + name, "x"); }
  vltest::TempDir dir;
  std::string oldRoot_;
};

TEST_F(MorphedMedia, ClipsAreLookedUpAviWmvOggInThatOrder) {
  const struct {
    std::vector<std::string> files;
    std::string chosen;
  } cases[] = {
      {{}, ""},
      {{"k.ogg"}, "k.ogg"},
      {{"k.wmv", "k.ogg"}, "k.wmv"},
      {{"k.avi", "k.wmv", "k.ogg"}, "k.avi"},
      {{"other.avi"}, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir.Path() + "/cinematics");
    std::filesystem::create_directories(dir.Path() + "/cinematics");
    for (const std::string& f : c.files) Touch(f);
    EXPECT_EQ(CinematicMediaFile("k"), c.chosen.empty() ? "" : DataRoot + "cinematics/" + c.chosen) << c.chosen;
  }
}

TEST_F(MorphedMedia, AClipPlaysWhileShownAndWithoutAPlayerStaysBlank) {
  Touch("k.wmv");
  auto* parent = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  // Without a player: no model, nothing to draw, the game goes on.
  auto* blank = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(parent);
  blank->Load("k", "head", "", "base", true, 0);
  EXPECT_TRUE(blank->HasMedia());
  EXPECT_EQ(blank->GetVideoInterface(), nullptr);
  EXPECT_EQ(blank->GetModel(), nullptr);
  EXPECT_EQ(blank->RenderObjectCount(), 0);
  // With one: the clip is the object's picture.
  RecordedVideo video;
  std::string asked;
  MorphedVideoFactory() = [&](const std::string& file) {
    asked = file;
    return &video;
  };
  auto* clip = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(parent);
  clip->Load("k", "head", "", "base", true, 0);
  EXPECT_EQ(asked, DataRoot + "cinematics/k.wmv");
  EXPECT_EQ(clip->GetVideoInterface(), &video);
  EXPECT_EQ(clip->Parent(), parent);
  clip->SetVisible(true);
  clip->SetVisible(false);
  clip->SetLoop(true);
  EXPECT_EQ(video.calls, "show play hide stop loop ");
  EXPECT_EQ(parent->Children()->size(), 2u);
  // The end-of-clip event goes to the first morph object of the tree: the
  // blank one comes first and has no player, so nothing; then to the clip.
  TBaseRenderUnit* event = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr);
  SetVideoCallback(parent, event);
  EXPECT_EQ(video.onEnd, nullptr);
  SetVideoCallback(clip, event);
  EXPECT_EQ(video.onEnd, event);
  event->Release();
  parent->DiscardBRU();
  parent->Release();
  DestroyManager().Process();
  EXPECT_TRUE(video.released);
}

class MorphedModel : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    RunSampleScripts();
    // A preview scene holds the object.
    scene = TBaseRenderUnit::Create<TBaseRenderUnit>(root);
    scene->_Include(BRU_VIEWPORTSCENE);
    root->AddChild(scene);
    blob = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(scene);
    for (auto& r : vltest::Reports([&] { blob->Load("blob", "blob", "", "base", false, 0); })) ADD_FAILURE() << r;
  }
  TBaseRenderUnit* scene = nullptr;
  TMorphedAnimatedObjClass* blob = nullptr;
};

TEST_F(MorphedModel, TheTargetIsBlendedByItsTrackAtTheCurrentFrame) {
  ASSERT_NE(blob->GetModel(), nullptr);
  EXPECT_FLOAT_EQ(blob->Duration(), 1);
  auto* ro = dynamic_cast<TRenderObject*>(blob->RenderObject(0));
  ASSERT_NE(ro, nullptr);
  ASSERT_TRUE(ro->TestFlags(RO_MORPHRESULT));
  MorpherClass* morpher = ro->Morpher();
  ASSERT_NE(morpher, nullptr);
  VertexStreamDataClass *res = nullptr, *base = nullptr, *bulge = nullptr;
  ASSERT_TRUE(morpher->GetVertexData(0, res));
  ASSERT_TRUE(morpher->GetVertexData(1, base));
  ASSERT_TRUE(morpher->GetVertexData(2, bulge));
  EXPECT_EQ(bulge->GetName(), "bulge");
  ASSERT_NE(bulge->GetTrack(), nullptr);
  // Half a second into one second of 31 keys: key 15, the bulge at 0.5.
  blob->StartAnimation(0);
  blob->Tick(500);
  EXPECT_EQ(blob->KeyIndex(), 15);
  ro->CalcMorphResult(blob->KeyIndex());
  auto z = [](VertexStreamDataClass* s, UINT stride, UINT v) {
    void* p = nullptr;
    s->GetVertexBuffer()->Lock(0, 0, &p, D3DLOCK_READONLY);
    const float value = *reinterpret_cast<const float*>(static_cast<const uint8_t*>(p) + v * stride + 8);
    s->GetVertexBuffer()->Unlock();
    return value;
  };
  // A vertex on the upper side moved by half of the bulge's 3 units.
  UINT up = 0;
  while (up < base->GetVertexCount() && z(base, 28, up) <= 0.5f) ++up;
  ASSERT_LT(up, base->GetVertexCount());
  EXPECT_NEAR(z(res, 36, up) - z(base, 28, up), 1.5f, 1e-4);
  // Without loop the animation ends at its last frame.
  blob->Tick(700);
  EXPECT_FALSE(blob->TestAnimFlags(MAO_PLAYING));
  EXPECT_FLOAT_EQ(blob->Phase(), 1);
  EXPECT_EQ(blob->KeyIndex(), 30);
  // While the desktop is paused neither the object nor its tick advance.
  TDeskTop* saved = Desktop();
  TDeskTop desk;
  Desktop() = &desk;
  desk.SetPause(true);
  blob->StartAnimation(0);
  blob->Tick(500);
  EXPECT_EQ(blob->Time(), 0);
  Desktop() = saved;
  // With loop it starts again.
  blob->SetLoop(true);
  blob->StartAnimation(0.9f);
  blob->Tick(200);
  EXPECT_EQ(blob->KeyIndex(), 0);
}

TEST_F(MorphedModel, TheObjectIsDrawnWithItsBlend) {
  camera_->SetPosAndTarget(D3DXVECTOR3(-30, 0, 5), D3DXVECTOR3(0, 0, 0));
  root->hasEnvironment = true;
  root->Viewports().GetLightManager().AddDirectionalLight(1, D3DXVECTOR3(1, 0, -0.5f), {1, 1, 1, 1});
  blob->StartAnimation(0.5f);
  blob->Tick(1);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  // The blob stands in the middle of the frame, lit by the light behind the camera.
  const uint8_t* c = img.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(c[0] + c[1] + c[2], 3 * 0x30);
}

TEST_F(MorphedModel, AClipOfTheCinematicsFolderPlaysThroughTheVideoRenderer) {
  // The start-up's makers include the clip maker: the sample clip as the
  // cinematic of a key.
  vltest::TempDir media;
  std::filesystem::create_directories(media.Path() + "/cinematics");
  std::filesystem::copy_file(DataRoot + "Textures/clip.avi", media.Path() + "/cinematics/intro.avi");
  const std::string oldRoot = DataRoot;
  DataRoot = media.Path() + "/";
  auto* clip = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(scene);
  clip->Load("intro", "intro", "", "base", true, 0);
  DataRoot = oldRoot;
  ASSERT_NE(clip->GetVideoInterface(), nullptr);
  EXPECT_EQ(clip->GetModel(), nullptr);
  clip->SetVisible(true);
  clip->SetLoop(true);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  clip->SetVisible(false);
}

}  // namespace
