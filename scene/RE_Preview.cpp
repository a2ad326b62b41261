#include "scene/RE_Preview.h"

#include "render/RE_Camera.h"
#include "render/RE_Light.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Scene.h"
#include "scene/RE_Ship.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
// Light kinds of a preview ship.
constexpr uint32_t kPreviewLightKinds = 4;
}  // namespace

ShipClass* AddShipPreview(TBaseRenderUnit* root, const std::string& meshName, int32_t viewport) {
  // 1-2. The root and its scene.
  root->_Include2(BRUO_VIEWPORTROOT);
  root->SetName("vpch_" + meshName);
  TBaseRenderUnit* scene = root->FindChildBRU("scene");
  if (!scene) {
    scene = TBaseRenderUnit::Create<SceneClass>(root);
    scene->SetLightsComponent(LightClass::Init(scene));
    root->AddChild(scene);
    scene->SetName("scene");
  }
  // 3-4. The ship.
  auto* ship = TBaseRenderUnit::Create<ShipClass>(scene);
  scene->AddChild(ship);
  auto* config = new ShipConfigClass();
  config->SetEngineSound(false);
  ship->LoadShip(meshName, meshName, config);
  ship->_Include2(BRUO_PARENTLIGHTS);
  if (RotatorClass* r = RotatorOf(ship)) r->SetMode(ROT_Z)->SetSpeedZ(0.2f);
  ship->SetViewport(viewport);
  ship->SetPosition(D3DXVECTOR3(0, 0, 0));
  ship->SetLightKinds(kPreviewLightKinds);
  IBRURenderStates* states = nullptr;
  if (ship->GetRenderStates(states)) {
    states->AddSetState(D3DRS_FILLMODE, D3DFILL_SOLID);
    states->AddRestoreState(D3DRS_FILLMODE, D3DFILL_SOLID);
  }
  // 5-6. The camera sees the whole ship; two white lights.
  float radius = 0;
  ship->CalcBoundingSphere(nullptr, nullptr, &radius);
  if (IRenderCamera* camera = EngineRoot() ? EngineRoot()->Viewports().GetCamera(viewport) : nullptr) {
    const float d = radius * 0.866f;
    camera->SetPosAndTarget(D3DXVECTOR3(d, d, d), D3DXVECTOR3(0, 0, 0));
  }
  if (LightClass* lights = scene->GetLightsComponent()) {
    const float d = radius * 1.5f;
    lights->AddPointLight("scenelight", D3DXVECTOR3(d, d, d), kWhite, kWhite, 1.0f, 0.0f);
    lights->AddPointLight("scenelight", D3DXVECTOR3(0, 0, 0), kWhite, kWhite, 1.0f, 0.0f);
  }
  // 7. The preview layer.
  scene->SetLayerTree(BRU_LAYER_PREVIEW);
  return ship;
}
