// A ship in player mode flies at the sample station: its box meets the
// station's low-poly body, it slides along it and fires its collision event
// once. Real ship units built from the sample mesh entries, their physics ops
// and sphere lists.
#include <algorithm>
#include <cmath>

#include "core/VarManager.h"

#include "core/LuaAdapter.h"
#include "game/ge_camera.h"
#include "game/ge_events.h"
#include "game/ge_gameobject.h"
#include "game/ge_player.h"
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

  // The sample's tables and a game root with collisions on; the sample
  // scene's station, and a ship built from the sample mesh entry beside it.
  void PlaceStationAndShip() {
    LuaMachine()->RunScript("Scripts/materials.lua");
    LuaMachine()->RunScript("Scripts/mesh.lua");
    CreateGameRoot();
    GameGlobals().ini->SetParam("useCollision", "1");
    type = MakeMeshType("ship", {});
    type->UpdateToEngine("mesh.ship");
    station = root->CreateMeshBRU("station", "station");
    ship = root->CreateMeshBRU("ship", "ship");
    if (!station || !ship) return;
    const struct {
      TBaseRenderUnit* unit;
      float scale;
      D3DXVECTOR3 at;
    } placed[] = {{station, 0.4f, {110, 15, 35}}, {ship, 3.5f, {30, 33.5f, 35}}};
    for (const auto& p : placed) {
      D3DXMATRIX m;
      D3DXMatrixScaling(&m, p.scale, p.scale, p.scale);
      m._41 = p.at.x, m._42 = p.at.y, m._43 = p.at.z;
      p.unit->SetBaseMatrix(m);
    }
  }
  // The ship's physics unit in player mode, beside the hub and flying past
  // it at 60 (its starboard wing tip at y = 14.25): its box strikes the
  // ring's rim at a slant.
  BaseAIUnitClass* StartFlight() {
    auto* config = new PhConfigObjClass(type, ship);
    auto* unit = new BaseAIUnitClass(ship, config);
    config->Free();
    type->FreeSubtree();
    unit->SetPlayerPhType();
    unit->SetTargetSpeed(60);
    unit->SetPosition(D3DXVECTOR3(30, 33.5f, 35));
    unit->SetVelocityVector(D3DXVECTOR3(60, 0, 0));
    return unit;
  }

  TBaseGameObjectList* type = nullptr;
  TBaseRenderUnit *station = nullptr, *ship = nullptr;
};

TEST_F(PlayerStationScenario, TheShipSlidesAlongTheStationAndFiresItsCollisionEventOnce) {
  PlaceStationAndShip();
  ASSERT_TRUE(station && ship);
  FixtureEvent shipEvent, stationEvent;
  ship->SetCollisionEvent(&shipEvent);
  station->SetCollisionEvent(&stationEvent);
  BaseAIUnitClass* unit = StartFlight();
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

// The sample's player ship grazes the station in the chase view: its game
// object takes the collision (its "onCollision" on its render unit, the
// player's ship), the ship slides on along the station, and the player's view
// shakes for the collision quake's half second, then settles on the ship's
// heading again. Physics and camera driven by explicit 30 ms ticks.
TEST_F(PlayerStationScenario, GrazingTheStationTheShipSlidesOnAndThePlayersViewShakes) {
  PlaceStationAndShip();
  ASSERT_TRUE(station && ship);
  (new TGameObjectSubParam("collisionQuakeAmplitude", GameGlobals().bal))->setValue(2.0f);
  // The two game objects on their units, the ship the player's.
  CreateGameLists();
  auto* pship = new TGameObject("pship", GameGlobals().obj);
  auto* stationObj = new TGameObject("station", GameGlobals().obj);
  for (auto [o, u] : {std::pair<TGameObject*, TBaseRenderUnit*>{pship, ship}, {stationObj, station}}) {
    o->onCreated->Deactivate();
    o->SetBRUHex(u);
    o->onCollision->Activate();
  }
  GameGlobals().player->ship->setValue(pship);
  BaseAIUnitClass* unit = StartFlight();
  // The game camera chases the ship from its model's "cam_from".
  IRenderCamera* fixtureCamera = GameEngineCamera();
  TGameCamera* savedGameCamera = GameCamera();
  SpVars().Put("cam.fov", 75.0f);
  TGameCamera game;
  game.Init();
  game.Camera()->SetViewportSize(1024, 768);
  GameCamera() = &game;
  game.SetLookAtObject(ship);
  game.StartAlignToObjOri({});
  // How far the view is off the ship's heading (the chase view looks along it).
  auto offHeading = [&] {
    D3DXVECTOR3 forward, side, up, dir;
    unit->GetBasis(&forward, &side, &up);
    game.GetDirection(dir);
    const D3DXVECTOR3 d = dir - forward * 100.0f;
    return D3DXVec3Length(&d);
  };
  auto tick = [&] {
    unit->Tick(30);
    UpdateBRUFromBPU(ship);
    root->SmartTransform(nullptr);
    root->RenderFrame();
    game.Tick(30);
  };

  // The scene drawn once before the flight, as the game shows it.
  root->SmartTransform(nullptr);
  root->RenderFrame();
  bool hit = false;
  for (int step = 0; step < 200 && !hit; ++step) {
    tick();
    hit = game.Camera()->HasMode(CAM_QUAKE);
    if (!hit) {
      EXPECT_LT(offHeading(), 1e-3f) << step;
    }
  }
  ASSERT_TRUE(hit) << "never reached the station; at " << unit->GetPosition().x;
  // Started by the collision in this tick's physics, stepped once by its camera
  // tick: 2 x (1 - 0.03 / 0.5).
  EXPECT_FLOAT_EQ(game.Camera()->QuakeDuration(), 0.5f);
  EXPECT_NEAR(game.Camera()->QuakeAmplitude(), 1.88f, 1e-4f);
  const D3DXVECTOR3 atHit = unit->GetPosition();
  // The half second of the quake: the view shakes.
  float most = offHeading();
  for (int step = 0; step < 15; ++step) {
    tick();
    most = std::max(most, offHeading());
  }
  EXPECT_GT(most, 0.5f);
  // Then it is over and the view is back on the heading; the ship slid on.
  for (int step = 0; step < 15; ++step) tick();
  EXPECT_FALSE(game.Camera()->HasMode(CAM_QUAKE));
  EXPECT_LT(offHeading(), 1e-3f);
  const D3DXVECTOR3 moved = unit->GetPosition() - atHit;
  EXPECT_GT(D3DXVec3Length(&moved), 20.0f);

  GameCamera() = savedGameCamera;
  GameEngineCamera() = fixtureCamera;
  unit->Free();
}

}  // namespace
}  // namespace phtest
