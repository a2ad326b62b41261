// Helpers and universal helpers reached through their render unit, and the
// key frames that a model's helpers play.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/LuaEval.h"
#include "core/RE_Updater.h"
#include "render/VectorHelpersExpect.h"
#include "scene/RE_Helper.h"
#include "scene/SceneTestFixture.h"

namespace scenetest {
namespace {

using vltest::FirstReport;

class HelpersTest : public SceneTest {
 protected:
  // Released after the units: the helpers' tracks are the tree's.
  CMTreeClass model;
};

// A model of two helpers: "muzzle" at rest at (0, 0, 3) with a track of 31
// keys over 90 frames (3 s) whose key i stands at (0, i, 0), and "nozzle" at
// rest at (0, 0, -2) without a track.
std::string HelperTrackModel() {
  cmtest::ModelBytes m;
  m.Scene("gunboat");
  m.Chunk(CHUNK_HELPER_LIST_BEGIN);
  const struct {
    const char* name;
    float z;
    bool tracked;
  } helpers[] = {{"muzzle", 3, true}, {"nozzle", -2, false}};
  for (const auto& [name, z, tracked] : helpers) {
    CMHeaderClass& h = m.Named(CHUNK_HELPER, CM_HDR_HELPER, name);
    cmtest::ModelBytes::Floats(h, 28, {0, 0, z});
    cmtest::ModelBytes::Floats(h, 40, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, z});
    if (tracked) {
      constexpr uint32_t kKeys = 31, kKeyWords = CM_ANIMATION_KEY_SIZE / 4;
      std::vector<float> keys(kKeys * kKeyWords, 0.0f);
      for (uint32_t i = 0; i < kKeys; ++i) {
        // The key's matrix (4 rows of 3 floats) from its byte 20.
        const float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, float(i), 0};
        std::memcpy(&keys[i * kKeyWords + 5], matrix, sizeof matrix);
      }
      const uint32_t trackName = m.Str(name);
      CMHeaderClass& t = m.WithData(CHUNK_ANIMATION_TRACK, CM_HDR_ANIMATION_TRACK, keys);
      t.SetU32(20, trackName);
      cmtest::ModelBytes::Floats(t, 28, {0, 90});
      t.SetU32(40, kKeys);
      m.Chunk(CHUNK_ANIMATION_TRACK_END);
    }
    m.Chunk(CHUNK_HELPER_END);
  }
  m.Chunk(CHUNK_HELPER_LIST_END);
  return m.Bytes();
}

TEST_F(HelpersTest, LookupsIgnoreCaseMissTheReleasedAndDropTheUnitsScale) {
  rutest::TestUnit* u = Unit(root, "ship");
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, 2, 2, 2);
  m._41 = 10;
  u->SetTransformMatrix(m);
  Transform();
  TBaseRenderUnit* weapon = u->AddHelper("Weapon", D3DXVECTOR3(0, 0, 3));
  TBaseRenderUnit* second = u->AddHelper("weapon", D3DXVECTOR3(1, 0, 0));
  u->AddHelper("nozzle", D3DXVECTOR3(0, 0, -2));
  u->RemoveHelper("nozzle");
  EXPECT_NE(weapon->GetName(), second->GetName());  // "<name>_<id>" each
  const struct {
    const char* name;
    TBaseRenderUnit* expected;
  } cases[] = {
      {"Weapon", weapon},  // the first of two with the same name
      {"WEAPON", weapon},  // case is ignored
      {"nozzle", nullptr}, // released: its name begins with "_deleted" before the clean-up pass
      {"gun", nullptr},
  };
  for (const auto& c : cases) {
    TBaseRenderUnit* h = nullptr;
    EXPECT_EQ(u->GetHelper(c.name, h), c.expected != nullptr) << c.name;
    EXPECT_EQ(h, c.expected) << c.name;
  }
  // The helper sits 3 units ahead of the unit's origin, not 6: the container drops the scale.
  u->GetHelperWorldMatrix("weapon", m);
  EXPECT_FLOAT_EQ(m._41, 10);
  EXPECT_FLOAT_EQ(m._43, 3);
  EXPECT_FLOAT_EQ(m._11, 1);
  EndFrame();
  TBaseRenderUnit* h = nullptr;
  EXPECT_TRUE(u->GetHelper("weapon", h));
}

