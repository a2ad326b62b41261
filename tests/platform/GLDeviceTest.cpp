// Pixel tests of the OpenGL back end and its fixed-function emulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/GLDevice.h"
#include "platform/GLFormats.h"
#include "platform/d3d9state.h"
#include "tests/platform/GLTestDevice.h"

namespace {

using vltest::kTLFVF;
using vltest::Rgba;
using vltest::TLVertex;

// Matches kTLTexFVF field by field: 16 bytes of screen position with rhw, 4 of colour and 8 of
// texture coordinates, 28 in all. Draws pass sizeof as the stride, so a field added or moved here
// without changing the FVF makes the device read the wrong bytes.
struct TLTexVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kTLTexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Position and normal without a colour, 24 bytes, for draws with lighting on: the colour then has
// to come from the material and the lights. The positions are untransformed, and with the
// transforms at identity x and y run from -1 to 1 across the viewport.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL;

// An untransformed position with a colour and no normal, so the tests using it turn lighting off.
// With identity transforms z serves both as the depth value and as the distance from the eye,
// which the fog, depth and point size tests count on.
struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
};
constexpr DWORD kColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Shared drawing helpers on top of the device fixture. An ASSERT inside a helper leaves that
// helper alone, not the test that called it, so a test carries on after a failed Quad or Clear and
// its pixel checks then fail too.
class GLDeviceTest : public vltest::GLDeviceFixture {
 protected:
  // A screen rectangle of pre-transformed vertices as a strip, clockwise on screen.
  void Quad(float x0, float y0, float x1, float y1, D3DCOLOR c) {
    // Depth 0.5 lies in front of the 1.0 that Clear writes. The corner order is top left, top
    // right, bottom left, bottom right, which makes the first triangle clockwise, so the quad
    // survives the default culling.
    TLVertex v[4] = {{x0, y0, 0.5f, 1, c}, {x1, y0, 0.5f, 1, c}, {x0, y1, 0.5f, 1, c}, {x1, y1, 0.5f, 1, c}};
    // Set on each call, so a test may mix Quad with draws in other formats. Afterwards kTLFVF
    // stays set, and a test that goes back to its own vertex type has to set its own FVF again.
    ASSERT_EQ(dev_->SetFVF(kTLFVF), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
  }
  // Depth is reset along with the colour, or geometry from an earlier draw could hide the next
  // one. The stencil is left alone; tests that need it cleared call the device directly. Like any
  // clear, it is cut to the current viewport.
  void Clear(D3DCOLOR c) { ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0), D3D_OK); }
  // The texture's colours alone on a 64 x 64 square at the top left of a white target.
  void DrawTexturedOnWhite(IDirect3DTexture9* tex) {
    // The texture stays bound and the stage stays on SELECTARG1 after the return. Callers set
    // stage 0 back to null before they release the texture, and put D3DTOP_MODULATE back where
    // later draws should use the vertex colour.
    dev_->SetTexture(0, tex);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // White rather than black, so that a texture reading zero can be told from a quad that was not
    // drawn at all.
    Clear(0xFFFFFFFF);
    const D3DCOLOR white = D3DCOLOR_XRGB(255, 255, 255);
    TLTexVertex v[4] = {{0, 0, 0.5f, 1, white, 0, 0}, {64, 0, 0.5f, 1, white, 1, 0},
                        {0, 64, 0.5f, 1, white, 0, 1}, {64, 64, 0.5f, 1, white, 1, 1}};
    dev_->SetFVF(kTLTexFVF);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex)), D3D_OK);
  }
  // A white material lit by light 0 alone.
  void WhiteLitBy(const D3DLIGHT9& l) {
    // Zeroed first, so ambient, specular and emissive add nothing. What reaches the pixel is then
    // the light's diffuse colour times the cosine times the attenuation, which the tests work out
    // by hand.
    D3DMATERIAL9 m{};
    m.Diffuse = {1, 1, 1, 1};
    dev_->SetMaterial(&m);
    dev_->SetLight(0, &l);
    // Enabling is separate from the light's values. Tests that change the light later call
    // SetLight(0) again and need no second LightEnable.
    dev_->LightEnable(0, TRUE);
  }
  // A triangle facing the viewer whose corners all lie 0.8 off the axis at depth 0.5, drawn both ways round.
  void RingTriangle() {
    // Check of the radius: 0.6928 squared plus 0.4 squared is 0.48 + 0.16 = 0.64, the square of
    // 0.8. With equal distances and angles at the three corners, lighting worked out per vertex
    // gives them one colour, and interpolation keeps it at the centre, where the tests read it.
    LitVertex v[3] = {{0, 0.8f, 0.5f, 0, 0, -1}, {-0.6928f, -0.4f, 0.5f, 0, 0, -1}, {0.6928f, -0.4f, 0.5f, 0, 0, -1}};
    // The corners run top, bottom left, bottom right, which is counter-clockwise on screen, so the
    // default culling would drop the triangle.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetFVF(kLitFVF);
    Clear(0);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(LitVertex)), D3D_OK);
  }
};

TEST_F(GLDeviceTest, WindowedBackBufferFollowsTheWindowAndPresentWorks) {
  EXPECT_EQ(width_, UINT(kSize));
  EXPECT_EQ(height_, UINT(kSize));
  EXPECT_EQ(params_.BackBufferWidth, UINT(kSize));
  Clear(D3DCOLOR_XRGB(10, 20, 30));
  EXPECT_RGB(Pixel(0, 0), 10, 20, 30);
  // The last pixel as well as the first: a back buffer or viewport smaller than the window would
  // leave this corner uncleared.
  EXPECT_RGB(Pixel(kSize - 1, kSize - 1), 10, 20, 30);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GLDeviceTest, ClearCoversTheViewportOnly) {
  Clear(D3DCOLOR_XRGB(0, 0, 0));
  // Origin (16, 8) and size 16 x 16 cover x 16 to 31 and y 8 to 23. The checks below take the
  // first and last pixels inside, then one just left of it and one just below it.
  D3DVIEWPORT9 vp{16, 8, 16, 16, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), D3D_OK);
  EXPECT_RGB(Pixel(16, 8), 255, 0, 0);
  EXPECT_RGB(Pixel(31, 23), 255, 0, 0);
  EXPECT_RGB(Pixel(15, 8), 0, 0, 0);
  EXPECT_RGB(Pixel(16, 24), 0, 0, 0);
  // Rectangles are cut to the viewport.
  D3DRECT r{0, 0, 20, 12};
  // The rectangle spans x 0 to 19 and y 0 to 11; its overlap with the viewport is x 16 to 19 and y
  // 8 to 11. So (20, 12) keeps the red of the clear before, and (2, 2), inside the rectangle but
  // outside the viewport, stays black.
  ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0), D3D_OK);
  EXPECT_RGB(Pixel(16, 8), 0, 255, 0);
  EXPECT_RGB(Pixel(19, 11), 0, 255, 0);
  EXPECT_RGB(Pixel(20, 12), 255, 0, 0);
  EXPECT_RGB(Pixel(2, 2), 0, 0, 0);
}

TEST_F(GLDeviceTest, BeginAndEndSceneMustPair) {
  // No scene is open yet, so ending one fails. The second BeginScene below fails as well but must
  // leave the first scene open, as the closing EndScene still has to succeed.
  EXPECT_EQ(dev_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
}

TEST_F(GLDeviceTest, PreTransformedQuadFollowsThePixelCentreRule) {
  Clear(D3DCOLOR_XRGB(0, 0, 0));
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Pixel centres are at whole coordinates: 8..24 covers pixels 8 to 23, counted from the top.
  Quad(8, 8, 24, 24, D3DCOLOR_XRGB(255, 255, 0));
  // The quad's edges run exactly through pixel centres, so the top-left fill rule decides: the
  // left and top edges at 8 belong to the quad, the right and bottom edges at 24 do not. The four
  // black checks catch a shift by one pixel in each direction.
  EXPECT_RGB(Pixel(8, 8), 255, 255, 0);
  EXPECT_RGB(Pixel(23, 23), 255, 255, 0);
  EXPECT_RGB(Pixel(7, 8), 0, 0, 0);
  EXPECT_RGB(Pixel(8, 7), 0, 0, 0);
  EXPECT_RGB(Pixel(24, 23), 0, 0, 0);
  EXPECT_RGB(Pixel(23, 24), 0, 0, 0);
}

TEST_F(GLDeviceTest, DefaultCullingRemovesCounterClockwiseTriangles) {
  Clear(D3DCOLOR_XRGB(0, 0, 0));
  // Screen y grows downwards, so (4, 4), (28, 4), (4, 28) turns clockwise. The second triangle
  // goes down before it goes right and turns the other way. Pixels (8, 8) and (40, 8) lie well
  // inside them, away from the edges.
  TLVertex cw[3] = {{4, 4, 0.5f, 1, 0xFFFFFFFF}, {28, 4, 0.5f, 1, 0xFFFFFFFF}, {4, 28, 0.5f, 1, 0xFFFFFFFF}};
  TLVertex ccw[3] = {{36, 4, 0.5f, 1, 0xFFFFFFFF}, {36, 28, 0.5f, 1, 0xFFFFFFFF}, {60, 4, 0.5f, 1, 0xFFFFFFFF}};
  dev_->SetFVF(kTLFVF);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(TLVertex));
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
  EXPECT_RGB(Pixel(8, 8), 255, 255, 255);
  EXPECT_RGB(Pixel(40, 8), 0, 0, 0);
  // The same vertices once more with the culled side swapped: they appear now, which shows that
  // the missing triangle above was culled and not misplaced.
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
  EXPECT_RGB(Pixel(40, 8), 255, 255, 255);
}

// A triangle over the middle of the screen facing the viewer, transforms left at identity.
void LitTriangle(IDirect3DDevice9* dev) {
  // Bottom left, top, bottom right is clockwise on screen, so the default culling keeps it.
  // Positive z points into the screen, hence the normal (0, 0, -1) looks back at the viewer and a
  // light shining along +z meets it head on.
  LitVertex v[3] = {{-0.8f, -0.8f, 0.5f, 0, 0, -1}, {0.0f, 0.8f, 0.5f, 0, 0, -1}, {0.8f, -0.8f, 0.5f, 0, 0, -1}};
  dev->SetFVF(kLitFVF);
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(LitVertex)), D3D_OK);
}

TEST_F(GLDeviceTest, LitTriangleTakesDiffuseAndAmbientFromLightAndMaterial) {
  Clear(D3DCOLOR_XRGB(0, 0, 0));
  D3DMATERIAL9 m{};
  // Diffuse is red alone and ambient is blue alone, so the two sources land in separate channels:
  // red is 1 x 1 x cos 0 = 255 from the light, blue is the global ambient 64 times 1. Swapping the
  // two terms would show at once.
  m.Diffuse = {1, 0, 0, 1};
  m.Ambient = {0, 0, 1, 1};
  dev_->SetMaterial(&m);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 1};
  l.Direction = {0, 0, 1};
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, TRUE);
  // The light's own ambient is zero, so this render state is the sole source of the 64 expected in
  // blue.
  dev_->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(64, 64, 64));
  LitTriangle(dev_);
  EXPECT_RGB(Pixel(32, 40), 255, 0, 64);
  EXPECT_RGB(Pixel(2, 2), 0, 0, 0);
}

