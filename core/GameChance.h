// The game's chance: every random draw the game's state depends on comes from
// generators seeded from one seed per game, never from the device or the
// clock, so the same game in the same frames plays out the same.
#pragma once
#include <cstdint>
#include <random>

// The seed a game starts with unless it is given another.
inline constexpr uint32_t kDefaultGameSeed = 0x5EEDu;

// Starts the game's chance again from seed: start-up calls it before the
// game's objects are made, and so does loading a game.
void StartGameChance(uint32_t seed = kDefaultGameSeed);
// The seed the current game started with.
uint32_t GameSeed();
// Counts the starts; a generator kept across games compares it (GameGenerator).
uint32_t GameChanceStarts();

// The next seed of the game's sequence of unit seeds, for a generator an
// object owns (a physics unit): the units made in the same order get the
// same seeds in every run of the game.
uint32_t NextGameSeed();

// A generator that lives for the process but plays its part of each game
// from the start: reseeded from its own base and the game's seed whenever a
// game started since it last drew (with the default seed, from base itself).
template <class Engine>
class GameGenerator {
 public:
  explicit GameGenerator(uint32_t base) : base_(base), engine_(base) {}
  Engine& operator()() {
    if (starts_ != GameChanceStarts()) {
      starts_ = GameChanceStarts();
      engine_.seed(base_ ^ GameSeed() ^ kDefaultGameSeed);
    }
    return engine_;
  }

 private:
  uint32_t base_;
  uint32_t starts_ = ~0u;
  Engine engine_;
};
