/*
 * Loads locations from model files, spawns their fog and manages the environment of a planet
 * system. LoadFromFile has to run before CreateFog, which takes the helpers from the loaded tree
 * and the world matrix set at the end of loading. Fog effects and the environment live under the
 * render root, so the pointers kept here are plain references: a mutual subscription reports their
 * end to Message, which drops them, and Free marks those still held for release.
 */
#include "scene/WE_Location.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/misc.h"
#include "render/CMParser.h"
#include "render/RE_Effects.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"

namespace {
constexpr uint64_t kAllBits = ~uint64_t{0};
constexpr size_t kFogPrefix = 4;  // "fog:"
constexpr size_t kFogNumber = 2;  // the two digits after the template name
}  // namespace

// ---- location ----

void WELocationClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  tree_.reset();
  kind_ = 0;
  // A location is never drawn.
  _Exclude(kAllBits);
  // Both flag sets are emptied before IncludeKind, which reports a unit whose Flags() is not 0.
  _Exclude2(kAllBits);
  IncludeKind(WE_KIND_LOCATION, 0);
  fog_.reset();
}

void WELocationClass::IncludeKind(uint32_t low, uint32_t high) {
  if (Flags() != 0) ReportError("WELocationClass.Flags<>0", "mhl");
  // The report does not stop the change. high is widened before the shift, so its bit 0 lands in
  // bit 32 of the kind.
  kind_ |= uint64_t(low) | uint64_t(high) << 32;
}

void WELocationClass::LoadFromFile(const std::string& file) {
  // 1. A tree of its own.
  tree_ = std::make_shared<CMTreeClass>();
  tree_->LoadFromFile(ConvertPathSPTS(file));
  // 2-3.
  SetName(file);
  std::vector<BRUSphereStruct> spheres;
  for (const BoundingSphereStruct& s : tree_->BoundingSpheres()) {
    BRUSphereStruct b;
    b.name = s.name;
    b.center = s.center;
    b.radius = s.radius;
    spheres.push_back(b);
  }
  AddBoundingSpheres(spheres);
  if (!tree_->Helpers().empty()) AddHelpersFromCM(tree_.get());
  if (!tree_->UniversalHelpers().empty()) AddUHelpersFromCM(tree_.get());
  // 4.
  D3DXMATRIX parentTransform;
  if (PParent) PParent->GetTransformMatrix(parentTransform);
  // The placement comes last; CreateFog relies on the world matrix it leaves.
  SmartTransform(&parentTransform);
}

void WELocationClass::CreateFog() {
  if (!tree_) return;
  TBaseRenderUnit* root = EngineRoot();
  const auto& helpers = tree_->UniversalHelpers();
  for (size_t i = 0; i < helpers.size(); ++i) {
    const CMUniversalHelperStruct& h = helpers[i];
    // The prefix, at least one character of template name and its number.
    if (LowerCase(h.name).find("fog:") == std::string::npos || h.name.size() <= kFogPrefix + kFogNumber) continue;
    // For "fog:mist01" the length is 10, so 10 - 4 - 2 = 4 characters from index 4 give "mist".
    // The check above guarantees at least one character, so the subtraction can't wrap around.
    const std::string templ = h.name.substr(kFogPrefix, h.name.size() - kFogPrefix - kFogNumber);
    D3DXVECTOR3 position;
    // The helper's position is local to the model, while the effect hangs on the root, so it is
    // turned into world space once, here.
    D3DXVec3TransformCoord(&position, &h.position, &WorldMatrix());
    TBaseRenderUnit* effect = root ? root->SpawnEffect(FindFXTemplate(this, templ), nullptr) : nullptr;
    if (!effect) continue;
    effect->SetPosition(position);
    // The fog's size: the helper's value (a sphere's radius).
    if (auto* sized = dynamic_cast<IFXParticle*>(effect))
      sized->SetSizeFactor(h.value);
    else
      ReportError("WELocationClass.CreateFog: par.QueryInterface(IID_ISize, fSR) <> S_OK", "mhl");
    // The list is made with the first effect, so FogList() stays null when no fog was spawned.
    // Another CreateFog without ClearFog adds to it.
    if (!fog_) fog_ = std::make_unique<std::vector<TBaseRenderUnit*>>();
    fog_->push_back(effect);
    AddMutualSubscriber(effect);
    // The index counts all universal helpers, not just fog ones, and gives each effect a slightly
    // different sort value: helper 5 gets 0.98005.
    effect->SetSortValue(0.98f + float(i) / 100000.0f);
  }
}

