// The obstacle lists of an NPC steering model: static obstacles (big ships
// and fields near the unit, rebuilt after the unit has moved more than twice
// its top speed) and dynamic obstacles (other NPC ships, registered once).
// The manager subscribes to every static obstacle it holds; the dynamic ones
// are watched once for all managers (every ship may be an obstacle of every
// other), so one that goes away leaves every list at once. Each dynamic
// obstacle has a small dense number while it lives; a manager finds a unit's
// place in its list through that number in constant time. Each also has a
// sequence (the serial of its physics unit, later units larger): while a
// manager's units came in the order of their sequences, as they do when
// ships register each other as they are made, the sequence is their order
// in the list, and the manager keeps only one bit per number (the list is
// made when asked for). A manager whose units came in another order keeps
// the list itself from then on.
#pragma once
#include <cstdint>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class BaseAIUnitClass;
class IOwnerPhObj;
class TBaseRenderUnit;
struct BRUSphereStruct;
struct TShipPhysicParams;

// A new serial for a physics unit or an obstacle without one: each larger
// than the last.
uint64_t NextObstacleSerial();

class TPFObjectsManager : public TEngineObject {
 public:
  // Owner and record are borrowed from the physics unit; the refresh
  // distance is fixed here from the record's ph_MaxVelocity.
  TPFObjectsManager(IOwnerPhObj* owner, TShipPhysicParams* params, float refreshFactor = 2.0f);
  const char* ClassName() const override { return "TPFObjectsManager"; }
  // A subscribed obstacle that goes away leaves both lists.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  // The owner's position; the static list is rebuilt when it lies farther
  // than the refresh distance from the last rebuild.
  void UpdatePosition(const D3DXVECTOR3& position);
  // Appends a unit with a main bounding sphere once; false (reported) without one.
  bool AddDynamicObj(TBaseRenderUnit* unit);
  bool HoldsDynamic(TBaseRenderUnit* unit);
  // The order of a dynamic obstacle in the list (later ones larger, not
  // always its index); false for a unit not in the list.
  bool DynamicOrder(TBaseRenderUnit* unit, uint64_t& order);
  // The same for the render unit of a physics unit.
  bool DynamicOrderOf(BaseAIUnitClass* bpu, uint64_t& order);
  // Brings the membership bits that DynamicOrderOf reads into the cache.
  void PrefetchMembers() const;
  // A dynamic obstacle has gone: it leaves the list (the watch of every
  // dynamic obstacle calls this).
  void DropDynamic(TBaseRenderUnit* unit, uint32_t number);

  int32_t StaticCount() const { return static_cast<int32_t>(static_.size()); }
  int32_t DynamicCount() const { return static_cast<int32_t>(count_); }
  // False when i is past the end (or, for spheres, the unit has none).
  bool GetStatic(int32_t i, TBaseRenderUnit*& out) const;
  bool GetDynamic(int32_t i, TBaseRenderUnit*& out);
  bool GetStaticSphere(int32_t i, BRUSphereStruct*& out) const;
  bool GetDynamicSphere(int32_t i, BRUSphereStruct*& out);
  // The lists as the avoidance walks them. Dynamic obstacles come and go
  // through AddDynamicObj and their own end; the dynamic list stays true
  // until the next of those.
  std::vector<TBaseRenderUnit*>& Static() { return static_; }
  const std::vector<TBaseRenderUnit*>& Dynamic() {
    if (bySequence_ && listStale_) MakeList();
    if (holes_) Pack();
    return dynamic_;
  }
  float RefreshDistance() const { return refreshDistance_; }
  const D3DXVECTOR3& LastRefreshPosition() const { return lastRefresh_; }

 protected:
  ~TPFObjectsManager() override = default;

 private:
  void RebuildStatic();
  // Closes the holes gone obstacles left in dynamic_, keeping the order.
  void Pack();
  // Makes dynamic_, dynamicNumbers_ and placeOf_ from the held numbers in
  // the order of their sequences.
  void MakeList();
  // The place of the unit with the number in dynamic_, or -1.
  int64_t PlaceOf(const TBaseRenderUnit* unit, uint32_t number) const;
  bool Holds(uint32_t number) const {
    return number / 64 < members_.size() && (members_[number / 64] >> (number % 64) & 1u) != 0;
  }

  std::vector<TBaseRenderUnit*> static_;
  // In the order they came; a gone obstacle leaves a null until the next
  // Pack. While bySequence_, made when asked for (listStale_ tells when).
  std::vector<TBaseRenderUnit*> dynamic_;
  bool listStale_ = false;
  size_t count_ = 0;
  std::vector<uint32_t> dynamicNumbers_;  // the number of each unit of dynamic_
  // By obstacle number: 1 + the unit's place in dynamic_, 0 for none
  // (kept only when not bySequence_).
  std::vector<uint32_t> placeOf_;
  // By obstacle number: one bit for each unit of dynamic_.
  std::vector<uint64_t> members_;
  // Whether dynamic_ is in the order of its units' sequences, and the last sequence added.
  bool bySequence_ = true;
  bool anyAdded_ = false;
  uint64_t lastSequence_ = 0;
  size_t holes_ = 0;
  // This manager's place in the watch's list of managers.
  uint32_t watchSlot_ = 0;
  friend class TDynamicObstacleWatch;
  TShipPhysicParams* params_;
  IOwnerPhObj* owner_;
  float refreshFactor_;
  D3DXVECTOR3 lastRefresh_{0, 0, 0};
  float refreshDistanceSq_;
  float refreshDistance_;
  D3DXVECTOR3 position_{0, 0, 0};
  // Reused by every rebuild.
  std::vector<TBaseRenderUnit*> candidates_, previous_;
};