TEST_F(GLDeviceTest, LightAtAnAngleAndPointLightAttenuation) {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 1};
  l.Direction = {0, -1, 1};  // 45 degrees to the normal: cos = 0.707
  // The direction is not of unit length, and the expected value needs the device to normalise it:
  // 255 x 0.7071 = 180. Used as it stands, its dot product with the normal would be 1 and the
  // pixel full white.
  WhiteLitBy(l);
  dev_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  Clear(0);
  LitTriangle(dev_);
  EXPECT_RGB(Pixel(32, 40), 180, 180, 180);
  // A point light in front of the screen centre; every corner lies 1.7 from it
  // (0.8 off the axis, 1.5 along it): cos = 1.5 / 1.7, linear attenuation 1 / 1.7.
  l.Type = D3DLIGHT_POINT;
  // Light at z -1 and triangle at z 0.5 give the 1.5 along the axis; the distance is the root of
  // 0.8 squared + 1.5 squared = 2.89, which is 1.7.
  l.Position = {0, 0, -1.0f};
  l.Range = 100;
  l.Attenuation0 = 0;
  l.Attenuation1 = 1.0f;
  l.Diffuse = {0.5f, 0.5f, 0.5f, 1};
  dev_->SetLight(0, &l);
  RingTriangle();
  // Worked through: 255 x 0.5 = 127.5, times 0.882 for the angle is 112.5, divided by 1.7 for the
  // distance is 66.2, so 66.
  int expected = int(std::lround(255 * 0.5 * (1.5 / 1.7) / 1.7));
  EXPECT_RGB(Pixel(32, 32), expected, expected, expected);
  // Beyond the range: dark.
  l.Range = 1.0f;
  // The corners are 1.7 away and the range is now 1, so none of the three vertices receives light
  // and the centre, interpolated from them, is black. Nothing else lights the scene.
  dev_->SetLight(0, &l);
  RingTriangle();
  EXPECT_RGB(Pixel(32, 32), 0, 0, 0);
}

TEST_F(GLDeviceTest, VertexFogModes) {
  // One fog formula per entry. The density counts in the two exponential modes; the linear mode
  // works from the start and end distances set before the loop.
  struct Case {
    D3DFOGMODE mode;
    float density;
    float factor;  // share of the vertex colour at eye depth 0.5
  };
  // At eye depth 0.5: linear is (1 - 0.5) / (1 - 0) = 0.5; EXP is e^-(2 x 0.5) = e^-1; EXP2 is
  // e^-((2 x 0.5)^2), again e^-1, as the exponent is exactly 1. Density 2 therefore gives both
  // exponential modes the same expected value.
  const Case cases[] = {{D3DFOG_LINEAR, 1.0f, 0.5f},
                        {D3DFOG_EXP, 2.0f, std::exp(-1.0f)},
                        {D3DFOG_EXP2, 2.0f, std::exp(-1.0f)}};
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
  // Render states are DWORDs, so a float travels as its bit pattern. An ordinary conversion to an
  // integer would lose the fraction and hand the device a different number.
  dev_->SetRenderState(D3DRS_FOGSTART, platform::FloatBits(0.0f));
  dev_->SetRenderState(D3DRS_FOGEND, platform::FloatBits(1.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode);
    dev_->SetRenderState(D3DRS_FOGDENSITY, platform::FloatBits(c.density));
    Clear(0);
    ColorVertex v[3] = {{-0.8f, -0.8f, 0.5f, 0xFFFFFFFF}, {0, 0.8f, 0.5f, 0xFFFFFFFF}, {0.8f, -0.8f, 0.5f, 0xFFFFFFFF}};
    dev_->SetFVF(kColorFVF);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), D3D_OK);
    // The result is white x factor + blue x (1 - factor). Red and green carry the factor, 128 for
    // linear and 94 for the other two modes, while blue is 255 whatever the factor is, since both
    // colours have it full.
    int w = int(std::lround(255 * c.factor));
    EXPECT_RGB(Pixel(32, 40), w, w, 255);
  }
}

TEST_F(GLDeviceTest, PixelFogAndPreTransformedFogFromSpecularAlpha) {
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
  dev_->SetRenderState(D3DRS_FOGSTART, platform::FloatBits(0.0f));
  dev_->SetRenderState(D3DRS_FOGEND, platform::FloatBits(1.0f));
  // Table (pixel) fog from the eye depth 0.5.
  dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  // The same triangle and distances as in the vertex fog test, now with the factor found per
  // pixel. Linear from 0 to 1 at depth 0.5 leaves half of the white: 128 in red and green.
  ColorVertex v[3] = {{-0.8f, -0.8f, 0.5f, 0xFFFFFFFF}, {0, 0.8f, 0.5f, 0xFFFFFFFF}, {0.8f, -0.8f, 0.5f, 0xFFFFFFFF}};
  dev_->SetFVF(kColorFVF);
  Clear(0);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex));
  EXPECT_RGB(Pixel(32, 40), 128, 128, 255);
  // Pre-transformed vertices carry their fog factor in the specular alpha.
  dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
  // A fog mode has to be on, but for pre-transformed vertices its formula is not what counts. The
  // range 0 to 1 at depth 0.5 would give 128; the 64 expected below can only come from the
  // specular alpha 0x40.
  dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  struct V {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
  };
  const D3DCOLOR spec = D3DCOLOR_ARGB(0x40, 0, 0, 0);
  V q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, spec, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFF, spec, 1, 0},
            {0, 64, 0.5f, 1, 0xFFFFFFFF, spec, 0, 1}, {64, 64, 0.5f, 1, 0xFFFFFFFF, spec, 1, 1}};
  // This FVF has the layout of V: the layout test at the end of the file checks it for 32 bytes
  // with diffuse at 16, specular at 20 and the texture coordinates at 24.
  dev_->SetFVF(0x1C4);
  Clear(0);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
  // The factor is 64 / 255, so red and green are 255 x 64 / 255 = 64, and the blue fog fills its
  // channel up to 255.
  EXPECT_RGB(Pixel(32, 32), 64, 64, 255);
}

TEST_F(GLDeviceTest, SpotLightLightsInsideItsCone) {
  // Theta and Phi are full cone angles in radians, so half of each is compared with a corner's
  // angle. The corners lie at atan(0.8 / 1.5), about 0.49. Half of Theta 1.4 is 0.7, which puts
  // them in the inner cone at full strength.
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_SPOT;
  l.Diffuse = {1, 1, 1, 1};
  l.Position = {0, 0, -1};
  l.Direction = {0, 0, 1};
  l.Range = 100;
  l.Attenuation0 = 1;
  l.Falloff = 1;
  l.Theta = 1.4f;  // the corners (28 degrees off the axis) are inside the inner cone
  l.Phi = 1.6f;
  WhiteLitBy(l);
  RingTriangle();
  // With attenuation 1 and the spot factor 1, only the angle to the normal remains: 255 x 0.882 =
  // 225.
  int inside = int(std::lround(255 * (1.5 / 1.7)));
  EXPECT_RGB(Pixel(32, 32), inside, inside, inside);
  // A narrow cone leaves the corners in the dark.
  l.Theta = 0.2f;
  l.Phi = 0.4f;
  // Half of Phi is now 0.2 radians, below the corners' 0.49, so they get nothing. The centre lies
  // on the light's axis and is still expected black, as the light is worked out at the vertices
  // and interpolated, not per pixel.
  dev_->SetLight(0, &l);
  RingTriangle();
  EXPECT_RGB(Pixel(32, 32), 0, 0, 0);
}

TEST_F(GLDeviceTest, ModulatedTextureStageKeepsTheTextureOrientation) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  auto* row0 = static_cast<uint32_t*>(lr.pBits);
  // The second row starts Pitch bytes after the first, whatever the width is; a pitch may be
  // larger than the two texels' 8 bytes.
  auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
  row0[0] = 0xFFFF0000;  // top left red
  row0[1] = 0xFF00FF00;  // top right green
  row1[0] = 0xFF0000FF;  // bottom left blue
  row1[1] = 0xFFFFFFFF;  // bottom right white
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  dev_->SetTexture(0, tex);
  // Texture times vertex colour, and the vertex colour is mid grey, so a full channel of the
  // texture comes out as 128. A stage that ignored either argument would give 255 or grey
  // everywhere.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  Clear(0);
  D3DCOLOR grey = D3DCOLOR_XRGB(128, 128, 128);
  TLTexVertex v[4] = {{0, 0, 0.5f, 1, grey, 0, 0}, {64, 0, 0.5f, 1, grey, 1, 0},
                      {0, 64, 0.5f, 1, grey, 0, 1}, {64, 64, 0.5f, 1, grey, 1, 1}};
  dev_->SetFVF(kTLTexFVF);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex)), D3D_OK);
  // The 2 x 2 texture is stretched over 64 pixels, so a texel covers 32 x 32. Pixel 10 falls in
  // the first texel (10 / 64 = 0.16) and pixel 54 in the second (0.84). Four different colours
  // reveal a flip along either axis.
  EXPECT_RGB(Pixel(10, 10), 128, 0, 0);
  EXPECT_RGB(Pixel(54, 10), 0, 128, 0);
  EXPECT_RGB(Pixel(10, 54), 0, 0, 128);
  EXPECT_RGB(Pixel(54, 54), 128, 128, 128);
  // MODULATE2X doubles, and a stage without a texture reads white.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
  // 2 x 255 x 128 / 255 = 256, clamped to 255. The draw needs no clear in between, as equal depth
  // passes the default depth comparison.
  EXPECT_RGB(Pixel(54, 10), 0, 255, 0);
  dev_->SetTexture(0, nullptr);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
  // This pixel was green a moment ago. With white in place of the texel, the doubled grey clamps
  // to 255 in the three channels.
  EXPECT_RGB(Pixel(54, 10), 255, 255, 255);
  tex->Release();
}

