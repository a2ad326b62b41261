// Vertex shaders assembled from text and drawn on the OpenGL back end: the
// input registers from the declaration's usages, constants of the three
// kinds, the output registers, the instruction classes, relative addressing
// and flow control, read back as colours.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/ShaderAsm.h"
#include "platform/GLDevice.h"
#include "tests/platform/GLTestDevice.h"

namespace {

// Assembles vertex shaders from text, draws with them and compares pixels read back with colours
// worked out by hand. The fixture sets up the declaration, constants and texture once per test;
// its helpers then turn text into tokens, tokens into a device shader, and the shader into a drawn
// quad whose centre pixel is returned. A table drives most instructions through that path. The
// remaining tests cover what one centre pixel cannot show: where geometry lands, fog, a pixel
// shader reading the outputs, point size, and sources that must be refused either by the assembler
// or by the device.
struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
  float n[3];
};
// The offsets must follow the vertex struct: three floats end at 12, the colour at 16, two floats
// at 24, and the normal at 36, which is the stride passed to the draw. The entry with stream 0xFF
// ends the list.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0},
};

// Every case sees: a quad over the whole target with positions in clip space
// (z 0.5), colour (64, 128, 255, 255), texture coordinates (0.25, 0.75),
// normal (0.5, 0.25, 2); c0-c3 the identity matrix, c4 (0.1, 0.2, 0.3, 0.4),
// c10 (2, 0, 0, 0); i0 (3, 0, 1, 0), i1 (2, 3, 1, 0); b0 true, b1 false; and
// a 2 x 2 texture (0.8, 0.4, 0.2) on stage 0.
constexpr D3DCOLOR kVertexClear = D3DCOLOR_XRGB(10, 20, 30);
// Holds no version line, since that must come first and differs per case; callers put it in front.
// It ends in a newline so that the case text can follow directly.
constexpr const char* kPos = "dcl_position v0\ndcl_color v1\ndcl_texcoord v2\ndcl_normal v3\nmov oPos, v0\n";

