// A ship in player mode flies at the sample station: its box meets the
// station's low-poly body, it slides along it and fires its collision event
// once. Real ship units built from the sample mesh entries, their physics ops
// and sphere lists.
#include <cmath>

#include "core/LuaAdapter.h"
#include "game/ge_events.h"
#include "game/ge_gameroot.h"
#include "game/ge_objects.h"
#include "game/ge_settings.h"
#include "physics/PE_Collision.h"
#include "physics/PE_Matrix.h"
#include "physics/PE_PhVector.h"
#include "physics/PE_PlayerPhysic.h"
#include "physics/PhysicsTestSupport.h"
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_PhysicsOps.h"
#include "scene/RE_ShipsOps.h"
#include "physics/PlayerTestSupport.h"

namespace phtest {
namespace {

class PlayerStationScenario : public vltest::GoldenFrameFixture {
 protected:
  void SetUp() override {
    GoldenFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    UsePlainEnvironment();
  }
  void TearDown() override {
    BRUMakers().environment = nullptr;
    for (const char* m : {"models/ship.cm", "models/station.cm", "models/station_ring.cm"})
      if (CMTreeManager().Count()) CMTreeManager().ReleaseCMTree(DataRoot + m);
    if (GameRoot()) {
      GameRoot()->FreeSubtree();
      GameRoot() = nullptr;
      GameGlobals() = TGameGlobals{};
    }
    vltest::GoldenFrameFixture::TearDown();
  }
};

TEST_F(PlayerStationScenario, TheShipSlidesAlongTheStationAndFiresItsCollisionEventOnce) {
  LuaMachine()->RunScript("Scripts/materials.lua");
  LuaMachine()->RunScript("Scripts/mesh.lua");
  CreateGameRoot();
  GameGlobals().ini->SetParam("useCollision", "1");
  TBaseGameObjectList* type = MakeMeshType("ship", {});
  type->UpdateToEngine("mesh.ship");
  // The sample scene's station, and a ship built from the sample mesh entry.
  TBaseRenderUnit* station = root->CreateMeshBRU("station", "station");
  TBaseRenderUnit* ship = root->CreateMeshBRU("ship", "ship");
  ASSERT_TRUE(station && ship);
  const struct {
    TBaseRenderUnit* unit;
    float scale;
    D3DXVECTOR3 at;
  } placed[] = {{station, 0.4f, {110, 15, 35}}, {ship, 3.5f, {30, 30, 35}}};
  for (const auto& p : placed) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, p.scale, p.scale, p.scale);
    m._41 = p.at.x, m._42 = p.at.y, m._43 = p.at.z;
    p.unit->SetBaseMatrix(m);
  }
  FixtureEvent shipEvent, stationEvent;
  ship->SetCollisionEvent(&shipEvent);
  station->SetCollisionEvent(&stationEvent);
  auto* config = new PhConfigObjClass(type, ship);
  auto* unit = new BaseAIUnitClass(ship, config);
  config->Free();
  type->FreeSubtree();
  unit->SetPlayerPhType();
  unit->SetTargetSpeed(60);
  // Beside the hub, flying past it: the box strikes the ring's rim at a slant.
  unit->SetPosition(D3DXVECTOR3(30, 30, 35));
  D3DXVECTOR3 dir(1, 0, 0);
  D3DXVec3Normalize(&dir, &dir);
  unit->SetVelocityVector(dir * 60);
  // Seen from beside, as the sample scene shows both.
  GameEngineCamera()->SetPosAndTarget(D3DXVECTOR3(70, -90, 60), D3DXVECTOR3(90, 15, 35));
  root->SmartTransform(nullptr);
  root->RenderFrame();

  D3DXVECTOR3 before{}, contact{};
  bool hit = false;
  for (int step = 0; step < 200 && !hit; ++step) {
    before = unit->GetPosition();
    unit->Tick(30);
    UpdateBRUFromBPU(ship);
    root->SmartTransform(nullptr);
    root->RenderFrame();
    hit = shipEvent.fired > 0;
  }
  ASSERT_TRUE(hit) << "never reached the station; at " << unit->GetPosition().x;
  EXPECT_EQ(shipEvent.data, &stationEvent);
  contact = unit->GetCollisionPoint();
  const D3DXVECTOR3 off = contact - before;
  EXPECT_LT(D3DXVec3Length(&off), 60.0f);
  // After the hit the velocity runs along the struck surface: the ship goes on
  // without another event for a while.
  D3DXVECTOR3 v;
  unit->GetVelocityVector()->GetVector(v);
  const D3DXVECTOR3 n = unit->PlayerComponent()->Collision()->GetContactNormal();
  EXPECT_NEAR(D3DXVec3Dot(&v, &n), 0, 1e-2f * D3DXVec3Length(&v) * D3DXVec3Length(&n));
  const D3DXVECTOR3 atHit = unit->GetPosition();
  for (int step = 0; step < 30; ++step) {
    unit->Tick(30);
    UpdateBRUFromBPU(ship);
    root->SmartTransform(nullptr);
    root->RenderFrame();
  }
  EXPECT_EQ(shipEvent.fired, 1);
  const D3DXVECTOR3 moved = unit->GetPosition() - atHit;
  EXPECT_GT(D3DXVec3Length(&moved), 20.0f);  // it went on, along the rim
  unit->Free();
}

}  // namespace
}  // namespace phtest
