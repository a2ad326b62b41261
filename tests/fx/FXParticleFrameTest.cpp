// Particle effects drawn through the sprite renderers on the GL back end,
// from templates of an fx table with the sample game's effect textures, and
// particles with a model body from the sample's debris model.
#include "support/TestPaths.h"
#include <cmath>

#include "fx/FX_Particles.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_RenderObject.h"
#include "core/LuaArgs.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Rotator.h"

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

// Particles with a model body, built with the game's render objects from
// the sample's debris model (three pieces of hull).
class FXParticleBodies : public FXParticleFrame {
 protected:
  void SetUp() override {
    FXParticleFrame::SetUp();
    if (HasFatalFailure()) return;
    InstallCMRenderObjectMaker();
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunCommand(
        "mesh = {debris = {name = 'debris', path = 'data/models'}}\n"
        "fx.piece = {id = 'piece', type = 'particle', mesh = 'debris'}\n"
        "fx.plain = {id = 'plain', type = 'particle'}");
    camera_->SetPosAndTarget(D3DXVECTOR3(-8, 0, 0), D3DXVECTOR3(0, 0, 0));
  }
  void TearDown() override {
    // The pooled templates give up their bodies before the model goes.
    ReleaseRootUnits();
    for (TBaseRenderUnit* t : FXTemplates()) t->DiscardBRU();
    FXTemplates().clear();
    DestroyManager().Process();
    CMTreeManager().ReleaseCMTree(vltest::GameDir() + "/data/models/debris.cm");
    FXParticleFrame::TearDown();
  }
  // The body of a particle: its one multirole child (the other is the
  // container of the model's helpers); null without.
  static MultiroleBRUClass* BodyOf(TBaseRenderUnit* p) {
    MultiroleBRUClass* body = nullptr;
    int count = 0;
    if (const auto* children = p->Children())
      for (TBaseRenderUnit* c : *children)
        if (auto* m = dynamic_cast<MultiroleBRUClass*>(c)) body = m, ++count;
    return count == 1 ? body : nullptr;
  }
  static FXParticleClass* Take(TBaseRenderUnit* parent) {
    return static_cast<FXParticleClass*>(BRUMan()->CreateUnit(&FXParticleClass::NewUnit, parent));
  }
};

TEST_F(FXParticleBodies, TheMeshKeyGivesASolidBodyOfOneObjectOfTheModelOnAnAxisRotator) {
  FXParticleClass* plain = LoadParticleTemplate("plain", kParticleNormal);
  FXParticleClass* piece = LoadParticleTemplate("piece", kParticleNormal);
  EXPECT_FALSE(plain->HasBody());
  EXPECT_TRUE(plain->_Is(BRU_BLENDED));
  // Solid: drawn with the opaque units, not blended.
  EXPECT_TRUE(piece->_Is(BRU_OPAQUE));
  EXPECT_FALSE(piece->_Is(BRU_BLENDED));
  RotatorClass* rotator = RotatorOf(piece);
  ASSERT_NE(rotator, nullptr);
  EXPECT_EQ(rotator->Mode(), ROT_AXIS);
  MultiroleBRUClass* body = BodyOf(piece);
  ASSERT_NE(body, nullptr);
  const std::string name = body->GetName();
  EXPECT_TRUE(name == "plate" || name == "strut" || name == "chunk") << name;
  EXPECT_TRUE(body->_Is(BRU_VISIBLE));
  EXPECT_TRUE(body->_Is(BRU_OPAQUE));  // the hull material is solid
  EXPECT_EQ(body->RenderObjectCount(), 1);
  // Lit with the model's scene colour.
  CMTreeClass* model = GameModel("data/models/debris.cm");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(body->GetAmbientColor(), model->GetSceneColor());
}

TEST_F(FXParticleBodies, ACopyCarriesItsOwnBodyAndRotatorAndLeavesThemWhenItGoesBackToThePool) {
  FXParticleClass* piece = LoadParticleTemplate("piece", kParticleNormal);
  auto* copy = static_cast<FXParticleClass*>(root->SpawnEffect(piece, nullptr));
  MultiroleBRUClass* body = BodyOf(copy);
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body, BodyOf(piece));
  // The copy shows the template's piece.
  EXPECT_EQ(body->RenderObject(0), BodyOf(piece)->RenderObject(0));
  RotatorClass* rotator = RotatorOf(copy);
  ASSERT_NE(rotator, nullptr);
  EXPECT_NE(rotator, RotatorOf(piece));
  EXPECT_EQ(rotator->Mode(), ROT_AXIS);
  // Back in the pool the unit keeps neither: the next particle taken, a
  // plain one, is that same unit without a body.
  root->RemoveChild(copy);
  EXPECT_FALSE(copy->DiscardBRU());
  EXPECT_FALSE(copy->HasBody());
  EXPECT_TRUE(rotator->IsReleased());
  EXPECT_TRUE(body->IsReleased());
  DestroyManager().Process();
  FXParticleClass* next = Take(nullptr);
  EXPECT_EQ(next, copy);
  EXPECT_FALSE(next->HasBody());
  next->DiscardBRU();
}

