// Tracers drawn on the GL back end through the one render object all bullets
// share.
#include <algorithm>

#include "fx/FX_Bullet.h"
#include "FXFrameFixture.h"
#include "render/RE_RenderObject.h"

namespace {

class FXBulletFrame : public fxtest::FXFrame {
 protected:
  void SetUp() override {
    FXFrame::SetUp();
    if (HasFatalFailure()) return;
    camera_->SetPosAndTarget(D3DXVECTOR3(-200, 0, 0), D3DXVECTOR3(0, 0, 0));
    LuaMachine()->RunCommand(
        "fx = {tracer = {id = 'tracer', type = 'bullet', velocity = 400, lifetime = 1, len = 80, startsize = 12,"
        " color = 'FFFFD060'}}");
    bullet_ = static_cast<FXBulletClass*>(FXBulletClass::NewUnit(nullptr));
    bullet_->CreateFromLua("tracer");
    templ_ = bullet_;
  }
  void TearDown() override {
    FXBulletClass::FreeSharedRenderObject();
    FXFrame::TearDown();
  }
  // The brightest red in a band of rows around y.
  static int RedInRows(const vltest::Image& img, int y0, int y1) {
    int best = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < img.width; ++x) best = std::max<int>(best, img.At(x, y)[0]);
    return best;
  }
  FXBulletClass* bullet_ = nullptr;
};

TEST_F(FXBulletFrame, ATracerIsDrawnAlongItsFlightAndDrawsOnlyItsOwnQuad) {
  // Two tracers crossing the view left to right, one above the middle.
  for (float z : {30.0f, -200.0f}) {
    auto* b = static_cast<FXBulletClass*>(root->SpawnEffect(bullet_, nullptr));
    b->Particle().position = D3DXVECTOR3(0, 40, z);
    b->Particle().direction = D3DXVECTOR3(0, -1, 0);
  }
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  // The upper tracer is lit across the middle; the rows far below it are not.
  EXPECT_GT(RedInRows(img, 40, 55), 0xA0);
  EXPECT_LT(RedInRows(img, 100, 119), 0x30);
  // Each bullet drew its own two triangles; the shared object is empty again.
  EXPECT_EQ(FXBulletClass::SharedRenderObject()->GetMaterial(0)->GetPrimitiveCount(), 0);
}

TEST_F(FXBulletFrame, TheLastQuadFillsTheSharedObjectExactly) {
  auto* b = static_cast<FXBulletClass*>(root->SpawnEffect(bullet_, nullptr));
  TRenderObject* ro = FXBulletClass::SharedRenderObject();
  ROMaterialClass* m = ro->GetMaterial(0);
  const D3DXMATRIX view;
  // The last quad that fits fills it to exactly 1000 triangles.
  m->SetPrimitiveCount(FXBulletClass::kMaxPrimitives - 2);
  EXPECT_TRUE(b->AddQuad(ro, view));
  EXPECT_EQ(m->GetPrimitiveCount(), 1000);
  m->SetPrimitiveCount(0);
}

// The sample's four spark frames: the first at birth, the last at the end,
// brighter as the tracer ages.
TEST_F(FXBulletFrame, ATextureSequenceRunsOverTheLifeAndBrightens) {
  LuaMachine()->RunCommand(
      "fx.seq = {id = 'seq', type = 'bullet', velocity = 100, lifetime = 1, len = 10, color = 'FF806040',"
      " textures = 'fx/spark0000.bmp'}");
  auto* t = static_cast<FXBulletClass*>(FXBulletClass::NewUnit(nullptr));
  t->CreateFromLua("seq");
  ASSERT_EQ(t->FrameCount(), 4u);
  auto* b = static_cast<FXBulletClass*>(root->SpawnEffect(t, nullptr));
  const struct {
    float ms;
    int32_t frame;
    uint32_t color;
  } steps[] = {{250, 0, 0xFF000000}, {250, 1, 0xFF201810}, {250, 2, 0xFF403020},
               {125, 2, 0xFF604830}, {100, 3, 0xFF705438}};
  for (const auto& s : steps) {
    b->_Tick(s.ms);
    EXPECT_EQ(b->CurrentFrame(), s.frame);
    EXPECT_EQ(b->Particle().color, s.color);
  }
  t->Release();
}

}  // namespace
