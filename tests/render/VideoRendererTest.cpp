// The video renderer on clips written for the test, on the recording device,
// with the clip clock driven by the test: playing to the end and its event,
// looping, clamped seeking, the pictures reaching the texture, the screen
// quad's coordinates and sampling, and a missing clip.
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/eClasses.h"
#include "core/SErrorLog.h"
#include "game/ge_events.h"
#include "platform/VideoFile.h"
#include "render/RE_TextureMan.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Buffers.h"
#include "render/RE_VideoRenderer.h"
#include "render/RecordingD3DD.h"
#include "platform/Platform.h"
#include "sound/SE_SoundGag.h"
#include "support/TestSupport.h"
#include "tests/core/LogTestSupport.h"
#include "ui/IE_desktop.h"

namespace {

constexpr int kW = 32, kH = 16, kFps = 10, kPictures = 20;  // two seconds

// Picture i: the left half grey 16 * (i + 1), the right half blue, so each
// picture can be told from the others after lossy coding.
void Paint(int picture, uint8_t* t, int pitch) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = t + y * pitch + x * 4;
      const uint8_t g = uint8_t(12 * (picture + 1));
      if (x < kW / 2) p[0] = p[1] = p[2] = g;
      else p[0] = 200, p[1] = 40, p[2] = 40;
      p[3] = 255;
    }
}

// An object with a game event that counts its firings.
class EndCounter final : public TEngineObject, public IGameEvent {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (out && iid == IID_IGameEvent) {
      *out = static_cast<IGameEvent*>(this);
      return S_OK;
    }
    return TEngineObject::QueryInterface(iid, out);
  }
  void Event() override { ++fired; }
  void SetEventData(TEngineObject*) override {}
  TEngineObject* GetEventObject() override { return nullptr; }
  int fired = 0;
};

