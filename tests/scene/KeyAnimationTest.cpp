// Key-frame animation: keys at known times, wrapping, spans without time,
// the inverse flag, attaching tracks from models and copies; the animated
// object's play, loop and release flags and its material.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/RE_Updater.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "scene/RE_AnimatedObject.h"
#include "scene/RE_Animator.h"
#include "support/ReportCapture.h"
#include "ui/IE_desktop.h"

namespace {

// A track of n keys from frame 0 to `frames`; key i stands at x = i.
CMAnimationTrackStruct Track(uint32_t n, float frames) {
  CMAnimationTrackStruct t;
  t.name = "t";
  t.endFrame = frames;
  t.keyCount = n;
  t.AnimationKeys.resize(n);
  for (uint32_t i = 0; i < n; ++i) D3DXMatrixTranslation(&t.AnimationKeys[i].matrix, float(i), 0, 0);
  return t;
}

class KeyAnimation : public ::testing::Test {
 protected:
  void SetUp() override { unit = TBaseRenderUnit::Create<TBaseRenderUnit>(nullptr); }
  void TearDown() override {
    unit->Free();
    DestroyManager().Process();
  }
  float X() const {
    D3DXMATRIX m;
    unit->GetTransformMatrix(m);
    return m._41;
  }
  TBaseRenderUnit* unit = nullptr;
};

TEST_F(KeyAnimation, KeysFollowTheTimeAndWrapWithoutTheOvershoot) {
  const CMAnimationTrackStruct track = Track(31, 90);  // 3 seconds
  auto* a = new SimpleKeyAnimationClass(unit, "t");
  ASSERT_TRUE(a->SetTrack(&track));
  EXPECT_EQ(a->GetSpan(), 90);
  EXPECT_FLOAT_EQ(a->Duration(), 3);
  const struct {
    float stepMs;
    int32_t key;
    float time;
  } steps[] = {
      {1500, 15, 1.5f},  // phase 0.5 of 30 key steps
      {900, 24, 2.4f},   // phase 0.8
      {500, 29, 2.9f},   // trunc(30 x 0.9667)
      {100, 0, 0},       // 3.0 s: back to the start, the overshoot dropped
      {3100, 0, 0},      // a step past the end also starts again
      {100, 1, 0.1f},
  };
  for (const auto& s : steps) {
    a->Advance(s.stepMs);
    EXPECT_EQ(a->GetKeyIndex(), s.key) << s.stepMs;
    EXPECT_NEAR(a->Time(), s.time, 1e-4) << s.stepMs;
    EXPECT_FLOAT_EQ(X(), float(s.key));  // the unit takes the key's matrix
  }
  a->Free();
}

TEST_F(KeyAnimation, ASpanWithoutTimeOrATrackWithoutKeysStandsStill) {
  const CMAnimationTrackStruct flat = Track(5, 0.5f), empty = Track(0, 30);
  auto* a = new SimpleKeyAnimationClass(unit, "t");
  ASSERT_TRUE(a->SetTrack(&flat));
  a->Advance(40);
  // No division by a zero duration: phase 0, the first key.
  EXPECT_EQ(a->Phase(), 0);
  EXPECT_EQ(a->GetKeyIndex(), 0);
  ASSERT_TRUE(a->SetTrack(&empty));
  unit->SetTransformMatrix(D3DXMATRIX());
  a->Advance(500);
  D3DXMATRIX m;
  EXPECT_FALSE(a->GetMatrix(m));
  EXPECT_EQ(X(), 0);
  EXPECT_FALSE(a->SetTrack(nullptr));
  a->Free();
}

TEST_F(KeyAnimation, NothingAdvancesWhileTheDesktopIsPaused) {
  const CMAnimationTrackStruct track = Track(31, 90);
  auto* a = new SimpleKeyAnimationClass(unit, "t");
  a->SetTrack(&track);
  TDeskTop* saved = Desktop();
  TDeskTop desk;
  Desktop() = &desk;
  desk.SetPause(true);
  a->Advance(1500);
  EXPECT_EQ(a->Time(), 0);
  desk.SetPause(false);
  a->Advance(1500);
  EXPECT_EQ(a->GetKeyIndex(), 15);
  Desktop() = saved;
  a->Free();
}

TEST_F(KeyAnimation, TheInverseFlagKeepsTheUnitsOwnPlace) {
  CMAnimationTrackStruct track = Track(2, 30);
  D3DXMatrixRotationZ(&track.AnimationKeys[0].matrix, 0.5f);
  track.AnimationKeys[0].matrix._41 = 7;
  D3DXMATRIX own;
  D3DXMatrixTranslation(&own, 1, 2, 3);
  unit->SetTransformMatrix(own);
  auto* a = new SimpleKeyAnimationClass(unit, "t");
  a->SetTrack(&track);
  a->SetFlags(KA_INVERSE);
  a->Advance(10);
  D3DXMATRIX m;
  unit->GetTransformMatrix(m);
  EXPECT_FLOAT_EQ(m._41, 1);
  EXPECT_FLOAT_EQ(m._42, 2);
  EXPECT_FLOAT_EQ(m._43, 3);
  EXPECT_NEAR(m._12, -std::sin(0.5f), 1e-6);  // turned back
  a->SetFlags(KA_NODRIVE);
  unit->SetTransformMatrix(own);
  a->Advance(10);
  EXPECT_FLOAT_EQ(X(), 1);  // not driven
  a->Free();
}

TEST_F(KeyAnimation, TracksComeFromTheNamedModelObjectAndCopiesGetTheirOwn) {
  CMTreeClass model, anim;
  ASSERT_TRUE(model.LoadFromFile(vltest::GameDir() + "/data/models/radar.cm"));
  ASSERT_TRUE(anim.LoadFromFile(vltest::GameDir() + "/data/models/radar.cma"));
  // The animation file's top-level track "dish".
  EXPECT_TRUE(SetKeyAnimationFromCM(unit, &anim, "dish"));
  SimpleKeyAnimationClass* a = KeyAnimationOf(unit);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetSpan(), 90);
  // An object without a track keeps the animation; an unknown name drops it.
  EXPECT_FALSE(SetKeyAnimationFromCM(unit, &model, "DISH"));
  EXPECT_EQ(KeyAnimationOf(unit), a);
  TBaseRenderUnit* copy = unit->CreateCopy(unit->GetClass(), nullptr);
  SimpleKeyAnimationClass* c = KeyAnimationOf(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(c->CarrierUnit(), copy);
  EXPECT_EQ(c->GetSpan(), 90);
  EXPECT_FALSE(SetKeyAnimationFromCM(unit, &anim, "nothing"));
  EXPECT_EQ(KeyAnimationOf(unit), nullptr);
  // The global updater drives the copy's animation: half a turn at 1.5 s.
  GlobalUpdater()->Tick(1500);
  D3DXMATRIX m;
  copy->GetTransformMatrix(m);
  EXPECT_NEAR(m._11, -1, 1e-5);
  EXPECT_NEAR(m._12, 0, 1e-5);
  EXPECT_NEAR(m._43, 9, 1e-5);  // the dish on the mast's top
  copy->Free();
  DestroyManager().Process();
}

TEST_F(KeyAnimation, AnAnimatedModelWithoutTheObjectIsReported) {
  vltest::HaltAtOnceForReports();
  const std::string oldRoot = DataRoot;
  DataRoot = vltest::GameDir() + "/data/";
  LuaInit();
  LuaMachine()->RunScript("Scripts/mesh.lua");
  auto* other = TBaseRenderUnit::Create<AnimatedObjClass>(unit);
  EXPECT_EQ(vltest::FirstReport([&] { other->LoadFromMesh("radar", "antenna", 0); }),
            "not cmtree.GetGeomobject(_GOName,pgeomobj): antenna");
  // The animation tree is kept all the same: the duration stays 0.
  EXPECT_NE(other->AnimationTree(), nullptr);
  EXPECT_EQ(other->Duration(), 0);
  other->Free();
  DataRoot = oldRoot;
}

class AnimatedObject : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    RunSampleScripts();
    dish = TBaseRenderUnit::Create<AnimatedObjClass>(root);
    root->AddChild(dish);
    // Loads without a report.
    for (auto& r : vltest::Reports([&] { dish->LoadFromMesh("radar", "dish", 0); })) ADD_FAILURE() << r;
  }
  AnimatedObjClass* dish = nullptr;
};

