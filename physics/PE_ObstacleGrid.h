// Where the physics units are, for the avoidance's broad phase: a hash grid
// of the units' spheres (as taken at the start of their steps). A unit whose
// obstacle reach is not its main sphere (its own sphere list counts) is kept
// apart and always handed out. The grid is placed again from every sphere at
// the start of each round of steps (a unit stepping a second time starts
// one), and a unit that has stepped is placed again at the next query after
// its step, once the scene has moved its sphere; spheres moved by hand in the
// middle of a round are not seen until the next one. The grid keeps the
// centre and radius of each sphere as placed, so that a query hands out only
// the units whose spheres lie within its reach without visiting the others
// or their spheres. A unit stays in the grid it joined when it was made: a
// world of its own (a benchmark's, a tool's) makes its units while its own
// grid is in use, and its units then never meet those of another world.
// Links of a cell found wrong when a unit leaves it are logged, and every
// unit is placed again before the next query walks a cell.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3dx9math.h"

class BaseAIUnitClass;
struct BRUSphereStruct;

class TObstacleGrid {
 public:
  // The grid units made from now on join: the running game's, or the one Use set.
  static TObstacleGrid& Current();
  // Units made from now on join grid (null: the running game's again); answers the grid in use before.
  static TObstacleGrid* Use(TObstacleGrid* grid);

  void Add(BaseAIUnitClass* unit);
  void Remove(BaseAIUnitClass* unit);
  // Called at the start of a unit's step, once its sphere of the step is taken.
  void Stepped(BaseAIUnitClass* unit);
  // Called at the end of a unit's step: its sphere is read again at the next query.
  void Moved(BaseAIUnitClass* unit);
  // Every unit whose own sphere lies closer than reach plus its own radius
  // to centre (a little farther ones may be handed out as well, the test
  // leaving room for rounding), and every unit kept apart; a unit that can
  // reach centre never is left out.
  void Query(const D3DXVECTOR3& centre, float reach, std::vector<BaseAIUnitClass*>& out);
  size_t Size() const { return entries_.size() - free_.size(); }
  // The unit k slots after the unit's own, or null: units step mostly in
  // the order of their slots, so that this is the one stepping k steps later.
  BaseAIUnitClass* UnitAfter(const BaseAIUnitClass* unit, uint32_t k) const;
  // Whether test answers true for some unit kept apart (the classes other
  // than small ships and the player); stops at the first.
  bool AnyApart(const std::function<bool(BaseAIUnitClass*)>& test);
  // For tests: links the unit's slot on to the other unit's, as a stray
  // write into the grid would, so that the check of the cell lists is seen.
  void MislinkForTests(const BaseAIUnitClass* unit, const BaseAIUnitClass* next);

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // What a query reads of a unit's slot: the centre and radius of its
  // sphere as placed and the next slot in its cell's list (kept apart from
  // the rest of the slot, so that a query's walk reads few lines).
  struct Spot {
    D3DXVECTOR3 centre{0, 0, 0};
    float radius = 0;
    uint32_t next = kNone;
  };
  // The rest of a unit's slot. The units of a cell are linked through their
  // slots, so that the cells need no storage of their own.
  struct Entry {
    uint32_t prev = kNone;
    BaseAIUnitClass* unit = nullptr;
    uint64_t cell = 0;
    uint64_t round = 0;
    bool placed = false;  // in a cell or in the list apart
    bool apart = false;
    bool stale = false;
  };
  void Place(uint32_t slot);
  void Unplace(uint32_t slot);
  void PlaceAll();
  // The unit's slot, or -1 for a unit not in the grid.
  int64_t SlotOf(const BaseAIUnitClass* unit) const;
  // The first slot of a cell's list (kNone for an empty list); null for a
  // cell no unit has been in since the last full placing.
  uint32_t* FindCell(uint64_t key);
  uint32_t& MakeCell(uint64_t key);
  // Forgets every cell.
  void ClearCells();

  std::vector<Entry> entries_;
  std::vector<Spot> spots_;
  std::vector<uint32_t> free_;
  // The cells: an open-addressed table of cell keys (a power of two long),
  // each with the first slot of its list.
  std::vector<uint64_t> cellKeys_;
  std::vector<uint32_t> cellHeads_;
  size_t cellsUsed_ = 0;
  std::vector<uint32_t> apart_, stale_;
  // The largest sphere radius in a cell since the last full placing.
  float maxRadius_ = 0;
  // A cell's links were found wrong (logged once): all is placed again.
  bool broken_ = false;
  uint64_t round_ = 1;
};
