/*
 * Keeps the obstacle lists a unit steers by. UpdatePosition leads to RebuildStatic, which collects
 * the big ships and fields near the owner and subscribes to them. AddDynamicObj asks the shared
 * watch for a unit's number and sets that bit; the dynamic list is made by MakeList on demand, or
 * kept entry by entry once units arrive out of sequence. When a watched unit goes, the watch calls
 * DropDynamic on every joined manager. A manager joins the watch in its constructor and leaves it
 * in Free.
 */
#include "physics/PE_PFObjects.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <unordered_map>

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_ObstacleGrid.h"
#include "physics/PE_PhysicParams.h"
#include "physics/PhysicUtils.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_PhysicsOps.h"

namespace {

// Big ships and both kinds of field are static obstacles.
constexpr int32_t kStaticObstacleClasses = kPhClassBig | kPhClassField | kPhClassFieldNoCollision;

bool SphereAt(const std::vector<TBaseRenderUnit*>& list, int32_t i, BRUSphereStruct*& out) {
  if (i < 0 || i >= static_cast<int32_t>(list.size())) return false;
  out = list[static_cast<size_t>(i)]->GetMainBSphere();
  return out != nullptr;
}

bool UnitAt(const std::vector<TBaseRenderUnit*>& list, int32_t i, TBaseRenderUnit*& out) {
  if (i < 0 || i >= static_cast<int32_t>(list.size())) return false;
  out = list[static_cast<size_t>(i)];
  return true;
}

}  // namespace

uint64_t NextObstacleSerial() {
  static uint64_t next = 0;
  return ++next;
}

// The watch of every dynamic obstacle: it subscribes once to each unit some
// manager holds, gives it its number, and when the unit goes tells every
// manager, which drops it in constant time. Lives as long as the program.
class TDynamicObstacleWatch : public TEngineObject {
 public:
  static TDynamicObstacleWatch& Instance() {
    static TDynamicObstacleWatch* watch = new TDynamicObstacleWatch();
    return *watch;
  }
  const char* ClassName() const override { return "TDynamicObstacleWatch"; }

  // The unit's number and sequence, given (and the unit watched) on the first call.
  uint32_t Watch(TBaseRenderUnit* unit, uint64_t& sequence) {
    // try_emplace leaves a known unit's entry alone, so a second manager gets the same number and
    // no second subscription is made.
    const auto [it, added] = numbers_.try_emplace(unit, Numbered{unit, 0, 0});
    if (added) {
      // Numbers given back are used first, which keeps the range dense and the managers' bit
      // arrays short.
      if (free_.empty()) {
        it->second.number = next_++;
      } else {
        it->second.number = free_.back();
        free_.pop_back();
      }
      unit->AddSubscriber(this);
      BaseAIUnitClass* bpu = PhysicUnitOf(unit);
      it->second.sequence = bpu ? bpu->Serial() : NextObstacleSerial();
      if (bpu) bpu->SetObstacleNumber(unit, it->second.number, it->second.sequence);
      if (byNumber_.size() <= it->second.number) byNumber_.resize(size_t(it->second.number) + 1);
      byNumber_[it->second.number] = it->second;
    }
    sequence = it->second.sequence;
    return it->second.number;
  }
  // False for a unit no manager has held.
  bool NumberOf(const TBaseRenderUnit* unit, uint32_t& number, uint64_t& sequence) const {
    const auto it = numbers_.find(unit);
    if (it == numbers_.end()) return false;
    number = it->second.number;
    sequence = it->second.sequence;
    return true;
  }
  // The unit and sequence of a number some manager holds.
  const TBaseRenderUnit* UnitOfNumber(uint32_t number, uint64_t& sequence) const {
    if (number >= byNumber_.size()) return nullptr;
    sequence = byNumber_[number].sequence;
    return byNumber_[number].unit;
  }
  void Join(TPFObjectsManager* m) {
    m->watchSlot_ = static_cast<uint32_t>(managers_.size());
    managers_.push_back(m);
  }
  // Moves the last manager into the freed slot: with A, B, C and A leaving, C goes to slot 0 and
  // its watchSlot_ becomes 0. The test makes a second call for the same manager do nothing.
  void Leave(TPFObjectsManager* m) {
    if (m->watchSlot_ >= managers_.size() || managers_[m->watchSlot_] != m) return;
    managers_[m->watchSlot_] = managers_.back();
    managers_[m->watchSlot_]->watchSlot_ = m->watchSlot_;
    managers_.pop_back();
  }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
      const auto it = numbers_.find(sender->GetSelf());
      if (it != numbers_.end()) {
        TBaseRenderUnit* gone = it->second.unit;
        const uint32_t number = it->second.number;
        numbers_.erase(it);
        byNumber_[number] = Numbered{nullptr, 0, 0};
        // The number goes back: its physics unit keeps it no longer.
        if (BaseAIUnitClass* bpu = PhysicUnitOf(gone)) bpu->SetObstacleNumber(nullptr, 0, 0);
        for (TPFObjectsManager* m : managers_) m->DropDynamic(gone, number);
        // The number may be reused only after every manager has cleared its bit; sooner, a new
        // unit with it would seem to be held already.
        free_.push_back(number);
      }
    }
    TEngineObject::Message(sender, code, param);
  }

 private:
  struct Numbered {
    TBaseRenderUnit* unit;
    uint32_t number;
    uint64_t sequence;
  };
  // By the unit's engine object.
  std::unordered_map<const TEngineObject*, Numbered> numbers_;
  std::vector<Numbered> byNumber_;
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;
  std::vector<TPFObjectsManager*> managers_;
};