TEST_F(FXParticleBodies, ATurningParticleHandsItsFadingSpinToItsRotator) {
  // No fx key gives a spin: the spin range is set on the template here. A
  // range of one value gives every copy that speed, about an axis of its own.
  FXParticleClass* plain = LoadParticleTemplate("plain", kParticleNormal);
  FXParticleClass* piece = LoadParticleTemplate("piece", kParticleNormal);
  plain->SetSpinRange(1, 1);
  auto* p = static_cast<FXParticleClass*>(root->SpawnEffect(plain, nullptr));
  p->SetLifeTime(5);
  EXPECT_FLOAT_EQ(p->SpinSpeed(), 1);
  EXPECT_NEAR(D3DXVec3Length(&p->SpinAxis()), 1.0f, 1e-5);
  // 100 ms: the speed loses 10 % per second, so 1 % (0.99 turns a second),
  // and the rotator turns by 0.99 x 0.1 of a turn.
  p->Tick(100);
  EXPECT_FLOAT_EQ(p->SpinSpeed(), 0.99f);
  RotatorClass* rotator = RotatorOf(p);
  ASSERT_NE(rotator, nullptr);
  EXPECT_EQ(rotator->Mode(), ROT_AXIS);
  EXPECT_NEAR(rotator->AngleAxis(), 0.099f * 2 * 3.14159265f, 1e-4);
  p->Tick(100);
  EXPECT_FLOAT_EQ(p->SpinSpeed(), 0.99f * 0.99f);
  EXPECT_NEAR(rotator->AngleAxis(), (0.099f + 0.09801f) * 2 * 3.14159265f, 1e-4);
  // A body without a spin stays as it is.
  auto* still = static_cast<FXParticleClass*>(root->SpawnEffect(piece, nullptr));
  still->SetLifeTime(5);
  still->Tick(100);
  EXPECT_FLOAT_EQ(RotatorOf(still)->AngleAxis(), 0);
}

TEST_F(FXParticleBodies, AParticleWithABodyDrawsItsPieceTurnedByItsSpin) {
  FXParticleClass* piece = LoadParticleTemplate("piece", kParticleNormal);
  FXParticleClass* plain = LoadParticleTemplate("plain", kParticleNormal);
  piece->SetSpinRange(1, 1);
  struct Case {
    FXParticleClass* templ;
    bool drawn;  // something covers the centre
  } cases[] = {{plain, false}, {piece, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ->GetName());
    // Nearly black and added onto the scene: the sprite adds at most 3 to a channel.
    FXParticleClass* p = Spawn(c.templ, D3DXVECTOR3(0, 0, 0), 1, 0xFF030303, 0xFF010101);
    p->Tick(100);
    vltest::Image img = Frame();
    ASSERT_EQ(img.width, kWidth);
    // The clear colour is 0D1A26: only a drawn piece changes the centre.
    const uint8_t* centre = img.At(kWidth / 2, kHeight / 2);
    const int off = std::abs(centre[0] - 0x0D) + std::abs(centre[1] - 0x1A) + std::abs(centre[2] - 0x26);
    if (c.drawn) {
      EXPECT_GT(off, 30);
      // The piece stands at the particle, turned by 0.99 x 0.1 of a turn
      // about the particle's own spin axis.
      MultiroleBRUClass* body = BodyOf(p);
      ASSERT_NE(body, nullptr);
      D3DXMATRIX turn;
      const D3DXVECTOR3 axis = p->SpinAxis();
      D3DXMatrixRotationAxis(&turn, &axis, 0.099f * 2 * 3.14159265f);
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(body->WorldMatrix().m[r][k], turn.m[r][k], 1e-4) << r << k;
    } else {
      EXPECT_LE(off, 10);
    }
    p->MarkForRelease();
    root->CleanChildLists();
    DestroyManager().Process();
  }
}

}  // namespace