// Owns one reference each to the declaration and the texture. Constants set here stay on the
// device for the whole test, so a case that needs other values uses def, defi or defb in its own
// text instead of changing them for the cases after it.
class VertexShaderDrawTest : public vltest::GLDeviceFixture {
 protected:
  void SetUp() override {
    vltest::GLDeviceFixture::SetUp();
    // A fatal failure in the base only returns from the base's own function, so without this check
    // the lines below would go on to use a device that may not exist.
    if (HasFatalFailure()) return;
    ASSERT_EQ(dev_->CreateVertexDeclaration(kElements, &decl_), D3D_OK);
    const float f[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_EQ(dev_->SetVertexShaderConstantF(0, f, 5), D3D_OK);
    const float c10[] = {2, 0, 0, 0};
    ASSERT_EQ(dev_->SetVertexShaderConstantF(10, c10, 1), D3D_OK);
    // For loop the first three components are count, start and step, so i1 runs aL over 3 and 4:
    // c3 adds nothing to x, y and z, and c4 supplies the 0.1, 0.2, 0.3 the loop case expects. rep
    // uses only the count.
    const int i[] = {3, 0, 1, 0, 2, 3, 1, 0};
    ASSERT_EQ(dev_->SetVertexShaderConstantI(0, i, 2), D3D_OK);
    const BOOL b[] = {TRUE, FALSE};
    ASSERT_EQ(dev_->SetVertexShaderConstantB(0, b, 2), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex_->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are stepped by Pitch, which may be wider than two texels. The texels are all equal, so
    // filtering cannot change the expected colour.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFFCC6633u;
    ASSERT_EQ(tex_->UnlockRect(0), D3D_OK);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  void TearDown() override {
    // Runs after a failed SetUp too, hence the test for a device. Bindings are cleared and the
    // fixture's references dropped before the base tears down the device.
    if (dev_) {
      dev_->SetVertexShader(nullptr);
      dev_->SetPixelShader(nullptr);
      dev_->SetVertexDeclaration(nullptr);
      dev_->SetTexture(0, nullptr);
    }
    SafeRelease(tex_);
    SafeRelease(decl_);
    vltest::GLDeviceFixture::TearDown();
  }
  // Assembles the shader text; null with a failed expectation when it does not assemble.
  IDirect3DVertexShader9* Make(const std::string& text) {
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &code, &errors);
    EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "") << "\n" << text;
    // Comes after the expectation, whose message reads this buffer.
    SafeRelease(errors);
    if (!code) return nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    hr = dev_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs);
    // The tokens are needed only for the creation call. The shader returned below belongs to the
    // caller, who must release it.
    code->Release();
    EXPECT_EQ(hr, D3D_OK) << static_cast<platform::GLDevice*>(dev_)->LastShaderError() << "\n" << text;
    return vs;
  }
  // Draws the quad with the shader; the centre pixel.
  vltest::Rgba Draw(const std::string& text) {
    IDirect3DVertexShader9* vs = Make(text);
    // Outside the range 0 to 255, so it cannot equal a real pixel.
    if (!vs) return {-1, -1, -1, -1};
    // Clearing before each draw keeps the previous case's colour from passing for this one's when
    // nothing is drawn.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kVertexClear, 1.0f, 0);
    dev_->SetVertexDeclaration(decl_);
    dev_->SetVertexShader(vs);
    vs->Release();  // the device holds it
    const D3DCOLOR c = 0xFF4080FFu;
    // Strip order: top left, top right, bottom left, bottom right. The corners differ only in
    // position, so interpolation leaves the other inputs constant and the centre pixel shows the
    // shader's exact result.
    Vertex v[4] = {{-1, 1, 0.5f, c, 0.25f, 0.75f, {0.5f, 0.25f, 2}},
                   {1, 1, 0.5f, c, 0.25f, 0.75f, {0.5f, 0.25f, 2}},
                   {-1, -1, 0.5f, c, 0.25f, 0.75f, {0.5f, 0.25f, 2}},
                   {1, -1, 0.5f, c, 0.25f, 0.75f, {0.5f, 0.25f, 2}}};
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK)
        << static_cast<platform::GLDevice*>(dev_)->LastShaderError();
    return Pixel(int(width_) / 2, int(height_) / 2);
  }
  IDirect3DVertexDeclaration9* decl_ = nullptr;
  IDirect3DTexture9* tex_ = nullptr;
};

struct VertexDrawCase {
  const char* version;
  const char* name;
  const char* text;  // after the declarations and "mov oPos, v0"
  float r, g, b;     // expected, 0 to 1
  bool textured = false;  // stage 0 modulates the texture by the diffuse colour
};

// Clamps first, because the colour outputs saturate: 2 gives 255, and 0.25 gives 63.75, rounded to
// 64.
int VertexByte(float f) { return int(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255.0f)); }

