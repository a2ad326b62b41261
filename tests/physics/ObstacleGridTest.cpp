// The obstacle grid of the avoidance's broad phase: a query hands out every
// unit whose sphere can reach its centre, wherever the units lie and however
// they move between cells, and a world with a grid of its own keeps its
// units out of every other grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "NPCWorld.h"
#include "physics/PE_ObstacleGrid.h"
#include "support/ReportCapture.h"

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

// Queries at every ship and beside it, off every axis, with reaches from
// small to wide: each must hand out every ship whose sphere reaches its
// centre. Answers the number of such ships met.
int ExpectEveryShipWithinReach(TObstacleGrid& grid, NPCWorld& world, const std::vector<BaseAIUnitClass*>& ships) {
  std::vector<BaseAIUnitClass*> out;
  int checked = 0;
  for (BaseAIUnitClass* from : ships) {
    const BRUSphereStruct* own = world.UnitOf(from)->GetMainBSphere();
    for (float reach : {40.0f, 185.0f, 700.0f}) {
      for (const D3DXVECTOR3& shift : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(97.5f, -131.25f, 58.125f)}) {
        const D3DXVECTOR3 centre = own->worldCenter + shift;
        grid.Query(centre, reach, out);
        for (BaseAIUnitClass* other : ships) {
          const BRUSphereStruct* s = world.UnitOf(other)->GetMainBSphere();
          const D3DXVECTOR3 d = s->worldCenter - centre;
          if (D3DXVec3Length(&d) > reach + s->worldRadius) continue;
          ++checked;
          EXPECT_NE(std::find(out.begin(), out.end(), other), out.end())
              << world.UnitOf(other)->strID << " (radius " << s->worldRadius << ") left out of the query at "
              << centre.x << " " << centre.y << " " << centre.z << " reach " << reach;
        }
      }
    }
  }
  return checked;
}

// The ships are of several sizes: a wide one reaches a query's centre from
// cells that the query's own reach alone would pass over.
TEST(ObstacleGridTest, AQueryHandsOutEveryUnitWhoseSphereReachesItsCentre) {
  vltest::HaltAtOnceForReports();
  TObstacleGrid grid;  // outlives the world's units
  NPCWorld world;
  TObstacleGrid* before = TObstacleGrid::Use(&grid);
  std::vector<BaseAIUnitClass*> ships;
  for (const D3DXVECTOR3& p : Places()) ships.push_back(world.Ship("s" + std::to_string(ships.size()), p));
  TObstacleGrid::Use(before);
  const float radii[] = {20.0f, 3.5f, 95.0f, 330.0f};
  for (size_t i = 0; i < ships.size(); ++i) world.UnitOf(ships[i])->GetMainBSphere()->worldRadius = radii[i % 4];
  world.Step(30);  // each ship takes the sphere of its step
  ASSERT_EQ(grid.Size(), ships.size());
  // The places put ships within each other's reach.
  EXPECT_GT(ExpectEveryShipWithinReach(grid, world, ships), int(ships.size()) * 3);
}

// Three ships in one cell, one in another; a third cell is empty. The ships
// are placed in the grid, which outlives the world's units, after one step.
struct CellsOfShips {
  TObstacleGrid grid;
  NPCWorld world;
  const D3DXVECTOR3 home{37.5f, 81.25f, 12.75f}, other{637.5f, 81.25f, -500.25f}, third{-420.5f, 333.0f, 71.0f};
  std::vector<BaseAIUnitClass*> ships;
  CellsOfShips() {
    TObstacleGrid* before = TObstacleGrid::Use(&grid);
    ships = {world.Ship("a", home), world.Ship("b", home + D3DXVECTOR3(11, -7, 5)),
             world.Ship("c", home + D3DXVECTOR3(-13, 9, 4)), world.Ship("d", other)};
    TObstacleGrid::Use(before);
    world.Step(30);
  }
};

