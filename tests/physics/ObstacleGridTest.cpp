// The obstacle grid of the avoidance's broad phase: a query hands out every
// unit whose sphere can reach its centre, wherever the units lie, and a
// world with a grid of its own keeps its units out of every other grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "NPCWorld.h"
#include "physics/PE_ObstacleGrid.h"

namespace {

using phtest::NPCWorld;

// Ships spread over the reach of the field: off the axes, across the
// boundaries of many cells, and some far beyond the game's space.
std::vector<D3DXVECTOR3> Places() {
  std::mt19937 rng(3);
  std::vector<D3DXVECTOR3> out;
  for (float spread : {300.0f, 3000.0f, 1e6f}) {
    std::uniform_real_distribution<float> area(-spread, spread);
    for (int i = 0; i < 40; ++i) out.emplace_back(area(rng) + 0.37f * spread, area(rng) - 0.21f * spread, area(rng));
  }
  for (float far : {4e8f, -3e9f, 1e12f}) {
    out.emplace_back(far, far * 0.5f, -far);
    out.emplace_back(far + 150, far * 0.5f - 100, -far + 60);
  }
  return out;
}

TEST(ObstacleGridTest, AQueryHandsOutEveryUnitWhoseSphereReachesItsCentre) {
  vltest::HaltAtOnceForReports();
  TObstacleGrid grid;  // outlives the world's units
  NPCWorld world;
  TObstacleGrid* before = TObstacleGrid::Use(&grid);
  std::vector<BaseAIUnitClass*> ships;
  for (const D3DXVECTOR3& p : Places()) ships.push_back(world.Ship("s" + std::to_string(ships.size()), p));
  TObstacleGrid::Use(before);
  world.Step(30);  // each ship takes the sphere of its step
  ASSERT_EQ(grid.Size(), ships.size());
  std::vector<BaseAIUnitClass*> out;
  int checked = 0;
  for (BaseAIUnitClass* from : ships) {
    const BRUSphereStruct* own = world.UnitOf(from)->GetMainBSphere();
    for (float reach : {40.0f, 185.0f, 700.0f}) {
      // At the ship itself and beside it, off every axis.
      for (const D3DXVECTOR3& shift : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(97.5f, -131.25f, 58.125f)}) {
        const D3DXVECTOR3 centre = own->worldCenter + shift;
        grid.Query(centre, reach, out);
        for (BaseAIUnitClass* other : ships) {
          const BRUSphereStruct* s = world.UnitOf(other)->GetMainBSphere();
          const D3DXVECTOR3 d = s->worldCenter - centre;
          if (D3DXVec3Length(&d) > reach + s->worldRadius) continue;
          ++checked;
          EXPECT_NE(std::find(out.begin(), out.end(), other), out.end())
              << "query at " << centre.x << " " << centre.y << " " << centre.z << " reach " << reach;
        }
      }
    }
  }
  EXPECT_GT(checked, int(ships.size()) * 3);  // the places put ships within each other's reach
}

TEST(ObstacleGridTest, UnitsMadeWhileAWorldsGridIsInUseStayInItUntilTheyGo) {
  vltest::HaltAtOnceForReports();
  TObstacleGrid own;  // outlives the world's units
  NPCWorld world;
  const size_t game = TObstacleGrid::Current().Size();
  TObstacleGrid* before = TObstacleGrid::Use(&own);
  EXPECT_EQ(&TObstacleGrid::Current(), &own);
  BaseAIUnitClass* a = world.Ship("a", D3DXVECTOR3(10, 20, 5));
  TObstacleGrid::Use(before);
  BaseAIUnitClass* b = world.Ship("b", D3DXVECTOR3(10, 20, 5));
  EXPECT_EQ(&a->Grid(), &own);
  EXPECT_EQ(&b->Grid(), &TObstacleGrid::Current());
  EXPECT_EQ(own.Size(), 1u);
  EXPECT_EQ(TObstacleGrid::Current().Size(), game + 1);
  world.Step(30);
  // Both lie at one place; each grid hands out only its own.
  std::vector<BaseAIUnitClass*> out;
  own.Query(D3DXVECTOR3(10, 20, 5), 100, out);
  EXPECT_EQ(out, std::vector<BaseAIUnitClass*>{a});
  TObstacleGrid::Current().Query(D3DXVECTOR3(10, 20, 5), 100, out);
  EXPECT_NE(std::find(out.begin(), out.end(), b), out.end());
  EXPECT_EQ(std::find(out.begin(), out.end(), a), out.end());
  world.Destroy(a);
  EXPECT_EQ(own.Size(), 0u);
  EXPECT_EQ(TObstacleGrid::Current().Size(), game + 1);
}

}  // namespace
