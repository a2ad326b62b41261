// A ship or any other space object of the game: a scene object with its
// gauges, mesh type, placement texts and the callbacks of its events. When it
// is created it takes its place in the world (a planet of the environment, or
// a render unit and a physics unit placed by its placement texts); ships then
// tick.
#pragma once
#include <string>

#include "game/ge_mesh.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"

class TFractionLink;
class TGameDetectorLink;
class TGameTargetedObjectLink;
class TSlots;

class TGameObject : public TBaseGameSceneObject {
  VL_GAME_CLASS(TGameObject)
 public:
  // Scene object classes this object tells apart.
  static constexpr int32_t kShip = 2;
  static constexpr int32_t kEnvironmentObject = 10;

  TGameObject(const std::string& name, TBaseGameObject* parent);
  explicit TGameObject(TBlank b);

  virtual void onDeletedFunc(TEngineObject*, TEngineObject*) {}
  virtual void onTickFunc(TEngineObject*, TEngineObject*) {}
  void onCreatedFunc(TEngineObject* obj, TEngineObject* data) override;
  void onDestroyedFunc(TEngineObject* obj, TEngineObject* killer) override;
  // The slots begin (end) the use of every enabled item of class 1 at the target.
  virtual void onShipBeginShotFunc(TEngineObject* obj, TEngineObject* target);
  virtual void onShipEndShotFunc(TEngineObject* obj, TEngineObject* target);
  // Damage dealt: told to the AI model, which ships get with their AI.
  virtual void onDamageFunc(TEngineObject*, TEngineObject*) {}
  // The damage entry: the effect applies itself; an indestructible object
  // keeps its hull and armour; a hull at 0 destroys the object.
  virtual void onDamagedFunc(TEngineObject* obj, TEngineObject* effect);
  // 1 registers the object as a detector, any other value unregisters it.
  void onIsDetectorChange(int32_t value);
  // The gauge of "param", or null.
  TGameObjectParam* Gauge(const char* name) const;
  void Tick(float) override {}
  // The mesh type (the value of "mesh"), null when none.
  TBaseGameObject* GetMesh() const;

  TGameObjectIntParam *coolingCount = nullptr, *repairedCount = nullptr, *isDestroyed = nullptr;
  TGameEvent *onDeleted = nullptr, *onDamage = nullptr, *onDamaged = nullptr;
  TonTick* onTick = nullptr;
  TGameEvent *onShipBeginShot = nullptr, *onShipEndShot = nullptr, *onShipDropAntirocket = nullptr;
  TGameObjectStringParam *max_name = nullptr, *location_hex = nullptr, *parent_ship_name = nullptr,
                         *helper_name = nullptr, *position = nullptr, *spacemodel = nullptr, *mainClass = nullptr;
  TGameObjectParams* param = nullptr;
  TSlots* slots = nullptr;
  TFractionLink* fraction = nullptr;
  TGameTargetedObjectLink* isTargeted = nullptr;
  TGameDetectorLink* detectorsLink = nullptr;
  TGameObjectSubParam* indestructable = nullptr;
  TGameObjectStringParam *dialog = nullptr, *displayName = nullptr;
  TGameMeshLink* mesh = nullptr;
  TGameObjectIntParam* enginesAlwaysGlow = nullptr;
  TGameEvent* finalBoom = nullptr;
  TGameObjectIntParam *size = nullptr, *isDetector = nullptr;
  TGameObjectInvisibilityParam* invisible = nullptr;
  TGameObjectSubParam *detectRange = nullptr, *weapon_speed_factor = nullptr;

 private:
  void MakeChildren();
};
