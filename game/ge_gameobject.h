// A ship or any other space object of the game: a scene object with its
// gauges, mesh type, placement texts and the callbacks of its events. When it
// is created it takes its place in the world (a planet of the environment, or
// a render unit and a physics unit placed by its placement texts); ships then
// tick.
#pragma once
#include <cstdint>
#include <string>

#include "game/ge_fractions.h"
#include "game/ge_fxlinks.h"
#include "game/ge_items.h"
#include "game/ge_mesh.h"
#include "game/ge_params.h"
#include "game/ge_sceneobject.h"

class TGameObject;

// What a damage effect offers the object it hits: the object's damage entry
// calls it back to have the damage applied (shield, armour, hull, heat).
class IGameDamageApply {
 public:
  virtual void apply(TGameObject* target) = 0;

 protected:
  ~IGameDamageApply() = default;
};

// The ship the player flies (the value of "player.ship"), null when none.
TBaseGameObject* PlayerShip();
// True while the player steers the ship ("player.selfShipControl" is 1).
bool PlayerSelfShipControl();
// The player's fraction's attitude towards the object's fraction, rounded
// (50 when either has none).
int32_t PlayerAttitudeTo(TBaseGameObject* object);
// A hit of the player's weapons on a ship: when the shooter is the player's
// ship, its statistics count it as "<kind>DamageCounter" and, by the
// player's attitude to the ship (above 50 a friend), "<kind>DamageFriendCounter"
// or "<kind>DamageEnemyCounter"; kind is "primary" (guns) or "secondary" (rockets).
void CountPlayerHit(const char* kind, TEngineObject* shooter, TBaseGameObject* ship);

// {A5AFFCB9-510F-4761-A2F3-D8E886D5460F}
constexpr TGUID IID_IGameObject = {0xA5AFFCB9, 0x510F, 0x4761, {0xA2, 0xF3, 0xD8, 0xE8, 0x86, 0xD5, 0x46, 0x0F}};

// Marks the game objects of the world; no operations of its own.
class IGameObject : public virtual IEngineObject {
 protected:
  ~IGameObject() = default;
};

class TGameObject : public TBaseGameSceneObject, public IGameMeshedObject, public IGameObject {
  VL_GAME_CLASS(TGameObject)
 public:
  // Scene object classes this object tells apart.
  static constexpr int32_t kShip = 2;
  static constexpr int32_t kEnvironmentObject = 10;

  TGameObject(const std::string& name, TBaseGameObject* parent);
  explicit TGameObject(TBlank b);

  virtual void onDeletedFunc(TEngineObject*, TEngineObject*) {}
  virtual void onTickFunc(TEngineObject*, TEngineObject*);
  // The damage this object dealt: its AI model's "onDamage" gets the object and the effect.
  virtual void onDamageFunc(TEngineObject* obj, TEngineObject* effect);
  // The damage it took: its AI model's "onDamaged" first, then the statistics,
  // the player's share and shake, the effect itself and the destruction.
  virtual void onDamagedFunc(TEngineObject* obj, TEngineObject* effect);
  virtual void onShipBeginShotFunc(TEngineObject*, TEngineObject* target) { slots->startUse(1, target); }
  virtual void onShipEndShotFunc(TEngineObject*, TEngineObject* target) { slots->endUse(1, target); }
  // Every slotted item of functional type 4 with status 1 starts and ends its use.
  virtual void onShipDropAntirocketFunc(TEngineObject*, TEngineObject*);
  virtual void finalBoomFunc(TEngineObject*, TEngineObject*);
  void onCreatedFunc(TEngineObject* obj, TEngineObject* data) override;
  void onDestroyedFunc(TEngineObject* obj, TEngineObject* killer) override;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  // Leaves the count of live game objects.
  void Destroy() override;
  void onCollisionFunc(TEngineObject* obj, TEngineObject* other) override;
  void SetBRUHex(TBaseRenderUnit* unit) override;
  void Tick(float) override {}
  // Mirrored and saved objects carry no running damage effects.
  void PushMirror(lua_State* L) override;
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // The mesh type (the value of "mesh"), null when none.
  TBaseGameObject* GetMesh() const override;
  // Shakes the camera when the player's ship is within range r of this object.
  void BoomQuake(float strength, float range);
  void UpdateStealthFx();
  void onIsDetectorChange(int32_t value);
  // The gauge of "param" by name, or null.
  TGameObjectParam* Gauge(const char* name) const;
  // Damage effects now shown.
  int32_t RunningDamageFx() const { return runningDamageFx_; }
  // "file:line" of the script that made the object; empty when no script did.
  const std::string& MadeAt() const;

  TGameObjectIntParam *coolingCount = nullptr, *repairedCount = nullptr, *isDestroyed = nullptr;
  TGameEvent *onDeleted = nullptr, *onDamage = nullptr, *onDamaged = nullptr;
  TonTick* onTick = nullptr;
  TGameEvent *onShipBeginShot = nullptr, *onShipEndShot = nullptr, *onShipDropAntirocket = nullptr;
  TGameObjectStringParam *max_name = nullptr, *location_hex = nullptr, *parent_ship_name = nullptr,
                         *helper_name = nullptr, *position = nullptr, *spacemodel = nullptr, *mainClass = nullptr;
  TGameObjectParams* param = nullptr;
  TGameObjectSubParam* indestructable = nullptr;
  TGameObjectStringParam *dialog = nullptr, *displayName = nullptr;
  TGameMeshLink* mesh = nullptr;
  TGameObjectIntParam* enginesAlwaysGlow = nullptr;
  TGameEvent* finalBoom = nullptr;
  TGameObjectIntParam *size = nullptr, *isDetector = nullptr;
  TGameObjectSubParam *detectRange = nullptr, *weapon_speed_factor = nullptr;
  TFractionLink* fraction = nullptr;
  TSlots* slots = nullptr;
  TBaseGameObjectList *damageFx = nullptr, *collisionFx = nullptr;
  TGameTargetedObjectLink* isTargeted = nullptr;
  TGameObjectInvisibilityParam* invisible = nullptr;
  TGameDetectorLink* detectorsLink = nullptr;
  TGameObjectFxLinkList *halfStealthFx = nullptr, *fullStealthFx = nullptr;

 private:
  void MakeChildren();
  void StopDamageFx();
  int32_t runningDamageFx_ = 0;
  uint32_t madeAt_ = 0;  // TLuaMachine::ScriptLineId
};