// Makes a one-texel texture of the given colour and hands its reference to the caller, who
// releases it. It returns a value, so it has to check with EXPECT: an ASSERT returns nothing and
// would not compile here.
TEST_F(GLDeviceTest, CreatingTexturesLeavesTheBoundStagesAlone) {
  auto solid = [&](D3DCOLOR c) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    t->LockRect(0, &lr, nullptr, 0);
    std::memcpy(lr.pBits, &c, 4);
    t->UnlockRect(0);
    return t;
  };
  IDirect3DTexture9* red = solid(D3DCOLOR_XRGB(255, 0, 0));
  dev_->SetTexture(0, red);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  D3DCOLOR w = 0xFFFFFFFF;
  TLTexVertex v[4] = {{0, 0, 0.5f, 1, w, 0, 0}, {64, 0, 0.5f, 1, w, 1, 0}, {0, 64, 0.5f, 1, w, 0, 1},
                      {64, 64, 0.5f, 1, w, 1, 1}};
  dev_->SetFVF(kTLTexFVF);
  Clear(0);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
  EXPECT_RGB(Pixel(5, 5), 255, 0, 0);
  // New textures and render targets between draws do not disturb stage 0.
  IDirect3DTexture9* green = solid(D3DCOLOR_XRGB(0, 255, 0));
  IDirect3DSurface9* rt = nullptr;
  // In GL, a new texture is normally bound before its storage is set up, and that could replace
  // the texture stage 0 samples from. No SetTexture follows before the next draw, so the red
  // expected there shows that the binding was kept or put back.
  ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  Clear(0);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
  EXPECT_RGB(Pixel(5, 5), 255, 0, 0);
  // A texture changed after it was drawn shows its new content.
  D3DLOCKED_RECT lr{};
  // The texture stays bound while it is changed, and no state call follows. The next draw must
  // notice the new content by itself; going only by a change of binding, it would show the old
  // red.
  red->LockRect(0, &lr, nullptr, 0);
  D3DCOLOR blue = D3DCOLOR_XRGB(0, 0, 255);
  std::memcpy(lr.pBits, &blue, 4);
  red->UnlockRect(0);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
  EXPECT_RGB(Pixel(5, 5), 0, 0, 255);
  dev_->SetTexture(0, nullptr);
  rt->Release();
  green->Release();
  red->Release();
}

TEST_F(GLDeviceTest, CompressedTexturesUploadTheirBlocks) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // For a block format the pitch counts bytes per row of blocks: 4 texels are one block of 8
  // bytes, and the whole level is a single such row.
  EXPECT_EQ(lr.Pitch, 8);
  // One block: both end colours pure green (RGB 5:6:5), every index 0.
  const uint8_t block[8] = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
  // Eight bytes fill the level. Index 0 selects the first end colour for each texel, and with both
  // end colours equal the result does not depend on their order.
  std::memcpy(lr.pBits, block, sizeof block);
  tex->UnlockRect(0);
  dev_->SetTexture(0, tex);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  D3DCOLOR w = 0xFFFFFFFF;
  TLTexVertex v[4] = {{0, 0, 0.5f, 1, w, 0, 0}, {64, 0, 0.5f, 1, w, 1, 0}, {0, 64, 0.5f, 1, w, 0, 1},
                      {64, 64, 0.5f, 1, w, 1, 1}};
  dev_->SetFVF(kTLTexFVF);
  Clear(0);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
  EXPECT_RGB(Pixel(30, 30), 0, 255, 0);
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(GLDeviceTest, TextureStageOperationsTable) {
  // Arguments: the texture factor and the vertex colour.
  const float tf[4] = {0.8f, 0.4f, 0.2f, 0.5f};
  // The factor and the vertex colour differ in each colour channel, so an operation that picked
  // the wrong argument or mixed up channels would miss its expected colour. The two alphas, 0.5
  // and 0.25, differ as well, to tell the two alpha blends apart.
  const float df[4] = {0.25f, 0.5f, 0.75f, 0.25f};
  // The arrays hold red, green, blue, alpha, while D3DCOLOR_ARGB takes alpha first; hence index 3
  // leads.
  auto pack = [](const float* c) {
    auto b = [](float v) { return uint32_t(std::lround(v * 255)); };
    return D3DCOLOR_ARGB(b(c[3]), b(c[0]), b(c[1]), b(c[2]));
  };
  // What one row needs: the operation, the first argument, and the same formula in plain C++. The
  // second argument is always the vertex colour in this table.
  struct Case {
    D3DTEXTUREOP op;
    DWORD arg1;
    // Works on one channel: t and d are that channel of the factor and of the vertex colour, ta
    // and da their alphas. A plain function pointer takes lambdas without captures, so a formula
    // can use nothing but its parameters.
    float (*f)(float t, float d, float ta, float da);
  };
  // Red, with t = 0.8 and d = 0.25, as an example: MODULATE gives 0.2 or 51, ADD gives 1.05 and
  // clamps to 255, ADDSIGNED gives 0.55 or 140, ADDSMOOTH gives 0.85 or 217, and BLENDDIFFUSEALPHA
  // gives 0.8 x 0.25 + 0.25 x 0.75 = 0.3875 or 99.
  const Case cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TFACTOR, [](float t, float, float, float) { return t; }},
      {D3DTOP_SELECTARG2, D3DTA_TFACTOR, [](float, float d, float, float) { return d; }},
      {D3DTOP_MODULATE, D3DTA_TFACTOR, [](float t, float d, float, float) { return t * d; }},
      {D3DTOP_MODULATE2X, D3DTA_TFACTOR, [](float t, float d, float, float) { return 2 * t * d; }},
      {D3DTOP_MODULATE4X, D3DTA_TFACTOR, [](float t, float d, float, float) { return 4 * t * d; }},
      {D3DTOP_ADD, D3DTA_TFACTOR, [](float t, float d, float, float) { return t + d; }},
      {D3DTOP_ADDSIGNED, D3DTA_TFACTOR, [](float t, float d, float, float) { return t + d - 0.5f; }},
      {D3DTOP_SUBTRACT, D3DTA_TFACTOR, [](float t, float d, float, float) { return t - d; }},
      {D3DTOP_ADDSMOOTH, D3DTA_TFACTOR, [](float t, float d, float, float) { return t + d - t * d; }},
      {D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TFACTOR,
       [](float t, float d, float, float da) { return t * da + d * (1 - da); }},
      {D3DTOP_BLENDFACTORALPHA, D3DTA_TFACTOR,
       [](float t, float d, float ta, float) { return t * ta + d * (1 - ta); }},
      {D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_COMPLEMENT, [](float t, float, float, float) { return 1 - t; }},
      {D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, [](float, float, float ta, float) { return ta; }},
  };
  dev_->SetRenderState(D3DRS_TEXTUREFACTOR, pack(tf));
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  for (const Case& c : cases) {
    // The argument belongs in the trace because SELECTARG1 appears three times, with different
    // modifiers on the factor.
    SCOPED_TRACE(std::to_string(c.op) + "/" + std::to_string(c.arg1));
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    Clear(0);
    Quad(0, 0, 64, 64, pack(df));
    int e[3];
    // Three colour channels; the alphas go in as the extra inputs of the blends. The clamp mirrors
    // what the target can hold: SUBTRACT in blue is 0.2 - 0.75 and must come out as 0.
    for (int i = 0; i < 3; ++i)
      e[i] = int(std::lround(255 * std::clamp(c.f(tf[i], df[i], tf[3], df[3]), 0.0f, 1.0f)));
    EXPECT_RGB(Pixel(32, 32), e[0], e[1], e[2]);
  }
  // The dot product (here of the factor with itself) goes to every channel.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  // The second argument leaves the vertex colour here too, so the quad's own colour no longer
  // matters.
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  Clear(0);
  Quad(0, 0, 64, 64, pack(df));
  // DOTPRODUCT3 reads each channel as a signed value around 0.5, and the factor 4 restores the
  // scale. Here 4 x (0.3^2 + 0.1^2 + 0.3^2) = 4 x 0.19 = 0.76, which is 194.
  float dot = 4 * ((tf[0] - 0.5f) * (tf[0] - 0.5f) + (tf[1] - 0.5f) * (tf[1] - 0.5f) + (tf[2] - 0.5f) * (tf[2] - 0.5f));
  int g = int(std::lround(255 * std::clamp(dot, 0.0f, 1.0f)));
  EXPECT_RGB(Pixel(32, 32), g, g, g);
}

TEST_F(GLDeviceTest, AlphaBlendAndAlphaTest) {
  Clear(D3DCOLOR_XRGB(0, 0, 255));
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // A stage without a texture reads white, which would make the quads opaque. Taking the alpha
  // from the vertex colour is what lets the blend and the alpha test below see the values passed
  // to Quad.
  dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  Quad(0, 0, 32, 32, D3DCOLOR_ARGB(128, 255, 0, 0));
  // Source alpha is 128 / 255: red is 255 x 128 / 255 = 128, and the blue already there keeps the
  // other 127 / 255.
  EXPECT_RGB(Pixel(10, 10), 128, 0, 127);
  // Additive.
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // One and one add up: green 100 from the quad and blue 255 from the target, neither scaled by
  // alpha.
  Quad(32, 0, 64, 32, D3DCOLOR_ARGB(255, 0, 100, 0));
  EXPECT_RGB(Pixel(40, 10), 0, 100, 255);
  // Blending is off from here on, so the quads below are either dropped whole or written at full
  // strength; the 0xC0 one comes out pure white.
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Alpha test: only alpha above the reference is drawn.
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  Quad(0, 32, 32, 64, D3DCOLOR_ARGB(0x40, 255, 255, 255));
  Quad(32, 32, 64, 64, D3DCOLOR_ARGB(0xC0, 255, 255, 255));
  // 0x40 is not greater than 0x80, so this quad is dropped and the blue of the first clear shows.
  // 0xC0 passes.
  EXPECT_RGB(Pixel(10, 40), 0, 0, 255);
  EXPECT_RGB(Pixel(40, 40), 255, 255, 255);
}

TEST_F(GLDeviceTest, DepthTestAndWrite) {
  Clear(0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // The calls share one outline, so pixel (32, 40) is covered each time and its colour tells which
  // of the draws won.
  auto tri = [&](float z, D3DCOLOR c) {
    ColorVertex v[3] = {{-0.8f, -0.8f, z, c}, {0, 0.8f, z, c}, {0.8f, -0.8f, z, c}};
    dev_->SetFVF(kColorFVF);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex));
  };
  tri(0.3f, D3DCOLOR_XRGB(255, 0, 0));
  tri(0.6f, D3DCOLOR_XRGB(0, 255, 0));  // behind: hidden
  EXPECT_RGB(Pixel(32, 40), 255, 0, 0);
  // With the depth buffer switched off, the triangle that was hidden at 0.6 now paints over the
  // nearer red one.
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  tri(0.6f, D3DCOLOR_XRGB(0, 255, 0));
  EXPECT_RGB(Pixel(32, 40), 0, 255, 0);
}