// Expected values are worked by hand. lrp: 0.4 * 0.5 + 0.6 * 0.1 = 0.26. sgn: (-3, 0, 5) becomes
// (-1, 0, 1), plus 2 and times 0.25 gives 0.25, 0.5, 0.75. lit: y is 0.5, z is 0.25 squared,
// 0.0625, and x is 1. Address cases aim at c4: 2.7 rounds down to 2 in version 1.1, while mova
// rounds 1.6 to the nearest, also 2, and both add 2. Defined constants must be reachable that way
// as well: 3.2 becomes 3, plus 27 is c30.
const VertexDrawCase kVertexCases[] = {
    // Inputs by usage and constants of the three kinds.
    {"vs_1_1", "colour input", "mov oD0, v1", 64 / 255.f, 128 / 255.f, 1},
    {"vs_1_1", "set float constant", "mov oD0, c4", 0.1f, 0.2f, 0.3f},
    {"vs_1_1", "def", "def c20, 0.25, 0.5, 0.75, 1\nmov oD0, c20", 0.25f, 0.5f, 0.75f},
    {"vs_1_1", "normal input", "mul oD0, v3, c4.w", 0.2f, 0.1f, 0.8f},
    {"vs_1_1", "texcoord input", "mov oD0.xy, v2\nmov oD0.z, c4.x", 0.25f, 0.75f, 0.1f},
    {"vs_2_0", "rep on a set integer", "mov r0, c4.x\nrep i0\nadd r0, r0, c4.x\nendrep\nmov oD0, r0", 0.4f, 0.4f, 0.4f},
    {"vs_2_0", "rep on defi", "defi i2, 2, 0, 0, 0\nmov r0, c4.x\nrep i2\nadd r0, r0, c4.y\nendrep\nmov oD0, r0", 0.5f,
     0.5f, 0.5f},
    {"vs_2_0", "if on set booleans", "mov r0, c4\nif b0\nmov r0.x, c10.x\nendif\nif b1\nmov r0.y, c10.x\nelse\n"
     "mov r0.z, c10.y\nendif\nmov oD0, r0", 1, 0.2f, 0},
    {"vs_2_0", "if on defb", "defb b3, true\nmov r0, c4\nif b3\nmov r0, c10.y\nendif\nmov oD0, r0", 0, 0, 0},
    {"vs_2_0", "loop with aL", "mov r0, c10.y\nloop aL, i1\nadd r0, r0, c[aL]\nendloop\nmov oD0, r0", 0.1f, 0.2f,
     0.3f},
    // Arithmetic.
    {"vs_1_1", "mad and swizzle", "mad oD0, c4.zyxw, v3.x, c4", 0.25f, 0.3f, 0.35f},
    {"vs_1_1", "negate", "add oD0, c10.x, -v3", 1, 1, 0},
    {"vs_1_1", "dp3 dp4", "dp3 r0.x, v3, c4\ndp4 r0.y, c4, c4\nmov r0.z, c4.x\nmov oD0, r0", 0.7f, 0.3f, 0.1f},
    {"vs_1_1", "rcp rsq", "def c20, 4, 16, 0, 0\nrcp r0.x, c20.x\nrsq r0.y, c20.y\nmov r0.z, c4.z\nmov oD0, r0", 0.25f,
     0.25f, 0.3f},
    {"vs_1_1", "scalar without swizzle reads w", "def c20, 4, 4, 4, 2\nrcp oD0, c20", 0.5f, 0.5f, 0.5f},
    {"vs_1_1", "slt sge", "slt r0, c4, v3\nsge r1, c4, v3\nmad oD0, r1, c10.x, r0", 1, 1, 1},
    {"vs_1_1", "slt sge mixed",
     "def c20, 0.3, 0.3, 0.3, 0\nslt r0, c4, c20\nsge r1, c4, c20\nmul r1, r1, c4.w\nadd oD0, r0, r1", 1, 1, 0.4f},
    {"vs_1_1", "min max frc",
     "def c20, 1.25, 0.6, 0.2, 0\nmin r0, c20, c4.w\nmax r1, c20, c4.w\nfrc r1, r1\nadd oD0, r0, r1", 0.65f, 1.0f,
     0.6f},
    {"vs_1_1", "exp log",
     "def c20, -1, 8, 0, 0\nexp r0.x, c20.x\nlog r0.y, c20.y\nmul r0.y, r0.y, c4.x\nmov r0.z, c4.y\nmov oD0, r0", 0.5f,
     0.3f, 0.2f},
    {"vs_1_1", "expp logp",  // 2^1.25 clamps to 1; the mantissa of 2 is 1
     "def c20, 1.25, 0, 0, 0\nexpp r0, c20.x\nlogp r1, c10.x\nmul r1.y, r1.y, c4.y\nmov oD0, r0.yzww\nmov oD0.z, r1.y",
     0.25f, 1, 0.2f},
    {"vs_1_1", "lit", "def c20, 0.5, 0.25, 0, 2\nlit r0, c20\nmov oD0, r0.yzx", 0.5f, 0.0625f, 1},
    {"vs_1_1", "lit facing away", "def c20, -0.5, 0.25, 0, 2\nlit r0, c20\nmov oD0, r0.yzx", 0, 0, 1},
    {"vs_1_1", "dst", "def c20, 9, 0.5, 0.25, 3\ndef c21, 9, 0.5, 9, 0.75\ndst r0, c20, c21\nmov oD0, r0.yzw", 0.25f,
     0.25f, 0.75f},
    {"vs_2_0", "lrp abs", "def c20, -0.5, -0.25, -0.75, 0\nabs r0, c20\nlrp oD0, c4.w, r0, c4", 0.26f, 0.22f, 0.48f},
    {"vs_2_0", "nrm pow", "def c20, 3, 0, 4, 0\ndef c21, 0.25, 0.5, 0, 0\nnrm r0.xyz, c20\npow r0.y, c21.x, c21.y\n"
     "mov oD0, r0", 0.6f, 0.5f, 0.8f},
    {"vs_2_0", "sincos", "def c20, 0.5235988, 0, 0, 0\ndef c21, -1.5500992e-006, -2.1701389e-005, 0.0026041667, "
     "0.00026041668\ndef c22, -0.020833334, -0.125, 1, 0.5\nsincos r0.xy, c20.x, c21, c22\nmov r0.z, c10.y\nmov oD0, r0",
     0.8660254f, 0.5f, 0},
    {"vs_2_0", "crs", "def c20, 1, 0, 0, 0\ndef c21, 0, 1, 0, 0\ncrs r0.xyz, c20, c21\nmov r0.xy, c4\nmov oD0, r0", 0.1f,
     0.2f, 1},
    {"vs_2_0", "sgn", "def c22, -3, 0, 5, 0\ndef c23, 0.25, 0.25, 0.25, 0.25\nsgn r1, c22, r2, r3\nadd r1, r1, c10.x\n"
     "mul oD0, r1, c23", 0.25f, 0.5f, 0.75f},
    // Matrices.
    {"vs_1_1", "m4x4 with the identity", "m4x4 r0, c4, c0\nmov oD0, r0", 0.1f, 0.2f, 0.3f},
    {"vs_1_1", "m3x3 and m3x2", "def c20, 0, 1, 0, 0\ndef c21, 1, 0, 0, 0\ndef c22, 0, 0, 1, 0\nm3x3 r0.xyz, c4, c20\n"
     "m3x2 r1.xy, v3, c21\nmov r0.x, r1.x\nmov oD0, r0", 0.5f, 0.1f, 0.3f},
    {"vs_1_1", "m4x3 and m3x4", "m4x3 r0.xyz, c4, c0\nm3x4 r1, c4, c0\nadd oD0, r0, r1", 0.2f, 0.4f, 0.6f},
    // Relative addressing.
    {"vs_1_1", "a0 of version 1.1 rounds down", "def c20, 2.7, 0, 0, 0\nmov a0.x, c20.x\nmov oD0, c[a0.x + 2]", 0.1f,
     0.2f, 0.3f},
    {"vs_1_1", "the rows of a matrix through a0",
     "def c20, 4, 0, 0, 0\nmov a0.x, c20.x\nm3x2 r0.xy, c10, c[a0.x]\nmov r0.z, c4.z\nmov oD0, r0", 0.2f, 0, 0.3f},
    {"vs_2_0", "mova rounds", "def c20, 1.6, 0, 0, 0\nmova a0.x, c20.x\nmov oD0, c[a0.x + 2]", 0.1f, 0.2f, 0.3f},
    {"vs_2_0", "a0.y", "def c20, 0, 3.2, 0, 0\nmova a0.xy, c20\nmov oD0, c[a0.y + 1]", 0.1f, 0.2f, 0.3f},
    {"vs_2_0", "relative reads see defined constants", "def c30, 0.5, 0.25, 0.75, 0\ndef c20, 0, 3.2, 0, 0\n"
     "mova a0.x, c20.y\nmov oD0, c[a0.x + 27]", 0.5f, 0.25f, 0.75f},
    // Texture coordinates through stage 0.
    {"vs_1_1", "oT0 through stage 0", "mov oT0, v2\nmov oD0, c10.x", 0.8f, 0.4f, 0.2f, true},
    {"vs_1_1", "oT0 from a constant", "def c20, 0.5, 0.5, 0, 1\nmov oT0, c20\nmul oD0, c10.x, c4.w", 0.64f, 0.32f,
     0.16f, true},
};

