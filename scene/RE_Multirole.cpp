#include "scene/RE_Multirole.h"

#include "render/RE_D3D.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RE_TEngine.h"
#include "scene/RE_MorphedAnimatedObj.h"

namespace {
// The sort value of a viewport scene.
constexpr float kViewportSceneSort = 1000000.0f;
// The light kinds of a viewport scene: its lamps.
constexpr uint64_t kViewportLightKinds = 4;

// Sets a render state for a scope and puts the old value back at its end.
class ScopedRenderState {
 public:
  ScopedRenderState(bool active, D3DRENDERSTATETYPE state, DWORD value) : state_(state) {
    if (!active || !d3dd) return;
    active_ = SUCCEEDED(d3dd->GetRenderState(state, &old_));
    DeviceSetRenderState(state, value);
  }
  ~ScopedRenderState() {
    if (active_ && d3dd) DeviceSetRenderState(state_, old_);
  }
  ScopedRenderState(const ScopedRenderState&) = delete;
  ScopedRenderState& operator=(const ScopedRenderState&) = delete;

 private:
  D3DRENDERSTATETYPE state_;
  DWORD old_ = 0;
  bool active_ = false;
};
}  // namespace

void MultiroleBRUClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("Multirole BRU");
  _Include(BRU_MULTIROLE);
  ambient_ = 0;
}

TBaseRenderUnit* MultiroleBRUClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  if (auto* m = dynamic_cast<MultiroleBRUClass*>(c)) {
    m->ambient_ = ambient_;
    m->noFog_ = noFog_;
  }
  return c;
}

void MultiroleBRUClass::ResetFlags() {
  _Exclude(Flags());
  _Include(BRU_VIEWPORTRESET | BRU_MULTIROLE);
}

void MultiroleBRUClass::RenderSelf() {
  ScopedRenderState clip(_Is2(BRUO_PORTALMESH), D3DRS_CLIPPLANEENABLE, 0);
  // A pending frame skip (ConsumeFrameSkip false) leaves this frame out.
  if (!_Is(BRU_VIEWPORTRESET) || !ConsumeFrameSkip() || !d3dd) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(TypeBits());
  {
    ScopedRenderState fog(noFog_, D3DRS_FOGENABLE, FALSE);
    PreRender();
    if (_Is(BRU_VISIBLE))
      for (int32_t i = 0; i < RenderObjectCount(); ++i)
        if (auto* ro = dynamic_cast<TRenderObject*>(RenderObject(i))) ro->Draw();
  }
  ClearDynamicLights();
}

void MultiroleBRUClass::RenderEnd() {
  TBaseRenderUnit::RenderEnd();
  if (_Is(BRU_VIEWPORTSCENE) && d3dd) DeviceSetRenderState(D3DRS_AMBIENT, 0);
}

void InitViewportScene(TBaseRenderUnit* unit, int32_t viewport, uint64_t options) {
  if (!unit) return;
  unit->_Exclude(unit->Flags());
  unit->_Include(BRU_VIEWPORTSCENE | BRU_MULTIROLE);
  unit->_Include2(options);
  unit->SetViewport(viewport);
  unit->SetSortValue(kViewportSceneSort);
  unit->SetLayerTree(BRU_LAYER_PREVIEW);
}

void RenderViewport(TBaseRenderUnit* scene) {
  TEngineClass* root = EngineRoot();
  if (!scene || !root || !d3dd) return;
  // 1. The scene's viewport and camera.
  scene->SetLayerTree(BRU_LAYER_PREVIEW);
  TViewportClass& viewports = root->Viewports();
  viewports.SetViewport(scene->GetViewport());
  // 2. A scene over the picture behind it keeps that picture.
  if (!scene->_Is2(BRUO_VIEWPORTROOT)) viewports.ClearTarget(0);
  viewports.ClearZBuffer(1.0f);
  // 3. Lights, ambient and the scene's matrices.
  scene->SetLights(kViewportLightKinds);
  const auto* multirole = dynamic_cast<MultiroleBRUClass*>(scene);
  DeviceSetRenderState(D3DRS_AMBIENT, multirole ? multirole->GetAmbientColor() : 0);
  scene->SmartTransform(nullptr);
  // 4. Opaque units first, then blended ones, run at once.
  scene->RenderInList(BRU_LAYER_PREVIEW, BRU_PASS_OPAQUE);
  scene->RenderInList(BRU_LAYER_PREVIEW, BRU_PASS_BLENDED);
  root->RenderList().Run();
  // The scene's sprites (lamp glows) go to the frame's renderer; they are
  // drawn here, in the scene's viewport, and not in the next frame.
  if (RenderOpsClass* ops = root->SpriteOps())
    if (SpritesRendererDRClass* sprites = ops->GetSpritesRendererDR()) {
      sprites->Draw();
      sprites->ClearClients();
    }
  // 5. The root's own viewport again.
  DeviceSetRenderState(D3DRS_AMBIENT, 0);
  viewports.SetViewport(root->GetViewport());
  scene->ClearDynamicLights();
}

void SetVideoCallback(TBaseRenderUnit* unit, IEngineObject* event) {
  if (!unit) return;
  for (TBaseRenderUnit* u : unit->ListUnitsWithFlags(BRU_MORPHED)) {
    auto* morphed = dynamic_cast<TMorphedAnimatedObjClass*>(u);
    if (!morphed) continue;
    if (IMorphedVideo* video = morphed->GetVideoInterface()) video->SetOnEnd(event);
    return;
  }
}

void RegisterMultiroleMakers() {
  BRUMakers().placeholder = [](TBaseRenderUnit* parent) -> TBaseRenderUnit* {
    return TBaseRenderUnit::Create<MultiroleBRUClass>(parent);
  };
}