// Whatever a clear of the depth alone does to be quick, the stencil holds
// what was last written to it: by a draw, a whole clear or a clear of a
// part. Each case writes the stencil, clears the depth alone, and then a
// green square over the whole target drawn where the stencil equals the
// value shows where it holds that value.
TEST_F(GLDeviceTest, AClearOfTheDepthAloneKeepsWhatTheStencilHolds) {
  // The right edge is exclusive: x 0 to 31 is the left half of the 64-pixel target. The lambdas
  // below capture this by reference, and it outlives them.
  const D3DRECT left{0, 0, 32, 64};
  // One way of writing the stencil and what has to be found afterwards. The loop sets the stencil
  // to 0 before write runs, so a half that a case leaves alone holds 0 and does not match its
  // value.
  struct Case {
    const char* what;
    std::function<void()> write;
    DWORD value;
    bool inLeft, inRight;  // whether the stencil holds the value at (10, 10) and at (50, 10)
  };
  const Case cases[] = {
      {"a draw wrote the left half",
       [&] {
         // REPLACE with ALWAYS stores the reference 1 wherever the quad covers, which is the left
         // half. Its grey is wiped by the colour clear in the loop and plays no part in the
         // result.
         dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
         dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
         dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
         dev_->SetRenderState(D3DRS_STENCILREF, 1);
         Quad(0, 0, 32, 64, D3DCOLOR_XRGB(40, 40, 40));
         dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
       },
       1, true, false},
      {"a whole clear", [&] { dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 5); }, 5, true, true},
      {"a clear of the left half",
       [&] {
         // The whole is set to 0 and then the left half to 2, so the two halves hold different
         // values when the depth is cleared.
         dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
         dev_->Clear(1, &left, D3DCLEAR_STENCIL, 0, 1.0f, 2);
       },
       2, true, false},
      {"a clear of the left half, then of the whole with the depth",
       [&] {
         // The order matters: the later whole clear replaces the 2 in the left half, so 3 is
         // expected on both sides. Bringing the earlier partial clear back at the depth clear
         // would show up at (10, 10).
         dev_->Clear(1, &left, D3DCLEAR_STENCIL, 0, 1.0f, 2);
         dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 3);
       },
       3, true, true},
  };
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A common start: stencil 0 throughout, so nothing a previous case wrote can pass for this
    // one's result.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    c.write();
    // The clear under test. The stencil argument 0 must be ignored, as D3DCLEAR_STENCIL is not
    // among the flags.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // The colour goes in a call of its own. Put into the call above, it would no longer be a clear
    // of the depth alone.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // KEEP leaves the stencil as it is while the green quad probes it: green where the stencil
    // equals the reference, black elsewhere.
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    dev_->SetRenderState(D3DRS_STENCILREF, c.value);
    Quad(0, 0, 64, 64, D3DCOLOR_XRGB(0, 255, 0));
    dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    EXPECT_RGB(Pixel(10, 10), 0, c.inLeft ? 255 : 0, 0);
    EXPECT_RGB(Pixel(50, 10), 0, c.inRight ? 255 : 0, 0);
  }
}

// A depth buffer larger than the target: a clear of the whole target leaves
// the stencil beyond it as it was, and a later clear of the depth alone on
// the larger target keeps both values.
TEST_F(GLDeviceTest, AClearOfATargetSmallerThanItsDepthBufferKeepsTheStencilBeyondIt) {
  IDirect3DSurface9 *small = nullptr, *large = nullptr, *depth = nullptr;
  ASSERT_EQ(dev_->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr), D3D_OK);
  ASSERT_EQ(dev_->CreateRenderTarget(128, 128, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &large, nullptr), D3D_OK);
  ASSERT_EQ(dev_->CreateDepthStencilSurface(128, 128, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
            D3D_OK);
  // The depth buffer is as large as the larger target and stays bound through both target changes;
  // only the colour target is swapped, so both clears work on the same stencil.
  ASSERT_EQ(dev_->SetDepthStencilSurface(depth), D3D_OK);
  ASSERT_EQ(dev_->SetRenderTarget(0, large), D3D_OK);
  // Stencil 1 over the full 128 x 128. The next clear, with the smaller target bound, writes 2 and
  // may reach only the top left 64 x 64.
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 1), D3D_OK);
  ASSERT_EQ(dev_->SetRenderTarget(0, small), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 2), D3D_OK);
  ASSERT_EQ(dev_->SetRenderTarget(0, large), D3D_OK);
  // Back on the larger target, the stencil now holds two values: 2 in the top left quarter and 1
  // in the rest. A shortcut that wrote back one remembered value for the whole buffer would lose
  // one of them.
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  dev_->SetRenderState(D3DRS_STENCILREF, 1);
  Quad(0, 0, 128, 128, D3DCOLOR_XRGB(0, 255, 0));
  dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  // The quad passes where the stencil is 1: (100, 100) lies beyond the small target and turns
  // green, while (10, 10) holds 2 and stays black.
  EXPECT_RGB(Pixel(100, 100, large), 0, 255, 0);
  EXPECT_RGB(Pixel(10, 10, large), 0, 0, 0);
  // The test's targets are about to be released, so the device is pointed back at the back buffer
  // first.
  dev_->SetRenderTarget(0, backBuffer_);
  small->Release();
  large->Release();
  depth->Release();
}

// A dynamic buffer rewritten with DISCARD after each draw: every draw shows
// the vertices written before it, and the draws before keep theirs.
TEST_F(GLDeviceTest, ABufferRewrittenWithDiscardAfterEachDrawDrawsWhatWasWrittenBeforeIt) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTLFVF,
                                     D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  Clear(0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetFVF(kTLFVF);
  // Bound once, before the loop. If a DISCARD gives the buffer new storage, the draw has to find
  // that storage through the same binding.
  dev_->SetStreamSource(0, vb, 0, sizeof(TLVertex));
  const D3DCOLOR colours[4] = {D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_XRGB(0, 255, 0), D3DCOLOR_XRGB(0, 0, 255),
                               D3DCOLOR_XRGB(255, 255, 0)};
  for (int i = 0; i < 4; ++i) {
    void* p = nullptr;
    // Offset 0 and size 0 lock the whole buffer. DISCARD gives up the old contents, so the four
    // vertices are written anew each time.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    // Pass i draws a column 16 pixels wide: i = 2 covers x 32 to 47, checked at its middle, 40.
    const float x0 = float(16 * i), x1 = x0 + 16;
    const TLVertex v[4] = {{x0, 0, 0.5f, 1, colours[i]}, {x1, 0, 0.5f, 1, colours[i]}, {x0, 64, 0.5f, 1, colours[i]},
                           {x1, 64, 0.5f, 1, colours[i]}};
    std::memcpy(p, v, sizeof v);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  }
  // Read after the last draw, not between draws, so that earlier ones may still be waiting when
  // the buffer is rewritten. If the rewrites reached them, the first columns would be missing or
  // have the wrong colour.
  EXPECT_RGB(Pixel(8, 32), 255, 0, 0);
  EXPECT_RGB(Pixel(24, 32), 0, 255, 0);
  EXPECT_RGB(Pixel(40, 32), 0, 0, 255);
  EXPECT_RGB(Pixel(56, 32), 255, 255, 0);
  vb->Release();
}

TEST_F(GLDeviceTest, BuffersWithLockFlagsAndIndexedDraws) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  // Room for two quads of four vertices: the first is written with DISCARD and drawn, the second
  // is appended in the upper half while the first may still be in use.
  ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTLFVF,
                                     D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  ASSERT_EQ(dev_->CreateIndexBuffer(6 * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                    nullptr),
            D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  D3DCOLOR red = D3DCOLOR_XRGB(255, 0, 0);
  TLVertex first[4] = {{0, 0, 0.5f, 1, red}, {32, 0, 0.5f, 1, red}, {0, 32, 0.5f, 1, red}, {32, 32, 0.5f, 1, red}};
  std::memcpy(p, first, sizeof first);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  // Two clockwise triangles, (0, 1, 2) and (2, 1, 3), over corners in strip order. The indices are
  // relative, so the same six serve both quads.
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(p, idx, sizeof idx);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  Clear(0);
  dev_->SetFVF(kTLFVF);
  dev_->SetStreamSource(0, vb, 0, sizeof(TLVertex));
  dev_->SetIndices(ib);
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // NOOVERWRITE appends behind the vertices in use; the base vertex selects them.
  ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
  D3DCOLOR green = D3DCOLOR_XRGB(0, 255, 0);
  TLVertex second[4] = {{32, 32, 0.5f, 1, green}, {64, 32, 0.5f, 1, green}, {32, 64, 0.5f, 1, green},
                        {64, 64, 0.5f, 1, green}};
  std::memcpy(p, second, sizeof second);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  // Base vertex 4 is added to each index, so 0 to 3 read vertices 4 to 7, the green quad.
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
  // The same green square without indices: here the start vertex 4 does the work of the base
  // vertex. It covers the same pixels and must succeed too.
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  EXPECT_RGB(Pixel(10, 10), 255, 0, 0);
  EXPECT_RGB(Pixel(40, 40), 0, 255, 0);
  // This pixel belongs to neither square. A draw that mixed vertices of the two quads would be
  // likely to cover it.
  EXPECT_RGB(Pixel(40, 10), 0, 0, 0);
  // Locks outside the buffer fail.
  EXPECT_EQ(vb->Lock(0, 9 * sizeof(TLVertex), &p, 0), D3DERR_INVALIDCALL);
  // Drawing from user memory leaves no stream source.
  Quad(0, 0, 1, 1, 0);
  // The fill from memory has unbound stream 0, although the buffer itself still exists, so the
  // draw is refused.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
  vb->Release();
  ib->Release();
}