TEST_F(VertexShaderDrawTest, Instructions) {
  D3DCAPS9 caps{};
  ASSERT_EQ(dev_->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
  EXPECT_GE(caps.MaxVertexShaderConst, 256u);
  EXPECT_GE(caps.PS20NumInstructionSlots, 96u);  // what pixel shader version 2.0 guarantees
  for (const VertexDrawCase& c : kVertexCases) {
    // Set for each case, so a textured one does not leave its texture to the next.
    dev_->SetTexture(0, c.textured ? tex_ : nullptr);
    vltest::Rgba got = Draw(std::string(c.version) + "\n" + kPos + c.text);
    EXPECT_PRED2([](const vltest::Rgba& a, const vltest::Rgba& e) { return vltest::Near(a, e); }, got,
                 (vltest::Rgba{VertexByte(c.r), VertexByte(c.g), VertexByte(c.b), 0}))
        << c.name << "\n" << c.text;
  }
}

TEST_F(VertexShaderDrawTest, PositionsFogAndAPixelShaderReadingTheOutputs) {
  // The position goes through the matrix in c0-c3 (m4x4 dots with c0 for x,
  // c1 for y, ...): x' = 0.5 x - 0.5 covers the left half.
  const float rows[] = {0.5f, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Replaces the identity for the rest of this test; the later shaders copy v0 to oPos and so do
  // not notice.
  ASSERT_EQ(dev_->SetVertexShaderConstantF(0, rows, 4), D3D_OK);
  // Written without the shared prefix, which would already write oPos. x from -1 to 1 maps to -1
  // to 0, putting the edge at the screen centre, so the returned pixel is ignored and the quarter
  // points are read instead.
  Draw("vs_1_1\ndcl_position v0\ndcl_color v1\nm4x4 oPos, v0, c0\nmov oD0, v1\n");
  EXPECT_RGB(Pixel(int(width_) / 4, int(height_) / 2), 64, 128, 255);
  EXPECT_RGB(Pixel(int(width_) * 3 / 4, int(height_) / 2), 10, 20, 30);  // the right half is not covered
  // Vertex fog from oFog: 0.25 of the colour, 0.75 of the fog colour.
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  dev_->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 255, 0));
  const std::string base = std::string("vs_1_1\n") + kPos;
  // c10.x is 2 and must clamp to 1 before fog: 0.25 * 255 gives 64 in red and blue. Clamping
  // afterwards would give 128.
  EXPECT_RGB(Draw(base + "def c20, 0.25, 0, 0, 0\nmov oFog, c20.x\nmov oD0, c10.x"), 64, 255, 64);
  dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  // A pixel shader reads oT1 as t1.
  ID3DXBuffer* code = nullptr;
  // oD0 is set to c4, about (26, 51, 77), so the expected (64, 128, 191) can only come from oT1.
  // Blue is the z component, 0.75, although the declaration names just x and y.
  const std::string ps = "ps_2_0\ndcl t1.xy\nmov oC0, t1";
  ASSERT_EQ(D3DXAssembleShader(ps.c_str(), UINT(ps.size()), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
  IDirect3DPixelShader9* pixel = nullptr;
  ASSERT_EQ(dev_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &pixel), D3D_OK);
  code->Release();
  dev_->SetPixelShader(pixel);
  pixel->Release();
  EXPECT_RGB(Draw(base + "def c20, 0.25, 0.5, 0.75, 1\nmov oT1, c20\nmov oD0, c4"), 64, 128, 191);
  dev_->SetPixelShader(nullptr);
  // Without the shader the fixed-function vertex stage draws again; streams
  // above 0 that a shader draw used are cleared without fault.
  dev_->SetVertexShader(nullptr);
  EXPECT_EQ(dev_->SetStreamSource(1, nullptr, 0, 0), D3D_OK);
  // Positions are already in pixels, so no transform applies; the field order must match the FVF
  // set below. The triangle covers the top left corner, including (2, 2).
  struct Plain {
    float x, y, z, rhw;
    D3DCOLOR c;
  } v[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u}, {200, 0, 0.5f, 1, 0xFFFF0000u}, {0, 200, 0.5f, 1, 0xFFFF0000u}};
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Plain)), D3D_OK);
  EXPECT_RGB(Pixel(2, 2), 255, 0, 0);
}

