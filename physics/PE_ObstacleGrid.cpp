#include "physics/PE_ObstacleGrid.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PhysicUtils.h"

namespace {

// About the widest reach of a small ship's avoidance: a query looks at a few
// cells, and the units in them lie mostly within its reach.
constexpr float kCell = 256.0f;
// Past this many cells a query walks every unit instead.
constexpr int64_t kMaxQueryCells = 1000;
constexpr int64_t kBias = int64_t(1) << 20;

int64_t CellIndex(float x) {
  const float c = std::floor(x / kCell);
  // Far outside the game's space every unit shares an edge cell.
  return static_cast<int64_t>(std::clamp(c, -float(kBias - 1), float(kBias - 1)));
}

uint64_t KeyOf(int64_t x, int64_t y, int64_t z) {
  return (uint64_t(x + kBias) << 42) | (uint64_t(y + kBias) << 21) | uint64_t(z + kBias);
}

// No key is this: each of its three parts is below 2^21.
constexpr uint64_t kNoCell = ~uint64_t(0);

size_t HashOf(uint64_t key, size_t mask) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask; }

}  // namespace

namespace {
TObstacleGrid*& InUse() {
  static TObstacleGrid* grid = nullptr;
  return grid;
}
}  // namespace

TObstacleGrid& TObstacleGrid::Current() {
  static TObstacleGrid game;
  TObstacleGrid* grid = InUse();
  return grid ? *grid : game;
}

TObstacleGrid* TObstacleGrid::Use(TObstacleGrid* grid) {
  TObstacleGrid* before = InUse();
  InUse() = grid;
  return before;
}

int64_t TObstacleGrid::SlotOf(const BaseAIUnitClass* unit) const {
  const uint32_t slot = unit->GridSlot();
  return slot < entries_.size() && entries_[slot].unit == unit ? int64_t(slot) : -1;
}

uint32_t* TObstacleGrid::FindCell(uint64_t key) {
  if (cellKeys_.empty()) return nullptr;
  const size_t mask = cellKeys_.size() - 1;
  for (size_t i = HashOf(key, mask);; i = (i + 1) & mask) {
    if (cellKeys_[i] == key) return &cellHeads_[i];
    if (cellKeys_[i] == kNoCell) return nullptr;
  }
}

uint32_t& TObstacleGrid::MakeCell(uint64_t key) {
  if (uint32_t* found = FindCell(key)) return *found;
  if ((cellsUsed_ + 1) * 2 > cellKeys_.size()) {
    // Twice the table: the keys go again to their new places.
    const std::vector<uint64_t> keys = std::move(cellKeys_);
    const std::vector<uint32_t> heads = std::move(cellHeads_);
    const size_t size = std::max<size_t>(64, keys.size() * 2);
    cellKeys_.assign(size, kNoCell);
    cellHeads_.assign(size, kNone);
    for (size_t j = 0; j < keys.size(); ++j) {
      if (keys[j] == kNoCell) continue;
      size_t i = HashOf(keys[j], size - 1);
      while (cellKeys_[i] != kNoCell) i = (i + 1) & (size - 1);
      cellKeys_[i] = keys[j];
      cellHeads_[i] = heads[j];
    }
  }
  const size_t mask = cellKeys_.size() - 1;
  size_t i = HashOf(key, mask);
  while (cellKeys_[i] != kNoCell) i = (i + 1) & mask;
  cellKeys_[i] = key;
  cellHeads_[i] = kNone;
  ++cellsUsed_;
  return cellHeads_[i];
}

void TObstacleGrid::ClearCells() {
  std::fill(cellKeys_.begin(), cellKeys_.end(), kNoCell);
  cellsUsed_ = 0;
}

void TObstacleGrid::Add(BaseAIUnitClass* unit) {
  if (!unit || SlotOf(unit) >= 0) return;
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
    spots_.emplace_back();
  }
  entries_[slot] = Entry{};
  spots_[slot] = Spot{};
  entries_[slot].unit = unit;
  unit->SetGridSlot(slot);
  Place(slot);
}

