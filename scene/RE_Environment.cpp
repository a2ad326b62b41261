#include "scene/RE_Environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Errors.h"
#include "core/misc.h"
#include "scene/RE_GameWorld.h"
#include "render/RE_Camera.h"
#include "render/CMParser.h"
#include "render/CM_Chunks.h"
#include "render/RE_RenderList.h"
#include "render/RE_TEngine.h"
#include "core/LuaAdapter.h"
#include "scene/RE_Dust.h"
#include "scene/RE_Lensflare.h"
#include "core/LuaEval.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Stars.h"
#include "scene/WE_Location.h"

namespace {

constexpr float kEnvNear = 3.0f, kEnvFar = 150000.0f;
constexpr size_t kSkyPrefix = 4;  // "sky:"

// The environment's view for the units' lights, kept with the current environment.
TBRUEnvironmentView& EnvironmentView() {
  static TBRUEnvironmentView view;
  return view;
}

}  // namespace

void TEnvironmentClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && dust_ && sender == static_cast<IEngineObject*>(dust_)) dust_ = nullptr;
  TBaseRenderUnit::Message(sender, code, param);
}

HRESULT TEnvironmentClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IEnvironment) {
    *out = static_cast<IEnvironment*>(this);
    return S_OK;
  }
  return TBaseRenderUnit::QueryInterface(iid, out);
}

void TEnvironmentClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_ENVIRONMENT | BRU_BLENDED);
  envCM_ = nullptr;
  set_ = TEnvironmentSet{};
  SetLayer(BRU_LAYER_BACKGROUND);
}

void TEnvironmentClass::LoadEnvironment(const std::string& file) {
  // 1. The file and the sky texture paths beside it.
  set_.fileName = file;
  const size_t sep = file.find_last_of("/\\");
  if (sep != std::string::npos) {
    const std::string folder = file.substr(0, sep + 1) + "environment/";
    set_.skyTexture = folder + "sky.bmp";
    set_.capTexture1 = folder + "cap1.bmp";
    set_.capTexture2 = folder + "cap2.bmp";
  }
  set_.reserved = 0;
  // 2. The model, from the cache.
  envCM_ = CMTreeManager().GetCMTree(file);
  if (!envCM_) return;  // reported by the model cache
  // 3. The sky: the first object whose name holds "SKY:". The Lua name is
  // what follows the prefix, so a name must be longer than the prefix.
  const GeomObjStruct* sky = nullptr;
  for (const GeomObjStruct& g : envCM_->GeomObjects())
    if (UpperCase(g.name).find("SKY:") != std::string::npos) {
      sky = &g;
      break;
    }
  if (!sky || sky->name.size() <= kSkyPrefix) {
    ReportError("TEnvironmentClass.LoadEnvironment: (" + file + ") pgeomobj=nil - sky sphere must have name \"sky:*\"",
                "mhl");
    return;
  }
  set_.skyMatrix = sky->matrix;
  set_.SkyGeomobjName = LowerCase(sky->name);
  set_.SkyLuaName = sky->name.substr(kSkyPrefix);
  // 4. The scene colour.
  set_.ambient = envCM_->GetSceneColor();
  CMARGBToColor(set_.ambient, set_.sceneColor);
  // 5. The star sky.
  // Each unit joins the tree before it builds, so a report leaves nothing unowned.
  auto* stars = TBaseRenderUnit::Create<TStarsClass>(this);
  AddChild(stars);
  stars->Build(envCM_, this);
  // 6. The dust, a child of the render root.
  if (TEngineClass* root = EngineRoot()) {
    dust_ = TBaseRenderUnit::Create<DustClass>(root);
    dust_->SetSortValue(0.9901f);
    root->AddChild(dust_);
    dust_->DustLoadFromLua(GetSkyLuaMeshName());
    dust_->SetEnvironment(this);
  }
  // 7.
  SortChilds();
  // 8. The suns, in the order of the model's lights.
  set_.suns = std::make_unique<std::vector<TSunsClass*>>();
  for (const CMLightStruct& l : envCM_->Lights()) {
    if (UpperCase(l.name).find("SUNLIGHT_") == std::string::npos) continue;
    auto* sun = TBaseRenderUnit::Create<TSunsClass>(this);
    AddChild(sun);
    sun->Build(envCM_, l.name);
    set_.suns->push_back(sun);
    // A sun with a sphere of its own and an entry in fx gets a lens flare.
    const BoundingSphereStruct* sphere = envCM_->FindBoundingSphere(l.name + "_mesh");
    TEngineClass* root = EngineRoot();
    if (!sphere || !root || EvalLuaString("fx[" + LuaQuote(l.name) + "].id").empty()) continue;
    auto* flare = TBaseRenderUnit::Create<LensflareClass>(root);
    sun->AddMutualSubscriber(flare);
    flare->SetSun(sun);
    root->AddChild(flare);
    flare->Load(*sphere, l.name, CMColorToARGB(l.color));
    flare->SetSortValue(1000010.0f);
  }
  // 9.
  std::memcpy(set_.sceneColorCopy, set_.sceneColor, sizeof set_.sceneColor);
  SetLayerTree(GetLayer());
}