TPFObjectsManager::TPFObjectsManager(IOwnerPhObj* owner, TShipPhysicParams* params, float refreshFactor)
    : params_(params), owner_(owner), refreshFactor_(refreshFactor) {
  // With a factor of 2 and a top speed of 50 the distance is 100; UpdatePosition compares squares,
  // here 10000, and so needs no root.
  refreshDistance_ = refreshFactor_ * params_->ph_MaxVelocity;
  refreshDistanceSq_ = refreshDistance_ * refreshDistance_;
  TDynamicObstacleWatch::Instance().Join(this);
}

void TPFObjectsManager::UpdatePosition(const D3DXVECTOR3& position) {
  position_ = position;
  const D3DXVECTOR3 moved = position_ - lastRefresh_;
  if (D3DXVec3LengthSq(&moved) > refreshDistanceSq_) RebuildStatic();
}

void TPFObjectsManager::RebuildStatic() {
  // 1. A new refresh point and an empty list.
  lastRefresh_ = position_;
  // The old units are copied so that static_ is already empty while the subscriptions are undone.
  previous_.assign(static_.begin(), static_.end());
  static_.clear();
  for (TBaseRenderUnit* u : previous_) RemoveMutualSubscriber(u);
  // 2-4. The ships near enough that are big or fields and take part in path finding.
  TBaseRenderUnit* own = owner_->GetOwnerBRU();
  PhysicOpsClass* ops = PhysicOpsOf(own);
  if (!ops) return;
  const BRUSphereStruct* ownSphere = owner_->GetCachedSphere();
  const float ownRadius = ownSphere ? ownSphere->worldRadius : 0.0f;
  // The refresh distance is part of the reach because the list must serve until the owner has
  // moved that far. With an obstacle radius of 300, an own radius of 20 and a refresh distance of
  // 100, centres closer than 420 count as near.
  auto near = [&](const BRUSphereStruct& s) {
    const D3DXVECTOR3 d = s.worldCenter - lastRefresh_;
    const float reach = s.worldRadius + ownRadius + refreshDistance_;
    return D3DXVec3LengthSq(&d) < reach * reach;
  };
  // Static obstacles are few: when none of them is near, the list stays
  // empty without a walk over every unit.
  // The only owner a manager has is its physics unit.
  const bool any = static_cast<BaseAIUnitClass*>(owner_)->Grid().AnyApart([&](BaseAIUnitClass* bpu) {
    if (!(bpu->GetSizeClass() & kStaticObstacleClasses) || !bpu->Params().ph_UseInFindWay) return false;
    TBaseRenderUnit* u = bpu->GetOwnerBRU();
    const BRUSphereStruct* s = u ? u->GetMainBSphere() : nullptr;
    return s && near(*s);
  });
  if (!any) return;
  ops->GetBRUList(&candidates_);
  for (TBaseRenderUnit* u : candidates_) {
    // The class first: most units are no static obstacle.
    IBRUPhysicUnit* held = BPUOf(u);
    if (!held || !(held->GetSizeClass() & kStaticObstacleClasses)) continue;
    BaseAIUnitClass* bpu = PhysicUnitOf(u);
    if (!bpu || !(bpu->GetSizeClass() & kStaticObstacleClasses) || !bpu->Params().ph_UseInFindWay) continue;
    const BRUSphereStruct* s = u->GetMainBSphere();
    if (!s || !near(*s)) continue;
    static_.push_back(u);
    if (!IsSubscriber(u)) AddMutualSubscriber(u);
  }
}

