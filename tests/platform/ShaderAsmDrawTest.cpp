// Pixel shaders assembled from text and drawn on the OpenGL back end: each
// instruction class, the modifiers, masks, swizzles and co-issue, read back
// as colours.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "platform/ShaderAsm.h"
#include "tests/platform/GLTestDevice.h"

namespace {

// The field order is the one the vertex format below fixes: position with rhw, diffuse, specular,
// then two coordinate pairs. Its size also serves as the stride of each draw, so a field added,
// moved or resized here needs the matching change in the format flags.
struct ShaderVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float u0, v0, u1, v1;
};
// D3DFVF_TEX2 without size flags means two coordinate sets of two floats each, which is what u0,
// v0, u1 and v1 supply.
constexpr DWORD kShaderFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

// The inputs every case sees:
//   stage 0 texture (0.8, 0.4, 0.2, 1), stage 1 texture (0.25, 0.5, 0.75, 0.5),
//   v0 (0.5, 0.25, 1, 0.75), v1 (32, 64, 96)/255,
//   t0 (0.25, 0.5), t1 (0.75, 0.125),
//   c0 (0.1, 0.2, 0.3, 0.4) and c1 (0.5, 0.5, 0.5, 0.5) set on the device.
constexpr D3DCOLOR kClear = D3DCOLOR_XRGB(10, 20, 30);

// Keeps the inputs constant over the whole target, so one centre pixel is enough to judge a
// shader. Draw assembles, creates and binds a shader and then calls DrawQuad; DrawQuad alone
// reuses the shader that is bound. Render states are not reset between draws, so a test that
// changes one must put back what its later draws depend on.
class ShaderDrawTest : public vltest::GLDeviceFixture {
 protected:
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // checked before dev_ is used.
  void SetUp() override {
    vltest::GLDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    // The colour is ARGB: CC, 66 and 33 are 204, 102 and 51, which over 255 give exactly 0.8, 0.4
    // and 0.2.
    MakeTexture(0, 0xFFCC6633u);
    MakeTexture(1, 0x804080BFu);
    const float c[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f};
    // The count is in registers of four floats, so 2 covers all eight values, c0 and c1.
    ASSERT_EQ(dev_->SetPixelShaderConstantF(0, c, 2), D3D_OK);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no device. The bindings are
    // dropped while the device still exists, before the base class tears it down.
    if (dev_) {
      dev_->SetPixelShader(nullptr);
      dev_->SetTexture(0, nullptr);
      dev_->SetTexture(1, nullptr);
    }
    for (auto*& t : tex_) SafeRelease(t);
    vltest::GLDeviceFixture::TearDown();
  }
  // All four texels get the same colour, so neither filtering nor the coordinates can change what
  // a lookup returns. The stage also picks the slot in tex_, so it must be 0 or 1.
  void MakeTexture(int stage, D3DCOLOR color) {
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_[stage], nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex_[stage]->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are stepped by Pitch in bytes, because a locked row may be wider than its two texels.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = color;
    ASSERT_EQ(tex_[stage]->UnlockRect(0), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(DWORD(stage), tex_[stage]), D3D_OK);
  }
  // Assembles and draws the shader over the whole target; the centre pixel.
  vltest::Rgba Draw(const std::string& text) {
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &code, &errors);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
    // The message buffer is null when there is nothing to report.
    EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    SafeRelease(errors);
    // Minus one lies outside the 0 to 255 of a real channel, so a result that was never drawn can
    // be told from a black pixel.
    if (!code) return {-1, -1, -1, -1};
    IDirect3DPixelShader9* ps = nullptr;
    hr = dev_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps);
    // Released before the null check below, so the early return does not leak the buffer.
    code->Release();
    EXPECT_EQ(hr, D3D_OK);
    if (!ps) return {-1, -1, -1, -1};
    dev_->SetPixelShader(ps);
    ps->Release();  // the device holds it
    return DrawQuad();
  }
  // Draws the quad with the shader already set; the centre pixel.
  vltest::Rgba DrawQuad() {
    // The clear colour is what remains at the centre if the pixel is killed or rejected, which the
    // texkill and alpha test expectations rely on. Clearing also keeps an earlier draw from
    // passing for this one.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    // In ARGB order the diffuse is alpha 191, red 128, green 64 and blue 255, which is v0 to
    // within a rounding step.
    const D3DCOLOR d = 0xBF8040FFu, s = D3DCOLOR_XRGB(32, 64, 96);
    const float w = float(width_), h = float(height_);
    // The corners differ only in x and y, so interpolation leaves colours and coordinates
    // constant. With rhw 1 there is no perspective effect, and z 0.5 lies in front of the cleared
    // depth of 1.
    ShaderVertex v[4] = {{0, 0, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.125f},
                         {w, 0, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.125f},
                         {0, h, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.125f},
                         {w, h, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.125f}};
    dev_->SetFVF(kShaderFVF);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ShaderVertex)), D3D_OK);
    return Pixel(int(width_) / 2, int(height_) / 2);
  }
  // These are the fixture's own references. They keep a texture alive while it is unbound, so a
  // test can bind it again.
  IDirect3DTexture9* tex_[2] = {};
};