TEST_F(GLDeviceTest, RenderToTextureStretchRectAndBackBufferAgain) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* rts = nullptr;
  // The surface comes with a reference of its own and is released apart from the texture at the
  // end.
  ASSERT_EQ(rt->GetSurfaceLevel(0, &rts), D3D_OK);
  ASSERT_EQ(dev_->SetRenderTarget(0, rts), D3D_OK);
  D3DVIEWPORT9 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 32u);  // the viewport follows the new target
  Clear(D3DCOLOR_XRGB(0, 0, 0));
  Quad(0, 0, 16, 16, D3DCOLOR_XRGB(255, 0, 255));
  EXPECT_RGB(Pixel(4, 4, rts), 255, 0, 255);
  // The quad covers the top left quarter of the 32 x 32 target; the other three quarters stay
  // black. That pattern is followed through the steps below.
  EXPECT_RGB(Pixel(20, 20, rts), 0, 0, 0);
  // Back to the back buffer: draw the texture over the whole screen.
  ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
  Clear(D3DCOLOR_XRGB(0, 0, 255));
  dev_->SetTexture(0, rt);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  D3DCOLOR w = 0xFFFFFFFF;
  TLTexVertex v[4] = {{0, 0, 0.5f, 1, w, 0, 0}, {64, 0, 0.5f, 1, w, 1, 0}, {0, 64, 0.5f, 1, w, 0, 1},
                      {64, 64, 0.5f, 1, w, 1, 1}};
  dev_->SetFVF(kTLTexFVF);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex)), D3D_OK);
  // The texture is drawn at twice its size, so its magenta quarter fills the top left 32 x 32
  // pixels. GL counts rows from the bottom, so this also shows that a rendered texture is not
  // upside down when sampled.
  EXPECT_RGB(Pixel(8, 8), 255, 0, 255);
  EXPECT_RGB(Pixel(50, 50), 0, 0, 0);
  // StretchRect copies the top-left quarter of the back buffer into the target's right half.
  RECT src{0, 0, 32, 32}, dst{16, 0, 32, 32};
  // The source is the magenta 32 x 32 area and the destination is 16 wide and 32 high, so the copy
  // shrinks across and keeps its height. The left half of the target must keep its old pixels, as
  // (4, 20) shows.
  ASSERT_EQ(dev_->StretchRect(backBuffer_, &src, rts, &dst, D3DTEXF_POINT), D3D_OK);
  EXPECT_RGB(Pixel(20, 4, rts), 255, 0, 255);
  EXPECT_RGB(Pixel(4, 20, rts), 0, 0, 0);
  // Read back into a level of a system-memory texture, as frame capture does.
  IDirect3DTexture9* sys = nullptr;
  ASSERT_EQ(dev_->CreateTexture(32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  sys->GetSurfaceLevel(0, &level);
  ASSERT_EQ(dev_->GetRenderTargetData(rts, level), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Row 4, column 20, four bytes per pixel: the pixel (20, 4) that was checked on the target
  // itself above.
  const uint8_t* px = static_cast<const uint8_t*>(lr.pBits) + 4 * lr.Pitch + 20 * 4;
  // In memory a D3DFMT_X8R8G8B8 pixel lies as blue, green, red, unused. Magenta has red and blue
  // full, so a swap of those two would not show here; the green of 0 is what marks the colour.
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[0], 255);
  sys->UnlockRect(0);
  level->Release();
  sys->Release();
  dev_->SetTexture(0, nullptr);
  rts->Release();
  rt->Release();
}

TEST_F(GLDeviceTest, PointSpritesUseTheScaleFormula) {
  Clear(0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  // With point scaling on, the size is a share of the viewport height and is divided by a distance
  // term; with A and B at 0 and C at 1 that term is the distance itself.
  dev_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  dev_->SetRenderState(D3DRS_POINTSIZE, platform::FloatBits(0.25f));
  dev_->SetRenderState(D3DRS_POINTSCALE_A, platform::FloatBits(0.0f));
  dev_->SetRenderState(D3DRS_POINTSCALE_B, platform::FloatBits(0.0f));
  dev_->SetRenderState(D3DRS_POINTSCALE_C, platform::FloatBits(1.0f));
  // Size = viewport height * 0.25 * sqrt(1 / distance^2) = 64 * 0.25 / 0.5 = 32 pixels.
  ColorVertex v{0, 0, 0.5f, D3DCOLOR_XRGB(255, 255, 255)};
  dev_->SetFVF(kColorFVF);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
  EXPECT_RGB(Pixel(32, 32), 255, 255, 255);
  // A point of 32 pixels around x = 32 spans 16 to 48, so 18 is inside and 12 outside. Taken as a
  // plain size in pixels, 0.25 would reach neither.
  EXPECT_RGB(Pixel(18, 32), 255, 255, 255);
  EXPECT_RGB(Pixel(12, 32), 0, 0, 0);
}

TEST_F(GLDeviceTest, UserClipPlaneCutsTheWorld) {
  Clear(0);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Keep x >= 0 (the right half of the screen).
  const float plane[4] = {1, 0, 0, 0};
  // A point is kept where a x + b y + c z + d is at least 0, which here is x >= 0. Setting the
  // plane has no effect until its bit is set in the enable mask on the next line.
  dev_->SetClipPlane(0, plane);
  dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
  ColorVertex v[3] = {{-0.8f, -0.8f, 0.5f, 0xFFFFFFFF}, {0, 0.8f, 0.5f, 0xFFFFFFFF}, {0.8f, -0.8f, 0.5f, 0xFFFFFFFF}};
  dev_->SetFVF(kColorFVF);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex));
  // The two pixels mirror each other about the middle of the screen, and both lie inside the
  // unclipped triangle, so the plane alone accounts for the difference.
  EXPECT_RGB(Pixel(40, 44), 255, 255, 255);
  EXPECT_RGB(Pixel(24, 44), 0, 0, 0);
}

TEST_F(GLDeviceTest, ProgramsAreCachedPerStateKey) {
  auto* gl = dynamic_cast<platform::GLDevice*>(dev_);
  ASSERT_NE(gl, nullptr);
  Clear(0);
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  // The count is taken after a first draw and compared by difference, since the device may hold
  // programs from before.
  size_t n = gl->ProgramCount();
  Quad(0, 0, 8, 8, 0xFF00FF00);
  // Another vertex colour is data, not state, so no new program appears.
  EXPECT_EQ(gl->ProgramCount(), n);
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  Quad(0, 0, 8, 8, 0xFF00FF00);
  // Fog changes the generated program and adds one. With fog off again, the count stays at n + 1:
  // the first program was kept and found again, not built anew.
  EXPECT_EQ(gl->ProgramCount(), n + 1);
  dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  Quad(0, 0, 8, 8, 0xFF00FF00);
  EXPECT_EQ(gl->ProgramCount(), n + 1);
  EXPECT_TRUE(gl->LastShaderError().empty()) << gl->LastShaderError();
}

// The vertex shader of the program current in the device's context.
GLuint CurrentVertexShader() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  // Room for two, a vertex and a fragment shader. GL promises no order among attached shaders, so
  // the loop asks each for its type. Without a current program n stays 0 and the function returns
  // 0, which the test rules out for its reference value.
  GLuint shaders[2] = {};
  GLsizei n = 0;
  if (program) glGetAttachedShaders(GLuint(program), 2, &n, shaders);
  for (GLsizei i = 0; i < n; ++i) {
    GLint type = 0;
    glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
    if (type == GL_VERTEX_SHADER) return shaders[i];
  }
  return 0;
}

TEST_F(GLDeviceTest, ProgramsThatDifferInOneStageShareTheOthersShader) {
  auto* gl = dynamic_cast<platform::GLDevice*>(dev_);
  ASSERT_NE(gl, nullptr);
  // The alpha test below needs the quads' own alpha; a stage without a texture would supply white
  // and let both pass.
  dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  Clear(0);
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  size_t n = gl->ProgramCount();
  // Asked straight after the draw, while the program it used is still current. The name is kept to
  // compare with the programs of later draws.
  GLuint plain = CurrentVertexShader();
  ASSERT_NE(plain, 0u);
  // The alpha test changes the fragment stage only.
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  Quad(8, 0, 16, 8, 0x40FF0000);  // fails the test
  Quad(16, 0, 24, 8, 0xC000FF00);
  // The two quads differ in colour alone and share one new program. Its vertex shader has the same
  // GL name as before, which means it was reused and not compiled a second time.
  ASSERT_EQ(gl->ProgramCount(), n + 1);
  EXPECT_EQ(CurrentVertexShader(), plain);
  EXPECT_RGB(Pixel(12, 4), 0, 0, 0);
  EXPECT_RGB(Pixel(20, 4), 0, 255, 0);
  // Fog changes both stages: a vertex shader of its own.
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  Quad(0, 0, 8, 8, 0xFFFFFFFF);
  // The alpha test is off again, so this state differs from the first by the fog alone: one more
  // program, this time with another vertex shader.
  ASSERT_EQ(gl->ProgramCount(), n + 2);
  EXPECT_NE(CurrentVertexShader(), plain);
  EXPECT_TRUE(gl->LastShaderError().empty()) << gl->LastShaderError();
}

TEST_F(GLDeviceTest, TextureLevelsAndInvalidCalls) {
  IDirect3DTexture9* tex = nullptr;
  // Level count 0 asks for the full chain: 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1 make five. A side
  // that has reached 1 stays there while the other goes on halving.
  ASSERT_EQ(dev_->CreateTexture(16, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 5u);
  D3DSURFACE_DESC d;
  ASSERT_EQ(tex->GetLevelDesc(4, &d), D3D_OK);
  EXPECT_EQ(d.Width, 1u);
  EXPECT_EQ(d.Height, 1u);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(tex->LockRect(5, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // 16 texels of 2 bytes each.
  EXPECT_EQ(lr.Pitch, 32);
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  // A surface level keeps its texture alive.
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(1, &s), D3D_OK);
  // The test's own reference to the texture is gone from here on; the surface s alone keeps the
  // storage, and its description must still answer with level 1's width of 8.
  tex->Release();
  ASSERT_EQ(s->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Width, 8u);
  s->Release();
  EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(4000), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream
}

// Another user of the context (a tool, a bare GL program) may leave an error
// behind: the device's own calls are judged by their own errors only.
TEST_F(GLDeviceTest, AnErrorLeftInTheContextFailsNoLaterCall) {
  const D3DCOLOR white = D3DCOLOR_XRGB(255, 255, 255);
  IDirect3DTexture9* tex = nullptr;
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* level = nullptr;
  glEnable(GL_TEXTURE_2D);  // not in the core profile: GL_INVALID_ENUM
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  // Raised again before each device call under test: reading the GL error flag clears it, so an
  // error left over from the first time might be gone by now.
  glEnable(GL_TEXTURE_2D);
  ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), D3D_OK);
  ASSERT_EQ(dev_->ColorFill(target, nullptr, white), D3D_OK);
  glEnable(GL_TEXTURE_2D);
  // Null rectangles mean the whole surface on both sides, so the 8 x 8 white target is stretched
  // over the back buffer and any pixel of it would do for the check.
  EXPECT_EQ(dev_->StretchRect(target, nullptr, backBuffer_, nullptr, D3DTEXF_NONE), D3D_OK);
  glEnable(GL_TEXTURE_2D);
  EXPECT_RGB(Pixel(4, 4), 255, 255, 255);
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
  glEnable(GL_TEXTURE_2D);
  EXPECT_EQ(dev_->GetRenderTargetData(target, level), D3D_OK);
  level->Release();
  target->Release();
  tex->Release();
}

