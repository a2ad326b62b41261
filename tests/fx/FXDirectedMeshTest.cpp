// A directed mesh spawned with a destination turns towards the player's
// ship, not the unit it was given, once the player has a ship.
#include "support/TestPaths.h"
#include <algorithm>

#include "fx/FXTestSupport.h"
#include "fx/FX_Mesh.h"
#include "fx/FX_Spawn.h"
#include "fx/FX_Templates.h"
#include "game/ge_player.h"
#include "game/ge_sceneobject.h"
#include "render/CMParser.h"
#include "core/LuaArgs.h"

namespace {

using fxtest::FXTest;

class FXDirectedMeshTest : public FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    // A model without listed parts: only its place and turn matter here.
    Lua("mesh = {bare = {name = 'radar', path = 'data/models'}}");
    Lua("fx = {pointer = {id = 'pointer', type = 'directed_mesh', LifeTime = 5, meshname = 'bare'}}");
    ReloadFxTemplates();
  }
  void TearDown() override {
    for (TBaseRenderUnit* t : FXTemplates()) Drop(t);
    FXTest::TearDown();
    CMTreeManager().ReleaseCMTree(vltest::GameDir() + "/data/models/radar.cm");
  }
  // The column of the mesh's world matrix that points most along the axis.
  static float Along(FXDirectedMeshClass* mesh, int axis) {
    const D3DXMATRIX& w = mesh->WorldMatrix();
    float best = 0;
    for (int r = 0; r < 3; ++r) best = std::max(best, w.m[r][axis]);
    return best;
  }
};

TEST_F(FXDirectedMeshTest, ItTurnsToThePlayersShipOnceThereIsOneElseToTheNamedUnit) {
  TBaseRenderUnit* from = UnitAt({0, 0, 0});
  TBaseRenderUnit* named = UnitAt({0, 40, 0});  // along +y
  TBaseRenderUnit* playerUnit = UnitAt({0, 0, 40});  // along +z
  auto* pship = new TBaseGameSceneObject("pship", obj);
  pship->SetBRUHex(playerUnit);
  TBaseRenderUnit* templ = TBaseRenderUnit::FindFXTemplate(nullptr, "pointer");
  ASSERT_NE(templ, nullptr);
  const struct {
    bool player;
    int axis;
  } cases[] = {{false, 1}, {true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player);
    GameGlobals().player->setPShip(c.player ? pship : nullptr);
    auto* mesh = dynamic_cast<FXDirectedMeshClass*>(
        FXSpawn({"", HandleTextOf(templ), HandleTextOf(from), "", HandleTextOf(named)}));
    ASSERT_NE(mesh, nullptr);
    mesh->UpdatePosition();
    EXPECT_NEAR(Along(mesh, c.axis), 1, 1e-4f);
    mesh->MarkForRelease();
  }
  GameGlobals().player->setPShip(nullptr);
  pship->SetBRUHex(nullptr);
}

}  // namespace