TEST_F(VertexShaderDrawTest, PointSizeFromOPts) {
  // One point at the centre, 9 pixels wide by its shader's oPts.
  const std::string text = std::string("vs_1_1\n") + kPos + "def c20, 9, 0, 0, 0\nmov oPts.x, c20.x\nmov oD0, v1";
  // The Draw helper always sends the quad, so the steps are repeated here for a single point.
  IDirect3DVertexShader9* vs = Make(text);
  ASSERT_NE(vs, nullptr);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kVertexClear, 1.0f, 0);
  dev_->SetVertexDeclaration(decl_);
  dev_->SetVertexShader(vs);
  vs->Release();
  Vertex v{0, 0, 0.5f, 0xFF4080FFu, 0, 0, {0, 0, 1}};
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
  const int cx = int(width_) / 2, cy = int(height_) / 2;
  // Half of 9 is 4.5, so offsets 3 and 7 stay clear of the edge and of rounding there.
  EXPECT_RGB(Pixel(cx + 3, cy), 64, 128, 255);   // inside the 9-pixel square
  EXPECT_RGB(Pixel(cx + 7, cy), 10, 20, 30);     // outside it
}

TEST_F(VertexShaderDrawTest, TextAndCodeTheLayerCannotRunAreRefused) {
  // These sources fail in the assembler, before any device call; the message is a fragment of the
  // reported text.
  struct Bad {
    const char* text;
    const char* message;
  } cases[] = {
      {"vs_1_1\ntexld r0, t0, s0", "not available in this version"},
      {"vs_1_1\nmova a0.x, c0.x", "not available in this version"},
      {"vs_2_0\nmov a0.x, c0.x", "written by mova only"},
      {"vs_1_1\nmov oPos, c[a0.y]", "through a0.x only"},
      {"vs_2_0\nrep i0\nmov r0, c0", "not closed"},
      {"vs_2_0\nendif", "without its opening statement"},
      {"vs_1_1\nmov oD0, oPos", "cannot be read"},
      {"vs_1_1\ndcl_sideways v0", "unknown usage"},
      {"vs_1_1\nmov r0, c96", "out of range"},
      {"vs_3_0\nmov oPos, c0", "not supported"},
  };
  for (const Bad& b : cases) {
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(b.text, UINT(std::strlen(b.text)), nullptr, nullptr, 0, &code, &errors),
              D3DXERR_INVALIDDATA)
        << b.text;
    // Fatal, since the next line reads through the pointer.
    ASSERT_NE(errors, nullptr) << b.text;
    std::string message = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_NE(message.find(b.message), std::string::npos) << b.text << "\n" << message;
    SafeRelease(errors);
    // Normally null here; this frees the buffer if a source was accepted after all.
    SafeRelease(code);
  }
  // Assembled code with an undeclared input or a usage without an attribute.
  for (const char* text : {"vs_1_1\nmov oPos, v0", "vs_1_1\ndcl_binormal v0\nmov oPos, v0"}) {
    ID3DXBuffer* code = nullptr;
    // The assembler must accept both texts, because the refusal under test belongs to shader
    // creation.
    ASSERT_EQ(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr), D3D_OK) << text;
    // A non-null marker, not to be dereferenced: the null check below then proves that a refused
    // creation writes the output pointer.
    IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
    EXPECT_EQ(dev_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vs), D3DERR_INVALIDCALL)
        << text;
    EXPECT_EQ(vs, nullptr);
    code->Release();
  }
}

}  // namespace
