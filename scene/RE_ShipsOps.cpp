/*
 * Makes ships under a carrier unit and finds units in lists cached by flag set. A unit that enters
 * a list or joins the created ships is watched through a mutual subscription, so that the message
 * of its end can take its pointer out of them. Lookups try the cached list first and rebuild it
 * after a miss, which lets units added since then be found.
 */
#include "scene/RE_ShipsOps.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Ship.h"

void ShipsOpsClass::Watch(TBaseRenderUnit* unit) {
  // Inserting into the set first spares a known unit the subscriber search.
  if (watched_.insert(unit).second && !IsSubscriber(unit)) AddMutualSubscriber(unit);
}

TBaseRenderUnit* ShipsOpsClass::CreateShip(const std::string& meshName, const std::string& unitName) {
  auto* ship = TBaseRenderUnit::Create<ShipClass>(carrier_);
  ship->LoadShip(meshName, unitName, nullptr);
  if (carrier_) carrier_->AddChild(ship);
  AddCreatedShip(ship);
  return ship;
}

void ShipsOpsClass::AddCreatedShip(TBaseRenderUnit* ship) {
  if (!ship || std::find(created_.begin(), created_.end(), ship) != created_.end()) return;
  created_.push_back(ship);
  Watch(ship);
}

std::vector<TBaseRenderUnit*> ShipsOpsClass::ListShips(uint64_t flags) {
  std::vector<TBaseRenderUnit*> list = carrier_ ? carrier_->ListUnitsWithFlags(flags) : std::vector<TBaseRenderUnit*>{};
  for (TBaseRenderUnit* u : list) Watch(u);
  return list;
}

const std::vector<TBaseRenderUnit*>& ShipsOpsClass::GetShips(uint64_t flags) {
  // The returned reference points into the map: dropping this entry or calling ClearCache ends it,
  // and the end of a listed unit shortens the list in place.
  auto it = cached_.find(flags);
  if (it == cached_.end()) it = cached_.emplace(flags, ListShips(flags)).first;
  return it->second;
}

void ShipsOpsClass::ClearCache() { cached_.clear(); }

TBaseRenderUnit* ShipsOpsClass::Find(const std::string& text, bool part) {
  const std::string lower = LowerCase(text);
  for (TBaseRenderUnit* u : GetShips(kShipLookupFlags)) {
    if (u->_Is(BRU_UNDEFINED)) continue;
    const std::string id = LowerCase(u->strID);
    if (part ? id.find(lower) != std::string::npos : id == lower) return u;
  }
  // A miss may only mean that the list is old, so it is rebuilt. This second pass compares the
  // case as given.
  cached_.erase(kShipLookupFlags);
  for (TBaseRenderUnit* u : GetShips(kShipLookupFlags)) {
    if (u->_Is(BRU_UNDEFINED)) continue;
    if (part ? u->strID.find(text) != std::string::npos : u->strID == text) return u;
  }
  return nullptr;
}

TBaseRenderUnit* ShipsOpsClass::FindByStrID(const std::string& text) { return Find(text, false); }
TBaseRenderUnit* ShipsOpsClass::FindByStrIDPart(const std::string& text) { return Find(text, true); }

bool ShipsOpsClass::FindShipBRU(TBaseRenderUnit*& unit) {
  if (!unit) {
    ReportError("ShipsOpsClass.FindShipBRU: _shipBRU=nil", "mhl");
    return false;
  }
  auto contains = [&](const std::vector<TBaseRenderUnit*>& list) {
    return std::find(list.begin(), list.end(), unit) != list.end();
  };
  // The pointer is looked up before it is dereferenced, because the caller may hold a unit that is
  // already gone.
  if (contains(GetShips(kShipLookupFlags)) && !unit->_Is(BRU_UNDEFINED | BRU_MARKEDFORRELEASE)) return true;
  cached_.erase(kShipLookupFlags);
  if (contains(GetShips(kShipLookupFlags))) {
    if (unit->_Is(BRU_UNDEFINED)) {
      ReportError("ShipsOpsClass.FindShipBRU: _shipBRU._Is(BRU_UNDEFINED)", "mhl");
      return false;
    }
    if (!unit->_Is(BRU_MARKEDFORRELEASE)) return true;
  }
  unit = nullptr;
  return false;
}

void ShipsOpsClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    TEngineObject* self = sender->GetSelf();
    auto same = [self](TBaseRenderUnit* u) { return u == self; };
    std::erase_if(created_, same);
    for (auto& [flags, list] : cached_) std::erase_if(list, same);
    // The address has to leave the set too, or a later unit at the same address would count as
    // watched and get no subscription.
    watched_.erase(self);
  }
  TEngineObject::Message(sender, code, param);
}

ShipsOpsClass* RootShipsOps() {
  GameOpsClass* root = GameOpsOf(EngineRoot());
  return root ? root->GetShipsOps() : nullptr;
}