struct DrawCase {
  const char* name;
  const char* text;
  float r, g, b;  // expected, 0 to 1
};

// Clamps before scaling, as the render target does, then rounds: 0.75 gives 191.25 and so 191,
// while 1.3 would give 255.
int Byte(float f) { return int(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255.0f)); }

// Inputs are chosen so that a wrong rule shows. For lrp, red is 0.25 * 0.8 + 0.75 * 0.5 = 0.575.
// The cnd pair fixes the comparison as strictly above 0.5, while cmp takes its second operand at
// exactly 0. In _sat, -0.5 must become 0 before 0.5 is added; without the clamp red would be 0
// instead of 0.5. Negated _bias takes the bias first: 1 - (0.75 - 0.5) = 0.75 in blue. The sincos
// angle is 30 degrees, with the cosine in x and the sine in y.
const DrawCase kCases[] = {
    // Texture loads and inputs.
    {"tex 1.1", "ps_1_1\ntex t0\nmov r0, t0", 0.8f, 0.4f, 0.2f},
    {"tex 1.3", "ps.1.3\ntex t1\nmov r0, t1", 0.25f, 0.5f, 0.75f},
    {"specular input", "ps_1_1\nmov r0, v1", 32 / 255.f, 64 / 255.f, 96 / 255.f},
    {"texcoord 1.1", "ps_1_1\ndef c2, 1, 1, 0, 0\ntexcoord t1\nmul r0, t1, c2", 0.75f, 0.125f, 0},
    {"texld 1.4", "ps_1_4\ntexld r0, t0\ntexld r1, t1\nmul r0, r0, r1", 0.2f, 0.2f, 0.15f},
    {"texcrd 1.4", "ps_1_4\ndef c2, 0, 0, 0, 1\nmov r0, c2\ntexcrd r1.rgb, t1\nmov r0.rg, r1", 0.75f, 0.125f, 0},
    {"phase 1.4", "ps_1_4\ntexcrd r1.rgb, t0\nphase\ntexld r1, r1\nmov r0, r1", 0.25f, 0.5f, 0.75f},
    {"divide by z 1.4", "ps_1_4\ntexld r0, t0_dz\nmov r0, r0", 0.8f, 0.4f, 0.2f},
    {"texld 2.0", "ps_2_0\ndcl t0.xy\ndcl_2d s1\ntexld r0, t0, s1\nmov oC0, r0", 0.25f, 0.5f, 0.75f},
    {"texldp 2.0", "ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0", 0.8f, 0.4f, 0.2f},
    {"stage without texture", "ps_2_0\ndcl t0.xy\ndcl_2d s2\ntexld r0, t0, s2\nmov oC0, r0", 0, 0, 0},
    // Arithmetic of version 1.
    {"mul", "ps_1_1\ntex t0\ntex t1\nmul r0, t0, t1", 0.2f, 0.2f, 0.15f},
    {"add saturates at output", "ps_1_1\ntex t0\nadd r0, t0, v0", 1.0f, 0.65f, 1.0f},
    {"mad with def", "ps_1_1\ndef c0, 0.1, 0.2, 0.3, 0.4\ntex t0\nmad r0, t0, v0, c0", 0.5f, 0.3f, 0.5f},
    {"sub with set constant", "ps_1_1\nsub r0, v0, c0", 0.4f, 0.05f, 0.7f},
    {"lrp", "ps_1_1\ndef c0, 0.25, 0.5, 0.75, 1\ntex t0\nlrp r0, c0, t0, v0", 0.575f, 0.325f, 0.4f},
    {"dp3", "ps_1_1\ndef c0, 0.5, 0.5, 0.5, 0\ndef c1, 0.2, 0.4, 0.6, 0\ndp3 r0, c0, c1", 0.6f, 0.6f, 0.6f},
    {"dp4", "ps_1_2\ndef c0, 0.5, 0.5, 0.5, 0.5\ndp4 r0, c0, c0", 1.0f, 1.0f, 1.0f},
    {"cnd above half", "ps_1_1\ndef c2, 1, 0, 0, 0.6\ndef c3, 0, 1, 0, 0\nmov r0, c2\ncnd r0, r0.a, c2, c3", 1, 0, 0},
    {"cnd at half", "ps_1_1\ndef c2, 1, 0, 0, 0.5\ndef c3, 0, 1, 0, 0\nmov r0, c2\ncnd r0, r0.a, c2, c3", 0, 1, 0},
    {"cmp", "ps_1_4\ndef c2, -0.5, 0, 0.5, 0\ndef c3, 1, 1, 1, 1\ndef c4, 0, 0, 0, 0\ncmp r0, c2, c3, c4", 0, 1, 1},
    // Modifiers.
    {"_x2", "ps_1_1\nmul_x2 r0, v0, c1", 0.5f, 0.25f, 1.0f},
    {"_x4", "ps_1_1\nmov_x4 r0, c0", 0.4f, 0.8f, 1.0f},
    {"_d2", "ps_1_1\nmov_d2 r0, v0", 0.25f, 0.125f, 0.5f},
    {"_sat", "ps_1_1\ndef c2, -0.5, 0.5, 0.5, 1\ndef c3, 0.5, 0.25, 0.25, 0\nmov_sat r1, c2\nadd r0, r1, c3", 0.5f,
     0.75f, 0.75f},
    {"_bias", "ps_1_1\ndef c2, 0.75, 0.5, 1, 1\nmov r0, c2_bias", 0.25f, 0, 0.5f},
    {"_bx2", "ps_1_1\ndef c2, 0.75, 0.5, 1, 1\nmov r0, c2_bx2", 0.5f, 0, 1},
    {"negation", "ps_1_1\ndef c2, 0.25, 0.5, 0.75, 1\ndef c3, 1, 1, 1, 1\nadd r0, c3, -c2", 0.75f, 0.5f, 0.25f},
    {"negated _bias", "ps_1_1\ndef c2, 0.25, 0.5, 0.75, 1\ndef c3, 1, 1, 1, 1\nadd r0, c3, -c2_bias", 1.0f, 1.0f,
     0.75f},
    {"1-x", "ps_1_1\ndef c2, 0.25, 0.5, 0.75, 1\nmov r0, 1-c2", 0.75f, 0.5f, 0.25f},
    {"source _x2 1.4", "ps_1_4\ndef c2, 0.25, 0.125, 0.5, 0\nmov r0, c2_x2", 0.5f, 0.25f, 1.0f},
    {"_x8 and _d4 1.4", "ps_1_4\ndef c2, 0.0625, 0.125, 0.0, 0\nmov_x8 r0, c2\nmov_d4 r0.b, r0.g", 0.5f, 1.0f, 0.25f},
    // Masks, swizzles and co-issue.
    {"write mask", "ps_2_0\ndef c2, 1, 0, 0, 1\ndef c3, 0.5, 0.25, 0.75, 0\nmov r0, c2\nmov r0.yz, c3\nmov oC0, r0", 1,
     0.25f, 0.75f},
    {"swizzle", "ps_2_0\ndef c2, 0.1, 0.2, 0.6, 0.8\nmov oC0, c2.zyxw", 0.6f, 0.2f, 0.1f},
    {"replicate", "ps_2_0\ndef c2, 0.1, 0.2, 0.6, 0.8\nmov oC0, c2.z", 0.6f, 0.6f, 0.6f},
    {"alpha replicate 1.1", "ps_1_1\nmov r0, v0.a", 0.75f, 0.75f, 0.75f},
    {"co-issue", "ps_1_1\ndef c2, 0, 0, 0, 0.5\nmov r0.rgb, c0\n+mov r0.a, c2.a\nmul r0.rgb, r0, r0.a", 0.05f, 0.1f,
     0.15f},
    // Arithmetic of version 2.
    {"rcp", "ps_2_0\ndef c2, 4, 0, 0, 0\nrcp r0.x, c2.x\nmov oC0, r0.x", 0.25f, 0.25f, 0.25f},
    {"rsq", "ps_2_0\ndef c2, 16, 0, 0, 0\nrsq r0.x, c2.x\nmov oC0, r0.x", 0.25f, 0.25f, 0.25f},
    {"exp", "ps_2_0\ndef c2, -1, 0, 0, 0\nexp r0, c2.x\nmov oC0, r0", 0.5f, 0.5f, 0.5f},
    {"log", "ps_2_0\ndef c2, 4, 0.25, 0, 0\nlog r0.x, c2.x\nmul oC0, r0.x, c2.y", 0.5f, 0.5f, 0.5f},
    {"pow", "ps_2_0\ndef c2, 0.25, 0.5, 0, 0\npow r0, c2.x, c2.y\nmov oC0, r0", 0.5f, 0.5f, 0.5f},
    {"min max", "ps_2_0\ndef c2, 0.2, 0.8, 0.5, 0\ndef c3, 0.6, 0.4, 0.5, 0\nmin r0, c2, c3\nmax r1, c2, c3\n"
     "add oC0, r0, r1_abs",  // r0 + r1 = c2 + c3
     0.8f, 1.0f, 1.0f},
    {"frc", "ps_2_0\ndef c2, 1.25, 2.5, 3.75, 0\nfrc r0, c2\nmov oC0, r0", 0.25f, 0.5f, 0.75f},
    {"abs", "ps_2_0\ndef c2, -0.25, 0.5, -0.75, 0\nabs oC0, c2", 0.25f, 0.5f, 0.75f},
    {"nrm", "ps_2_0\ndef c2, 3, 0, 4, 0\nnrm r0.xyz, c2\nmov oC0, r0", 0.6f, 0, 0.8f},
    {"sincos", "ps_2_0\ndef c2, 0.5235988, 0, 0, 0\ndef c3, -1.5500992e-006, -2.1701389e-005, 0.0026041667, "
     "0.00026041668\ndef c4, -0.020833334, -0.125, 1, 0.5\nsincos r0.xy, c2.x, c3, c4\nmov oC0, r0",
     0.8660254f, 0.5f, 0},
    {"cmp 2.0 and mad", "ps_2_0\ndef c2, -1, 1, 0, 0\ncmp r0, c2, v0, v1\nmad oC0, r0, c1, c0", 32 / 510.f + 0.1f,
     0.125f + 0.2f, 0.5f + 0.3f},
    {"lrp 2.0 with set constants", "ps_2_0\nlrp oC0, c1, v0, c0", 0.3f, 0.225f, 0.65f},
    // Kills.
    {"texkill keeps", "ps_1_1\ntexkill t0\nmov r0, v0", 0.5f, 0.25f, 1.0f},
    {"texkill on a temporary", "ps_2_0\ndef c2, 1, 1, -1, 1\nmov r0, c2\ntexkill r0\nmov oC0, c2", 10 / 255.f,
     20 / 255.f, 30 / 255.f},
};