TEST_F(GLDeviceTest, UnfilledTexturesAndBuffersReadZeroAndDrawBlack) {
  // Sizes on both sides of the threshold for fresh system pages; each size
  // first has a texture written full and released, whose memory may come back.
  for (UINT size : {4u, 512u}) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT written{};
    ASSERT_EQ(tex->LockRect(0, &written, nullptr, 0), D3D_OK);
    // The memory is filled with 0xFF before its release, so a later texture that got it back
    // without clearing would not read zero.
    std::memset(written.pBits, 0xFF, size_t(written.Pitch) * size);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    tex->Release();
    ASSERT_EQ(dev_->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    // A read-only lock, so that looking at the bytes does not count as writing them: the draw
    // below is still that of a texture nobody filled.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(lr.pBits);
    EXPECT_TRUE(std::all_of(bytes, bytes + size_t(lr.Pitch) * size, [](uint8_t b) { return b == 0; })) << size;
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    // Drawn without ever being written: black over a white target.
    DrawTexturedOnWhite(tex);
    EXPECT_RGB(Pixel(32, 32), 0, 0, 0);
    dev_->SetTexture(0, nullptr);
    tex->Release();

    IDirect3DVertexBuffer9* vb = nullptr;
    void* data = nullptr;
    // 4 KB and 512 KB for the two sizes, so the buffers too come in a small and a large kind.
    ASSERT_EQ(dev_->CreateVertexBuffer(size * 1024, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memset(data, 0xFF, size * 1024);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    vb->Release();
    ASSERT_EQ(dev_->CreateVertexBuffer(size * 1024, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    // Its last bytes written first: all before them still reads zero.
    ASSERT_EQ(vb->Lock(size * 1024 - 4, 4, &data, 0), D3D_OK);
    // 0x7F differs both from the zero expected before it and from the 0xFF left by the released
    // buffer, so the check can tell which of the three it has found.
    std::memset(data, 0x7F, 4);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* vbytes = static_cast<const uint8_t*>(data);
    EXPECT_TRUE(std::all_of(vbytes, vbytes + size * 1024 - 4, [](uint8_t b) { return b == 0; })) << size;
    EXPECT_EQ(vbytes[size * 1024 - 1], 0x7F);
    vb->Unlock();
    vb->Release();
  }
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

// A new render target reads zero however it is first used: read back, filled
// black whole (which needs no work), drawn with as a texture, or filled in part.
TEST_F(GLDeviceTest, NewRenderTargetsReadZeroHoweverTheyAreFirstUsed) {
  constexpr UINT kSide = 32;
  IDirect3DTexture9* sys = nullptr;
  ASSERT_EQ(dev_->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  IDirect3DSurface9* sysLevel = nullptr;
  ASSERT_EQ(sys->GetSurfaceLevel(0, &sysLevel), D3D_OK);
  // The target's pixels through GetRenderTargetData, into memory written full first.
  auto readBack = [&](IDirect3DSurface9* target) {
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Filled with 0xFF first: a read back that copied nothing would then show as white and not
    // pass for a zeroed target.
    std::memset(lr.pBits, 0xFF, size_t(lr.Pitch) * kSide);
    sys->UnlockRect(0);
    EXPECT_EQ(dev_->GetRenderTargetData(target, sysLevel), D3D_OK);
    EXPECT_EQ(sys->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(kSide * kSide);
    // Copied row by row into a tight array, since the locked memory may have a pitch wider than 32
    // x 4 bytes.
    for (UINT y = 0; y < kSide; ++y)
      std::memcpy(&px[y * kSide], static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch, kSide * 4);
    sys->UnlockRect(0);
    return px;
  };
  // The operation that touches a new target before anything else does. kReadBack has no branch of
  // its own below, as the common read back is then the first use.
  enum FirstUse { kReadBack, kFilledBlack, kDrawnWith, kFilledInPart };
  for (FirstUse use : {kReadBack, kFilledBlack, kDrawnWith, kFilledInPart}) {
    // A target written full and released first, whose memory the next one may get back.
    for (int round = 0; round < 2; ++round) {
      IDirect3DTexture9* rt = nullptr;
      ASSERT_EQ(dev_->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                    nullptr),
                D3D_OK);
      IDirect3DSurface9* rts = nullptr;
      ASSERT_EQ(rt->GetSurfaceLevel(0, &rts), D3D_OK);
      // Round 0 prepares the memory: white over the whole target, read back to show that the fill
      // arrived, then released. Round 1 makes a target of the same size and format and runs the
      // actual check.
      if (round == 0) {
        ASSERT_EQ(dev_->ColorFill(rts, nullptr, 0xFFFFFFFF), D3D_OK);
        EXPECT_EQ(readBack(rts).front(), 0xFFFFFFFFu);
        rts->Release();
        rt->Release();
        continue;
      }
      // The colour expected in the top left 4 x 4 pixels. It stays zero except for the partial
      // fill, so one loop at the end checks the four uses alike.
      uint32_t corner = 0;
      if (use == kFilledBlack) {
        ASSERT_EQ(dev_->ColorFill(rts, nullptr, 0), D3D_OK);
      }
      if (use == kDrawnWith) {
        DrawTexturedOnWhite(rt);
        EXPECT_RGB(Pixel(32, 32), 0, 0, 0);
        dev_->SetTexture(0, nullptr);
        // DrawTexturedOnWhite left the stage on SELECTARG1; this puts back the operation in which
        // the vertex colour counts.
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      }
      if (use == kFilledInPart) {
        const RECT part{0, 0, 4, 4};
        corner = 0xFFFF0000;
        ASSERT_EQ(dev_->ColorFill(rts, &part, corner), D3D_OK);
      }
      const std::vector<uint32_t> px = readBack(rts);
      // Index i is row i / 32 and column i % 32: 35 is (3, 1), inside the filled part, while 36 is
      // (4, 1) and must be zero.
      for (UINT i = 0; i < px.size(); ++i)
        ASSERT_EQ(px[i], i % kSide < 4 && i / kSide < 4 ? corner : 0u) << "use " << use << ", pixel " << i;
      rts->Release();
      rt->Release();
    }
  }
  sysLevel->Release();
  sys->Release();
}

// A large buffer of which the start is written and drawn keeps only that
// start on the GL side; drawn further on, where nothing was written, it draws
// zeros, and what was written earlier stays.
TEST_F(GLDeviceTest, LargeBuffersDrawZerosWhereNothingWasWritten) {
  // At 16 bytes per vertex this makes 8,000,000 bytes, large enough for a partial copy on the GL
  // side to be told from a whole one.
  constexpr UINT kVertices = 500000;
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(kVertices * sizeof(ColorVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY |
                                     D3DUSAGE_POINTS, kColorFVF, D3DPOOL_SYSTEMMEM, &vb, nullptr),
            D3D_OK);
  auto* gl = static_cast<platform::GLVertexBuffer*>(vb);
  auto write = [&](UINT at, const ColorVertex& v) {
    void* p = nullptr;
    // One vertex is locked, and NOOVERWRITE promises to leave alone what earlier draws use, so
    // vertices written before must survive each call.
    ASSERT_EQ(vb->Lock(at * sizeof v, sizeof v, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    std::memcpy(p, &v, sizeof v);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
  };
  auto draw = [&](UINT at) {
    // A white target, as the unwritten vertices are black and would vanish on a black one.
    Clear(0xFFFFFFFF);
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_POINTLIST, at, 1), D3D_OK);
  };
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Eight pixels around the centre: wide enough for (32, 32) to lie inside, and far from (10, 10),
  // which must stay white.
  dev_->SetRenderState(D3DRS_POINTSIZE, platform::FloatBits(8.0f));
  dev_->SetFVF(kColorFVF);
  dev_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
  write(0, {0, 0, 0.5f, D3DCOLOR_XRGB(0, 255, 0)});
  draw(0);
  EXPECT_RGB(Pixel(32, 32), 0, 255, 0);
  // One written and drawn vertex may take up less than an eighth of the buffer, 1,000,000 bytes,
  // on the GL side.
  EXPECT_LT(gl->HeldBytes(), kVertices * sizeof(ColorVertex) / 8);
  // Never written: a black point at the centre (position and colour zero).
  draw(400000);
  EXPECT_RGB(Pixel(32, 32), 0, 0, 0);
  EXPECT_RGB(Pixel(10, 10), 255, 255, 255);
  write(450000, {0, 0, 0.5f, D3DCOLOR_XRGB(255, 0, 0)});
  draw(450000);
  EXPECT_RGB(Pixel(32, 32), 255, 0, 0);
  // Vertex 0 was written before the draws further on made the GL side grow, and must have come
  // through that unchanged.
  draw(0);
  EXPECT_RGB(Pixel(32, 32), 0, 255, 0);
  draw(kVertices - 1);
  EXPECT_RGB(Pixel(32, 32), 0, 0, 0);
  // The draw just before used the last vertex, so by now the GL side has to hold the buffer to its
  // very end.
  EXPECT_EQ(gl->HeldBytes(), kVertices * sizeof(ColorVertex));
  dev_->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

// A whole level locked with DISCARD is the writer's to fill: nothing is
// cleared for it. The texture's other levels, and a level locked with
// DISCARD in part, still read zero where nobody wrote.
TEST_F(GLDeviceTest, ADiscardLockOfAWholeLevelLeavesTheRestZero) {
  constexpr UINT kSide = 512;
  // Returns the start of the locked area and leaves the level locked; the caller unlocks it. Pitch
  // and pointer also come back through lr, which callers need to step from row to row.
  auto lockedBytes = [](IDirect3DTexture9* t, UINT level, const RECT* rect, DWORD flags, D3DLOCKED_RECT& lr) {
    EXPECT_EQ(t->LockRect(level, &lr, rect, flags), D3D_OK);
    return static_cast<uint8_t*>(lr.pBits);
  };
  auto levelBytes = [&](IDirect3DTexture9* t, UINT level) {
    D3DLOCKED_RECT lr{};
    const uint8_t* p = lockedBytes(t, level, nullptr, D3DLOCK_READONLY, lr);
    // Copied out before the unlock, since the pointer is good only while the level is locked.
    // Level 1 has half the rows, 256.
    std::vector<uint8_t> out(p, p + size_t(lr.Pitch) * (kSide >> level));
    t->UnlockRect(level);
    return out;
  };
  // Memory written full and released, which the next texture may get back.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(kSide, kSide, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  for (UINT level : {0u, 1u}) {
    D3DLOCKED_RECT lr{};
    uint8_t* p = lockedBytes(tex, level, nullptr, 0, lr);
    std::memset(p, 0xFF, size_t(lr.Pitch) * (kSide >> level));
    tex->UnlockRect(level);
  }
  tex->Release();
  ASSERT_EQ(dev_->CreateTexture(kSide, kSide, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  // No rectangle and DISCARD: the old content is undefined here, so the writer has to fill all of
  // the level, as the next line does.
  uint8_t* p = lockedBytes(tex, 0, nullptr, D3DLOCK_DISCARD, lr);
  std::memset(p, 0x40, size_t(lr.Pitch) * kSide);
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  const RECT corner{0, 0, 8, 8};
  // DISCARD again, but with a rectangle: the writer fills 8 x 8 texels, so the device has to see
  // to it that the rest of the level is zero.
  p = lockedBytes(tex, 1, &corner, D3DLOCK_DISCARD, lr);
  // The pointer starts at the rectangle, but the pitch is still that of the whole level, so rows
  // are stepped by Pitch and 32 bytes written in each.
  for (int y = 0; y < 8; ++y) std::memset(p + y * lr.Pitch, 0x80, 8 * 4);
  ASSERT_EQ(tex->UnlockRect(1), D3D_OK);

  const std::vector<uint8_t> level0 = levelBytes(tex, 0), level1 = levelBytes(tex, 1);
  EXPECT_TRUE(std::all_of(level0.begin(), level0.end(), [](uint8_t b) { return b == 0x40; }));
  const size_t pitch1 = size_t(kSide / 2) * 4;
  for (size_t i = 0; i < level1.size(); ++i) {
    // Level 1 has rows of 256 x 4 = 1024 bytes. Byte 31 is in row 0 inside the corner, byte 32 is
    // just right of it, and byte 8 x 1024 starts the first row below it.
    const bool inCorner = i / pitch1 < 8 && i % pitch1 < 8 * 4;
    ASSERT_EQ(level1[i], inCorner ? 0x80 : 0) << i;
  }
  // Drawn, level 0 shows what was written.
  DrawTexturedOnWhite(tex);
  EXPECT_RGB(Pixel(32, 32), 0x40, 0x40, 0x40);
  dev_->SetTexture(0, nullptr);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  tex->Release();
}

// A whole level locked with DISCARD is filled in the device's staging
// memory, which the next texture's lock gets again: loading textures touches
// no fresh memory. The level goes up at the unlock and keeps no copy, yet
// later locks read what was written and change it in part. A level locked
// while another holds the staging memory gets memory of its own.
TEST_F(GLDeviceTest, LevelsFilledInStagingMemoryReadBackAndChangeInPart) {
  constexpr UINT kSide = 16;
  // Three ways of storing texels: 4 bytes each, 2 bytes each, and blocks of 4 x 4, where the
  // number of stored rows is not the height in texels.
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_DXT1}) {
    SCOPED_TRACE(int(format));
    // Bytes of a level from the pitch and stored rows. For the 32-bit format, level 0 is 64 x 16 =
    // 1024 bytes; for DXT1 it is 4 blocks of 8 bytes in 4 rows, 128 bytes.
    const auto levelSize = [&](UINT level) {
      return size_t(platform::FormatPitch(format, kSide >> level)) * platform::FormatRows(format, kSide >> level);
    };
    // Neighbouring bytes differ by 7 and the two levels start apart (1 and 14), so a shifted row
    // or a swapped level shows as a mismatch.
    const auto pattern = [](size_t i, UINT level) { return uint8_t(i * 7 + level * 13 + 1); };
    IDirect3DTexture9* tex[2] = {};
    // The addresses are kept to be compared and are not read through after the unlock.
    void* staged[2] = {};
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(dev_->CreateTexture(kSide, kSide, 2, 0, format, D3DPOOL_MANAGED, &tex[t], nullptr), D3D_OK);
      D3DLOCKED_RECT lr[2] = {};
      // The second texture locks both levels before unlocking either.
      for (UINT level : {0u, 1u}) {
        ASSERT_EQ(tex[t]->LockRect(level, &lr[level], nullptr, D3DLOCK_DISCARD), D3D_OK);
        auto* bytes = static_cast<uint8_t*>(lr[level].pBits);
        for (size_t i = 0; i < levelSize(level); ++i) bytes[i] = pattern(i, level);
        // The first texture gives each level back before locking the next, so the staging memory
        // is free again each time. The second holds both locks at once, and its level 1 has to be
        // served from elsewhere.
        if (t == 0) {
          ASSERT_EQ(tex[t]->UnlockRect(level), D3D_OK);
        }
      }
      if (t == 1) {
        for (UINT level : {0u, 1u}) ASSERT_EQ(tex[t]->UnlockRect(level), D3D_OK);
      }
      staged[t] = lr[0].pBits;
    }
    // Level 0 of both textures was filled at one address: the second lock got back the memory that
    // the first texture had returned.
    EXPECT_EQ(staged[0], staged[1]);
    for (IDirect3DTexture9* t : tex)
      for (UINT level : {0u, 1u}) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* bytes = static_cast<const uint8_t*>(lr.pBits);
        // Both textures are read after the staging memory has been reused, so content that still
        // depended on it would have been overwritten by now.
        for (size_t i = 0; i < levelSize(level); ++i) ASSERT_EQ(bytes[i], pattern(i, level)) << level << " " << i;
        ASSERT_EQ(t->UnlockRect(level), D3D_OK);
      }
    // The top left 4 x 4 texels (one block) rewritten: the rest of the level stays.
    const RECT corner{0, 0, 4, 4};
    // The corner in stored form: 16 bytes by 4 rows at 32 bits, 8 by 4 at 16 bits, and for DXT1 a
    // single row of one 8-byte block.
    const UINT cornerRowBytes = platform::FormatPitch(format, 4), cornerRows = platform::FormatRows(format, 4);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex[0]->LockRect(0, &lr, &corner, 0), D3D_OK);
    for (UINT r = 0; r < cornerRows; ++r) std::memset(static_cast<uint8_t*>(lr.pBits) + r * lr.Pitch, 0xAB, cornerRowBytes);
    ASSERT_EQ(tex[0]->UnlockRect(0), D3D_OK);
    ASSERT_EQ(tex[0]->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(lr.pBits);
    for (size_t i = 0; i < levelSize(0); ++i) {
      // With a pitch of 64 bytes, byte 207 is row 3, byte 15 and lies in the corner; byte 16 is in
      // row 0 just past it and must still hold the pattern.
      const bool inCorner = i / UINT(lr.Pitch) < cornerRows && i % UINT(lr.Pitch) < cornerRowBytes;
      ASSERT_EQ(bytes[i], inCorner ? 0xAB : pattern(i, 0)) << i;
    }
    ASSERT_EQ(tex[0]->UnlockRect(0), D3D_OK);
    for (IDirect3DTexture9* t : tex) t->Release();
  }
}

// A level filled in staging memory draws what was written from its unlock
// on; changed in part afterwards, it draws the change over the rest.
TEST_F(GLDeviceTest, ALevelFilledInStagingMemoryDrawsItAndLaterChanges) {
  constexpr UINT kSide = 16;
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  auto fill = [&](const RECT* rect, DWORD flags, D3DCOLOR color) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, rect, flags), D3D_OK);
    // Without a rectangle the whole level is filled, which a lock with DISCARD requires; with one,
    // its own width and height count, as the locked pointer already starts at its corner.
    const UINT w = rect ? UINT(rect->right - rect->left) : kSide, h = rect ? UINT(rect->bottom - rect->top) : kSide;
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &color, 4);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  };
  fill(nullptr, D3DLOCK_DISCARD, D3DCOLOR_XRGB(0, 255, 0));
  DrawTexturedOnWhite(tex);
  EXPECT_RGB(Pixel(32, 32), 0, 255, 0);
  // The quad's 64 pixels show 16 texels: the changed top left 8 x 8 texels cover its top left 32 x 32 pixels.
  const RECT corner{0, 0, 8, 8};
  // Locked without DISCARD this time: the texels outside the corner must stay green, although the
  // level was handed over at its first unlock.
  fill(&corner, 0, D3DCOLOR_XRGB(255, 0, 0));
  DrawTexturedOnWhite(tex);
  // Four pixels show one texel: pixel 12 is texel 3, inside the changed 8, and pixel 48 is texel
  // 12, outside it.
  EXPECT_RGB(Pixel(12, 12), 255, 0, 0);
  EXPECT_RGB(Pixel(48, 48), 0, 255, 0);
  dev_->SetTexture(0, nullptr);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  tex->Release();
}

