#include "physics/PE_PFObjects.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_PhysicParams.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_PhysicsOps.h"

namespace {

// Big ships and both kinds of field are static obstacles.
constexpr int32_t kStaticObstacleClasses = kPhClassBig | kPhClassField | kPhClassFieldNoCollision;

bool Holds(const std::vector<TBaseRenderUnit*>& list, const TEngineObject* unit) {
  return std::find(list.begin(), list.end(), unit) != list.end();
}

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

TPFObjectsManager::TPFObjectsManager(IOwnerPhObj* owner, TShipPhysicParams* params, float refreshFactor)
    : params_(params), owner_(owner), refreshFactor_(refreshFactor) {
  refreshDistance_ = refreshFactor_ * params_->ph_MaxVelocity;
  refreshDistanceSq_ = refreshDistance_ * refreshDistance_;
}

void TPFObjectsManager::UpdatePosition(const D3DXVECTOR3& position) {
  position_ = position;
  const D3DXVECTOR3 moved = position_ - lastRefresh_;
  if (D3DXVec3LengthSq(&moved) > refreshDistanceSq_) RebuildStatic();
}

void TPFObjectsManager::RebuildStatic() {
  // 1. A new refresh point and an empty list.
  lastRefresh_ = position_;
  previous_.assign(static_.begin(), static_.end());
  static_.clear();
  for (TBaseRenderUnit* u : previous_) Forget(u);
  // 2-4. The ships near enough that are big or fields and take part in path finding.
  TBaseRenderUnit* own = owner_->GetOwnerBRU();
  PhysicOpsClass* ops = PhysicOpsOf(own);
  if (!ops) return;
  ops->GetBRUList(&candidates_);
  const BRUSphereStruct* ownSphere = owner_->GetCachedSphere();
  const float ownRadius = ownSphere ? ownSphere->worldRadius : 0.0f;
  for (TBaseRenderUnit* u : candidates_) {
    BaseAIUnitClass* bpu = PhysicUnitOf(u);
    if (!bpu || !(bpu->GetSizeClass() & kStaticObstacleClasses) || !bpu->Params().ph_UseInFindWay) continue;
    const BRUSphereStruct* s = u->GetMainBSphere();
    if (!s) continue;
    const D3DXVECTOR3 d = s->worldCenter - lastRefresh_;
    const float reach = s->worldRadius + ownRadius + refreshDistance_;
    if (D3DXVec3LengthSq(&d) >= reach * reach) continue;
    static_.push_back(u);
    if (!IsSubscriber(u)) AddMutualSubscriber(u);
  }
}

bool TPFObjectsManager::AddDynamicObj(TBaseRenderUnit* unit) {
  if (!unit || !unit->GetMainBSphere()) {
    ReportError("TPFObjectsManager.AddDynamicObj : pSphere = nil", "mhl");
    return false;
  }
  if (!dynamicOrder_.try_emplace(unit, nextOrder_).second) return true;
  ++nextOrder_;
  dynamic_.push_back(unit);
  // The manager subscribes to exactly the units of its two lists.
  if (!Holds(static_, unit)) AddMutualSubscriber(unit);
  return true;
}

bool TPFObjectsManager::HoldsDynamic(TBaseRenderUnit* unit) { return dynamicOrder_.contains(unit); }

bool TPFObjectsManager::DynamicOrder(TBaseRenderUnit* unit, uint64_t& order) {
  const auto it = dynamicOrder_.find(unit);
  if (it == dynamicOrder_.end()) return false;
  order = it->second;
  return true;
}

void TPFObjectsManager::Forget(TBaseRenderUnit* unit) {
  if (!Holds(static_, unit) && !HoldsDynamic(unit)) RemoveMutualSubscriber(unit);
}

bool TPFObjectsManager::GetStatic(int32_t i, TBaseRenderUnit*& out) const { return UnitAt(static_, i, out); }
bool TPFObjectsManager::GetDynamic(int32_t i, TBaseRenderUnit*& out) const { return UnitAt(dynamic_, i, out); }
bool TPFObjectsManager::GetStaticSphere(int32_t i, BRUSphereStruct*& out) const { return SphereAt(static_, i, out); }
bool TPFObjectsManager::GetDynamicSphere(int32_t i, BRUSphereStruct*& out) const {
  return SphereAt(dynamic_, i, out);
}

void TPFObjectsManager::Message(IEngineObject* sender, int32_t code, int32_t param) {
  try {
    if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
      const TEngineObject* gone = sender->GetSelf();
      std::erase_if(static_, [gone](TBaseRenderUnit* u) { return u == gone; });
      if (const auto it = std::find(dynamic_.begin(), dynamic_.end(), gone); it != dynamic_.end()) {
        dynamicOrder_.erase(*it);
        dynamic_.erase(it);
      }
    }
  } catch (const std::exception&) {
    ReportError("TPFObjectsManager.Message AV", "mhl");
  }
  TEngineObject::Message(sender, code, param);
}

void TPFObjectsManager::Free() {
  for (TBaseRenderUnit* u : static_) RemoveMutualSubscriber(u);
  for (TBaseRenderUnit* u : dynamic_) RemoveMutualSubscriber(u);
  static_.clear();
  dynamic_.clear();
  dynamicOrder_.clear();
  owner_ = nullptr;
  TEngineObject::Free();
}