// The cases run in table order on one device, which also shows that a def stays within its shader.
// The dp3 case defines c1 as 0.2, 0.4, 0.6, yet _x2 later needs the device's 0.5: 0.5 * 0.5 * 2 =
// 0.5 in red, where a leaked value would give 0.2.
TEST_F(ShaderDrawTest, Instructions) {
  D3DCAPS9 caps{};
  ASSERT_EQ(dev_->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
  for (const DrawCase& c : kCases) {
    vltest::Rgba got = Draw(c.text);
    // Not fatal, so one bad instruction does not hide the results of the rest; the streamed name
    // and text tell which case failed. DrawCase has no alpha, so 0 only fills that place.
    EXPECT_PRED2([](const vltest::Rgba& a, const vltest::Rgba& e) { return vltest::Near(a, e); }, got,
                 (vltest::Rgba{Byte(c.r), Byte(c.g), Byte(c.b), 0}))
        << c.name << "\n" << c.text;
  }
}

// The same shader text is drawn before and after c3 is set, so the change in colour can only come
// from the device constant. A constant never set reads as zero.
TEST_F(ShaderDrawTest, ConstantsFollowTheDeviceAndFixedFunctionReturns) {
  EXPECT_RGB(Draw("ps_2_0\nmov oC0, c3"), 0, 0, 0);
  const float c3[4] = {0.25f, 0.5f, 1.0f, 1.0f};
  ASSERT_EQ(dev_->SetPixelShaderConstantF(3, c3, 1), D3D_OK);
  EXPECT_RGB(Draw("ps_2_0\nmov oC0, c3"), 64, 128, 255);
  // Two registers from 31 would reach c32, past the 32 constants of pixel shader 2.0, so the whole
  // call is refused.
  EXPECT_EQ(dev_->SetPixelShaderConstantF(31, c3, 2), D3DERR_INVALIDCALL);
  // Without the shader the texture stages draw again: texture 0 modulated by the diffuse colour.
  dev_->SetPixelShader(nullptr);
  const D3DCOLOR d = 0xBF8040FFu;
  // Specular is 0 here, and the coordinates match those of DrawQuad. The target is not cleared
  // first: the earlier quad left 64, 128, 255 at the tested pixel, so the new colour proves that
  // this triangle was drawn.
  ShaderVertex v[3] = {{0, 0, 0.5f, 1, d, 0, 0.25f, 0.5f, 0, 0},
                       {200, 0, 0.5f, 1, d, 0, 0.25f, 0.5f, 0, 0},
                       {0, 200, 0.5f, 1, d, 0, 0.25f, 0.5f, 0, 0}};
  dev_->SetFVF(kShaderFVF);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ShaderVertex)), D3D_OK);
  // Texture times diffuse: 204 * 128 / 255 = 102, 102 * 64 / 255 = 26 and 51 * 255 / 255 = 51. The
  // pixel lies well inside the triangle's right-angled corner.
  EXPECT_RGB(Pixel(4, 4), 102, 26, 51);
}

