// A physics unit on the sample ship, made from the sample "mesh" table's
// physics values, places the ship's render unit.
#include <cmath>

#include "core/LuaAdapter.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "physics/PE_Matrix.h"
#include "physics/PhysicsTestSupport.h"
#include "render/GoldenFrameFixture.h"

namespace phtest {
namespace {

class SampleShipPhysicsTest : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    CreateGameRoot();
    CreateGameLists();
  }
  void TearDown() override {
    GameRoot()->FreeSubtree();
    GameRoot() = nullptr;
    GameGlobals() = TGameGlobals{};
    GoldenFrameFixture::TearDown();
  }
  SceneMakers view_;
};

TEST_F(SampleShipPhysicsTest, TheSampleShipsValuesMakeAUnitThatWritesItsWorldMatrixIntoTheShip) {
  LuaMachine()->RunScript("Scripts/materials.lua");
  LuaMachine()->RunScript("Scripts/mesh.lua");
  // The sample scripts build the mesh types on first lookup.
  TBaseGameObject* type = GameGlobals().mesh->Find("ship");
  ASSERT_NE(type, nullptr);
  TBaseGameObject* container = GameGlobals().mesh->Find("container");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->Find("physic_params")->Find("ph_Type")->stringValue(), "container");
  SampleMeshUnit* ship = MakeSampleModelUnit(root, "models/ship.cm", {"hull", "wing_l", "wing_r"}, 3.5f,
                                             D3DXVECTOR3(0, 0, 0));
  ASSERT_NE(ship, nullptr);
  root->AddChild(ship);
  auto* config = new PhConfigObjClass(type, ship);
  auto* unit = new BaseAIUnitClass(ship, config);
  config->Free();

  const TShipPhysicParams p = unit->GetPhysicParams();
  EXPECT_EQ(p.sizeClass, kPhClassSmall);
  EXPECT_FLOAT_EQ(p.ph_MaxVelocity, 200);
  EXPECT_FLOAT_EQ(p.ph_AccelerateTime, 4);
  EXPECT_FLOAT_EQ(p.ph_MaxRollAngle, 45 / 57.3f);
  EXPECT_EQ(p.ph_UseInFindWay, 1);

  // Placed turned and scaled as the scene shows it, then one step.
  D3DXMATRIX s, rot, t;
  D3DXMatrixScaling(&s, 3.5f, 3.5f, 3.5f);
  D3DXMatrixRotationZ(&rot, 1.0f);
  D3DXMatrixTranslation(&t, 10, -20, 5);
  const D3DXMATRIX placed = s * rot * t;
  unit->SetMatrix(placed);
  unit->SetPosition(D3DXVECTOR3(40, -20, 5));
  unit->Tick(30);
  UpdateBRUFromBPU(ship);
  root->SmartTransform(nullptr);

  // The ship stands where the unit put it, at its scale; the steering may
  // have banked it in the step.
  D3DXMATRIX world;
  ship->GetWorldMatrix(world);
  EXPECT_EQ(world, unit->WorldMatrix());
  EXPECT_EQ(D3DXVECTOR3(world._41, world._42, world._43), D3DXVECTOR3(40, -20, 5));
  D3DXVECTOR3 scale;
  MatrixGetScale(world, scale);
  EXPECT_NEAR(scale.x, 3.5f, 1e-4f);
  EXPECT_NEAR(scale.y, 3.5f, 1e-4f);
  EXPECT_NEAR(scale.z, 3.5f, 1e-4f);
  D3DXVECTOR3 forward;
  MatrixGetAxes(world, &forward, nullptr, nullptr);
  EXPECT_NEAR(forward.x / 3.5f, std::cos(1.0f), 1e-3f);  // still heading where it was placed
  EXPECT_NEAR(forward.y / 3.5f, std::sin(1.0f), 1e-3f);
}

}  // namespace
}  // namespace phtest