void TObstacleGrid::Remove(BaseAIUnitClass* unit) {
  if (!unit) return;
  const int64_t found = SlotOf(unit);
  if (found < 0) return;
  const auto slot = static_cast<uint32_t>(found);
  unit->SetGridSlot(UINT32_MAX);
  Unplace(slot);
  std::erase(stale_, slot);
  entries_[slot] = Entry{};
  spots_[slot] = Spot{};
  free_.push_back(slot);
}

void TObstacleGrid::Stepped(BaseAIUnitClass* unit) {
  const int64_t slot = SlotOf(unit);
  if (slot < 0) return;
  Entry& e = entries_[size_t(slot)];
  if (e.round == round_) {
    ++round_;
    PlaceAll();
  }
  e.round = round_;
}

void TObstacleGrid::Moved(BaseAIUnitClass* unit) {
  const int64_t slot = SlotOf(unit);
  if (slot < 0) return;
  Entry& e = entries_[size_t(slot)];
  if (!e.stale) {
    e.stale = true;
    stale_.push_back(static_cast<uint32_t>(slot));
  }
}

void TObstacleGrid::Unplace(uint32_t slot) {
  Entry& e = entries_[slot];
  if (!e.placed) return;
  if (e.apart) {
    std::erase(apart_, slot);
  } else {
    const uint32_t next = spots_[slot].next;
    uint32_t* head = e.prev == kNone ? FindCell(e.cell) : nullptr;
    // Its neighbours link back to it. A list whose links disagree is never
    // walked again (a query could go round it for ever): every unit is
    // placed afresh before the next query walks a cell.
    if ((e.prev != kNone ? spots_[e.prev].next != slot : !head || *head != slot) ||
        (next != kNone && entries_[next].prev != slot)) {
      if (!broken_) ReportError("TObstacleGrid: the units of a cell are wrongly linked; all are placed again", "l");
      broken_ = true;
    } else {
      if (e.prev != kNone)
        spots_[e.prev].next = next;
      else
        *head = next;
      if (next != kNone) entries_[next].prev = e.prev;
    }
    spots_[slot].next = e.prev = kNone;
  }
  e.placed = false;
}

void TObstacleGrid::Place(uint32_t slot) {
  Unplace(slot);
  Entry& e = entries_[slot];
  e.stale = false;
  BaseAIUnitClass* unit = e.unit;
  const int32_t cls = unit->GetSizeClass();
  if (cls != kPhClassSmall && cls != kPhClassPlayer) {
    // Its reach is its own sphere list, wherever those spheres lie.
    e.apart = true;
    e.placed = true;
    apart_.push_back(slot);
    return;
  }
  const BRUSphereStruct* s = unit->GetCachedSphere();
  // Without a sphere of its step a unit is no obstacle yet.
  if (!s) return;
  const D3DXVECTOR3& c = s->worldCenter;
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(s->worldRadius)) {
    e.apart = true;
    e.placed = true;
    apart_.push_back(slot);
    return;
  }
  e.apart = false;
  e.placed = true;
  e.cell = KeyOf(CellIndex(c.x), CellIndex(c.y), CellIndex(c.z));
  Spot& spot = spots_[slot];
  spot.centre = c;
  spot.radius = s->worldRadius;
  uint32_t& head = MakeCell(e.cell);
  e.prev = kNone;
  spot.next = head;
  if (head != kNone) entries_[head].prev = slot;
  head = slot;
  maxRadius_ = std::max(maxRadius_, s->worldRadius);
}

void TObstacleGrid::PlaceAll() {
  maxRadius_ = 0;
  broken_ = false;
  // Cells left empty for a whole round go; the lists keep their storage.
  ClearCells();
  apart_.clear();
  stale_.clear();
  for (Entry& e : entries_) {
    e.placed = false;
    e.prev = kNone;
  }
  for (Spot& spot : spots_) spot.next = kNone;
  // The units and then their spheres are asked for some slots ahead.
  constexpr uint32_t kUnitsAhead = 8, kSpheresAhead = 4;
  const auto count = static_cast<uint32_t>(entries_.size());
  for (uint32_t slot = 0; slot < count; ++slot) {
    if (slot + kUnitsAhead < count) PhPrefetch(entries_[slot + kUnitsAhead].unit);
    if (slot + kSpheresAhead < count)
      if (BaseAIUnitClass* u = entries_[slot + kSpheresAhead].unit)
        if (const BRUSphereStruct* s = u->GetCachedSphere()) PhPrefetch(&s->worldCenter), PhPrefetch(&s->worldRadius);
    if (entries_[slot].unit) Place(slot);
  }
}