// A unit already held counts as success and changes nothing. A new one sets its bit in either
// mode, but is appended to dynamic_ here only outside sequence mode.
bool TPFObjectsManager::AddDynamicObj(TBaseRenderUnit* unit) {
  if (!unit || !unit->GetMainBSphere()) {
    ReportError("TPFObjectsManager.AddDynamicObj : pSphere = nil", "mhl");
    return false;
  }
  uint64_t sequence = 0;
  const uint32_t number = TDynamicObstacleWatch::Instance().Watch(unit, sequence);
  // A number held is the unit's: numbers of units that went were dropped here.
  if (Holds(number)) return true;
  // Take sequences 5 and 9 followed by 7: MakeList fixes the list as 5, 9 before the bit of 7 is
  // set, and 7 is then appended behind them. Made after the bit, the list would already hold 7 and
  // it would be entered twice.
  if (bySequence_ && anyAdded_ && sequence <= lastSequence_) {
    // Out of order: the list is kept as it comes from now on.
    MakeList();
    bySequence_ = false;
  }
  // Number 130 is bit 2 of word 2, so three words are needed.
  if (members_.size() <= number / 64) members_.resize(number / 64 + 1, 0);
  members_[number / 64] |= uint64_t(1) << (number % 64);
  ++count_;
  anyAdded_ = true;
  lastSequence_ = std::max(lastSequence_, sequence);
  if (bySequence_) {
    listStale_ = true;
    return true;
  }
  if (placeOf_.size() <= number) placeOf_.resize(size_t(number) + 1, 0);
  placeOf_[number] = static_cast<uint32_t>(dynamic_.size()) + 1;
  dynamic_.push_back(unit);
  dynamicNumbers_.push_back(number);
  return true;
}

// Walks the membership bits, looks each number up in the watch and sorts by sequence. The sort is
// needed because numbers are reused: a late unit can have a small number.
void TPFObjectsManager::MakeList() {
  struct Held {
    uint64_t sequence;
    uint32_t number;
    TBaseRenderUnit* unit;
  };
  std::vector<Held> held;
  held.reserve(count_);
  const TDynamicObstacleWatch& watch = TDynamicObstacleWatch::Instance();
  // The step bits &= bits - 1 clears the lowest set bit, so a word of binary 10100 yields bits 2
  // and 4 and then ends.
  for (size_t w = 0; w < members_.size(); ++w)
    for (uint64_t bits = members_[w]; bits; bits &= bits - 1) {
      const auto number = static_cast<uint32_t>(w * 64 + size_t(std::countr_zero(bits)));
      uint64_t sequence = 0;
      if (const TBaseRenderUnit* unit = watch.UnitOfNumber(number, sequence))
        held.push_back({sequence, number, const_cast<TBaseRenderUnit*>(unit)});
    }
  std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.sequence < b.sequence; });
  dynamic_.clear();
  dynamicNumbers_.clear();
  // DropDynamic leaves placeOf_ alone in sequence mode, so places from an earlier list must be
  // wiped before new ones are written.
  std::fill(placeOf_.begin(), placeOf_.end(), 0);
  placeOf_.resize(members_.size() * 64, 0);
  for (const Held& h : held) {
    placeOf_[h.number] = static_cast<uint32_t>(dynamic_.size()) + 1;
    dynamic_.push_back(h.unit);
    dynamicNumbers_.push_back(h.number);
  }
  holes_ = 0;
  listStale_ = false;
}

int64_t TPFObjectsManager::PlaceOf(const TBaseRenderUnit* unit, uint32_t number) const {
  if (!unit || number >= placeOf_.size() || placeOf_[number] == 0) return -1;
  const size_t place = placeOf_[number] - 1;
  return dynamic_[place] == unit ? static_cast<int64_t>(place) : -1;
}

bool TPFObjectsManager::HoldsDynamic(TBaseRenderUnit* unit) {
  uint64_t order = 0;
  return DynamicOrder(unit, order);
}

// In sequence mode the order is the sequence, afterwards the place in dynamic_: a unit with
// sequence 40 that is third in the list gives 40 or 2. Orders therefore compare only within one
// manager, and only while its list does not change between the calls.
bool TPFObjectsManager::DynamicOrder(TBaseRenderUnit* unit, uint64_t& order) {
  uint32_t number = 0;
  uint64_t sequence = 0;
  if (!TDynamicObstacleWatch::Instance().NumberOf(unit, number, sequence) || !Holds(number)) return false;
  if (bySequence_) {
    order = sequence;
    return true;
  }
  const int64_t place = PlaceOf(unit, number);
  if (place < 0) return false;
  order = static_cast<uint64_t>(place);
  return true;
}