TEST_F(ShaderDrawTest, AlphaTestAndFogFollowTheShader) {
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  dev_->SetRenderState(D3DRS_ALPHAREF, 180);
  EXPECT_RGB(Draw("ps_1_1\nmov r0, v0"), 128, 64, 255);  // v0 alpha 191
  // Now 191 is not greater than 200, so the pixel is rejected and the clear colour stays.
  dev_->SetRenderState(D3DRS_ALPHAREF, 200);
  EXPECT_RGB(Draw("ps_1_1\nmov r0, v0"), 10, 20, 30);
  // Must come before the fog draw: with the reference still at 200 the quad would be rejected and
  // no fog would be seen.
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // Table fog at the far end gives the fog colour whatever the shader wrote.
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  dev_->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 255, 0));
  // Render states are DWORDs, so a float is passed as its bit pattern; a plain conversion would
  // turn 0.5 into 0.
  dev_->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(0.0f));
  // The quad's depth of 0.5 is exactly the fog end, so the linear factor (0.5 - 0.5) / (0.5 - 0)
  // is 0 and nothing of the shader's blue is left.
  dev_->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(0.5f));
  EXPECT_RGB(Draw("ps_1_1\nmov r0, v0"), 0, 255, 0);
  dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

TEST_F(ShaderDrawTest, BindingATextureReachesTheShadersProgram) {
  // Sampler 1 without a texture reads black; once the texture is bound the same shader reads it.
  const char* text = "ps_2_0\ndcl t0.xy\ndcl_2d s1\ntexld r0, t0, s1\nmov oC0, r0";
  ASSERT_EQ(dev_->SetTexture(1, nullptr), D3D_OK);
  EXPECT_RGB(Draw(text), 0, 0, 0);
  ASSERT_EQ(dev_->SetTexture(1, tex_[1]), D3D_OK);
  // DrawQuad and not Draw: assembling again would create a new shader, and the test is about one
  // that already exists seeing a later binding.
  EXPECT_RGB(DrawQuad(), 64, 128, 191);
  // And back: the program drops the texture again.
  ASSERT_EQ(dev_->SetTexture(1, nullptr), D3D_OK);
  EXPECT_RGB(DrawQuad(), 0, 0, 0);
}

