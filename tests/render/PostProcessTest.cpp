// The post-process manager on the GL back end with the sample game's effect
// file: each technique on a known picture, the choice of targets along the
// chains, the states the effects leave, and the parameters scripts set.
#include "support/TestPaths.h"
#include <filesystem>

#include "core/Core.h"
#include "core/SettingsRecord.h"
#include "platform/Platform.h"
#include "render/RE_D3D.h"
#include "render/RE_PPEngine.h"
#include "render/RE_RenderStates.h"
#include "support/ReportCapture.h"
#include "tests/platform/GLTestDevice.h"

namespace {

class PostProcessTest : public vltest::GLDeviceFixture {
 protected:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    d3d = d3d_;
    d3dd = dev_;
    StateCacheReset();
    savedSetting_ = Settings().postProcess;
    Settings().postProcess = 1;
    // The effect file and the noise are the sample game's, read from its folder.
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(vltest::GameDir());
    pp().Create();
    pp().Enable();
    pp().Init(kSize, kSize, kPostProcessEffectFile);
    ASSERT_FALSE(PostProcessFailed());
    ASSERT_NE(pp().Effect(), nullptr);
  }
  void TearDown() override {
    if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
    pp().Disable();
    pp().Create();  // drops the effect and the targets while the device lives
    Settings().postProcess = savedSetting_;
    d3d = nullptr;
    d3dd = nullptr;
    GLDeviceFixture::TearDown();
  }
  static TPostProcessManager& pp() { return PostProcessManager(); }

