/*
 * Keeps the seed, the start count and the unit-seed generator together in one static, made on
 * first use.
 */
#include "core/GameChance.h"

namespace {
struct Chance {
  uint32_t seed = kDefaultGameSeed;
  uint32_t starts = 0;
  std::mt19937 units{kDefaultGameSeed};
};

Chance& TheChance() {
  static Chance chance;
  return chance;
}
}  // namespace

void StartGameChance(uint32_t seed) {
  Chance& c = TheChance();
  c.seed = seed;
  // Makes each GameGenerator reseed at its next draw, even when the seed is unchanged.
  ++c.starts;
  c.units.seed(seed);
}

uint32_t GameSeed() { return TheChance().seed; }

uint32_t GameChanceStarts() { return TheChance().starts; }

uint32_t NextGameSeed() { return static_cast<uint32_t>(TheChance().units()); }