TEST_F(GLDeviceTest, SpecularHighlightAddsWhenEnabled) {
  D3DMATERIAL9 m{};
  m.Diffuse = {0.5f, 0, 0, 1};
  m.Specular = {1, 1, 1, 1};
  m.Power = 10;
  dev_->SetMaterial(&m);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 1};
  // Green alone, while the material's diffuse is red alone, so the highlight and the diffuse light
  // can be read from separate channels.
  l.Specular = {0, 0.5f, 0, 1};
  l.Direction = {0, 0, 1};
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, TRUE);
  dev_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);  // the half vector is straight at the viewer
  Clear(0);
  LitTriangle(dev_);
  // Specular is off unless asked for, so at first only the diffuse red of 0.5 x 255, rounded to
  // 128, shows.
  EXPECT_RGB(Pixel(32, 40), 128, 0, 0);
  dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  Clear(0);
  LitTriangle(dev_);
  // The light comes from straight ahead, so the half vector equals the normal and the cosine is 1;
  // raised to the power 10 it stays 1. Green is therefore 0.5 x 255, 128, on top of the unchanged
  // red.
  EXPECT_RGB(Pixel(32, 40), 128, 128, 0);
}

TEST_F(GLDeviceTest, TexCoordIndexPicksTheCoordinateSet) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  tex->LockRect(0, &lr, nullptr, 0);
  auto* row0 = static_cast<uint32_t*>(lr.pBits);
  auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
  row0[0] = 0xFFFF0000;
  row0[1] = 0xFF00FF00;
  row1[0] = 0xFF0000FF;
  row1[1] = 0xFFFFFFFF;
  tex->UnlockRect(0);
  // Two coordinate sets per vertex. The order of the members follows D3DFVF_TEX2, in which set 0
  // comes before set 1.
  struct V {
    float x, y, z, rhw;
    D3DCOLOR c;
    float u0, v0, u1, v1;
  };
  D3DCOLOR w = 0xFFFFFFFF;
  // Set 0 stays on the top-left texel; set 1 spans the texture.
  V v[4] = {{0, 0, 0.5f, 1, w, 0.1f, 0.1f, 0, 0}, {64, 0, 0.5f, 1, w, 0.1f, 0.1f, 1, 0},
            {0, 64, 0.5f, 1, w, 0.1f, 0.1f, 0, 1}, {64, 64, 0.5f, 1, w, 0.1f, 0.1f, 1, 1}};
  dev_->SetTexture(0, tex);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
  Clear(0);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
  // By default stage 0 takes set 0, which is 0.1 at the four corners, so red from the top left
  // texel fills the screen.
  EXPECT_RGB(Pixel(54, 54), 255, 0, 0);
  // The vertices stay the same and only the choice of set changes. Set 1 runs from 0 to 1, so
  // pixel 54 falls in the second column or row of texels.
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
  EXPECT_RGB(Pixel(54, 54), 255, 255, 255);
  EXPECT_RGB(Pixel(54, 10), 0, 255, 0);
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(GLDeviceTest, VertexDeclarationsAndIndexedDrawsFromMemory) {
  // Describes the bytes of TLVertex by hand: four floats of transformed position, then the colour
  // at offset 16. The end marker closes the list.
  const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                    {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                    D3DDECL_END()};
  IDirect3DVertexDeclaration9* d = nullptr;
  ASSERT_EQ(dev_->CreateVertexDeclaration(decl, &d), D3D_OK);
  UINT count = 0;
  // A null array asks just for the number of elements. The end marker counts as one, hence 3 for
  // two real elements.
  ASSERT_EQ(d->GetDeclaration(nullptr, &count), D3D_OK);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(dev_->SetVertexDeclaration(d), D3D_OK);
  D3DCOLOR c = D3DCOLOR_XRGB(0, 200, 100);
  TLVertex v[4] = {{16, 16, 0.5f, 1, c}, {48, 16, 0.5f, 1, c}, {16, 48, 0.5f, 1, c}, {48, 48, 0.5f, 1, c}};
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  Clear(0);
  ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v, sizeof(TLVertex)),
            D3D_OK);
  EXPECT_RGB(Pixel(20, 20), 0, 200, 100);
  EXPECT_RGB(Pixel(44, 44), 0, 200, 100);
  EXPECT_RGB(Pixel(10, 10), 0, 0, 0);
  // An FVF set afterwards takes the place of the declaration.
  dev_->SetFVF(kTLFVF);
  DWORD fvf = 0;
  dev_->GetFVF(&fvf);
  EXPECT_EQ(fvf, kTLFVF);
  d->Release();
}