void TObstacleGrid::Query(const D3DXVECTOR3& centre, float reach, std::vector<BaseAIUnitClass*>& out) {
  out.clear();
  for (uint32_t slot : stale_) Place(slot);
  stale_.clear();
  if (broken_) PlaceAll();
  // A little wider than the reach: the avoidance compares rounded distances.
  const float r = (reach + maxRadius_) * 1.001f + 1.0f;
  bool walkAll = !std::isfinite(r) || !std::isfinite(centre.x) || !std::isfinite(centre.y) ||
                 !std::isfinite(centre.z);
  int64_t lo[3] = {}, hi[3] = {};
  const float c[3] = {centre.x, centre.y, centre.z};
  if (!walkAll) {
    int64_t cells = 1;
    for (int i = 0; i < 3; ++i) {
      lo[i] = CellIndex(c[i] - r);
      hi[i] = CellIndex(c[i] + r);
      cells *= hi[i] - lo[i] + 1;
      if (cells > kMaxQueryCells) break;
    }
    walkAll = cells > kMaxQueryCells;
  }
  if (walkAll) {
    for (const Entry& e : entries_)
      if (e.unit) out.push_back(e.unit);
    return;
  }
  // Along each axis, the squared distance from the centre to each row of
  // cells: a cell whose box lies wholly beyond the reach holds no unit
  // within it, every unit lying in the cell of its centre (the bounds are
  // widened against rounding; the edge cells, which hold everything beyond
  // them, are never passed over).
  float gap[3][8];
  for (int i = 0; i < 3; ++i) {
    const float slack = 1.0f + (std::fabs(c[i]) + r) * 1e-6f;
    for (int64_t k = lo[i]; k <= hi[i] && k - lo[i] < 8; ++k) {
      const float low = float(k) * kCell - slack, high = float(k + 1) * kCell + slack;
      const float d = c[i] < low ? low - c[i] : c[i] > high ? c[i] - high : 0.0f;
      gap[i][k - lo[i]] = std::abs(k) >= kBias - 1 ? 0.0f : d * d;
    }
  }
  auto gapOf = [&](int i, int64_t k) { return k - lo[i] < 8 ? gap[i][k - lo[i]] : 0.0f; };
  const float rr = r * r;
  // The spheres themselves are compared (the slack as above); the units
  // beyond reach are not visited.
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y) {
      const float gxy = gapOf(0, x) + gapOf(1, y);
      if (gxy > rr) continue;
      for (int64_t z = lo[2]; z <= hi[2]; ++z) {
        if (gxy + gapOf(2, z) > rr) continue;
        const uint32_t* head = FindCell(KeyOf(x, y, z));
        if (!head) continue;
        for (uint32_t slot = *head; slot != kNone;) {
          const Spot& item = spots_[slot];
          const D3DXVECTOR3 d = item.centre - centre;
          const float within = (reach + item.radius) * 1.001f + 1.0f;
          if (!(d.x * d.x + d.y * d.y + d.z * d.z > within * within)) out.push_back(entries_[slot].unit);
          slot = item.next;
        }
      }
    }
  for (uint32_t slot : apart_) out.push_back(entries_[slot].unit);
}

BaseAIUnitClass* TObstacleGrid::UnitAfter(const BaseAIUnitClass* unit, uint32_t k) const {
  const size_t slot = size_t(unit->GridSlot()) + k;
  return slot < entries_.size() ? entries_[slot].unit : nullptr;
}

bool TObstacleGrid::AnyApart(const std::function<bool(BaseAIUnitClass*)>& test) {
  for (uint32_t slot : stale_) Place(slot);
  stale_.clear();
  for (uint32_t slot : apart_)
    if (test(entries_[slot].unit)) return true;
  return false;
}

void TObstacleGrid::MislinkForTests(const BaseAIUnitClass* unit, const BaseAIUnitClass* next) {
  const int64_t slot = SlotOf(unit), to = SlotOf(next);
  if (slot >= 0 && to >= 0) spots_[size_t(slot)].next = static_cast<uint32_t>(to);
}
