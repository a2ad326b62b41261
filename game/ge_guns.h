// Guns, shot templates and launchers: effects of an item. A gun fires
// whenever its item is charged and reloaded, one shot per barrel; each shot
// takes a projectile from its pool, gives it copies of the shot's damage and
// fires its creation. A launcher makes one launched object per use.
#pragma once
#include <string>

#include "game/ge_effects.h"
#include "game/ge_sceneobject.h"

class TGameItem;
class TGameObjectShotEffect;

// What the gun hands a projectile (bullets and rockets).
class IGameProjectile {
 public:
  virtual TEngineObject* getCurTarget() = 0;
  virtual void setCurTarget(TEngineObject* target) = 0;
  virtual TEngineObject* getGunId() = 0;
  virtual void setGunId(TEngineObject* unit) = 0;
  virtual void setStartFxLink(int32_t handle) = 0;
  virtual void setDefectFxLink(int32_t handle) = 0;
  virtual void setShieldFxLink(int32_t handle) = 0;
  virtual void setHelperId(const std::string& helper) = 0;
  virtual void setLifetime(float seconds) = 0;

 protected:
  ~IGameProjectile() = default;
};

// IGameProjectile through the projectile's own children of those names.
template <class T>
class TGameProjectileOf : public IGameProjectile {
 public:
  TEngineObject* getCurTarget() override { return Self().curTarget->Value(); }
  void setCurTarget(TEngineObject* target) override { Self().curTarget->setValue(target); }
  TEngineObject* getGunId() override { return Self().gunId->Value(); }
  void setGunId(TEngineObject* unit) override { Self().gunId->setValue(unit); }
  void setStartFxLink(int32_t h) override { Self().startFxLink->setValue(h); }
  void setDefectFxLink(int32_t h) override { Self().defectFxLink->setValue(h); }
  void setShieldFxLink(int32_t h) override { Self().shieldFxLink->setValue(h); }
  void setHelperId(const std::string& helper) override { Self().helperId->setValue(helper); }
  void setLifetime(float seconds) override { Self().lifetime->setValue(seconds); }

 private:
  T& Self() { return static_cast<T&>(*this); }
};

// Round half to even, as the charge counts.
int32_t RoundHalfEven(float v);

class TGameObjectGunEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TGameObjectGunEffect)
 public:
  TGameObjectGunEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectGunEffect(TBlank b);

  // Takes the target and shoots at once when ready.
  void onEnableFunc(TEngineObject* o, TEngineObject* target) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  // Every frame: one shot per barrel when charged and reloaded.
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
  // One barrel fires: a projectile per shot template.
  virtual void onShotFunc(TEngineObject* o, TEngineObject* d);
  // The item whose "effects" hold the gun, or null.
  TGameItem* Item() const;
  float BarrelDelay() const { return barrelDelay_; }

  TGameEvent* onShot = nullptr;
  TBaseGameObjectList* shots = nullptr;
  TGameObjectFreeLink *curTarget = nullptr, *curHex = nullptr;
  TGameObjectSubParam *temperatureBurst = nullptr, *twoBarrelDelay = nullptr, *oneBarrelDelay = nullptr;

 private:
  void MakeChildren();
  float barrelDelay_ = 0;
};

// A shot template, never enabled itself.
class TGameObjectShotEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TGameObjectShotEffect)
 public:
  TGameObjectShotEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectShotEffect(TBlank b);
  void Free() override;

  // Resolves the effect templates' handles and the projectile class.
  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;
  // A projectile of the template's class from its pool, filled from the template.
  TBaseGameSceneObject* createBullet();
  // The seconds before the projectile shows: a random part of
  // ("shotMaxDelay" - "shotMinDelay"), then the barrel's and the least delay.
  float SpawnDelay(float barrelDelay) const;
  const struct TGameClass* BulletClass() const { return bulletClass_; }
  // The render unit the shots fly at, moved to the target's lead point.
  TBaseRenderUnit* TargetHelperUnit() const;

  TGameObjectStringParam *spacemodel2player = nullptr, *spacemodel = nullptr, *mainFx = nullptr, *endFx = nullptr,
                         *shieldFx = nullptr, *startFx = nullptr, *defectFx = nullptr;
  TGameObjectIntParam *mainFxLink = nullptr, *endFxLink = nullptr, *startFxLink = nullptr, *shieldFxLink = nullptr,
                      *defectFxLink = nullptr;
  TGameObjectSubParam* lifetime = nullptr;
  TBaseGameObjectList* shotEffects = nullptr;  // "effects": the damage templates
  TGameObjectStringParam* helperId = nullptr;
  TBaseGameSceneObject* targetHelper = nullptr;
  TGameObjectSubParam *shotMinDelay = nullptr, *shotMaxDelay = nullptr;
  TGameObjectStringParam* bulletType = nullptr;

 private:
  void MakeChildren();
  const struct TGameClass* bulletClass_ = nullptr;
};

// Launches one object per use from its launch templates.
class TGameObjectLauncherEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TGameObjectLauncherEffect)
 public:
  TGameObjectLauncherEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectLauncherEffect(TBlank b);
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject*, TEngineObject*) override { enabled = 0; }
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
  virtual void onLaunchFunc(TEngineObject* o, TEngineObject* d);

  TGameEvent* onLaunch = nullptr;
  TBaseGameObjectList* shots = nullptr;
  TGameObjectFreeLink* curHex = nullptr;

 private:
  void MakeChildren();
};

// A launch template; the scripts add its "bulletType".
class TGameObjectLaunchEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TGameObjectLaunchEffect)
 public:
  TGameObjectLaunchEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectLaunchEffect(TBlank b);
  void onCreatedFunc(TEngineObject* o, TEngineObject* d) override;

  TGameObjectStringParam *endFx = nullptr, *startFx = nullptr;
  TGameObjectIntParam *endFxLink = nullptr, *startFxLink = nullptr;
  TGameObjectSubParam* lifetime = nullptr;
  TGameObjectStringParam* helperId = nullptr;
  TBaseGameObjectList* launchEffects = nullptr;  // "effects"
  TGameObjectStringParam* spacemodel = nullptr;

 private:
  void MakeChildren();
};

// The handle of the effect template fx[name].hex, read through the Lua API;
// a missing one is reported with the context.
int32_t FxTemplateHandle(const std::string& name, const std::string& context);

void RegisterGunClasses();