class VideoRendererTest : public vltest::RecordingD3DD {
 protected:
  void SetUp() override {
    RecordingD3DD::SetUp();
    platform::SetVideoClock([this] { return now_; });
    platform::VideoWriteDesc d;
    d.width = kW;
    d.height = kH;
    d.fps = kFps;
    d.pictures = kPictures;
    std::string error;
    ASSERT_TRUE(platform::WriteVideoFile(clip_, d, &Paint, &error)) << error;
    video_ = new VideoRendererClass();
  }
  void TearDown() override {
    if (video_) video_->Free();
    DestroyManager().Process();
    TextureManager().FreeAll();
    BuffersManager().ReleaseAll();
    platform::SetVideoClock(nullptr);
    RecordingD3DD::TearDown();
  }
  // The clip clock moves on and the frame's ticks run.
  void Advance(double seconds) {
    now_ += seconds;
    video_->Update(float(seconds * 1000));
  }
  // Texel (x, y) of the renderer's texture: blue, green, red.
  std::array<int, 3> Texel(int x, int y) {
    D3DLOCKED_RECT r{};
    IDirect3DTexture9* t = video_->GetTexture();
    EXPECT_EQ(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* p = static_cast<const uint8_t*>(r.pBits) + y * r.Pitch + x * 4;
    std::array<int, 3> c{p[0], p[1], p[2]};
    t->UnlockRect(0);
    return c;
  }

  vltest::TempDir dir_;
  std::string clip_ = dir_.File("clip.avi");
  double now_ = 100.0;
  VideoRendererClass* video_ = nullptr;
  EndCounter end_;
};

TEST_F(VideoRendererTest, AClipPlaysToItsEndFiresItsEventOnceAndStopsTicking) {
  video_->Load(clip_);
  video_->SetOnEnd(&end_);
  EXPECT_NEAR(video_->GetDuration(), 2.0, 1e-6);
  video_->Play();
  EXPECT_TRUE(video_->Ticking());
  for (int i = 0; i < 19; ++i) Advance(0.1);
  EXPECT_EQ(end_.fired, 0);
  EXPECT_NEAR(video_->GetPosition(), 1.9, 1e-6);
  Advance(0.1);
  EXPECT_EQ(end_.fired, 1);
  EXPECT_FALSE(video_->Ticking());
  // Stopping a clip that ran out fires again (it is not stopped yet); a stopped one does not.
  video_->Stop();
  EXPECT_EQ(end_.fired, 2);
  video_->Stop();
  EXPECT_EQ(end_.fired, 2);
}

// The end follows the game's ticks, not the clip's own clock: a slow machine
// whose clip clock ran ahead ends the clip at the same tick as a fast one.
TEST_F(VideoRendererTest, TheEndEventFiresWhenTheTicksHavePlayedTheDuration) {
  video_->Load(clip_);
  video_->SetOnEnd(&end_);
  video_->Play();
  now_ += 5.0;  // the clip's clock is far beyond the end
  for (int i = 0; i < 39; ++i) video_->Update(50);
  EXPECT_EQ(end_.fired, 0) << "1950 ms of 2000 ticked";
  video_->Pause();
  video_->Update(50);
  EXPECT_EQ(end_.fired, 0) << "a paused clip's ticks do not count";
  video_->Play();  // from the start again
  video_->SetPosition(1.9);
  video_->Update(50);
  EXPECT_EQ(end_.fired, 0) << "1950 ms from the seek";
  video_->Update(50);
  EXPECT_EQ(end_.fired, 1);
  EXPECT_FALSE(video_->Ticking());
}

TEST_F(VideoRendererTest, ALoopingClipStartsAgainAndAClipWithoutEventKeepsItsLastPicture) {
  struct Case {
    bool loop;
    double position;
    bool ticking;
  };
  for (const Case& c : {Case{true, 0.0, true}, Case{false, 2.0, true}}) {
    video_->Load(clip_);
    video_->SetLoop(c.loop);
    video_->Play();
    for (int i = 0; i < 25; ++i) Advance(0.1);
    // Looping: it ran out at 2 s and started again, 0.5 s ago; the texture shows picture 5.
    const double expected = c.loop ? 0.5 : c.position;
    EXPECT_NEAR(video_->GetPosition(), expected, 1e-6) << c.loop;
    EXPECT_EQ(video_->Ticking(), c.ticking) << c.loop;
    video_->Stop();
  }
}

TEST_F(VideoRendererTest, SeekingIsClampedToTheClip) {
  video_->Load(clip_);
  struct Case {
    double asked, got;
  };
  for (const Case& c : {Case{1.25, 1.25}, Case{7.0, 2.0}, Case{-3.0, 0.0}}) {
    video_->SetPosition(c.asked);
    EXPECT_NEAR(video_->GetPosition(), c.got, 1e-9) << c.asked;
  }
}

TEST_F(VideoRendererTest, DecodedPicturesReachTheTexture) {
  video_->Load(clip_);
  // Loaded: stopped at 0 with the first picture in the texture.
  D3DSURFACE_DESC d{};
  video_->GetTexture()->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, UINT(kW));
  EXPECT_EQ(d.Height, UINT(kH));
  struct Case {
    double at;
    int picture;
  };
  video_->Play();
  for (const Case& c : {Case{0.0, 0}, Case{0.35, 3}, Case{1.0, 10}, Case{1.95, 19}}) {
    Advance(c.at - video_->GetPosition());
    const int grey = 12 * (c.picture + 1);
    // The grey half tells the picture (lossy coding keeps it within a few steps), the blue half the colours.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{kW / 2 - 3, kH - 3}}) {
      const auto t = Texel(x, y);
      EXPECT_NEAR(t[1], grey, 5) << c.at << " at " << x << "," << y;
    }
    const auto blue = Texel(kW - 3, 3);
    EXPECT_NEAR(blue[0], 200, 8) << c.at;
    EXPECT_NEAR(blue[2], 40, 8) << c.at;
  }
}

