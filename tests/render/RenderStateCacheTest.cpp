// The device state cache on the recording device: redundant calls are
// skipped, the reset and the forget call make the next calls reach the device.
#include <gtest/gtest.h>

#include <memory>

#include "platform/RecordingDevice.h"
#include "tests/render/RecordingD3D.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"

namespace {

using platform::CallText;

// Calls the CachedSet functions with chosen values and checks which of them get through to the
// recording device. The cache and the d3dd pointer are program-wide, so SetUp and TearDown bring
// both to a known state around each test. The log shows a resource as a number and a null one as
// 0, which is why the expected texts hold small integers in place of pointers.
class RenderStateCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3dd = rec_.dev;
    ASSERT_EQ(d3dd->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_[0], nullptr), D3D_OK);
    ASSERT_EQ(d3dd->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_[1], nullptr), D3D_OK);
    ASSERT_EQ(d3dd->CreateVertexBuffer(64, 0, 0x142, D3DPOOL_MANAGED, &vb_, nullptr), D3D_OK);
    // Comes after d3dd is set, because the reset sends render states to the device. Clearing the
    // log afterwards drops those calls and the creation calls, so each test starts at zero.
    StateCacheReset();
    log_->Clear();
  }
  void TearDown() override {
    StateCacheReset();  // the cache must not keep this device's objects
    SafeRelease(vb_);
    SafeRelease(tex_[0]);
    SafeRelease(tex_[1]);
    // The device pointer goes last, since the reset above still sends calls through it.
    d3dd = nullptr;
  }
  vltest::RecordingD3D rec_;
  std::shared_ptr<platform::RecordingLog> log_ = rec_.log;
  IDirect3DTexture9* tex_[2] = {};
  IDirect3DVertexBuffer9* vb_ = nullptr;
};

TEST_F(RenderStateCacheTest, RepeatedValuesReachTheDeviceOnce) {
  // The second round repeats the same values, so five calls are expected from ten.
  for (int i = 0; i < 2; ++i) {
    CachedSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    CachedSetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    CachedSetTexture(2, tex_[0]);
    CachedSetFVF(0x142);
    CachedSetStreamSource(0, vb_, 24);
  }
  EXPECT_EQ(log_->calls, (std::vector<std::string>{
                             CallText("SetTextureStageState", 1, D3DTSS_COLOROP, D3DTOP_MODULATE),
                             CallText("SetSamplerState", 3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
                             CallText("SetTexture", 2, 1), CallText("SetFVF", 0x142),
                             CallText("SetStreamSource", 0, 1, 0, 24)}));
}

TEST_F(RenderStateCacheTest, AllBitsSetIsAValueNotTheUnsetMark) {
  CachedSetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0xFFFFFFFFu);
  CachedSetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0xFFFFFFFFu);
  // The count of 1 checks both halves: 0 would mean the value was taken for an empty slot, and 2
  // that it was never remembered.
  EXPECT_EQ(log_->Count("SetTextureStageState("), 1u);
}

TEST_F(RenderStateCacheTest, ChangedValuesReachTheDevice) {
  CachedSetTexture(2, tex_[0]);
  CachedSetTexture(2, tex_[1]);
  // Each stage has its own slot: stage 3 is sent although stage 2 already holds this texture. That
  // makes three texture calls.
  CachedSetTexture(3, tex_[1]);
  CachedSetStreamSource(0, vb_, 24);
  CachedSetStreamSource(0, vb_, 28);  // stride alone differs
  CachedSetFVF(0x142);
  CachedSetFVF(0x242);
  EXPECT_EQ(log_->Count("SetTexture("), 3u);
  EXPECT_EQ(log_->Count("SetStreamSource("), 2u);
  EXPECT_EQ(log_->Count("SetFVF("), 2u);
}

TEST_F(RenderStateCacheTest, UncachedTypesAlwaysReachTheDevice) {
  for (int i = 0; i < 2; ++i) {
    // These three pass straight through: the LOD bias, the first alpha argument and any use of
    // stream 1. Repeating the same value therefore costs a device call each time.
    CachedSetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, 0);
    CachedSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    CachedSetStreamSource(1, vb_, 24);
  }
  EXPECT_EQ(log_->Count("SetSamplerState(0," + std::to_string(D3DSAMP_MIPMAPLODBIAS)), 2u);
  EXPECT_EQ(log_->Count("SetTextureStageState(0," + std::to_string(D3DTSS_ALPHAARG1)), 2u);
  EXPECT_EQ(log_->Count("SetStreamSource(1,"), 2u);
}