// A step of 8 words is 64 bytes, a common cache line size, so one prefetch per line is enough.
void TPFObjectsManager::PrefetchMembers() const {
  for (size_t w = 0; w < members_.size(); w += 8) PhPrefetch(&members_[w]);
}

// Takes the number stored in the physics unit and so saves the hash lookup of DynamicOrder, which
// remains the way for a unit without one.
bool TPFObjectsManager::DynamicOrderOf(BaseAIUnitClass* bpu, uint64_t& order) {
  TBaseRenderUnit* unit = bpu->GetOwnerBRU();
  uint32_t number = 0;
  uint64_t sequence = 0;
  if (!unit) return false;
  if (bpu->ObstacleNumber(number, sequence)) {
    // A number still kept by its physics unit belongs to the render unit,
    // and a number held here is always that unit's: no need to look at the
    // list itself.
    if (bySequence_) {
      if (!Holds(number)) return false;
      order = sequence;
      return true;
    }
    if (number >= placeOf_.size() || placeOf_[number] == 0) return false;
    order = placeOf_[number] - 1;
    return true;
  }
  return DynamicOrder(unit, order);
}

// Called when the unit is going away, so the pointer is only compared here and never followed.
void TPFObjectsManager::DropDynamic(TBaseRenderUnit* unit, uint32_t number) {
  if (!Holds(number)) return;
  members_[number / 64] &= ~(uint64_t(1) << (number % 64));
  --count_;
  if (bySequence_) {
    // A list made before is made again when next asked for.
    dynamic_.clear();
    listStale_ = true;
    return;
  }
  const int64_t place = PlaceOf(unit, number);
  if (place < 0) return;
  placeOf_[number] = 0;
  // A null instead of an erase keeps the places of all later units valid and costs constant time.
  dynamic_[size_t(place)] = nullptr;
  ++holes_;
  // Packs when more than half are holes: of 5 entries, 2 holes stay and 3 are packed. Dynamic()
  // packs sooner, so its callers see no nulls.
  if (holes_ * 2 > dynamic_.size()) Pack();
}

// Works in place: to never runs ahead of from, so nothing is overwritten before it is read.
// Numbers move along with their units, and each kept unit's place is rewritten.
void TPFObjectsManager::Pack() {
  size_t to = 0;
  for (size_t from = 0; from < dynamic_.size(); ++from) {
    if (!dynamic_[from]) continue;
    dynamic_[to] = dynamic_[from];
    dynamicNumbers_[to] = dynamicNumbers_[from];
    placeOf_[dynamicNumbers_[to]] = static_cast<uint32_t>(to) + 1;
    ++to;
  }
  dynamic_.resize(to);
  dynamicNumbers_.resize(to);
  holes_ = 0;
}

bool TPFObjectsManager::GetStatic(int32_t i, TBaseRenderUnit*& out) const { return UnitAt(static_, i, out); }
bool TPFObjectsManager::GetDynamic(int32_t i, TBaseRenderUnit*& out) { return UnitAt(Dynamic(), i, out); }
bool TPFObjectsManager::GetStaticSphere(int32_t i, BRUSphereStruct*& out) const { return SphereAt(static_, i, out); }
bool TPFObjectsManager::GetDynamicSphere(int32_t i, BRUSphereStruct*& out) { return SphereAt(Dynamic(), i, out); }

// Clears only static_; dynamic obstacles leave through the watch and DropDynamic.
void TPFObjectsManager::Message(IEngineObject* sender, int32_t code, int32_t param) {
  try {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
      const TEngineObject* gone = sender->GetSelf();
      std::erase_if(static_, [gone](TBaseRenderUnit* u) { return u == gone; });
    }
  } catch (const std::exception&) {
    ReportError("TPFObjectsManager.Message AV", "mhl");
  }
  TEngineObject::Message(sender, code, param);
}

// Undoes the subscriptions while static_ still lists them, and leaves the watch so that no
// DropDynamic reaches a freed manager.
void TPFObjectsManager::Free() {
  for (TBaseRenderUnit* u : static_) RemoveMutualSubscriber(u);
  TDynamicObstacleWatch::Instance().Leave(this);
  static_.clear();
  dynamic_.clear();
  dynamicNumbers_.clear();
  placeOf_.clear();
  members_.clear();
  count_ = 0;
  listStale_ = false;
  holes_ = 0;
  owner_ = nullptr;
  TEngineObject::Free();
}
