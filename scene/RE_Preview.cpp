/*
 * Builds what a 3D preview viewport displays: a turning ship in a lit scene, a head made of one or
 * two animated objects, or a single item. The ship path finds or makes a scene, loads the ship
 * into it, then derives the camera and light positions from the loaded ship's radius. Heads and
 * items share one object loader and differ in the keys and options they pass. Each path sets the
 * preview layer on the tree once its units exist.
 */
#include "scene/RE_Preview.h"

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/RE_Camera.h"
#include "render/RE_Light.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Builder.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Scene.h"
#include "scene/RE_Ship.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
// The camera modes a ship preview takes over (1 and 8).
constexpr uint64_t kPreviewCameraExcludedModes = 9;
// Light kinds of a preview ship.
constexpr uint32_t kPreviewLightKinds = 4;
// The second key of every item preview and its load options (background
// and scene colour from that model).
constexpr const char* kItemsScene = "items_scene";
constexpr uint64_t kItemOptions = 3;
}  // namespace

ShipClass* AddShipPreview(TBaseRenderUnit* root, const std::string& meshName, int32_t viewport) {
  // 1-2. The root and its scene.
  root->_Include2(BRUO_VIEWPORTROOT);
  root->SetName("vpch_" + meshName);
  TBaseRenderUnit* scene = root->FindChildBRU("scene");
  // An existing scene is reused with the lights component it already has; one is made only
  // together with a new scene.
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
  // At 0.2 turns per second a full turn takes 5 seconds. Without a rotator the ship simply stands
  // still.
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
  // The radius is known only after LoadShip, so the camera and lights have to be placed after it.
  ship->CalcBoundingSphere(nullptr, nullptr, &radius);
  if (IRenderCamera* camera = EngineRoot() ? EngineRoot()->Viewports().GetCamera(viewport) : nullptr) {
    // The same offset on three axes gives a distance of d times the square root of 3, so 0.866
    // puts the camera about 1.5 radii away: a radius of 10 gives d = 8.66 and a distance of 15.
    const float d = radius * 0.866f;
    camera->ExcludeMode(kPreviewCameraExcludedModes);
    camera->SetPosAndTarget(D3DXVECTOR3(d, d, d), D3DXVECTOR3(0, 0, 0));
  }
  if (LightClass* lights = scene->GetLightsComponent()) {
    // This light sits about 2.6 radii out, beyond the camera on the same diagonal; the second one
    // is at the origin, where the ship was placed.
    const float d = radius * 1.5f;
    lights->AddPointLight("scenelight", D3DXVECTOR3(d, d, d), kWhite, kWhite, 1.0f, 0.0f);
    lights->AddPointLight("scenelight", D3DXVECTOR3(0, 0, 0), kWhite, kWhite, 1.0f, 0.0f);
  }
  // 7. The preview layer.
  scene->SetLayerTree(BRU_LAYER_PREVIEW);
  return ship;
}

TMorphedAnimatedObjClass* AddHead(TBaseRenderUnit* unit, const std::string& key, const std::string& unitName,
                                  int32_t viewport, const std::string& secondKey) {
  try {
    auto* head = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(unit);
    head->_Include2(BRUO_KEEPLIGHTS);
    head->Load(key, unitName, secondKey, "base", true, 0);
    head->StartAnimation(0);
    head->SetViewport(viewport);
    // What the preview adds is drawn in its viewport only, from the first frame
    // on.
    unit->SetLayerTree(BRU_LAYER_PREVIEW);
    CMTreeClass* model = head->GetModel();
    // The model decides whether a second object is needed; without "base2" the first one is the
    // result.
    if (!model || !model->GetGeomobject("base2")) return head;
    auto* second = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(unit);
    second->_Include2(BRUO_KEEPLIGHTS);
    second->SetCompanion(head);
    second->Load(key, unitName, secondKey, "base2", false, 0);
    second->StartAnimation(0);
    second->SetLoop(true);
    second->SetViewport(viewport);
    // Repeated because the second object did not exist when the layer was first set.
    unit->SetLayerTree(BRU_LAYER_PREVIEW);
    return second;
  } catch (const std::exception&) {
    ReportError("TBaseRenderUnit.AddHead: " + key, "mhl");
    return nullptr;
  }
}

TMorphedAnimatedObjClass* AddItemModel(TBaseRenderUnit* unit, const std::string& key, const std::string& unitName,
                                       int32_t viewport, const std::string&) {
  auto* item = TBaseRenderUnit::Create<TMorphedAnimatedObjClass>(unit);
  item->Load(key, unitName, kItemsScene, "base", true, kItemOptions);
  if (RotatorClass* r = RotatorOf(item)) r->SetMode(ROT_Z);
  item->_Include2(BRUO_KEEPLIGHTS);
  // The cast gives null when "base" is absent or is another kind of render object, and the item
  // then keeps its own transform.
  if (auto* ro = dynamic_cast<TRenderObject*>(item->FindRenderObject("base"))) item->SetTransformMatrix(ro->Matrix);
  item->StartAnimation(0);
  item->SetLoop(true);
  item->SetViewport(viewport);
  unit->SetLayerTree(BRU_LAYER_PREVIEW);
  return item;
}
