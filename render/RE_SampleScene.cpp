/*
 * Gives the world a small planet system if it has none, and takes the world's system down again.
 * Building runs the sample scripts first, then registers a system with Env(), creates its
 * environment from the model file and adds the planets whose game objects exist. Both also switch
 * BRUMakers().environment, between RE_GetEnvironmentView and the fixed ambient.
 */
#include "render/RE_SampleScene.h"

#include <filesystem>

#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "game/ge_objects.h"
#include "game/ge_world.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Environment.h"
#include "scene/WE_Location.h"
#include "core/LuaEval.h"

const TBRUEnvironmentView* SampleEnvironment() {
  // Built on the first call and kept until the program ends, so the returned pointer stays good.
  static TBRUEnvironmentView env = [] {
    TBRUEnvironmentView e;
    e.ambient = 0x00303038;
    return e;
  }();
  return &env;
}

void RunSampleScript(const char* table, const char* script) {
  std::error_code ec;
  // For "materials" the Lua text is type(materials), which gives "nil" until a script defines it.
  // With ec passed, a file system error counts as a missing script instead of throwing.
  if (LuaMachine() && EvalLuaString(std::string("type(") + table + ")") != "table" &&
      std::filesystem::exists(DataRoot + script, ec))
    LuaMachine()->RunScript(script);
}

namespace {

// The sample planets: game object, placing object of the environment model, space model.
struct SamplePlanet {
  const char* object;
  const char* place;
  const char* spaceModel;
};
constexpr SamplePlanet kSamplePlanets[] = {{"sample_planet_red", "planet_red", "red"},
                                           {"sample_planet_blue", "planet_blue", "blue"}};

// The planet's game object with its two text parameters, unless the scripts made it.
bool MakePlanetObject(const SamplePlanet& p) {
  TBaseGameObject* obj = FindObjectByPath("obj");
  const TGameClass* node = FindGameClass("TBaseGameObjectList");
  const TGameClass* text = FindGameClass("TGameObjectStringParam");
  if (!obj || !node || !text) return false;
  // An object already under obj keeps its own parameters and still counts as made, so its planet
  // is added.
  if (obj->Find(p.object)) return true;
  TBaseGameObject* o = node->create(p.object, obj);
  text->create("max_name", o)->stringUpdate(p.place);
  text->create("spacemodel", o)->stringUpdate(p.spaceModel);
  return true;
}

}  // namespace

void BuildSamplePlanetSystem(TEngineClass* root) {
  if (!root || !d3dd || Env()->GetPlanetSystem()) return;
  const std::string file = DataRoot + "models/space/sample_system.cm";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    WriteLog("BuildSamplePlanetSystem: no model " + file);
    return;
  }
  RunSampleScript("materials", "Scripts/materials.lua");
  RunSampleScript("spacemodel", "Scripts/mesh.lua");
  auto* system = TBaseRenderUnit::Create<WEPlanetSystemClass>(root);
  system->SetName("sample_system");
  Env()->SetPlanetSystem(system);
  TEnvironmentClass* env = system->CreateEnvironment(file);
  for (const SamplePlanet& p : kSamplePlanets)
    if (MakePlanetObject(p)) env->AddPlanet(p.object);
  // The scene's lights and ambient come from the environment from now on.
  BRUMakers().environment = &RE_GetEnvironmentView;
}

void ReleaseSamplePlanetSystem() {
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (!system) return;
  // Unregistered before Free, so Env() does not hand out a system that is being freed.
  Env()->SetPlanetSystem(nullptr);
  system->Free();
  BRUMakers().environment = &SampleEnvironment;
}
