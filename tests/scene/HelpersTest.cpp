// Helpers and universal helpers reached through their render unit.
#include <gtest/gtest.h>

#include "scene/RE_Helper.h"
#include "scene/SceneTestFixture.h"

namespace scenetest {
namespace {

using vltest::FirstReport;

class HelpersTest : public SceneTest {};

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
