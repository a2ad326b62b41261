// The obstacle lists of an NPC steering model: static obstacles (big ships
// and fields near the unit, rebuilt after the unit has moved more than twice
// its top speed) and dynamic obstacles (other NPC ships, registered once).
// The manager subscribes to every obstacle it holds, so one that goes away
// leaves both lists at once.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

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

  int32_t StaticCount() const { return static_cast<int32_t>(static_.size()); }
  int32_t DynamicCount() const { return static_cast<int32_t>(dynamic_.size()); }
  // False when i is past the end (or, for spheres, the unit has none).
  bool GetStatic(int32_t i, TBaseRenderUnit*& out) const;
  bool GetDynamic(int32_t i, TBaseRenderUnit*& out) const;
  bool GetStaticSphere(int32_t i, BRUSphereStruct*& out) const;
  bool GetDynamicSphere(int32_t i, BRUSphereStruct*& out) const;
  // The lists as the avoidance walks them. Dynamic obstacles come and go
  // through AddDynamicObj and their own end.
  std::vector<TBaseRenderUnit*>& Static() { return static_; }
  const std::vector<TBaseRenderUnit*>& Dynamic() const { return dynamic_; }
  float RefreshDistance() const { return refreshDistance_; }
  const D3DXVECTOR3& LastRefreshPosition() const { return lastRefresh_; }

 protected:
  ~TPFObjectsManager() override = default;

 private:
  void RebuildStatic();
  // Drops the subscription unless the unit is still in the other list.
  void Forget(TBaseRenderUnit* unit);

  std::vector<TBaseRenderUnit*> static_, dynamic_;
  // Each dynamic obstacle's place in the order of dynamic_.
  std::unordered_map<TBaseRenderUnit*, uint64_t> dynamicOrder_;
  uint64_t nextOrder_ = 0;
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
