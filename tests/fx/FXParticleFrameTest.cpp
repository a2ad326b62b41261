// Particle effects drawn through the sprite renderers on the GL back end,
// from templates of an fx table with the sample game's effect textures.
#include "fx/FX_Particles.h"
#include "render/GoldenFrameFixture.h"
#include "core/LuaArgs.h"

namespace {

class FXParticleFrame : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    CreateBRUMan();
    root->hasEnvironment = true;
    camera_->SetPosAndTarget(D3DXVECTOR3(-50, 0, 0), D3DXVECTOR3(0, 0, 0));
    LuaMachine()->RunCommand(
        "function length(t) if type(t) ~= 'table' then return 0 end return table.getn(t) end\n"
        "fx = {spark = {id = 'spark', type = 'particle', textures = 'fx/spark0000.bmp', EndSize = 0.4},\n"
        "      puff = {id = 'puff', type = 'particle_alpha', texture = 'fx/smoke_puff.tga'}}");
  }
  void TearDown() override {
    GoldenFrameFixture::TearDown();
    FXTemplates().clear();
    FreeBRUMan();
  }
  // A particle of the template at p, coloured from start to end over 2 s.
  FXParticleClass* Spawn(FXParticleClass* templ, const D3DXVECTOR3& p, float size, uint32_t start, uint32_t end) {
    FXDescrStruct d;
    d.particle.position = p;
    auto* fx = static_cast<FXParticleClass*>(root->SpawnEffect(templ, &d));
    fx->SetLifeTime(2);
    fx->SetSizeFactor(size);
    fx->SetColor(start);
    fx->SetEndColor(end);
    return fx;
  }
};

TEST_F(FXParticleFrame, ParticlesAreDrawnAsSpritesFacingTheCamera) {
  FXParticleClass* spark = LoadParticleTemplate("spark", kParticleNormal);
  FXParticleClass* puff = LoadParticleTemplate("puff", kParticleAlpha);
  ASSERT_NE(spark->Frames(), nullptr);
  EXPECT_EQ(spark->Frames()->size(), 4u);  // spark0000 to spark0003
  EXPECT_NE(puff->GetTexture(), nullptr);
  // The camera looks along +x with +z up: +y is to the left on the screen.
  FXParticleClass* left = Spawn(puff, D3DXVECTOR3(0, 9, 0), 9, 0xE0C8C8D0, 0x00505058);
  FXParticleClass* right = Spawn(spark, D3DXVECTOR3(0, -9, 0), 7, 0xFFFFE080, 0x00FF3000);
  // Invisible by its alpha, and behind the camera: neither is handed on.
  Spawn(puff, D3DXVECTOR3(0, 0, 0), 9, 0x00FFFFFF, 0x00000000);
  Spawn(spark, D3DXVECTOR3(-80, 0, 0), 40, 0xFFFFFFFF, 0xFFFFFFFF);
  // A quarter of the life: the colours a quarter of the way; the spark is on
  // its second frame and, as a sequence does, shows a quarter of its colour.
  for (TBaseRenderUnit* c : *root->Children())
    if (c) c->Tick(500);
  EXPECT_EQ(right->CurrentFrame(), 1);
  EXPECT_FLOAT_EQ(right->GetSize(), (1 + 0.25f * (0.4f - 1)) * 7);
  vltest::Image img = Frame();
  ASSERT_EQ(img.width, kWidth);
  EXPECT_EQ(vltest::CompareWithGolden("fx_particles", img), "");
  // The centre keeps the clear colour: the invisible puff and the big white
  // spark behind the camera drew nothing.
  const uint8_t* centre = img.At(kWidth / 2, kHeight / 2);
  EXPECT_NEAR(centre[2], 0x26, 2);
  // The puff (left) lays grey over the clear colour; the spark (right) adds
  // to it, more red than blue.
  const uint8_t* l = img.At(kWidth / 2 - 21, kHeight / 2);
  EXPECT_GT(l[0], 0x0D + 0x20);
  EXPECT_NEAR(l[0], l[2], 0x20);
  const uint8_t* r = img.At(kWidth / 2 + 21, kHeight / 2);
  EXPECT_GT(r[0], 0x0D + 0x20);
  EXPECT_GT(r[0], r[2]);
  (void)left;
}

}  // namespace
