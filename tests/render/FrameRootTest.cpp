// The render root's frame on the recording device: scene state, the clear
// and render-to-texture paths, the frame copy with screenshots and capture,
// the clean-up pass after the frame, and the per-frame counters.
#include "core/Core.h"
#include "core/SettingsRecord.h"
#include "render/RE_Buffers.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

struct FakeCapture final : IFrameCapture {
  void Start() override { log.push_back("start"); }
  void Stop() override { log.push_back("stop"); }
  void Screenshot(IDirect3DSurface9* frame) override { log.push_back(frame ? "shot" : "shot of nothing"); }
  void Free() override { delete this; }
  std::vector<std::string> log;
};

class FrameRootTest : public RenderUnitTest {
 protected:
  void SetUp() override {
    RenderUnitTest::SetUp();
    FrameCaptureFactory() = [this](IDirect3DSurface9*) { return capture = new FakeCapture(); };
    D3DVIEWPORT9 r{0, 0, 64, 48, 0.0f, 1.0f};
    d3dd->SetViewport(&r);
    root->Viewports().SetRect(0, r);
    log->Clear();
  }
  void TearDown() override {
    FrameCaptureFactory() = nullptr;
    RenderUnitTest::TearDown();
    BuffersManager().ReleaseAll();
  }
  void Frame() {
    root->BeginScene();
    root->RenderScene();
    root->EndScene();
    root->Present();
  }
  FakeCapture* capture = nullptr;
};

TEST_F(FrameRootTest, SceneBeginAndEndAreIdempotent) {
  root->BeginScene();
  root->BeginScene();
  EXPECT_TRUE(root->TestStateFlag(TE_SCENEBEGUN));
  root->EndScene();
  root->EndScene();
  EXPECT_FALSE(root->TestStateFlag(TE_SCENEBEGUN));
  EXPECT_EQ(log->Count("BeginScene"), 1u);
  EXPECT_EQ(log->Count("EndScene"), 1u);
}

TEST_F(FrameRootTest, RenderToTextureSkipsTheColourClearAndShowsTheTextureOnAQuad) {
  struct Case {
    bool toTexture;
    size_t targetClears, targetSwitches, quads;
  };
  for (const Case& c : {Case{false, 1, 0, 0}, Case{true, 0, 2, 1}}) {
    root->EnableRenderToTexture(c.toTexture);
    log->Clear();
    root->RenderScene();
    EXPECT_EQ(log->Count("Clear(0,1,"), c.targetClears) << c.toTexture;
    EXPECT_EQ(log->Count("Clear(0,2,0,1000,"), 1u) << c.toTexture;
    EXPECT_EQ(log->Count("SetRenderTarget"), c.targetSwitches) << c.toTexture;
    EXPECT_EQ(log->Count("DrawPrimitiveUP(5,2,"), c.quads) << c.toTexture;
  }
  // Into the texture first, then back to the device's own target.
  EXPECT_EQ(log->Matching("SetRenderTarget"),
            (std::vector<std::string>{"SetRenderTarget(0,1)", "SetRenderTarget(0,0)"}));
  // The texture is made once, the size of the viewport.
  root->EnableRenderToTexture(false);
  root->EnableRenderToTexture(true);
  EXPECT_EQ(log->Count("CreateTexture(64,48,1,"), 0u);
  ASSERT_NE(root->RenderTargetTexture(), nullptr);
}

TEST_F(FrameRootTest, ScreenshotIsServedAtTheNextPresentAndTheCopyStaysOn) {
  root->RequestScreenshot();
  Frame();
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->log, std::vector<std::string>{"shot"});
  EXPECT_FALSE(root->ScreenshotRequested());
  EXPECT_TRUE(root->CopyToTexture());
  // The frame is read back before it is presented, into CPU memory.
  const auto& calls = log->calls;
  auto copy = std::find(calls.begin(), calls.end(), "GetRenderTargetData()");
  auto present = std::find(calls.begin(), calls.end(), "Present()");
  EXPECT_LT(copy, present);
  EXPECT_EQ(log->Count(platform::CallText("CreateOffscreenPlainSurface", 64, 48, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM)), 1u);
  log->Clear();
  Frame();
  EXPECT_EQ(log->Count("GetRenderTargetData"), 1u);
  EXPECT_EQ(capture->log.size(), 1u);
}

