// Locations of a planet system: render units loaded from their own model
// files, never drawn themselves, carrying the named and universal helpers
// the game world places ships by, and helpers named "fog:<template>NN" that
// spawn fog effects. The planet system is the location that owns the
// environment (sky, stars, suns, planets).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class CMTreeClass;
class TEnvironmentClass;

// Location kinds (bits of the 64-bit kind set).
constexpr uint64_t WE_KIND_LOCATION = 0x1, WE_KIND_PLANETSYSTEM = 0x2;

class WELocationClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(WELocationClass)
  void Init(TBaseRenderUnit* parent) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;
  void Tick(float) override {}

  // Loads the model (a tree of its own, not cached), takes its name, its
  // spheres and helpers, and places itself under its parent.
  virtual void LoadFromFile(const std::string& file);
  // Spawns the fog effects of the "fog:" universal helpers on the render root.
  void CreateFog();
  void ClearFog();
  // True for the location itself and its direct children; a nil unit is reported.
  bool FindInChilds(TBaseRenderUnit* unit);
  // ORs bits into the kind; reported when the unit carries flags.
  void IncludeKind(uint32_t low, uint32_t high);
  uint64_t Kind() const { return kind_; }
  CMTreeClass* Tree() const { return tree_.get(); }
  const std::vector<TBaseRenderUnit*>* FogList() const { return fog_.get(); }

 private:
  uint64_t kind_ = 0;
  std::shared_ptr<CMTreeClass> tree_;
  std::unique_ptr<std::vector<TBaseRenderUnit*>> fog_;
};

class WEPlanetSystemClass : public WELocationClass {
 public:
  VL_BRU_CLASS(WEPlanetSystemClass)
  void Init(TBaseRenderUnit* parent) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;
  void Tick(float) override {}
  // Reloads the textures, then loads as a location.
  void LoadFromFile(const std::string& file) override;
  // A new environment from the file, a child of the render root; the old one
  // is marked for release and renamed "Environment_DEAD".
  TEnvironmentClass* CreateEnvironment(const std::string& file);
  // The environment (its render layer set to 1), null when none.
  TEnvironmentClass* GetEnvironment();

 private:
  void DropEnvironment();
  TEnvironmentClass* environment_ = nullptr;
};