TEST_F(AnimatedObject, TheRadarDishLoadsItsTrackAndPlaysItsFlags) {
  EXPECT_EQ(dish->GetName(), "AnimatedObj");
  EXPECT_TRUE(dish->_Is(BRU_ANIMATED | BRU_OPAQUE));
  EXPECT_FLOAT_EQ(dish->Duration(), 3);
  ASSERT_NE(KeyAnimationOf(dish), nullptr);
  EXPECT_NE(dish->GetFirstRO(), nullptr);
  // Without loop or release the animation stops at the end with time 1 s.
  dish->StartAnimation(0);
  dish->Tick(1500);
  EXPECT_FLOAT_EQ(dish->GetPhase(), 0.5f);
  dish->Tick(1600);
  EXPECT_FALSE(dish->TestAnimFlags(AO_PLAYING));
  EXPECT_FLOAT_EQ(dish->Time(), 1);
  // The desktop's pause holds it.
  TDeskTop* saved = Desktop();
  TDeskTop desk;
  Desktop() = &desk;
  desk.SetPause(true);
  dish->StartAnimation(0);
  dish->Tick(500);
  EXPECT_TRUE(dish->TestAnimFlags(AO_PAUSED));
  EXPECT_EQ(dish->Time(), 0);
  Desktop() = saved;
  // With loop it starts again.
  dish->IncludeAnimFlags(AO_LOOP);
  dish->StartAnimation(2.9f);
  dish->Tick(200);
  EXPECT_TRUE(dish->TestAnimFlags(AO_PLAYING));
  EXPECT_FLOAT_EQ(dish->Time(), 0);
  // Released at the end.
  auto* once = TBaseRenderUnit::Create<AnimatedObjClass>(root);
  root->AddChild(once);
  once->LoadFromMesh("radar", "dish", 0);
  once->IncludeAnimFlags(AO_RELEASEATEND);
  once->StartAnimation(0);
  once->Tick(3000);
  EXPECT_TRUE(once->_Is(BRU_MARKEDFORRELEASE));
}

TEST_F(AnimatedObject, MaterialIntensityScalesWhite) {
  dish->SetMaterialIntensity(0.5f);
  D3DMATERIAL9 *base = nullptr, *current = nullptr;
  dish->GetROMaterialPointer(base, current);
  EXPECT_FLOAT_EQ(base->Diffuse.r, 1);
  for (const D3DCOLORVALUE& c : {current->Diffuse, current->Ambient, current->Specular, current->Emissive}) {
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
  }
}

}  // namespace