// Within a round of steps, ships move from cell to cell (each placed again
// at the next query after its step): every other ship of the cell a ship
// leaves and of the cell it joins is still handed out, and the grid finds
// nothing wrong to log. The moves are those that leave a broken cell list
// behind at once, so a broken list shows as a ship left out, and the moves
// stop at the first failure before a list could be walked round for ever.
TEST(ObstacleGridTest, ShipsMovingBetweenCellsLeaveTheOtherShipsOfEachCellInPlace) {
  vltest::HaltAtOnceForReports();
  CellsOfShips cells;
  TObstacleGrid& grid = cells.grid;
  NPCWorld& world = cells.world;
  const D3DXVECTOR3 home = cells.home, other = cells.other, third = cells.third;
  const std::vector<BaseAIUnitClass*>& ships = cells.ships;
  ASSERT_GE(ExpectEveryShipWithinReach(grid, world, ships), int(ships.size()));
  const struct {
    size_t ship;
    D3DXVECTOR3 to;
  } moves[] = {
      {1, other + D3DXVECTOR3(6, 5, -4)},    // the middle one of its cell joins d
      {0, third},                            // the one after it leaves too
      {2, other + D3DXVECTOR3(-9, 3, 7)},    // the last one of home joins b and d
      {1, home},                             // b, first of its new cell, goes back
      {3, third + D3DXVECTOR3(4, -8, 2)},    // d, last of its cell, joins a
      {2, home + D3DXVECTOR3(5, 5, 5)},      // c leaves its cell empty
      {0, third + D3DXVECTOR3(-20, 1, -3)},  // a moves within its cell
      {3, other},                            // and d goes back alone
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(world.UnitOf(ships[m.ship])->strID + " moves");
    world.UnitOf(ships[m.ship])->GetMainBSphere()->worldCenter = m.to;
    grid.Moved(ships[m.ship]);
    EXPECT_EQ(vltest::FirstLogged([&] { ExpectEveryShipWithinReach(grid, world, ships); }), "");
    if (::testing::Test::HasFailure()) break;
  }
}

// A stray link from a ship's slot into another cell's list is found when the
// ship leaves its cell: it is logged, and every ship is placed again before
// the query walks a cell, so none of the ships the bad link passed over is
// left out. Each ship of the crowded cell in turn: the first of its list
// (whose bad link hides the rest of the cell), the middle one and the last.
TEST(ObstacleGridTest, AWronglyLinkedCellIsLoggedAndPlacedAgainBeforeTheNextQuery) {
  vltest::HaltAtOnceForReports();
  CellsOfShips cells;
  TObstacleGrid& grid = cells.grid;
  NPCWorld& world = cells.world;
  const D3DXVECTOR3 third = cells.third;
  const std::vector<BaseAIUnitClass*>& ships = cells.ships;
  ASSERT_GE(ExpectEveryShipWithinReach(grid, world, ships), int(ships.size()));
  BaseAIUnitClass* const d = ships[3];
  for (size_t mislinked : {2u, 1u, 0u}) {
    BaseAIUnitClass* const ship = ships[mislinked];
    SCOPED_TRACE(world.UnitOf(ship)->strID + " linked on to d");
    const D3DXVECTOR3 place = world.UnitOf(ship)->GetMainBSphere()->worldCenter;
    grid.MislinkForTests(ship, d);
    world.UnitOf(ship)->GetMainBSphere()->worldCenter = third;
    grid.Moved(ship);
    EXPECT_EQ(vltest::FirstLogged([&] { ExpectEveryShipWithinReach(grid, world, ships); }),
              "TObstacleGrid: the units of a cell are wrongly linked; all are placed again");
    if (::testing::Test::HasFailure()) break;
    // Placed afresh, the grid moves the ship back without a fault.
    world.UnitOf(ship)->GetMainBSphere()->worldCenter = place;
    grid.Moved(ship);
    EXPECT_EQ(vltest::FirstLogged([&] { ExpectEveryShipWithinReach(grid, world, ships); }), "");
  }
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
