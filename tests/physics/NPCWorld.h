// A small world for the NPC tests: ships under the engine root (with the
// scene's makers, as start-up registers them), each with a physics unit made
// from a mesh type's values and named by its object name.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysic.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_ShipsOps.h"
#include "PhysicsTestSupport.h"

namespace phtest {

inline std::vector<std::pair<std::string, std::string>> With(std::vector<std::pair<std::string, std::string>> values,
                                                             const std::vector<std::pair<std::string, std::string>>& more) {
  for (const auto& [k, v] : more) {
    bool set = false;
    for (auto& [k2, v2] : values)
      if (k2 == k) v2 = v, set = true;
    if (!set) values.emplace_back(k, v);
  }
  return values;
}

class NPCWorld {
 public:
  NPCWorld() {
    root_ = new TEngineClass();
    EngineRoot() = root_;
  }
  ~NPCWorld() {
    for (BaseAIUnitClass* u : units_)
      if (u) u->Free();
    for (TBaseRenderUnit* r : renderUnits_)
      if (r) r->MarkForRelease();
    root_->CleanAndRemoveZeroElementsFromChildsBRUList();
    DestroyManager().Process();
    EngineRoot() = nullptr;
    root_->Free();
    DestroyManager().Process();
    for (TBaseGameObject* t : types_) t->FreeSubtree();
  }
  // A ship of bounding radius 20 named name (its object name) at p.
  BaseAIUnitClass* Ship(const std::string& name, const D3DXVECTOR3& p,
                        const std::vector<std::pair<std::string, std::string>>& values = ShipValues()) {
    JetUnit* r = TBaseRenderUnit::Create<JetUnit>(root_);
    r->_Include(BRU_SHIP);
    r->strID = name;
    r->boxMin = D3DXVECTOR3(-20, 0, 0);
    r->boxMax = D3DXVECTOR3(20, 0, 0);
    root_->AddChild(r);
    r->GetMainBSphere()->worldCenter = p;
    renderUnits_.push_back(r);
    TBaseGameObjectList* type = MakeMeshType(name, values);
    types_.push_back(type);
    auto* config = new PhConfigObjClass(type, r);
    auto* unit = new BaseAIUnitClass(r, config);
    config->Free();
    unit->SetPosition(p);
    units_.push_back(unit);
    EndFrame();
    return unit;
  }
  // Frees a ship and its render unit at once (as a destroyed object).
  void Destroy(BaseAIUnitClass* u) {
    for (size_t i = 0; i < units_.size(); ++i)
      if (units_[i] == u) {
        TBaseRenderUnit* r = renderUnits_[i];
        u->Free();
        units_[i] = nullptr;
        r->MarkForRelease();
        root_->CleanAndRemoveZeroElementsFromChildsBRUList();
        DestroyManager().Process();
        renderUnits_[i] = nullptr;
      }
  }
  // One physics step of every ship; the scene then places their spheres.
  void Step(float ms) {
    for (BaseAIUnitClass* u : units_)
      if (u) u->Tick(ms);
    for (size_t i = 0; i < units_.size(); ++i)
      if (units_[i]) renderUnits_[i]->GetMainBSphere()->worldCenter = units_[i]->GetPosition();
    EndFrame();
  }
  // A rendered frame ends: the root's cached ship list is dropped.
  void EndFrame() { RootShipsOps()->ClearCache(); }
  TBaseRenderUnit* UnitOf(BaseAIUnitClass* u) { return u->GetOwnerBRU(); }
  TEngineClass* Root() { return root_; }

 private:
  SceneMakers makers_;
  TEngineClass* root_;
  std::vector<BaseAIUnitClass*> units_;
  std::vector<TBaseRenderUnit*> renderUnits_;
  std::vector<TBaseGameObject*> types_;
};

}  // namespace phtest