TEST_F(ShaderDrawTest, StageZeroWithoutATextureReadsBlackUnderAShader) {
  // The white texture that stands in for fixed-function stages is not what a shader's sampler reads.
  ASSERT_EQ(dev_->SetTexture(0, nullptr), D3D_OK);
  // The white texture would show here as 255, 255, 255.
  EXPECT_RGB(Draw("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0"), 0, 0, 0);
}

TEST_F(ShaderDrawTest, CoordinatesReachTheShaderWhateverTheStageArgumentsName) {
  // Stage 0's arguments name no texture, so fixed-function would not read t0; the shader still does.
  for (D3DTEXTURESTAGESTATETYPE t : {D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2})
    ASSERT_EQ(dev_->SetTextureStageState(0, t, D3DTA_DIFFUSE), D3D_OK);
  // The multiply by c2 keeps the two coordinates and forces blue to 0.
  EXPECT_RGB(Draw("ps_1_1\ndef c2, 1, 1, 0, 0\ntexcoord t0\nmul r0, t0, c2"), 64, 128, 0);  // t0 = (0.25, 0.5)
  // These four calls put back the Direct3D defaults for the stage's arguments.
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

TEST_F(ShaderDrawTest, CodeTheBackEndCannotRunIsRefused) {
  const DWORD cube[] = {0xFFFF0200u, 0x0200001Fu, 0x98000000u, 0xA00F0800u, 0x0000FFFFu};  // dcl_cube s0
  const DWORD vertex[] = {0xFFFE0200u, 0x0000FFFFu};
  const DWORD damaged[] = {0xFFFF0101u, 0x00000001u, 0x00000000u, 0x0000FFFFu};  // mov without the parameter bit
  // CreatePixelShader takes no length, so each stream, even a damaged one, closes with the end
  // token 0x0000FFFF.
  for (const DWORD* code : {cube, vertex, damaged}) {
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the failed call itself cleared the pointer.
    IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
    EXPECT_EQ(dev_->CreatePixelShader(code, &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
  }
}

}  // namespace
