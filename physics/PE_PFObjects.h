// The obstacle lists of an NPC steering model: static obstacles (big ships
// and fields near the unit, rebuilt after the unit has moved more than twice
// its top speed) and dynamic obstacles (other NPC ships, registered once).
// The manager subscribes to every static obstacle it holds; the dynamic ones
// are watched once for all managers (every ship may be an obstacle of every
// other), so one that goes away leaves every list at once. Each dynamic
// obstacle has a small dense number while it lives; a manager finds a unit's
// place in its list through that number in constant time.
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
  // The place of a dynamic obstacle in the list's order (later ones larger);
  // false for a unit not in the list.
  bool DynamicOrder(TBaseRenderUnit* unit, uint64_t& order);
  // The same for the render unit of a physics unit.
  bool DynamicOrderOf(BaseAIUnitClass* bpu, uint64_t& order);
  // A dynamic obstacle has gone: it leaves the list (the watch of every
  // dynamic obstacle calls this).
  void DropDynamic(TBaseRenderUnit* unit, uint32_t number);

  int32_t StaticCount() const { return static_cast<int32_t>(static_.size()); }
  int32_t DynamicCount() const { return static_cast<int32_t>(dynamic_.size() - holes_); }
  // False when i is past the end (or, for spheres, the unit has none).
  bool GetStatic(int32_t i, TBaseRenderUnit*& out) const;
  bool GetDynamic(int32_t i, TBaseRenderUnit*& out);
  bool GetStaticSphere(int32_t i, BRUSphereStruct*& out) const;
  bool GetDynamicSphere(int32_t i, BRUSphereStruct*& out);
  // The lists as the avoidance walks them. Dynamic obstacles come and go
  // through AddDynamicObj and their own end.
  std::vector<TBaseRenderUnit*>& Static() { return static_; }
  const std::vector<TBaseRenderUnit*>& Dynamic() {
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
  // The place of the unit with the number in dynamic_, or -1.
  int64_t PlaceOf(const TBaseRenderUnit* unit, uint32_t number) const;

  std::vector<TBaseRenderUnit*> static_;
  // In the order they came; a gone obstacle leaves a null until the next Pack.
  std::vector<TBaseRenderUnit*> dynamic_;
  std::vector<uint32_t> dynamicNumbers_;  // the number of each unit of dynamic_
  // By obstacle number: 1 + the unit's place in dynamic_, 0 for none.
  std::vector<uint32_t> placeOf_;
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