TEST_F(GLDeviceTest, WireframeDrawsTheEdgesOnly) {
  dev_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  Clear(0);
  Quad(8, 8, 56, 56, 0xFFFFFFFF);
  // On the top edge of the quad. The other pixel is inside and also clear of the diagonal, which
  // wireframe draws as well because the two triangles share it: the diagonal runs where x + y =
  // 64, and (40, 20) adds up to 60.
  EXPECT_RGB(Pixel(30, 8), 255, 255, 255);
  EXPECT_RGB(Pixel(40, 20), 0, 0, 0);
}

TEST(GLFullScreen, BackBufferTakesTheRequestedMode) {
  std::string error;
  platform::WindowDesc desc;
  desc.caption = "full screen test";
  desc.width = 320;
  desc.height = 240;
  desc.fullscreen = true;
  std::unique_ptr<platform::Window> window(platform::Window::Create(desc, nullptr, &error));
  ASSERT_NE(window, nullptr) << error;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  ASSERT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
  // The reference device is refused here, while the hardware kind just above is accepted for the
  // same formats.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 320;
  pp.BackBufferHeight = 240;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.FullScreen_RefreshRateInHz = 60;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  // The device's window is full screen already and has the requested 320 x 240. The first
  // CreateDevice below must fail without spoiling the window for the second, which uses the same
  // parameters.
  pp.hDeviceWindow = window->Handle();
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* dev = nullptr;
  // Without a kind of vertex processing the call is refused, as on the real device.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Handle(), D3DCREATE_MULTITHREADED, &pp, &dev),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Handle(),
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &dev),
            D3D_OK);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC d;
  bb->GetDesc(&d);
  // Read from the surface itself, so the size is that of the real back buffer and not just the
  // request repeated.
  EXPECT_EQ(d.Width, 320u);
  EXPECT_EQ(d.Height, 240u);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  bb->Release();
  dev->Release();
  d3d->Release();
}

TEST(GLDirect3D, AdaptersAndModesComeFromTheDisplays) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(Direct3DCreate9(0x1234), nullptr);  // another SDK version
  // Checked before adapter 0 is used, as the calls below rely on there being one.
  ASSERT_GE(d3d->GetAdapterCount(), 1u);
  ASSERT_EQ(d3d->GetAdapterCount(), UINT(SDL_GetNumVideoDisplays()));
  D3DADAPTER_IDENTIFIER9 id{};
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_GT(std::strlen(id.Description), 0u);
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  SDL_DisplayMode m;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &m), 0);
  EXPECT_EQ(desktop.Width, UINT(m.w));
  EXPECT_EQ(desktop.Height, UINT(m.h));
  // Modes are numbered from 0 to n - 1, so asking for number n must fail, just as the adapter
  // number equal to the adapter count does further down.
  UINT n = d3d->GetAdapterModeCount(0, desktop.Format);
  EXPECT_GE(n, 1u);
  D3DDISPLAYMODE mode{};
  EXPECT_EQ(d3d->EnumAdapterModes(0, desktop.Format, 0, &mode), D3D_OK);
  EXPECT_EQ(d3d->EnumAdapterModes(0, desktop.Format, n, &mode), D3DERR_INVALIDCALL);
  UINT bad = d3d->GetAdapterCount();
  EXPECT_EQ(d3d->GetAdapterIdentifier(bad, 0, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(bad, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, nullptr),
            D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr),
            D3D_OK);  // the software driver offers 4 samples
  d3d->Release();
}

// The adapter's name is read in a context made on the game's window, which
// the device made next on that window takes: no window or context of its own.
// Each case runs in a fresh process, as the probe runs once per process.
TEST(GLDirect3D, TheProbeUsesTheGameWindowAndGivesItsContextToTheDevice) {
  // In this style the test program is started again for each EXPECT_EXIT, so no case inherits a
  // probe from the one before. A case reports by exit code, 0 for success and a different number
  // for each failing step, because checks made in the child would not reach the parent's results.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Hands the Direct3D object back through the reference, since the probed context does not
  // outlive it: the second case releases it and then expects to get no context.
  auto probe = [](platform::Window& game, IDirect3D9*& d3d) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DADAPTER_IDENTIFIER9 id{};
    if (!d3d || d3d->GetAdapterIdentifier(0, 0, &id) != D3D_OK || !id.Description[0]) std::exit(2);
    // A window made now takes the next number: the probe made none.
    SDL_Window* next = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    // SDL numbers its windows one after another, so a window made now must have the game window's
    // number plus one. A helper window made by the probe would have used that number up, even if
    // it was destroyed since.
    if (!next || SDL_GetWindowID(next) != SDL_GetWindowID(game.Handle()) + 1) std::exit(3);
    SDL_DestroyWindow(next);
    return std::string(id.Description);
  };
  auto window = [] {
    // Set before the window is made, so that it is in place whenever the driver first looks for it
    // in this process.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    platform::WindowDesc desc;
    desc.width = desc.height = 32;
    platform::Window* w = platform::Window::Create(desc, nullptr);
    // Runs in the child process and returns a value, so it ends the process with its own code
    // instead of using an ASSERT.
    if (!w) std::exit(1);
    return std::unique_ptr<platform::Window>(w);
  };
  // The context is kept for the probed window and handed once.
  EXPECT_EXIT(
      {
        auto game = window();
        IDirect3D9* d3d = nullptr;
        probe(*game, d3d);
        void* context = platform::TakeProbeContext(game->Handle());
        if (!context || platform::TakeProbeContext(game->Handle())) std::exit(10);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
        d3d->Release();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Not to another window, and not past the object that probed.
  EXPECT_EXIT(
      {
        auto game = window();
        IDirect3D9* d3d = nullptr;
        probe(*game, d3d);
        SDL_Window* other = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (platform::TakeProbeContext(other)) std::exit(4);
        d3d->Release();
        if (platform::TakeProbeContext(game->Handle())) std::exit(5);
        SDL_DestroyWindow(other);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The device takes it, and its renderer is the one named.
  EXPECT_EXIT(
      {
        auto game = window();
        IDirect3D9* d3d = nullptr;
        std::string name = probe(*game, d3d);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = game->Handle();
        IDirect3DDevice9* dev = nullptr;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, game->Handle(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) !=
            D3D_OK)
          std::exit(6);
        if (platform::TakeProbeContext(game->Handle())) std::exit(7);
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (!renderer || name != renderer) std::exit(8);
        if (dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0) != D3D_OK ||
            dev->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK)
          std::exit(9);
        dev->Release();
        d3d->Release();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(GLLayout, FVFSizesAndOffsets) {
  struct Case {
    DWORD fvf;
    UINT size;
  };
  // Some sums: 0x1C4 is 16 for the position with rhw, 4 + 4 for two colours and 8 for the
  // coordinates, 32. D3DFVF_XYZB5 is 12 + 5 x 4 = 32. With a coordinate set of three floats the
  // last entry is 12 + 12 = 24.
  const Case cases[] = {{0x242, 32}, {0x1C4, 32}, {0x144, 28}, {0x142, 24}, {0x12, 24},
                        {0x112, 32}, {0x212, 40}, {0x62, 20},  {D3DFVF_XYZB5, 32},
                        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24}};
  for (const Case& c : cases) EXPECT_EQ(platform::FVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
  platform::VertexLayout l = platform::LayoutFromFVF(0x1C4);
  EXPECT_TRUE(l.rhw);
  EXPECT_EQ(l.attrs[platform::kAttrDiffuse].offset, 16);
  EXPECT_EQ(l.attrs[platform::kAttrSpecular].offset, 20);
  EXPECT_EQ(l.attrs[platform::kAttrTex0].offset, 24);
  // A format without a position cannot be drawn, so its layout is marked invalid.
  EXPECT_FALSE(platform::LayoutFromFVF(D3DFVF_DIFFUSE).valid);
}

TEST(GLLayout, DeclarationMatchesTheFVFLayout) {
  // Position at 0, normal at 12, one pair of coordinates at 24: the same 32 bytes that the FVF
  // 0x112 stands for, so both ways of describing a vertex must lead to one layout.
  const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END()};
  platform::VertexLayout l = platform::LayoutFromDeclaration({std::begin(decl), std::end(decl)});
  platform::VertexLayout f = platform::LayoutFromFVF(0x112);
  ASSERT_TRUE(l.valid);
  EXPECT_EQ(l.stride, f.stride);
  // Goes over the attributes that the format lacks as well, so both functions have to mark an
  // absent one in the same way.
  for (int a = 0; a < platform::kAttrCount; ++a) EXPECT_EQ(l.attrs[a].offset, f.attrs[a].offset) << a;
}

class GLMultisampleTest : public vltest::GLDeviceFixture {
 protected:
  // Set in the constructor because Google Test runs SetUp after it; a value assigned in the test
  // body would come after SetUp has finished.
  GLMultisampleTest() { multiSample_ = D3DMULTISAMPLE_4_SAMPLES; }
};

TEST_F(GLMultisampleTest, MultisampledBackBufferClearsReadsAndPresents) {
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(1, 2, 3), 1.0f, 0), D3D_OK);
  TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFF0000}, {32, 0, 0.5f, 1, 0xFFFF0000}, {0, 32, 0.5f, 1, 0xFFFF0000},
                   {32, 32, 0.5f, 1, 0xFFFF0000}};
  dev_->SetFVF(kTLFVF);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
  // GL cannot read pixels straight from a multisampled surface, so the samples have to be resolved
  // to one value first. Both pixels lie away from the square's edges, where the samples agree and
  // the colour comes out exact.
  EXPECT_RGB(Pixel(10, 10), 255, 0, 0);
  EXPECT_RGB(Pixel(50, 50), 1, 2, 3);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

}  // namespace
