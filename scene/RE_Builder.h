// The render unit builder: turns one entry of the Lua `mesh` table and its
// model into the parts of a scene object, step by step as its flags say
// (level-of-detail list or one base object, helpers, nozzles, engine sounds,
// shield, sky fog, physics geometry, bounding spheres and their tree, rays
// with their cannons, flares and lamps, defect template, rings, the
// additional sub-objects).
// Also the model pre-cache behind `engine_AddMeshToCache`/`engine_clearCache`.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"

class CMTreeClass;
class TBaseRenderUnit;
struct TBRUEnvironmentView;

// Builder flags.
enum : uint32_t {
  BRUB_CM_SPHERES = 1,
  BRUB_HELPERS = 2,
  BRUB_NOZZLES = 4,
  BRUB_CREATE_LODS = 8,
  BRUB_SHIELD = 16,
  BRUB_SKY_FOG = 32,
  BRUB_ENGINE_SOUNDS = 64,
  BRUB_SPHERE_TREE = 128,
  BRUB_FLARES = 256,
  BRUB_LAMPS = 512,
  BRUB_SUBOBJECTS = 1024,
  BRUB_LOWPOLY = 2048,
  BRUB_CREATE_BASE = 4096,
};
// Ships take every flag below BRUB_CREATE_BASE; wings the base object and five more.
constexpr uint32_t kShipBuildFlags = 4095, kWingBuildFlags = 5219;

// What a ship's builder is told beyond the mesh entry.
class ShipConfigClass {
 public:
  void SetEngineSound(bool on) { engineSound_ = on; }
  bool GetEngineSound() const { return engineSound_; }

 private:
  bool engineSound_ = true;
};

// One ring of a mesh entry's "cylinders" list.
struct MeshCylinder {
  std::string mesh, frequency, type, onshipObject;
};
// One group of a mesh entry's "rays": its key and ray names.
struct MeshRayGroup {
  std::string name;
  std::vector<std::string> rays;
};
// The values of a `mesh` table entry the builder reads (texts as Lua gives them).
// One element of an entry's "flares": a lamp at a light of the model.
struct MeshFlare {
  // textureInterface: the handle text of the texture loaded for the flare.
  std::string maxPointName, texture, textureInterface, animation;
  float phase = 0, dynamic = 0, frequency = 0, size = 0;
};
// One element of an entry's "nozzles": a jet and a glow at a helper.
struct MeshNozzle {
  std::string helperName, fxName, texture, color;
  float size = 0, percents = 0, frequency = 0;
};
struct MeshEntry {
  bool found = false;
  std::string path, name, shield, defect;
  std::vector<std::string> helperSounds;
  std::vector<MeshCylinder> cylinders;
  std::vector<MeshRayGroup> rays;
  std::vector<MeshFlare> flares;
  std::vector<MeshNozzle> nozzles;
};
MeshEntry ReadMeshEntry(const std::string& meshName);

class BRUBuilderClass : public TEngineObject {
 public:
  BRUBuilderClass(TBaseRenderUnit* unit, uint32_t flags, std::string meshName, std::string unitName);
  const char* ClassName() const override { return "BRUBuilderClass"; }
  // The builder owns the config from now on (null for none).
  void SetShipConfig(ShipConfigClass* config) { config_.reset(config); }
  void Build();
  bool IsFlagSet(uint32_t flag) const { return (flags_ & flag) != 0; }

 private:
  const TBRUEnvironmentView* Environment(const char* setText);
  void CreateLODs(CMTreeClass& tree, const TBRUEnvironmentView& env);
  void CreateBase(CMTreeClass& tree);
  void CreateEngineSounds(const MeshEntry& entry);
  void CreateSkyFog();
  void CreateSphereTree(CMTreeClass& tree);
  void CreateRays(CMTreeClass& tree, const MeshEntry& entry);
  void SetRingCM(CMTreeClass& shipTree, const MeshCylinder& ring);
  void CreateFlares(CMTreeClass& tree, const MeshEntry& entry);
  void CreateLampsFromLights(CMTreeClass& tree);

  uint32_t flags_;
  TBaseRenderUnit* unit_;
  std::string meshName_, unitName_;
  std::unique_ptr<ShipConfigClass> config_;
};

// The name of a ray's mesh: the text after "mesh:" without its trailing
// digits; false when the ray name does not begin with "mesh:" (any case).
bool RayMeshName(const std::string& rayName, std::string& mesh);

// Pre-built units keep the model, texture, material and sphere-tree caches warm.
class BRUCacheManClass {
 public:
  // Builds a ship of the mesh under the render root and discards it at once.
  void PreCache(const std::string& meshName);
  void Clear();
};
BRUCacheManClass& BRUCacheMan();

