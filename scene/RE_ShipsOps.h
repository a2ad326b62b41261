// The ship units under a carrier unit: the ships created there and a cached
// list of the subtree's units with given flags. Units that go leave both
// lists. (Making ships from meshes comes with the ship render unit.)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"

class TBaseRenderUnit;

class ShipsOpsClass : public TEngineObject {
 public:
  explicit ShipsOpsClass(TBaseRenderUnit* carrier) : carrier_(carrier) {}
  const char* ClassName() const override { return "ShipsOpsClass"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

  // A ship made under the carrier joins the created ships (once).
  void AddCreatedShip(TBaseRenderUnit* ship);
  const std::vector<TBaseRenderUnit*>& GetCreatedShips() const { return created_; }
  // The cached list of the carrier's subtree units with any of the flags,
  // built on the first call after ClearCache; later calls get it whatever they pass.
  const std::vector<TBaseRenderUnit*>& GetShips(uint64_t flags);
  void ClearCache();

 private:
  void Watch(TBaseRenderUnit* unit);

  TBaseRenderUnit* carrier_;
  std::vector<TBaseRenderUnit*> created_, cached_;
  bool cacheBuilt_ = false;
};

// The ship units of the engine root's game ops; null before the root has them.
ShipsOpsClass* RootShipsOps();
// The ship under the engine root whose object name (strID) is name; null when none.
TBaseRenderUnit* FindBRUByName(const std::string& name);