void WELocationClass::ClearFog() {
  if (fog_)
    for (TBaseRenderUnit* e : *fog_) e->MarkForRelease();
  fog_.reset();
}

void WELocationClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // ClearFog calls every pointer in the list, so an effect that ends has to leave it first. The
  // list holds no nulls, so a sender that is no render unit removes nothing.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && fog_)
    fog_->erase(std::remove(fog_->begin(), fog_->end(), static_cast<TBaseRenderUnit*>(dynamic_cast<TBaseRenderUnit*>(sender))),
                fog_->end());
  TBaseRenderUnit::Message(sender, code, param);
}

void WELocationClass::Free() {
  // The fog hangs on the render root, not under this unit, so it is marked for release explicitly,
  // as is that of direct children. The exact class check makes the static_cast valid and passes
  // over derived classes.
  ClearFog();
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children)
      if (c && IsExactClass(c, &WELocationClass::NewUnit)) static_cast<WELocationClass*>(c)->ClearFog();
  tree_.reset();
  TBaseRenderUnit::Free();
}

bool WELocationClass::FindInChilds(TBaseRenderUnit* unit) {
  if (!unit) {
    ReportError("WELocationClass.FindInChilds: _OutLocation=nil", "mhl");
    return false;
  }
  if (unit == this) return true;
  const auto* children = Children();
  return children && std::find(children->begin(), children->end(), unit) != children->end();
}

// ---- planet system ----

void WEPlanetSystemClass::Init(TBaseRenderUnit* parent) {
  WELocationClass::Init(parent);
  // The base Init resets the kind, so this bit has to be added after it; the kind is then 0x1 |
  // 0x2 = 0x3.
  IncludeKind(WE_KIND_PLANETSYSTEM, 0);
  environment_ = nullptr;
}

void WEPlanetSystemClass::LoadFromFile(const std::string& file) {
  TextureManager().ReloadAll();
  WELocationClass::LoadFromFile(file);
}

void WEPlanetSystemClass::DropEnvironment() {
  if (!environment_) return;
  environment_->MarkForRelease();
  environment_->SetName("Environment_DEAD");
  // It stays in the render tree until the clean-up pass; the system may go first.
  environment_->SetParent(EngineRoot());
  environment_ = nullptr;
}

TEnvironmentClass* WEPlanetSystemClass::CreateEnvironment(const std::string& file) {
  // The old environment gives up its name and its place in environment_ before the new one takes
  // them.
  DropEnvironment();
  // The new environment is the current one while it loads.
  environment_ = TBaseRenderUnit::Create<TEnvironmentClass>(this);
  environment_->SetName("Environment");
  environment_->SetSortValue(0);
  // The reference goes with the environment, whoever frees it.
  AddMutualSubscriber(environment_);
  environment_->LoadEnvironment(file);
  if (EngineRoot()) EngineRoot()->AddChild(environment_);
  return environment_;
}

void WEPlanetSystemClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // The pointer comparison keeps the end of an already dropped environment from clearing its
  // successor.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && environment_ && sender == static_cast<IEngineObject*>(environment_))
    environment_ = nullptr;
  WELocationClass::Message(sender, code, param);
}

TEnvironmentClass* WEPlanetSystemClass::GetEnvironment() {
  // Not a plain getter: each call sets the layer again, and CreateEnvironment itself does not set
  // it.
  if (environment_) environment_->SetLayer(BRU_LAYER_BACKGROUND);
  return environment_;
}

void WEPlanetSystemClass::Free() {
  // The environment is moved to the render root before the base class frees this unit.
  DropEnvironment();
  WELocationClass::Free();
}