PlanetClass* TEnvironmentClass::AddPlanet(const std::string& name) {
  if (!set_.planets) set_.planets = std::make_unique<std::vector<PlanetClass*>>();
  auto* planet = TBaseRenderUnit::Create<PlanetClass>(this);
  if (!envCM_) {
    ReportError("TEnvironmentClass.AddPlanet: EnvCM=nil", "mhl");
    planet->Free();
    return nullptr;
  }
  AddChild(planet);
  try {
    planet->Build(envCM_, name, this);
  } catch (const std::exception&) {
    ReportError("TEnvironmentClass.AddPlanet: except: planet.Build(EnvCm,_LUAName)", "mhl");
  }
  SortChilds();
  planet->SetLayerTree(BRU_LAYER_BACKGROUND);
  return planet;
}

std::string TEnvironmentClass::GetSkyLuaMeshName() {
  if (set_.SkyLuaName.empty())
    ReportError("TEnvironmentClass.GetSkyLuaMeshName: env.SkyLuaName=\"\" - possible async call", "mhl");
  return set_.SkyLuaName;
}

void TEnvironmentClass::RenderInList(uint16_t layer, uint16_t pass) {
  // The preparation runs at the very start of the background.
  if (pass == BRU_PASS_OPAQUE && layer == GetLayer() && EngineRoot() && !_Is(BRU_MARKEDFORRELEASE))
    EngineRoot()->RenderList().Append(this, RL_PREPARE);
  TBaseRenderUnit::RenderInList(layer, pass);
}

void TEnvironmentClass::RenderSelf() {
  PreRender();
  // The sky and everything under it is seen from the origin.
  if (IRenderCamera* camera = GetCamera()) camera->ApplyTransforms(true, nullptr, nullptr, kEnvNear, kEnvFar);
}

void TEnvironmentClass::RenderEnd() {
  if (IRenderCamera* camera = GetCamera()) camera->ApplyTransforms(false, nullptr, nullptr, kEnvNear, kEnvFar);
  // The background never hides the scene.
  if (EngineRoot()) EngineRoot()->ClearZBuffer(1.0f);
}

void TEnvironmentClass::Free() {
  set_.suns.reset();
  dust_ = nullptr;
  set_ = TEnvironmentSet{};
  envCM_ = nullptr;
  TBaseRenderUnit::Free();
}

CMTreeClass* EnvironmentGetTree(TEnvironmentClass* environment) {
  return environment ? environment->EnvCM() : nullptr;
}

TEnvironmentClass* RE_GetEnvironment() {
  WEPlanetSystemClass* system = CurrentPlanetSystem();
  return system ? system->GetEnvironment() : nullptr;
}

TEnvironmentSet* RE_GetEnvironmentSet() {
  TEnvironmentClass* env = RE_GetEnvironment();
  return env ? &env->Set() : nullptr;
}

void RE_SetDustMode(bool on) {
  if (TEnvironmentClass* env = RE_GetEnvironment())
    if (DustClass* dust = env->Dust()) dust->SetVisible(on);
}

const TBRUEnvironmentView* RE_GetEnvironmentView() {
  TEnvironmentClass* env = RE_GetEnvironment();
  if (!env) return nullptr;
  TBRUEnvironmentView& view = EnvironmentView();
  view.ambient = env->Set().ambient;
  const float* e = env->Set().emissiveColor;
  view.emissive = {e[0], e[1], e[2], e[3]};
  // The suns stand still: the list is refilled only when their number changes.
  const std::vector<TSunsClass*>* suns = env->Set().suns.get();
  const size_t n = suns ? suns->size() : 0;
  if (view.suns.size() != n) view.suns.resize(n);
  for (size_t i = 0; i < n; ++i) {
    TSunsClass* s = (*suns)[i];
    s->GetTransformPosition(view.suns[i].position);
    std::memcpy(view.suns[i].color, s->Color(), sizeof view.suns[i].color);
  }
  return &view;
}