// A picture whose top and bottom differ reaches the texture bottom-up: the
// texture's first row holds the picture's bottom, its last row the top (the
// screen quad flips it back upright).
TEST_F(VideoRendererTest, PicturesReachTheTextureBottomUp) {
  const std::string clip = dir_.File("topbottom.avi");
  // The top quarter white, the rest dark red.
  ASSERT_TRUE(vltest::WriteTwoBandClip(clip, kW, kH, kH / 4, 0xF0F0F0, 0xA01414));
  video_->Load(clip);
  struct Row {
    int y;
    bool white;
  };
  for (const Row& r : {Row{0, false}, Row{2, false}, Row{kH - 6, false}, Row{kH - 3, true}, Row{kH - 1, true}}) {
    const auto t = Texel(kW / 2, r.y);
    EXPECT_EQ(t[0] > 128, r.white) << "row " << r.y;
    EXPECT_GT(t[2], 128) << "row " << r.y;
  }
}

TEST_F(VideoRendererTest, AMissingClipIsABlankTextureALogLineAndItsEnd) {
  vltest::ScopedLogs logs(true);
  const std::string missing = dir_.File("nothere.avi");
  video_->Load(missing);
  EXPECT_NE(logs.Read("errlog.txt").find("VideoRendererClass.Load: not FileExists(" + missing + ")"), std::string::npos);
  ASSERT_NE(video_->GetTexture(), nullptr);
  EXPECT_EQ(Texel(1, 1), (std::array<int, 3>{0, 0, 0}));
  video_->SetOnEnd(&end_);
  video_->Play();
  EXPECT_EQ(end_.fired, 1);
  EXPECT_FALSE(video_->Ticking());
  // A file that is not a clip degrades the same way.
  vltest::TempDir other;
  other.Write("bad.avi", "RIFF....AVI not really");
  video_->Load(other.File("bad.avi"));
  EXPECT_NE(logs.Read("errlog.txt").find("VideoRendererClass.Load: TexRen.Load(" + other.File("bad.avi") + ")"),
            std::string::npos);
  video_->Play();
  EXPECT_EQ(end_.fired, 2);
}

TEST_F(VideoRendererTest, TheScreenQuadIsFlippedAndItsTextureRangeFollowsTheScreenWidth) {
  const float savedScale = InterfaceScaleX;
  struct Case {
    float scale;
    bool wide;
    float off;
  };
  // 1280 pixels wide: off -0.125, the quad shows v from 0.125 to 0.875.
  for (const Case& c : {Case{1.25f, false, -0.125f}, Case{1.25f, true, 0.0f}, Case{1.0f, false, 0.0f}}) {
    InterfaceScaleX = c.scale;
    VideoWideScreen() = c.wide;
    video_->SetScreenRect(10, 20, 300, 200);
    void* data = nullptr;
    ASSERT_EQ(video_->ScreenQuad()->LockVertices(data, 0, 4, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const TVertexXyzrhwDiffuseSpecularTex1*>(data);
    EXPECT_FLOAT_EQ(v[0].y, 220.0f);  // the bottom-left corner first, showing the top of the picture
    EXPECT_FLOAT_EQ(v[0].tv, -c.off) << c.scale << c.wide;
    EXPECT_FLOAT_EQ(v[1].tv, 1.0f + c.off) << c.scale << c.wide;
    EXPECT_FLOAT_EQ(v[3].x, 310.0f);
    EXPECT_EQ(v[2].diffuse, 0x80FFFFFFu);
    video_->ScreenQuad()->UnlockVertices();
  }
  InterfaceScaleX = savedScale;
  VideoWideScreen() = false;
}

// The screen quad's texture range reaches the picture's very edges: the quad
// is drawn with the texture read clamped both ways (an edge row or column
// does not blend in the picture's other side), and the sampler is left as
// the frame had it.
TEST_F(VideoRendererTest, TheScreenQuadReadsItsTextureClampedAndLeavesTheSamplerAsItWas) {
  video_->Load(clip_);
  video_->SetScreenRect(10, 20, 300, 200);
  const DWORD frameU = D3DTADDRESS_MIRROR, frameV = D3DTADDRESS_WRAP;
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, frameU);
  dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, frameV);
  log_->Clear();
  video_->Render();
  // The address modes at each draw, followed through the calls in order.
  DWORD u = frameU, v = frameV;
  std::vector<std::pair<DWORD, DWORD>> atDraws;
  for (const std::string& call : log_->calls) {
    for (DWORD mode : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER}) {
      if (call == platform::CallText("SetSamplerState", 0, D3DSAMP_ADDRESSU, mode)) u = mode;
      if (call == platform::CallText("SetSamplerState", 0, D3DSAMP_ADDRESSV, mode)) v = mode;
    }
    if (call.rfind("Draw", 0) == 0) atDraws.emplace_back(u, v);
  }
  const std::pair<DWORD, DWORD> clamped{D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP};
  EXPECT_EQ(atDraws, (std::vector<std::pair<DWORD, DWORD>>{clamped}));
  DWORD after = 0;
  dev_->GetSamplerState(0, D3DSAMP_ADDRESSU, &after);
  EXPECT_EQ(after, frameU);
  dev_->GetSamplerState(0, D3DSAMP_ADDRESSV, &after);
  EXPECT_EQ(after, frameV);
}