TEST_F(HelpersTest, AModelHelperPlaysTheTrackOfItsModelObjectWithTheOtherKeyFrames) {
  vltest::TempDir dir;
  LoadModel(dir, "gunboat.cm", HelperTrackModel(), model);
  rutest::TestUnit* u = Unit(root, "gunboat");
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 100, 0, 0);
  u->SetTransformMatrix(m);
  u->AddHelpersFromCM(&model);
  Transform();
  auto worldAt = [&](const char* name) {
    u->GetHelperWorldMatrix(name, m);
    return D3DXVECTOR3(m._41, m._42, m._43);
  };
  ExpectVec(worldAt("muzzle"), 100, 0, 3, "at rest until the first tick");
  TBaseRenderUnit* muzzle = nullptr;
  ASSERT_TRUE(u->GetHelper("muzzle", muzzle));
  // The scripts read a helper's place by its handle: its distance from the
  // boat's origin is the key's y. They run on a machine of the test's own.
  TLuaMachine* const programMachine = LuaMachine();
  LuaMachine() = new TLuaMachine();
  LuaMachine()->Open();
  const std::string scriptRange = "engine_PhDotRangeHex(" + std::to_string(HandleRegistry().HandleOf(muzzle)) +
                                  ", " + std::to_string(HandleRegistry().HandleOf(u)) + ")";
  enum Read { kWorldMatrix, kScript };
  const struct {
    int32_t stepMs;
    float keyY;
    Read read;
  } steps[] = {
      // The updater plays in 20 ms passes and carries the rest: the track's
      // time may differ from these by up to 19 ms, still within the same key.
      {1550, 15, kWorldMatrix},  // 1.55 s of 3: key trunc(30 x 0.517)
      {900, 24, kWorldMatrix},   // 2.45 s
      {300, 27, kScript},        // 2.75 s, as the scripts see it
  };
  for (const auto& s : steps) {
    // The engine's tick: the updater advances every key animation, the
    // frame's transform pass places the units.
    GlobalUpdater()->Tick(s.stepMs);
    Transform();
    const std::string step = std::to_string(s.stepMs) + " ms";
    if (s.read == kWorldMatrix) ExpectVec(worldAt("muzzle"), 100, s.keyY, 0, step.c_str());
    else EXPECT_EQ(std::stod(EvalLuaString(scriptRange)), s.keyY) << step;
    ExpectVec(worldAt("nozzle"), 100, 0, -2, step.c_str());  // no track: at rest
  }
  delete LuaMachine();
  LuaMachine() = programMachine;
}

TEST_F(HelpersTest, MissingHelpersAreReported) {
  rutest::TestUnit* u = Unit(root, "ship");
  u->AddHelper("gun", D3DXVECTOR3(0, 0, 0));
  D3DXMATRIX m;
  EXPECT_EQ(FirstReport([&] { u->GetHelperWorldMatrix("engine", m); }),
            "HelpersContainerClass.GetWHelper: helper not found in container: \"ship.HC_" +
                u->Children()->front()->GetHexID() + "\", helpername: \"engine\"");
  EXPECT_EQ(FirstReport([&] { u->RemoveHelper("engine"); }),
            "HelpersContainerClass.RemoveHelper: not GetHelper(_func,helper): engine");
}

TEST_F(HelpersTest, UniversalHelpersKeepTheirNameRadiusAndIndex) {
  rutest::TestUnit* u = Unit(root, "station");
  rutest::TestUnit* other = Unit(root, "other");
  TBaseRenderUnit* dock = u->AddUHelper("Dock", D3DXVECTOR3(0, 5, 0), 7);
  TBaseRenderUnit* foreign = other->AddUHelper("dock", D3DXVECTOR3(0, 0, 0), 1);
  EXPECT_EQ(dock->GetName(), "Dock");
  EXPECT_FLOAT_EQ(static_cast<UniHelperClass*>(dock)->GetHelperRadius(), 7);
  TBaseRenderUnit* h = nullptr;
  EXPECT_TRUE(u->GetUHelper("DOCK", h));
  EXPECT_TRUE(u->GetUHelperByIndex(0, h));
  EXPECT_FALSE(u->GetUHelperByIndex(1, h));  // an index equal to the count
  EXPECT_TRUE(u->RemoveUHelperByRef(dock));
  EXPECT_FALSE(u->RemoveUHelperByRef(foreign));
}

TEST_F(HelpersTest, WhatHangsOnAHelperIsDrawn) {
  rutest::TestUnit* u = Unit(root, "ship", BRU_OPAQUE, 1);
  TBaseRenderUnit* gun = u->AddHelper("gun", D3DXVECTOR3(0, 0, 0));
  auto* lamp = rutest::TestUnit::Create<rutest::TestUnit>(gun);
  lamp->_Include(BRU_OPAQUE);
  lamp->id = 2;
  gun->AddChild(lamp);
  Transform();
  root->RenderList().ListTree(root);
  root->RenderList().Run();
  // The ship (101) and the unit on its helper (102), through the container and the helper.
  EXPECT_EQ(Marks(), (std::vector<int>{101, 102}));
}

}  // namespace
}  // namespace scenetest
