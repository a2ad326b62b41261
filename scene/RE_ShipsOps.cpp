#include "scene/RE_ShipsOps.h"

#include <algorithm>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"

void ShipsOpsClass::Watch(TBaseRenderUnit* unit) {
  if (!IsSubscriber(unit)) AddMutualSubscriber(unit);
}

void ShipsOpsClass::AddCreatedShip(TBaseRenderUnit* ship) {
  if (!ship || std::find(created_.begin(), created_.end(), ship) != created_.end()) return;
  created_.push_back(ship);
  Watch(ship);
}

const std::vector<TBaseRenderUnit*>& ShipsOpsClass::GetShips(uint64_t flags) {
  if (!cacheBuilt_ && carrier_) {
    cached_ = carrier_->ListUnitsWithFlags(flags);
    for (TBaseRenderUnit* u : cached_) Watch(u);
    cacheBuilt_ = true;
  }
  return cached_;
}

void ShipsOpsClass::ClearCache() {
  cached_.clear();
  cacheBuilt_ = false;
}

void ShipsOpsClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    TEngineObject* self = sender->GetSelf();
    std::erase_if(created_, [self](TBaseRenderUnit* u) { return u == self; });
    std::erase_if(cached_, [self](TBaseRenderUnit* u) { return u == self; });
  }
  TEngineObject::Message(sender, code, param);
}

ShipsOpsClass* RootShipsOps() {
  GameOpsClass* root = GameOpsOf(EngineRoot());
  return root ? root->GetShipsOps() : nullptr;
}

TBaseRenderUnit* FindBRUByName(const std::string& name) {
  ShipsOpsClass* ships = RootShipsOps();
  if (!ships || name.empty()) return nullptr;
  for (TBaseRenderUnit* u : ships->GetCreatedShips())
    if (u->strID == name) return u;
  for (TBaseRenderUnit* u : ships->GetShips(BRU_SHIP))
    if (u->strID == name) return u;
  return nullptr;
}