TEST_F(RenderStateCacheTest, StagesBeyondTheCacheGoToTheDevice) {
  // A material with more maps than the cache has stages: no write outside the cache.
  for (int i = 0; i < 2; ++i) {
    CachedSetTexture(9, tex_[0]);
    CachedSetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD);
    CachedSetSamplerState(12, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The largest unsigned stage must fail the range check too; compared as a signed number it
    // would be -1 and look small enough.
    CachedSetSamplerState(0xFFFFFFFFu, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
  EXPECT_EQ(log_->Count("SetTexture(9,"), 2u);
  EXPECT_EQ(log_->Count("SetTextureStageState(8,"), 2u);
  EXPECT_EQ(log_->Count("SetSamplerState(12,"), 2u);
}

TEST_F(RenderStateCacheTest, ClearedTexturesSkipSettingNone) {
  CachedSetTexture(2, tex_[0]);
  // Marks the texture slots as holding none, which is a known value and not an unknown one.
  // Setting null is then skipped, while the earlier texture has to be sent again.
  StateCacheClearTextures();
  log_->Clear();
  CachedSetTexture(2, nullptr);
  EXPECT_TRUE(log_->calls.empty());
  CachedSetTexture(2, tex_[0]);
  EXPECT_EQ(log_->Count("SetTexture(2,1)"), 1u);
}

TEST_F(RenderStateCacheTest, ResetResendsStatesAndSetsTheThreeDefaults) {
  CachedSetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  CachedSetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  StateCacheReset();
  // Two cached calls from above plus the three render states sent by the reset; the log was not
  // cleared in between.
  EXPECT_EQ(log_->calls.size(), 5u);
  EXPECT_TRUE(log_->Contains(CallText("SetRenderState", D3DRS_DITHERENABLE, 1)));
  EXPECT_TRUE(log_->Contains(CallText("SetRenderState", D3DRS_SPECULARENABLE, 0)));
  EXPECT_TRUE(log_->Contains(CallText("SetRenderState", D3DRS_NORMALIZENORMALS, 1)));
  log_->Clear();
  CachedSetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  CachedSetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  // The values are the same as before the reset, so both calls show that the old entries are gone.
  EXPECT_EQ(log_->calls.size(), 2u);
}

TEST_F(RenderStateCacheTest, DirectDeviceCallsFollowedByForgetDoNotLeaveTheCacheStale) {
  CachedSetTexture(0, tex_[0]);
  CachedSetFVF(0x142);
  CachedSetStreamSource(0, vb_, 24);
  CachedSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // Post-processing sets the device directly, then tells the cache.
  d3dd->SetTexture(0, tex_[1]);
  d3dd->SetFVF(0x12);
  d3dd->SetStreamSource(0, nullptr, 0, 0);
  d3dd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Needed after direct device calls: the cache still holds the old values, and without this the
  // four matching calls below would be skipped and leave the device with the other settings.
  StateCacheForget();
  log_->Clear();
  CachedSetTexture(0, tex_[0]);
  CachedSetFVF(0x142);
  CachedSetStreamSource(0, vb_, 24);
  CachedSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // Null is sent here because the pixel shader is unknown after forgetting. After a reset it
  // counts as already set, as the pixel shader test shows. It is the fifth call.
  CachedSetPixelShader(nullptr);
  EXPECT_EQ(log_->calls.size(), 5u);
  IDirect3DBaseTexture9* held = nullptr;
  d3dd->GetTexture(0, &held);
  EXPECT_EQ(held, tex_[0]);
  // GetTexture adds a reference, which has to be given back.
  SafeRelease(held);
}

TEST_F(RenderStateCacheTest, PixelShaderIsCached) {
  static const DWORD kCode[] = {0xFFFF0200u, 0x0000FFFFu};
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(d3dd->CreatePixelShader(kCode, &ps), D3D_OK);
  log_->Clear();
  CachedSetPixelShader(nullptr);  // the fresh device has none
  CachedSetPixelShader(ps);
  CachedSetPixelShader(ps);
  // Leaves the cache holding null, so it no longer refers to the shader when that is released
  // below.
  CachedSetPixelShader(nullptr);
  EXPECT_EQ(log_->calls, (std::vector<std::string>{CallText("SetPixelShader", 1), CallText("SetPixelShader", 0)}));
  ps->Release();
}

TEST_F(RenderStateCacheTest, NoDeviceNoCall) {
  // Kept in a local so the pointer can be restored; TearDown resets the cache through it.
  IDirect3DDevice9* dev = d3dd;
  d3dd = nullptr;
  // Without a device the cached and the direct path both return an error and send nothing.
  EXPECT_NE(CachedSetFVF(0x142), D3D_OK);
  EXPECT_NE(DeviceSetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
  d3dd = dev;
  EXPECT_TRUE(log_->calls.empty());
}

}  // namespace
