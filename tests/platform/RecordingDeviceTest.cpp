// The recording device: what it logs, what it keeps and what it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/RecordingDevice.h"
#include "platform/ShaderAsm.h"
#include "platform/d3d9state.h"

namespace {

using platform::CallText;

// Exercises the recording Direct3D 9 objects through their ordinary interfaces and checks both
// what the calls return and which texts land in the log. Each fixture test gets a fresh interface
// and device that write to log_, which the test reads directly. The adapter test at the end builds
// its own interface instead, because it needs a script with two adapters and no working device.
class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = platform::CreateRecordingDirect3D(log_);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    // Direct3D 9 starts D3DRS_ZENABLE as D3DZB_TRUE only when the device is made with an automatic
    // depth buffer, so the defaults test depends on this flag.
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev_), D3D_OK);
    // Must stay after CreateDevice: tests compare the whole call list or expect it empty, so
    // nothing logged during creation may remain.
    log_->Clear();
  }
  void TearDown() override {
    // The device goes before the interface that created it.
    SafeRelease(dev_);
    SafeRelease(d3d_);
  }
  std::shared_ptr<platform::RecordingLog> log_ = std::make_shared<platform::RecordingLog>();
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

TEST_F(RecordingDeviceTest, StartsWithTheDeviceDefaults) {
  struct Case {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // Render states are DWORDs, so a float state is compared by its bit pattern: 1.0f is kept as
  // 0x3F800000.
  const Case cases[] = {{D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_CULLMODE, D3DCULL_CCW},
                        {D3DRS_LIGHTING, TRUE},            {D3DRS_SRCBLEND, D3DBLEND_ONE},
                        {D3DRS_DESTBLEND, D3DBLEND_ZERO},  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                        {D3DRS_FOGEND, platform::FloatBits(1.0f)},
                        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
                        {D3DRS_MULTISAMPLEANTIALIAS, TRUE}, {D3DRS_COLORWRITEENABLE, 0xF}};
  for (const Case& c : cases) {
    // Reset for each state. Every expected value is nonzero, so a getter that reports success
    // without writing v fails the comparison.
    DWORD v = 0;
    ASSERT_EQ(dev_->GetRenderState(c.state, &v), D3D_OK);
    EXPECT_EQ(v, c.value) << c.state;
  }
  DWORD v = 0;
  // Only stage 0 starts enabled, so stages 0 and 1 have different defaults.
  dev_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_MODULATE));
  dev_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_DISABLE));
  // The default coordinate set is the stage's own index, hence 3 for stage 3.
  dev_->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, 3u);
  dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_POINT));
  D3DVIEWPORT9 vp;
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 1024u);  // the display's width: windowed without a size
  EXPECT_TRUE(log_->calls.empty());  // reading states is not logged
}

TEST_F(RecordingDeviceTest, LogsCallsAndKeepsStates) {
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  dev_->SetFVF(0x142);
  D3DMATRIX m = platform::IdentityMatrix();
  // A value that the identity matrix does not have, so the read-back below cannot pass on an
  // untouched default.
  m.m[3][0] = 5;
  dev_->SetTransform(D3DTS_WORLD, &m);
  // Comparing the full list fixes the order and rules out extra entries. The SetTransform entry
  // names only the transform, so the matrix itself has to be checked through GetTransform.
  const std::vector<std::string> expected = {
      CallText("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE),
      CallText("SetTextureStageState", 1, D3DTSS_COLOROP, D3DTOP_ADD), CallText("SetFVF", 0x142),
      CallText("SetTransform", D3DTS_WORLD)};
  EXPECT_EQ(log_->calls, expected);
  DWORD v = 0;
  dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, DWORD(TRUE));
  D3DMATRIX back{};
  dev_->GetTransform(D3DTS_WORLD, &back);
  EXPECT_EQ(back.m[3][0], 5.0f);
  EXPECT_EQ(log_->Count("SetRenderState("), 1u);
}

TEST_F(RecordingDeviceTest, ResourcesAreMemoryAndDrawsNeedSources) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(16, 16, &p, 0), D3D_OK);
  std::memset(p, 0xAB, 16);
  vb->Unlock();
  // Bytes 60 to 67 would run past the 64-byte buffer. The earlier lock is already released, so the
  // range is the reason for the refusal.
  EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  // Binding stream 0 is the only change between the refused draw and the accepted one.
  dev_->SetStreamSource(0, vb, 0, 24);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  // One triangle of three 12-byte vertices is 36 bytes, or nine floats.
  float tri[9] = {};
  EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
  // Drawing from user memory unsets stream 0.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  IDirect3DTexture9* tex = nullptr;
  // Zero levels asks for the full mip chain: 8, 4, 2 and 1 texels wide make the 4 levels expected
  // below.
  ASSERT_EQ(dev_->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 4u);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(lr.Pitch, 16);  // two 4 x 4 blocks of 8 bytes
  tex->UnlockRect(0);
  tex->Release();
  vb->Release();
  // The entry holds the arguments as passed, so the level count is 0 here and not the 4 that were
  // made.
  EXPECT_TRUE(log_->Contains(CallText("CreateTexture", 8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED)));
}

TEST_F(RecordingDeviceTest, VertexShadersKeepTheirCodeAndRefuseWhatTheGLBackEndCannotRun) {
  const std::string text = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
  ID3DXBuffer* code = nullptr;
  ASSERT_EQ(D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(dev_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3D_OK);
  UINT size = 0;
  // With a null buffer GetFunction only reports the size in bytes.
  ASSERT_EQ(vs->GetFunction(nullptr, &size), D3D_OK);
  EXPECT_EQ(size, code->GetBufferSize());  // the whole stream, end token included
  vs->Release();
  code->Release();
  const DWORD undeclared[] = {0xFFFE0101u, 0x00000001u, 0x800F0000u | (4u << 28), 0x90E40000u, 0x0000FFFFu};
  // Starts as a non-null dummy that is never dereferenced, so the null check below proves that the
  // refused call cleared the pointer.
  vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  EXPECT_EQ(dev_->CreateVertexShader(undeclared, &vs), D3DERR_INVALIDCALL);  // mov oPos, v0 without dcl
  EXPECT_EQ(vs, nullptr);
}

TEST(RecordingDirect3D, AdaptersModesAndChecks) {
  auto log = std::make_shared<platform::RecordingLog>();
  platform::RecordingScript script;
  // Two adapters make 0 and 1 the valid indexes, so 2 is the first one refused.
  script.adapters = {"A", "B"};
  IDirect3D9* d3d = platform::CreateRecordingDirect3D(log, script);
  EXPECT_EQ(d3d->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "B");
  EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
  // The script sets only the adapters, so three modes is what it gives by default.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, nullptr),
            D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_16_SAMPLES,
                                            nullptr),
            D3DERR_NOTAVAILABLE);
  IDirect3DDevice9* dev = nullptr;
  D3DPRESENT_PARAMETERS pp{};
  EXPECT_EQ(d3d->CreateDevice(5, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3DERR_INVALIDCALL);
  // No device was handed out, so only the interface needs releasing.
  EXPECT_EQ(dev, nullptr);
  d3d->Release();
}

}  // namespace
