// Helpers: named attachment points of a render unit (muzzles, nozzles,
// sound sources, slots) kept in a container child the unit makes on first
// use. Universal helpers are the same with a radius, made from a model's
// universal helper records. Names are matched ignoring case. Containers drop
// the parent's scale: helpers follow position and orientation only.
#pragma once
#include <string>

#include "render/RE_BaseRenderUnit.h"

class HelperClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(HelperClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void RenderInList(uint16_t layer, uint16_t pass) override;
  // The helper name gets the prefix "_deleted", so the old name finds it no more.
  void MarkForRelease() override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  bool GetBPU(IBRUPhysicUnit*& out) const override;
  void GetScreenPosition(D3DXVECTOR3& out) const override;

  const std::string& GetHelperName() const { return helperName_; }
  void SetHelperName(const std::string& name) { helperName_ = name; }
  // The nearest ancestor carrying BRU_SHIP; false when none.
  bool GetParentShip(TBaseRenderUnit*& out) const;

 private:
  std::string helperName_;
};

// A universal helper: its radius is the unit's bounding-sphere radius.
class UniHelperClass : public HelperClass {
 public:
  VL_BRU_CLASS(UniHelperClass)
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void SetRadius(float r) { helperRadius_ = r; }
  float GetHelperRadius() const { return helperRadius_; }

 private:
  float helperRadius_ = 0;
};

// The container of a unit's helpers (its children are the helpers).
class HelpersContainerClass : public TBaseRenderUnit, public IBRUHelpersContainer {
 public:
  VL_BRU_CLASS(HelpersContainerClass)
  void Init(TBaseRenderUnit* parent) override;
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  void RenderInList(uint16_t layer, uint16_t pass) override;

  bool FindHelper(const std::string& name, TBaseRenderUnit*& out) { return Get(name, out); }
  // A new helper "<name>_<id>" found by name, at the position, transformed at once.
  TBaseRenderUnit* AddHelper(const std::string& name, const D3DXVECTOR3& position) { return Add(name, position, 0); }
  // The world position of the named helper; a missing one is reported ("mhl").
  void GetWHelper(const std::string& name, D3DXVECTOR3& out);
  void RemoveHelper(const std::string& name) { Remove(name); }

  // IBRUHelpersContainer.
  TBaseRenderUnit* Add(const std::string& name, const D3DXVECTOR3& position, float radius) override;
  // The model's helpers at their rest positions; one whose model object of
  // the same name has a track plays it (SetKeyAnimationFromCM). The tracks
  // stay the tree's: it must outlive the helpers.
  void AddFromCM(CMTreeClass* tree) override;
  bool Get(const std::string& name, TBaseRenderUnit*& out) override;
  bool GetByIndex(int32_t index, TBaseRenderUnit*& out) override { return GetChild(index, out); }
  void GetWorldMatrix(const std::string& name, D3DXMATRIX& out) override;
  void Remove(const std::string& name) override;
  bool FindByRef(TBaseRenderUnit* ref) override;
  void MarkWithLamps(float size) override;

 protected:
  // The texts of the failure reports.
  virtual const char* WorldLookupText() const { return "HelpersContainerClass.GetWHelper"; }
  virtual std::string RemoveText() const { return "HelpersContainerClass.RemoveHelper: not GetHelper(_func,helper): "; }
};

// The container of a unit's universal helpers.
class UHelpersContainerClass : public HelpersContainerClass {
 public:
  VL_BRU_CLASS(UHelpersContainerClass)
  void Init(TBaseRenderUnit* parent) override;

  bool FindUHelper(const std::string& name, TBaseRenderUnit*& out) { return Get(name, out); }
  bool GetUHelperByIndex(int32_t index, TBaseRenderUnit*& out) { return GetByIndex(index, out); }
  // A new universal helper named exactly <name> with the radius.
  TBaseRenderUnit* AddUHelper(const std::string& name, const D3DXVECTOR3& position, float radius) {
    return Add(name, position, radius);
  }
  void GetWUHelper(const std::string& name, D3DXVECTOR3& out) { GetWHelper(name, out); }
  void RemoveUHelper(const std::string& name) { Remove(name); }

  TBaseRenderUnit* Add(const std::string& name, const D3DXVECTOR3& position, float radius) override;
  void AddFromCM(CMTreeClass* tree) override;

 protected:
  const char* WorldLookupText() const override { return "UHelpersContainerClass.GetWUHelper"; }
  std::string RemoveText() const override {
    return "UHelpersContainerClass.RemoveUHelper: not GetUHelper(_func,uhelper): ";
  }
};

// The number of live helpers.
int32_t& LiveHelperCount();
// Registers the helper containers as the render units' makers.
void RegisterHelperMakers();
