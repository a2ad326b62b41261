// Viewport records, their rectangles and cameras on the recording device.
#include "core/Core.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

using ViewportTest = RenderUnitTest;

// The fixture's root already holds viewport 0, so the first one added gets index 1 and the next
// gets 2. A null rectangle still yields a usable depth range of 0 to 1.
TEST_F(ViewportTest, NewViewportsWithoutARectangleHaveSizeZero) {
  TViewportClass& v = root->Viewports();
  const int32_t i = v.AddViewport(nullptr, nullptr);
  EXPECT_EQ(i, 1);
  // Filled with nines so that the zero sizes checked below must have been written by GetRect, not
  // left over.
  D3DVIEWPORT9 r{9, 9, 9, 9, 9, 9};
  v.GetRect(i, r);
  EXPECT_EQ(r.Width, 0u);
  EXPECT_EQ(r.Height, 0u);
  EXPECT_EQ(r.MinZ, 0.0f);
  EXPECT_EQ(r.MaxZ, 1.0f);
  const D3DVIEWPORT9 given{1, 2, 3, 4, 0.0f, 1.0f};
  EXPECT_EQ(v.AddViewport(&given, camera), 2);
  EXPECT_EQ(v.GetRectPtr(2)->Height, 4u);
  EXPECT_EQ(v.GetCamera(2), camera);
}

TEST_F(ViewportTest, RectanglesScaleFromTheInterfaceScreenToTheDisplay) {
  Settings().width = 1280;
  Settings().height = 1024;
  TViewportClass& v = root->Viewports();
  // The first case fixes the interface screen at 1024 x 768, giving factors of 1.25 across and 4/3
  // down. Results round to nearest: y 50 becomes 66.67 and is stored as 67, and width 3 becomes
  // 3.75 and is stored as 4.
  const struct {
    float x, y, w, h;
    DWORD X, Y, W, H;
  } cases[] = {
      {0, 0, 1024, 768, 0, 0, 1280, 1024},
      {100, 50, 512, 384, 125, 67, 640, 512},
      {1, 1, 3, 3, 1, 1, 4, 4},
  };
  for (const auto& k : cases) {
    v.SetRectScaled(0, k.x, k.y, k.w, k.h);
    const D3DVIEWPORT9* r = v.GetRectPtr(0);
    EXPECT_EQ(r->X, k.X);
    EXPECT_EQ(r->Y, k.Y);
    EXPECT_EQ(r->Width, k.W);
    EXPECT_EQ(r->Height, k.H);
  }
}

TEST_F(ViewportTest, SettingAViewportAppliesItsCamera) {
  TViewportClass& v = root->Viewports();
  auto* other = new CameraClass();
  const D3DVIEWPORT9 rect{10, 20, 300, 200, 0.0f, 1.0f};
  const int32_t i = v.AddViewport(&rect, other);
  v.SetViewport(i);
  // Transform states 2 and 3 are Direct3D's view and projection, sent after the viewport itself.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"SetViewport(10,20,300,200)", "SetTransform(2)", "SetTransform(3)"}));
  EXPECT_EQ(v.GetCurrentCamera(), other);
  EXPECT_EQ(v.GetCurrentIndex(), i);
  // The size reaches the projection at the next application: aspect -300 / 200.
  v.SetViewport(i);
  D3DXMATRIX p;
  other->GetProjMatrix(p);
  // The aspect divides the horizontal scale, so 300 / 200 = 1.5 with its minus sign makes _11 the
  // negated _22 / 1.5.
  EXPECT_NEAR(p._11, -p._22 / 1.5f, 1e-5f);
  EXPECT_NEAR(p._43 / -p._33, 3.0f, 1e-3f);  // near plane
  other->Free();
}

TEST_F(ViewportTest, AViewportWithoutCameraGetsTheGameCamera) {
  TViewportClass& v = root->Viewports();
  auto* other = new CameraClass();
  v.SetCamera(0, other);
  v.SetViewport(0);
  const int32_t i = v.AddViewport(nullptr, nullptr);
  // Drops the calls of the first application, so the log shows that the second sends a viewport
  // but no transforms.
  log->Clear();
  v.SetViewport(i);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"SetViewport(0,0,0,0)"}));
  EXPECT_EQ(v.GetCamera(i), camera);
  EXPECT_EQ(v.GetCurrentCamera(), other);
  EXPECT_EQ(v.GetCurrentIndex(), i);
  other->Free();
}

TEST_F(ViewportTest, ClearsAndNoDevice) {
  TViewportClass& v = root->Viewports();
  v.ClearTarget(0xFF102030);
  v.ClearZBuffer(1.0f);
  // The second argument is the Direct3D clear flag, 1 for target and 2 for depth. The colour
  // appears in decimal and depth in thousandths, so 1.0 reads as 1000.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"Clear(0,1,4279246896,0,0)", "Clear(0,2,0,1000,0)"}));
  IDirect3DDevice9* saved = d3dd;
  d3dd = nullptr;
  v.SetViewport(0);
  v.ClearTarget(0);
  // The device pointer is global, so it is put back before the checks and before anything else
  // uses it.
  d3dd = saved;
  EXPECT_EQ(v.GetCurrentIndex(), -1);
  EXPECT_EQ(log->calls.size(), 2u);
}

// Calls that change or apply a viewport report a bad index, while the getters quietly return null.
// Only index 0 exists here, so 1 is already out of range.
TEST_F(ViewportTest, IndicesOutsideTheListAreReported) {
  TViewportClass& v = root->Viewports();
  EXPECT_EQ(FirstReport([&] { v.SetViewport(5); }), "TViewportClass.SetViewport: index out of range: 5");
  EXPECT_EQ(FirstReport([&] { v.SetRectScaled(-1, 0, 0, 1, 1); }),
            "TViewportClass.SetRectScaled: index out of range: -1");
  EXPECT_EQ(FirstReport([&] { v.SetCamera(1, camera); }), "TViewportClass.SetCamera: index out of range: 1");
  EXPECT_EQ(v.GetCamera(7), nullptr);
  EXPECT_EQ(v.GetRectPtr(7), nullptr);
}

}  // namespace
}  // namespace rutest