  // The states the manager sets around its effects.
  void ScreenSpaceStates() {
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (DWORD s = 0; s < 3; ++s) {
      dev_->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      dev_->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      dev_->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      dev_->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
  }
  // Fills a target: rect null for the whole of it.
  void Fill(int target, D3DCOLOR color, const RECT* rect = nullptr) {
    ASSERT_EQ(dev_->ColorFill(pp().GetSurface(target), rect, color), D3D_OK);
  }
  int Grey(int target, int x, int y) { return Pixel(x, y, pp().GetSurface(target)).g; }
  void SetKernelFor(int target) {
    D3DSURFACE_DESC d;
    pp().GetSurface(target)->GetDesc(&d);
    float k[26];
    for (int i = 0; i < 13; ++i) {
      k[2 * i] = float(i - 6) / float(d.Width);
      k[2 * i + 1] = 0;
    }
    pp().Effect()->SetValue("PixelKernel", k, sizeof k);
  }

  uint8_t savedSetting_ = 0;
  std::filesystem::path oldDir_;
};

constexpr RECT kLeftHalf{0, 0, 32, 64};
constexpr RECT kTopHalf{0, 0, 64, 32};
constexpr RECT kTopBand{0, 0, 64, 4};

TEST_F(PostProcessTest, TargetsAreFullQuarterAndEighthOfTheViewportAndNeverEmpty) {
  EXPECT_EQ(PPTargetSide(1024, 4), 256u);
  EXPECT_EQ(PPTargetSide(768, 4), 192u);
  EXPECT_EQ(PPTargetSide(1024, 8), 128u);
  EXPECT_EQ(PPTargetSide(768, 8), 96u);
  EXPECT_EQ(PPTargetSide(10, 4), 2u);  // 2.5: the half goes to the even side
  EXPECT_EQ(PPTargetSide(14, 4), 4u);  // 3.5
  EXPECT_EQ(PPTargetSide(2, 8), 1u);   // 0.25 would be an empty target
  // A tiny viewport still gets targets of at least one pixel.
  pp().Disable();
  pp().Create();
  pp().Init(3, 2, kPostProcessEffectFile);
  const UINT expected[8][2] = {{3, 2}, {3, 2}, {3, 2}, {3, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
  for (int i = 0; i < kPPTargets; ++i) {
    D3DSURFACE_DESC d{};
    ASSERT_NE(pp().GetSurface(i), nullptr) << i;
    pp().GetSurface(i)->GetDesc(&d);
    EXPECT_EQ(d.Width, expected[i][0]) << i;
    EXPECT_EQ(d.Height, expected[i][1]) << i;
  }
}

TEST_F(PostProcessTest, EachTechniqueOnAKnownPicture) {
  struct Probe {
    int x, y, grey;
  };
  struct Case {
    const char* technique;
    // Target 0 is stage 0; target 2, when given a colour, is stage 1.
    D3DCOLOR fill;
    const RECT* rect;
    D3DCOLOR rectColor;
    D3DCOLOR second;
    std::vector<Probe> probes;
    // The radial blur's strength: 5, its full power, unless a case says.
    float power = 5;
  };
  const D3DCOLOR black = 0xFF000000, white = 0xFFFFFFFF;
  const Case cases[] = {
      // An exact copy: texel centres meet pixel centres.
      {"copy", black, &kLeftHalf, white, 0, {{10, 10, 255}, {31, 5, 255}, {32, 5, 0}, {50, 40, 0}}},
      // Samples run towards the centre: the band's lower edge darkens, its top stays.
      {"radian_blur", black, &kTopBand, white, 0, {{32, 0, 255}, {32, 3, 73}, {32, 10, 0}}},
      // At power 0 (ordinary flight) it is a plain copy.
      {"radian_blur", black, &kTopBand, white, 0, {{32, 3, 255}, {32, 4, 0}, {32, 10, 0}}, 0},
      // Twice the texel less the mean of its neighbours: each side of an edge is pushed apart.
      {"sharp", 0xFF404040, &kLeftHalf, 0xFF808080, 0, {{10, 10, 128}, {31, 10, 144}, {32, 10, 48}, {50, 10, 64}}},
      // Binomial weights: left of the edge 2510 / 4096 of white, right of it 1586 / 4096.
      {"hblur", black, &kLeftHalf, white, 0, {{10, 10, 255}, {31, 10, 156}, {32, 10, 99}, {50, 10, 0}}},
      {"hbloom", black, &kLeftHalf, white, 0, {{31, 10, 156}, {32, 10, 99}}},
      // The vertical blurs leave a vertical edge and blur a horizontal one.
      {"vblur", black, &kLeftHalf, white, 0, {{31, 10, 255}, {32, 10, 0}}},
      {"vblur", black, &kTopHalf, white, 0, {{10, 31, 156}, {10, 32, 99}, {10, 5, 255}}},
      {"vbloom", black, &kTopHalf, white, 0, {{10, 31, 156}, {10, 32, 99}}},
      // Half of each source.
      {"merge_2", white, nullptr, 0, black, {{20, 20, 128}}},
      // Above 0.7 stretched to the range: 0.851 gives 0.503, 0.5 gives 0.
      {"brightpass", 0xFF808080, &kLeftHalf, 0xFFD9D9D9, 0, {{10, 10, 128}, {50, 10, 0}}},
      // The picture with half its bloom: 0.2 + 0.4 / 2.
      {"bloom_add", 0xFF333333, nullptr, 0, 0xFF666666, {{20, 20, 102}}},
  };
  for (const Case& c : cases) {
    Fill(0, c.fill);
    if (c.rect) Fill(0, c.rectColor, c.rect);
    Fill(1, 0xFFFF00FF);  // anything the technique leaves undrawn shows
    IDirect3DSurface9* back = nullptr;
    dev_->GetRenderTarget(0, &back);
    ScreenSpaceStates();
    SetKernelFor(1);
    const float pixels[8] = {-1 / 63.5f, 0, 1 / 63.5f, 0, 0, -1 / 63.5f, 0, 1 / 63.5f};
    pp().Effect()->SetValue("Pixels", pixels, sizeof pixels);
    pp().Effect()->SetFloat("radian_blur_power", c.power);
    pp().SetTexture(0, 0);
    if (c.second) {
      Fill(2, c.second);
      pp().SetTexture(1, 2);
    }
    pp().RunTechnique(c.technique, 1);
    dev_->SetRenderTarget(0, back);
    back->Release();
    for (const Probe& p : c.probes) {
      const vltest::Rgba got = Pixel(p.x, p.y, pp().GetSurface(1));
      EXPECT_NEAR(got.g, p.grey, 4) << c.technique << " at " << p.x << "," << p.y;
      EXPECT_EQ(got.r, got.b) << c.technique << " stays grey at " << p.x << "," << p.y;
    }
  }
}

TEST_F(PostProcessTest, PhotoFilterWarmsTheColoursWithAFaintGrain) {
  Fill(0, 0xFF808080);
  ScreenSpaceStates();
  pp().SetTexture(0, 0);
  pp().RunTechnique("fotofilter", 1);
  for (int x : {3, 20, 41, 60}) {
    const vltest::Rgba c = Pixel(x, x, pp().GetSurface(1));
    // Red up by 6 %, blue down by 10 %, the grain within 2 steps either way.
    EXPECT_NEAR(c.r, 136, 5) << x;
    EXPECT_NEAR(c.g, 128, 5) << x;
    EXPECT_NEAR(c.b, 115, 5) << x;
    EXPECT_GT(c.r, c.b);
  }
}

TEST_F(PostProcessTest, ChainsPingPongBetweenTheFullTargetsAndOnlyTheFinalEffectWritesTheBackBuffer) {
  ScreenSpaceStates();
  pp().CaptureBackBuffer();
  EXPECT_EQ(pp().CurrentTarget(), 0);
  pp().RunEffect("fotofilter", false);
  EXPECT_EQ(pp().CurrentTarget(), 1);
  pp().RunEffect("sharp", false);
  EXPECT_EQ(pp().CurrentTarget(), 0);
  pp().RunEffect("blur", false);
  EXPECT_EQ(pp().CurrentTarget(), 1);
  pp().RunEffect("blur", false);
  EXPECT_EQ(pp().CurrentTarget(), 0);
  pp().RunEffect("bloom", true);
  EXPECT_EQ(pp().CurrentTarget(), kPPBackBuffer);
  pp().ReleaseBackBuffer();
  EXPECT_EQ(pp().CurrentTarget(), 0);
}

TEST_F(PostProcessTest, TheChainsRunOnTheBackBufferAndPutTheStatesBack) {
  struct Case {
    bool single;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    // A dim, even picture: neither bloom nor blur nor sharpening changes it much.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    const DWORD modes[2][2] = {{D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR}, {D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP}};
    for (DWORD s = 0; s < 2; ++s) {
      dev_->SetSamplerState(s, D3DSAMP_ADDRESSU, modes[s][0]);
      dev_->SetSamplerState(s, D3DSAMP_ADDRESSV, modes[s][1]);
    }
    ASSERT_TRUE(pp().IsActive());
    pp().CaptureBackBuffer();
    if (c.single) pp().RenderSingleEffects();
    else pp().RenderAllEffects();
    pp().ReleaseBackBuffer();
    const vltest::Rgba centre = Pixel(32, 32);
    EXPECT_NEAR(centre.g, 0x40, 4) << c.single;
    if (c.single) { EXPECT_GT(centre.r, centre.b); }  // the photo filter's warmth
    DWORD v = 0;
    dev_->GetFVF(&v);
    EXPECT_EQ(v, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    dev_->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(D3DZB_TRUE));
    dev_->GetRenderState(D3DRS_ZWRITEENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    dev_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, DWORD(D3DCULL_CW));
    // Both address modes of each sampler come back as they were.
    for (DWORD s = 0; s < 2; ++s) {
      dev_->GetSamplerState(s, D3DSAMP_ADDRESSU, &v);
      EXPECT_EQ(v, modes[s][0]) << s;
      dev_->GetSamplerState(s, D3DSAMP_ADDRESSV, &v);
      EXPECT_EQ(v, modes[s][1]) << s;
    }
    IDirect3DBaseTexture9* t = nullptr;
    dev_->GetTexture(0, &t);
    EXPECT_EQ(t, nullptr);
  }
}

TEST_F(PostProcessTest, ScriptValuesAreBoundedByTheParameterAndTheBuffer) {
  struct Case {
    const char* name;
    const char* text;
    int result;
    float x, y;  // vInvSourceSize afterwards
  };
  const Case cases[] = {
      {"vInvSourceSize", "(0.25 0.5)", 1, 0.25f, 0.5f},
      {"vInvSourceSize", "   0.75", 1, 0.75f, 0.5f},        // one float, 4 bytes
      {"vInvSourceSize", "(1  2 3)", 1, 1.0f, 2.0f},        // cut at the parameter's 8 bytes
      {"vInvSourceSize", "(1 2 3 4 5)", 0, 1.0f, 2.0f},     // more than the buffer's 4 values
      {"vInvSourceSize", "(3 4", 0, 1.0f, 2.0f},            // no closing parenthesis
      {"vInvSourceSize", "(3 four)", 0, 1.0f, 2.0f},        // not a number
      {"noSuchParameter", "1", 0, 1.0f, 2.0f},
      {"g_txNoise", "1", 1, 1.0f, 2.0f},                    // not a float: refused as supported
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pp()._SetupEffectParam(c.name, c.text), c.result) << c.name << " " << c.text;
    float v[2] = {};
    pp().Effect()->GetValue("vInvSourceSize", v, sizeof v);
    EXPECT_FLOAT_EQ(v[0], c.x) << c.text;
    EXPECT_FLOAT_EQ(v[1], c.y) << c.text;
  }
}

// A missing effect file, an empty one and one without the photo filter's
// noise all turn post-processing off for the run, and the game goes on.
TEST_F(PostProcessTest, AMissingEmptyOrNoiselessEffectFileTurnsPostProcessingOffForTheRun) {
  vltest::TempDir dir;
  dir.Write("empty.fx", "");
  dir.Write("noiseless.fx", "parameter float2 vInvSourceSize 8\ntechnique copy\n  current = sample0(vTex0.xy);\nend\n");
  for (const std::string& file : {std::string("data/shaders/missing.fx"), dir.File("empty.fx"), dir.File("noiseless.fx")}) {
    SCOPED_TRACE(file);
    std::vector<std::string> boxes;
    platform::SetMessageBoxHook([&](const std::string& text, const std::string& caption) {
      boxes.push_back(caption + ": " + text);
    });
    pp().Disable();
    pp().Create();
    pp().Enable();
    EXPECT_EQ(vltest::FirstReport([&] { pp().Init(kSize, kSize, file); }), "");
    platform::SetMessageBoxHook(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: PostProcess disabled"});
    EXPECT_TRUE(PostProcessFailed());
    EXPECT_FALSE(pp().IsActive());
    EXPECT_EQ(pp().Effect(), nullptr);
    PostProcessFailed() = false;
  }
}

}  // namespace