// A silent engine that remembers what it was asked to play and stop.
class SoundRecorder final : public TSoundGag {
 public:
  int32_t Play(uint8_t channel, const std::string& file, int32_t, int32_t, const std::string&) override {
    calls.push_back("play " + std::to_string(channel) + " " + file);
    return 0;
  }
  void Stop(uint8_t channel) override { calls.push_back("stop " + std::to_string(channel)); }
  std::vector<std::string> calls;
};

TEST_F(VideoRendererTest, AClipsSoundPlaysThroughTheSoundEngine) {
  vltest::TempDir program;
  platform::SetProgramFolderForTests(program.Path());
  SoundRecorder recorder;
  ISoundEngine* saved = SoundEngine();
  SoundEngine() = &recorder;
  // Two seconds of a tone at 8000 samples a second.
  platform::VideoWriteDesc d;
  d.width = kW;
  d.height = kH;
  d.fps = kFps;
  d.pictures = kPictures;
  d.soundRate = 8000;
  for (int i = 0; i < 16000; ++i) d.sound.push_back(int16_t((i % 40) * 500 - 10000));
  const std::string clip = dir_.File("talk.avi");
  std::string error;
  ASSERT_TRUE(platform::WriteVideoFile(clip, d, &Paint, &error)) << error;
  video_->Load(clip);
  const std::string wave = video_->SoundFile();
  ASSERT_EQ(wave.rfind("cache/video/talk_", 0), 0u) << wave;
  // A wave file of all the samples, where the sound engine looks for it.
  EXPECT_EQ(std::filesystem::file_size(program.File(wave)), 44u + 16000u * 2u);
  video_->Play();
  video_->Pause();
  video_->Play();
  video_->Stop();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"play 5 " + wave, "stop 5", "play 5 " + wave, "stop 5"}));
  // Played before there is a sound engine: the sound starts at the first tick with one.
  recorder.calls.clear();
  SoundEngine() = nullptr;
  video_->Play();
  SoundEngine() = &recorder;
  EXPECT_TRUE(recorder.calls.empty());
  Advance(0.1);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"play 5 " + wave});
  video_->Stop();
  // A silent clip plays no sound.
  recorder.calls.clear();
  video_->Load(clip_);
  EXPECT_EQ(video_->SoundFile(), "");
  video_->Play();
  EXPECT_TRUE(recorder.calls.empty());
  SoundEngine() = saved;
  platform::SetProgramFolderForTests("");
}

}  // namespace
