// The ship units under a carrier unit: ships made there from the mesh table,
// cached lists of the subtree's units by flag set, and lookups by string
// identity. Units that go leave every list.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"

// The flags of the units the lookups search: turrets, ships and ship parts.
constexpr uint64_t kShipLookupFlags = BRU_TURRET | BRU_SHIP | BRU_SHIPPART;

class ShipsOpsClass : public TEngineObject, public IShipsOps {
 public:
  explicit ShipsOpsClass(TBaseRenderUnit* carrier) : carrier_(carrier) {}
  const char* ClassName() const override { return "ShipsOpsClass"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

  // A `ShipClass` under the carrier loaded from the mesh entry (no ship
  // config), its child and one of the created ships.
  TBaseRenderUnit* CreateShip(const std::string& meshName, const std::string& unitName) override;
  // A ship made under the carrier joins the created ships (once).
  void AddCreatedShip(TBaseRenderUnit* ship);
  const std::vector<TBaseRenderUnit*>& GetCreatedShips() const { return created_; }
  // The cached list of the carrier's subtree units with any of the flags,
  // one list per flag set, built on its first call after ClearCache.
  const std::vector<TBaseRenderUnit*>& GetShips(uint64_t flags);
  // A new list of the units with any of the flags.
  std::vector<TBaseRenderUnit*> ListShips(uint64_t flags);
  void ClearCache();

  TBaseRenderUnit* FindByStrID(const std::string& text) override;
  TBaseRenderUnit* FindByStrIDPart(const std::string& text) override;
  // Whether the unit is still a live unit of the carrier's ship list; a unit
  // marked for release or gone is cleared. No unit is reported.
  bool FindShipBRU(TBaseRenderUnit*& unit);

 private:
  void Watch(TBaseRenderUnit* unit);
  // Ignoring case in the cached list, then as `exact` tells in a rebuilt one.
  TBaseRenderUnit* Find(const std::string& text, bool part);

  TBaseRenderUnit* carrier_;
  std::vector<TBaseRenderUnit*> created_;
  std::map<uint64_t, std::vector<TBaseRenderUnit*>> cached_;
  // The units subscribed to, so that a listing checks each in constant time.
  std::unordered_set<const TEngineObject*> watched_;
};

// The ship units of the engine root's game ops; null before the root has them.
ShipsOpsClass* RootShipsOps();