TEST_F(FrameRootTest, CaptureSwitchesTheFrameCopy) {
  root->StopCapture();  // no capture yet: nothing
  EXPECT_FALSE(root->CopyToTexture());
  root->StartCapture();
  EXPECT_TRUE(root->CopyToTexture());
  root->StopCapture();
  EXPECT_FALSE(root->CopyToTexture());
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->log, (std::vector<std::string>{"start", "stop"}));
  log->Clear();
  root->Present();
  EXPECT_EQ(log->Count("GetRenderTargetData"), 0u);
}

TEST_F(FrameRootTest, UnitsMarkedDuringTheFrameLeaveTheTreeAfterIt) {
  TestUnit* keep = Unit(root, "keep", BRU_OPAQUE, 1);
  TestUnit* gone = Unit(root, "gone", BRU_OPAQUE, 2);
  const int32_t live = LiveBRUCount();
  gone->MarkForRelease();
  Frame();
  ASSERT_NE(root->Children(), nullptr);
  EXPECT_EQ(*root->Children(), std::vector<TBaseRenderUnit*>{keep});
  EXPECT_TRUE(gone->IsReleased());
  DestroyManager().Process();
  EXPECT_EQ(LiveBRUCount(), live - 1);
}

TEST_F(FrameRootTest, FrameDropsTheSpriteClientsOfTheFrame) {
  SpritesRendererDRClass* dr = root->SpriteOps()->GetSpritesRendererDR();
  ASSERT_NE(dr, nullptr);
  struct Still final : ISpriteRender {
    float GetSize() override { return 1; }
    IQVTexture* GetTexture() override { return nullptr; }
    D3DXVECTOR3 GetPosition() override { return {5, 0, 0}; }
    D3DCOLOR GetColor() override { return 0xFFFFFFFF; }
    const D3DXMATRIX& GetMatrix() override { return m; }
    void SetDistance(float v) override { d = v; }
    float GetDistance() override { return d; }
    int32_t GetRenderMode() override { return 1; }
    D3DXMATRIX m;
    float d = 0;
  } sprite;
  dr->AddClient(&sprite);
  root->SpriteOps()->Renderer(kFamilyLamp)->AddClient(&sprite);
  root->RenderScene();
  EXPECT_EQ(dr->ClientCount(), 0);
  EXPECT_EQ(root->SpriteOps()->Renderer(kFamilyLamp)->ClientCount(), 0);
}

TEST_F(FrameRootTest, TimesAndPostProcessSwitch) {
  root->Tick(16.5f);
  root->Tick(20.0f);
  EXPECT_FLOAT_EQ(root->LastFrameTime(), 20.0f);
  EXPECT_FLOAT_EQ(root->TotalTime(), 36.5f);
  struct Hook final : IPostProcessHook {
    bool IsActive() override { return true; }
    void CaptureBackBuffer() override {}
    void RenderAllEffects() override {}
    void ReleaseBackBuffer() override {}
  } hook;
  root->SetPostProcess(&hook);
  const uint8_t saved = Settings().postProcess;
  Settings().postProcess = 0;
  root->SetPostProcessEnabled(true);
  EXPECT_FALSE(root->PostProcessEnabled());
  Settings().postProcess = 1;
  root->SetPostProcessEnabled(true);
  EXPECT_TRUE(root->PostProcessEnabled());
  Settings().postProcess = saved;
  root->SetPostProcess(nullptr);
}

}  // namespace
}  // namespace rutest
