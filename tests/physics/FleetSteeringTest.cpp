// A dense fleet flown for a fixed number of 30 ms steps: leaders going to far
// points, the others in formation places behind them, every ship a mutual
// obstacle of the others, one ship lost and one made on the way. The ships'
// final positions and velocities are compared bit for bit with the values the
// plain walk over every obstacle gave, so the avoidance's broad phase changes
// nothing that steers, and finds nothing wrong with its cells on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NPCWorld.h"
#include "physics/PE_PFObjects.h"
#include "support/ReportCapture.h"

namespace {

using phtest::NPCWorld;
using phtest::ShipValues;
using phtest::With;

constexpr int kShips = 60;
constexpr int kGroup = 5;
constexpr int kSteps = 150;

struct Flight {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the float bits
  D3DXVECTOR3 firstPosition, lastPosition, lastVelocity;
  void Add(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      hash ^= (bits >> (8 * i)) & 0xffu;
      hash *= 1099511628211ull;
    }
  }
};

// sphereEachStep: each ship's sphere follows it at once after its step, as
// the game's world places a unit's render unit after each unit's step;
// otherwise the spheres follow after every ship has stepped.
Flight FlyTheFleet(bool sphereEachStep = false) {
  NPCWorld world;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> area(-600, 600);
  std::vector<BaseAIUnitClass*> ships;
  // The numbers are drawn one at a time, the last coordinate first (the order the fleet's kept values
  // were flown in): the order of a call's arguments is the compiler's to choose.
  for (int i = 0; i < kShips; ++i) {
    const float z = area(rng) * 0.2f, y = area(rng), x = area(rng);
    const D3DXVECTOR3 p(x, y, z);
    // Every tenth ship a barge: its own spheres are the obstacle.
    ships.push_back(world.Ship("s" + std::to_string(i), p,
                               i % 10 == 9 ? With(ShipValues(), {{"ph_Type", "barga"}}) : ShipValues()));
  }
  for (int i = 0; i < kShips; ++i) {
    TNPCPhysicComponent* npc = ships[i]->NPCComponent();
    if (i % kGroup == 0) {
      const float y = area(rng) * 10, x = area(rng) * 10;
      npc->GoToPoint(D3DXVECTOR3(x, y, 0), nullptr, nullptr);
    } else {
      npc->DoFollowToObject(world.UnitOf(ships[i - i % kGroup]), false, nullptr, kFormationPlace, 100);
    }
  }
  for (int step = 0; step < kSteps; ++step) {
    if (step == 50) {
      world.Destroy(ships[7]);
      ships[7] = nullptr;
    }
    if (step == 80) {
      ships.push_back(world.Ship("late", D3DXVECTOR3(0, 0, 0)));
      ships.back()->NPCComponent()->GoToPoint(D3DXVECTOR3(-5000, 0, 0), nullptr, nullptr);
    }
    if (!sphereEachStep) {
      world.Step(30);
      continue;
    }
    for (BaseAIUnitClass* s : ships) {
      if (!s) continue;
      s->Tick(30);
      world.UnitOf(s)->GetMainBSphere()->worldCenter = s->GetPosition();
    }
    world.EndFrame();
  }
  Flight f;
  for (BaseAIUnitClass* s : ships) {
    if (!s) continue;
    D3DXVECTOR3 v;
    s->GetVelocity(&v, nullptr, nullptr);
    const D3DXVECTOR3 p = s->GetPosition();
    for (float x : {p.x, p.y, p.z, v.x, v.y, v.z}) f.Add(x);
  }
  f.firstPosition = ships.front()->GetPosition();
  f.lastPosition = ships.back()->GetPosition();
  ships.back()->GetVelocity(&f.lastVelocity, nullptr, nullptr);
  return f;
}

TEST(FleetSteeringTest, AFleetFliesExactlyAsTheWalkOverEveryObstacleFlewIt) {
  vltest::HaltAtOnceForReports();
  Flight f;
  // The grid finds nothing wrong on the way (it would log a broken cell list).
  EXPECT_EQ(vltest::FirstLogged([&] { f = FlyTheFleet(); }), "");
  // Recorded from the walk over every ship of every list.
  EXPECT_EQ(f.hash, 14569733008371433779ull);
  EXPECT_EQ(f.firstPosition, D3DXVECTOR3(0x1.dd4e8p+4f, 0x1.b0d64ap+2f, -0x1.85513p+7f));
  EXPECT_EQ(f.lastPosition, D3DXVECTOR3(-0x1.a9e9a6p+6f, 0x1.2a317ap+3f, -0x1.918c52p+3f));
  EXPECT_EQ(f.lastVelocity, D3DXVECTOR3(-0x1.982ad6p+6f, 0x1.9228a8p-1f, -0x1.beed4p+3f));
}

TEST(FleetSteeringTest, ShipsPlacedAfterEachStepFlyExactlyAsTheWalkOverEveryObstacleFlewThem) {
  vltest::HaltAtOnceForReports();
  Flight f;
  EXPECT_EQ(vltest::FirstLogged([&] { f = FlyTheFleet(true); }), "");
  // Recorded from the walk over every ship of every list.
  EXPECT_EQ(f.hash, 11773943465114147572ull);
}

}  // namespace
