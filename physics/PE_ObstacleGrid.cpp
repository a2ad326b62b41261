#include "physics/PE_ObstacleGrid.h"

#include <algorithm>
#include <cmath>

#include "physics/PE_BaseAIUnit.h"

namespace {

constexpr float kCell = 256.0f;
// Past this many cells a query walks every unit instead.
constexpr int64_t kMaxQueryCells = 125;
constexpr int64_t kBias = int64_t(1) << 20;

int64_t CellIndex(float x) {
  const float c = std::floor(x / kCell);
  // Far outside the game's space every unit shares an edge cell.
  return static_cast<int64_t>(std::clamp(c, -float(kBias - 1), float(kBias - 1)));
}

uint64_t KeyOf(int64_t x, int64_t y, int64_t z) {
  return (uint64_t(x + kBias) << 42) | (uint64_t(y + kBias) << 21) | uint64_t(z + kBias);
}

}  // namespace

TObstacleGrid& TObstacleGrid::Instance() {
  static TObstacleGrid grid;
  return grid;
}

void TObstacleGrid::Add(BaseAIUnitClass* unit) {
  if (!unit || slotOf_.contains(unit)) return;
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  entries_[slot] = Entry{};
  entries_[slot].unit = unit;
  slotOf_[unit] = slot;
  Place(slot);
}

void TObstacleGrid::Remove(BaseAIUnitClass* unit) {
  const auto it = slotOf_.find(unit);
  if (it == slotOf_.end()) return;
  const uint32_t slot = it->second;
  slotOf_.erase(it);
  Unplace(slot);
  std::erase(stale_, slot);
  entries_[slot] = Entry{};
  free_.push_back(slot);
}

void TObstacleGrid::Stepped(BaseAIUnitClass* unit) {
  const auto it = slotOf_.find(unit);
  if (it == slotOf_.end()) return;
  Entry& e = entries_[it->second];
  if (e.round == round_) {
    ++round_;
    PlaceAll();
  }
  e.round = round_;
  if (!e.stale) {
    e.stale = true;
    stale_.push_back(it->second);
  }
}

void TObstacleGrid::Unplace(uint32_t slot) {
  Entry& e = entries_[slot];
  if (!e.placed) return;
  if (e.apart) {
    std::erase(apart_, slot);
  } else if (const auto c = cells_.find(e.cell); c != cells_.end()) {
    std::vector<uint32_t>& list = c->second;
    const auto at = std::find(list.begin(), list.end(), slot);
    if (at != list.end()) {
      *at = list.back();
      list.pop_back();
    }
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
  cells_[e.cell].push_back(slot);
  maxRadius_ = std::max(maxRadius_, s->worldRadius);
}

void TObstacleGrid::PlaceAll() {
  maxRadius_ = 0;
  // Cells left empty for a whole round go; the others keep their storage.
  std::erase_if(cells_, [](const auto& cell) { return cell.second.empty(); });
  for (auto& [key, list] : cells_) list.clear();
  apart_.clear();
  stale_.clear();
  for (Entry& e : entries_) e.placed = false;
  for (const auto& [unit, slot] : slotOf_) Place(slot);
}

void TObstacleGrid::Query(const D3DXVECTOR3& centre, float reach, std::vector<BaseAIUnitClass*>& out) {
  out.clear();
  for (uint32_t slot : stale_) Place(slot);
  stale_.clear();
  // A little wider than the reach: the avoidance compares rounded distances.
  const float r = (reach + maxRadius_) * 1.001f + 1.0f;
  bool walkAll = !std::isfinite(r) || !std::isfinite(centre.x) || !std::isfinite(centre.y) ||
                 !std::isfinite(centre.z);
  int64_t lo[3] = {}, hi[3] = {};
  if (!walkAll) {
    const float c[3] = {centre.x, centre.y, centre.z};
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
    for (const auto& [unit, slot] : slotOf_) out.push_back(unit);
    return;
  }
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y)
      for (int64_t z = lo[2]; z <= hi[2]; ++z) {
        const auto it = cells_.find(KeyOf(x, y, z));
        if (it == cells_.end()) continue;
        for (uint32_t slot : it->second) out.push_back(entries_[slot].unit);
      }
  for (uint32_t slot : apart_) out.push_back(entries_[slot].unit);
}

bool TObstacleGrid::AnyApart(const std::function<bool(BaseAIUnitClass*)>& test) {
  for (uint32_t slot : stale_) Place(slot);
  stale_.clear();
  for (uint32_t slot : apart_)
    if (test(entries_[slot].unit)) return true;
  return false;
}
