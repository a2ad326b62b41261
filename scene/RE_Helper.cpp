#include "scene/RE_Helper.h"

#include "core/Errors.h"
#include "core/misc.h"
#include "render/CMParser.h"
#include "render/RE_GeometryHelpers.h"
#include "scene/RE_Animator.h"
#include "scene/RE_Lamp.h"

int32_t& LiveHelperCount() {
  static int32_t n = 0;
  return n;
}

// Helpers.

void HelperClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  ++LiveHelperCount();
}

void HelperClass::Free() {
  --LiveHelperCount();
  TBaseRenderUnit::Free();
}

void HelperClass::RenderInList(uint16_t layer, uint16_t pass) {
  // Never drawn itself; what hangs on it (effects, lamps) is.
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children)
      if (c) c->RenderInList(layer, pass);
}

void HelperClass::MarkForRelease() {
  if (_Is(BRU_MARKEDFORRELEASE)) return;
  helperName_ = "_deleted" + helperName_;
  TBaseRenderUnit::MarkForRelease();
}

TBaseRenderUnit* HelperClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  if (auto* h = dynamic_cast<HelperClass*>(c)) h->helperName_ = helperName_;
  return c;
}

TBaseRenderUnit* UniHelperClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = HelperClass::CreateCopy(cls, parent);
  if (auto* h = dynamic_cast<UniHelperClass*>(c)) h->helperRadius_ = helperRadius_;
  return c;
}

bool HelperClass::GetParentShip(TBaseRenderUnit*& out) const {
  for (out = Parent(); out; out = out->Parent())
    if (out->_Is(BRU_SHIP)) return true;
  return false;
}

bool HelperClass::GetBPU(IBRUPhysicUnit*& out) const {
  TBaseRenderUnit* ship = nullptr;
  out = nullptr;
  return GetParentShip(ship) && ship->GetBPU(out);
}

void HelperClass::GetScreenPosition(D3DXVECTOR3& out) const {
  const_cast<HelperClass*>(this)->CalcScreenPosition();
  TBaseRenderUnit::GetScreenPosition(out);
}

// Containers.

namespace {

void JoinParent(TBaseRenderUnit* container, TBaseRenderUnit* parent, const std::string& stem) {
  container->SetName((parent ? parent->GetName() : std::string()) + stem + container->GetHexID());
  container->_Include(BRU_DONTCREATECOPY);
}

}  // namespace

void HelpersContainerClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  JoinParent(this, parent, ".HC_");
  if (parent) SmartTransform(&parent->WorldMatrix());
}

void UHelpersContainerClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  JoinParent(this, parent, ".uhelpers_container_");
}

void HelpersContainerClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  if (!parentWorld) return TBaseRenderUnit::SmartTransform(nullptr);
  D3DXMATRIX unscaled = *parentWorld;
  MatrixNormalizeAxes(unscaled);
  TBaseRenderUnit::SmartTransform(&unscaled);
}

void HelpersContainerClass::RenderInList(uint16_t layer, uint16_t pass) {
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children)
      if (c) c->RenderInList(layer, pass);
}

bool HelpersContainerClass::Get(const std::string& name, TBaseRenderUnit*& out) {
  out = nullptr;
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children) {
      auto* h = dynamic_cast<HelperClass*>(c);
      if (h && TextEquals(h->GetHelperName(), name)) {
        out = h;
        return true;
      }
    }
  return false;
}

TBaseRenderUnit* HelpersContainerClass::Add(const std::string& name, const D3DXVECTOR3& position, float) {
  auto* h = Create<HelperClass>(this);
  h->SetPosition(position);
  h->SetName(name + "_" + h->GetHexID());
  h->SetHelperName(name);
  AddChild(h);
  h->SmartTransform(&WorldMatrix());
  return h;
}

TBaseRenderUnit* UHelpersContainerClass::Add(const std::string& name, const D3DXVECTOR3& position, float radius) {
  auto* h = Create<UniHelperClass>(this);
  h->SetPosition(position);
  h->SetName(name);
  h->SetHelperName(name);
  h->SetRadius(radius);
  AddChild(h);
  h->SmartTransform(&WorldMatrix());
  return h;
}

void HelpersContainerClass::AddFromCM(CMTreeClass* tree) {
  if (!tree) return;
  // The global updater advances a helper's track with the model's other key
  // frames; the next transform pass carries the helper and what hangs on it.
  for (const CMHelperStruct& r : tree->Helpers()) SetKeyAnimationFromCM(Add(r.name, r.position, 0), tree, r.name);
}

void UHelpersContainerClass::AddFromCM(CMTreeClass* tree) {
  if (!tree) return;
  for (const CMUniversalHelperStruct& r : tree->UniversalHelpers()) {
    TBaseRenderUnit* h = Add(r.name, r.position, r.value);
    h->SetTransformMatrix(r.matrix);
  }
}

void HelpersContainerClass::GetWorldMatrix(const std::string& name, D3DXMATRIX& out) {
  TBaseRenderUnit* h = nullptr;
  if (!Get(name, h)) {
    ReportError(std::string(WorldLookupText()) + ": helper not found in container: \"" + GetName() +
                    "\", helpername: \"" + name + "\"",
                "mhl");
    return;
  }
  h->GetWorldMatrix(out);
}

void HelpersContainerClass::GetWHelper(const std::string& name, D3DXVECTOR3& out) {
  D3DXMATRIX m;
  GetWorldMatrix(name, m);
  out = D3DXVECTOR3(m._41, m._42, m._43);
}

void HelpersContainerClass::Remove(const std::string& name) {
  TBaseRenderUnit* h = nullptr;
  if (!Get(name, h)) {
    ReportError(RemoveText() + name, "mhl");
    return;
  }
  h->MarkForRelease();
}

bool HelpersContainerClass::FindByRef(TBaseRenderUnit* ref) {
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children)
      if (c && c == ref) return true;
  return false;
}

void HelpersContainerClass::MarkWithLamps(float size) {
  const auto* children = Children();
  if (!children) return;
  // The lamps join the helpers' children: walk a copy of the list.
  const std::vector<TBaseRenderUnit*> helpers = *children;
  int32_t index = 0;
  for (TBaseRenderUnit* h : helpers) {
    if (!h) continue;
    AddLamp(h, "hl" + std::to_string(index++), D3DXVECTOR3(0, 0, 0), 10)->SetSize(size);
  }
}

void RegisterHelperMakers() {
  BRUMakers().helpers = [](TBaseRenderUnit* u) -> IBRUHelpersContainer* {
    return TBaseRenderUnit::Create<HelpersContainerClass>(u);
  };
  BRUMakers().uhelpers = [](TBaseRenderUnit* u) -> IBRUHelpersContainer* {
    return TBaseRenderUnit::Create<UHelpersContainerClass>(u);
  };
}
