// A physics unit on the sample ship, made from the sample "mesh" table's
// physics values, places the ship's render unit.
#include <cmath>

#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "game/ge_gameroot.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_sceneobject.h"
#include "game/ge_world.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_MovePoint.h"
#include "physics/PE_NPCPhysic.h"
#include "physics/PhysicsTestSupport.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "render/RE_TEngine.h"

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
  // The sample ship, built from the sample "mesh" table, with a physics unit
  // made from the same table's values.
  void MakeShip(TBaseRenderUnit*& ship, BaseAIUnitClass*& unit) {
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
    UsePlainEnvironment();
    // The sample scripts build the mesh type on first lookup.
    TBaseGameObject* type = GameGlobals().mesh->Find("ship");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Find("path")->stringValue(), "data/models/ship.cm");
    ship = root->CreateMeshBRU("ship", "ship");
    ASSERT_NE(ship, nullptr);
    // At the sample scene's scale.
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, 3.5f, 3.5f, 3.5f);
    ship->SetBaseMatrix(m);
    auto* config = new PhConfigObjClass(type, ship);
    unit = new BaseAIUnitClass(ship, config);
    config->Free();
  }
  SceneMakers view_;
};

TEST_F(SampleShipPhysicsTest, TheSampleShipsValuesMakeAUnitThatWritesItsWorldMatrixIntoTheShip) {
  BaseAIUnitClass* unit = nullptr;
  TBaseRenderUnit* ship = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeShip(ship, unit));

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


TEST_F(SampleShipPhysicsTest, TheGameCameraFollowsTheSampleShipWhileItsPhysicsUnitFliesIt) {
  BaseAIUnitClass* unit = nullptr;
  TBaseRenderUnit* ship = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeShip(ship, unit));
  UpdateBRUFromBPU(ship);
  root->SmartTransform(nullptr);
  ship->CalcBoundingSphere(nullptr, nullptr, nullptr);

  root->hasEnvironment = true;
  D3DCOLORVALUE sun{1.0f, 1.0f, 1.0f, 1.0f};
  root->Viewports().GetLightManager().AddDirectionalLight(1, D3DXVECTOR3(0.5f, -0.4f, -0.75f), sun);
  DeviceSetRenderState(D3DRS_AMBIENT, 0x00404040);
  // The game camera on the ship, the look button held.
  TGameCamera game;
  game.Init();
  game.SetFOV(60);
  root->Viewports().SetCamera(root->EngineViewport(), game.Camera());
  game.SetLookAtObject(ship);
  game.SetLookButtons(0, 1);
  unit->NPCComponent()->MovePoint()->SetPosition(D3DXVECTOR3(3000, 800, 0));
  unit->NPCComponent()->StateInclude(PHS_DOMOVETOPOINT);

  D3DXVECTOR3 start;
  ship->GetPosition(start);
  vltest::Image img;
  for (int frame = 0; frame < 60; ++frame) {
    unit->Tick(30);
    UpdateBRUFromBPU(ship);
    root->SmartTransform(nullptr);
    game.Tick(30);
    if (frame % 20 != 19) continue;
    img = Frame();
    // The eye keeps its orbit distance from the ship and looks at it.
    D3DXVECTOR3 eye, dir, pos;
    game.GetPosition(eye);
    game.GetDirection(dir);
    ship->GetPosition(pos);
    const D3DXVECTOR3 toShip = pos - eye;
    EXPECT_NEAR(D3DXVec3Length(&toShip), 5.5f * ship->GetRadiusF(), 1.0f) << frame;
    D3DXVECTOR3 a, b;
    D3DXVec3Normalize(&a, &toShip);
    D3DXVec3Normalize(&b, &dir);
    EXPECT_GT(D3DXVec3Dot(&a, &b), 0.9999f) << frame;
    // The ship covers the frame's centre.
    ASSERT_GT(img.width, 0);
    const uint8_t* c = img.At(img.width / 2, img.height / 2);
    const uint8_t* corner = img.At(1, 1);
    EXPECT_GT(std::abs(c[0] - corner[0]) + std::abs(c[1] - corner[1]) + std::abs(c[2] - corner[2]), 30) << frame;
  }
  D3DXVECTOR3 end;
  ship->GetPosition(end);
  const D3DXVECTOR3 flown = end - start;
  EXPECT_GT(D3DXVec3Length(&flown), 50.0f);  // it flew
  root->Viewports().SetCamera(root->EngineViewport(), camera_);
}

}  // namespace
TEST_F(SampleShipPhysicsTest, TheWorldGivesSceneObjectsNumberedBodiesAndContainersDriftAtOnce) {
  LuaMachine()->RunScript("Scripts/materials.lua");
  LuaMachine()->RunScript("Scripts/mesh.lua");
  UsePlainEnvironment();
  auto object = [](const std::string& name, const std::string& mesh) {
    auto* o = new TBaseGameSceneObject(name, GameGlobals().obj);
    (new TGameMeshLink("mesh", o))->stringUpdate(mesh);
    Env()->AddObjectAdv(o);
    return o;
  };
  TBaseGameSceneObject* a = object("A", "ship");
  TBaseGameSceneObject* b = object("B", "ship");
  TBaseGameSceneObject* box = object("box", "container");
  // Units named by the mesh and one counter; each answers to its object's name.
  const std::string first = a->GetBRUHex()->GetName();
  ASSERT_EQ(first.rfind("ship", 0), 0u);
  const int n = std::stoi(first.substr(4));
  EXPECT_EQ(b->GetBRUHex()->GetName(), "ship" + std::to_string(n + 1));
  EXPECT_EQ(box->GetBRUHex()->GetName(), "container" + std::to_string(n + 2));
  TBaseRenderUnit* found = nullptr;
  ASSERT_TRUE(root->FindBRUByName("B", found));
  EXPECT_EQ(found, b->GetBRUHex());
  auto* physics = dynamic_cast<BaseAIUnitClass*>(a->ph->Value());
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(PhysicUnitOf(a->GetBRUHex()), physics);
  EXPECT_FLOAT_EQ(physics->Params().ph_MaxVelocity, 200);
  // The container drifts at its top speed from the start; ships wait for commands.
  auto* drifting = dynamic_cast<BaseAIUnitClass*>(box->ph->Value());
  EXPECT_TRUE(drifting->NPCComponent()->StateIs(PHS_CONTAINERMOVE));
  EXPECT_NEAR(drifting->GetSpeed(), 20.0f, 1e-3f);
  EXPECT_EQ(physics->NPCComponent()->State(), 0u);
  // The world steps them: the container moves away.
  const D3DXVECTOR3 start = drifting->GetPosition();
  for (int i = 0; i < 10; ++i) Env()->TickPhys(30);
  const D3DXVECTOR3 moved = drifting->GetPosition() - start;
  EXPECT_GT(D3DXVec3Length(&moved), 1.0f);
  for (TBaseGameSceneObject* o : {a, b, box}) dynamic_cast<BaseAIUnitClass*>(o->ph->Value())->Free();
  for (const char* m : {"models/ship.cm", "models/asteroid.cm"})
    if (CMTreeManager().Count()) CMTreeManager().ReleaseCMTree(DataRoot + m);
}

}  // namespace phtest
