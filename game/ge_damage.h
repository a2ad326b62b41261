// Damage travels as an effect: a projectile carries it, a hit moves it into
// the struck object's effects and enables it there. It scales itself by the
// target's defence, has the target apply it (the rule depends on its class),
// tells the shooter, reaches nearby ships by splash and goes away. Two
// classes leave timed effects behind; the magnet sets off nearby rockets and
// mines.
#pragma once
#include <string>

#include "game/ge_effects.h"
#include "game/ge_gameobject.h"

class TDynamicObjManager;
class TGameObject;

class IDamageEffect {
 public:
  virtual void setDamagingObject(TEngineObject* o) = 0;
  virtual void setDamage(float v) = 0;
  virtual void setSplash(float v) = 0;
  virtual void setTime(float v) = 0;
  virtual void setShieldDamage(float v) = 0;
  virtual void setArmorDamage(float v) = 0;
  virtual void setSpeedDamage(float v) = 0;
  virtual void setTemperatureEnemy(float v) = 0;
  virtual void setTemperatureSelf(float v) = 0;
  virtual TEngineObject* getDamagingObject() = 0;
  virtual float getDamage() = 0;
  virtual float getSplash() = 0;
  virtual float getTime() = 0;
  virtual float getShieldDamage() = 0;
  virtual float getArmorDamage() = 0;
  virtual float getSpeedDamage() = 0;
  virtual float getTemperatureEnemy() = 0;
  virtual float getTemperatureSelf() = 0;

 protected:
  ~IDamageEffect() = default;
};

class IDamageEffectLink {
 public:
  // The pool the effect's copies are taken from.
  virtual TDynamicObjManager* getManager() = 0;

 protected:
  ~IDamageEffectLink() = default;
};

class TDamageEffect : public TGameObjectEffect,
                      public IDamageEffect,
                      public IDamageEffectLink,
                      public IGameDamageApply {
  VL_GAME_CLASS(TDamageEffect)
 public:
  TDamageEffect(const std::string& name, TBaseGameObject* parent);
  explicit TDamageEffect(TBlank b);

  // Scales by the target's defence and applies itself at once.
  void onEnableFunc(TEngineObject* o, TEngineObject* target) override;
  // The application: the struck object, then the splash; then it goes.
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
  // The class's rule on the target's shield, armour, hull and temperature.
  void apply(TGameObject* target) override;
  // The nine values into the copy.
  void CopyTo(TBaseGameObject* dest, bool byReference = false) override;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;
  void Destroy() override;
  void SetPool(TDynamicObjManager* pool) { pool_ = pool; }

  void setDamagingObject(TEngineObject* o) override { damagingObject->setValue(o); }
  void setDamage(float v) override { damage->setValue(v); }
  void setSplash(float v) override { splash->setValue(v); }
  void setTime(float v) override { time->setValue(v); }
  void setShieldDamage(float v) override { shieldDamage->setValue(v); }
  void setArmorDamage(float v) override { armorDamage->setValue(v); }
  void setSpeedDamage(float v) override { speedDamage->setValue(v); }
  void setTemperatureEnemy(float v) override { temperatureEnemy->setValue(v); }
  void setTemperatureSelf(float v) override { temperatureSelf->setValue(v); }
  TEngineObject* getDamagingObject() override { return damagingObject->Value(); }
  float getDamage() override { return damage->Value(); }
  float getSplash() override { return splash->Value(); }
  float getTime() override { return time->Value(); }
  float getShieldDamage() override { return shieldDamage->Value(); }
  float getArmorDamage() override { return armorDamage->Value(); }
  float getSpeedDamage() override { return speedDamage->Value(); }
  float getTemperatureEnemy() override { return temperatureEnemy->Value(); }
  float getTemperatureSelf() override { return temperatureSelf->Value(); }
  TDynamicObjManager* getManager() override { return pool_; }

  TGameObjectSubParam *splash = nullptr, *time = nullptr, *damage = nullptr, *shieldDamage = nullptr,
                      *armorDamage = nullptr, *speedDamage = nullptr, *temperatureEnemy = nullptr,
                      *temperatureSelf = nullptr;
  TGameObjectFreeLink* damagingObject = nullptr;

 protected:
  // The target's "onDamaged" and the shooter's "onDamage" get this effect.
  void notify(TBaseGameObject* obj);
  // The rule of the base class: shield, then armour, then hull in one hit.
  void applyThrough(TGameObject* target);

 private:
  void MakeChildren();
  TDynamicObjManager* pool_ = nullptr;
};

// The damage classes: each differs from the base only in its rule.
#define VL_DAMAGE_CLASS(cls)                                                          \
  class cls : public TDamageEffect {                                                  \
    VL_GAME_CLASS(cls)                                                                \
   public:                                                                            \
    cls(const std::string& name, TBaseGameObject* parent) : TDamageEffect(name, parent) {} \
    explicit cls(TBlank b) : TDamageEffect(b) {}                                      \
    void apply(TGameObject* target) override;                                        \
  };
VL_DAMAGE_CLASS(TDamageEnergy)
VL_DAMAGE_CLASS(TDamageKinetic)
VL_DAMAGE_CLASS(TDamageNano)
VL_DAMAGE_CLASS(TDamageRocket)
VL_DAMAGE_CLASS(TDamageDark)
VL_DAMAGE_CLASS(TDamageEMP)
VL_DAMAGE_CLASS(TDamageGravity)
#undef VL_DAMAGE_CLASS

// Damage over time: every tick a damage object of its class takes a share.
class TTimingDamage : public TGameObjectEffect {
  VL_GAME_CLASS(TTimingDamage)
 public:
  TTimingDamage(const std::string& name, TBaseGameObject* parent);
  explicit TTimingDamage(TBlank b);
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  // Event data: the ticked list, whose last tick time (ms) is the frame time.
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;

  // The class of the damage objects made per tick, as its number
  // (GameClassId); 0 or an unknown number makes none.
  TGameObjectIntParam* dmgType = nullptr;
  TGameObjectSubParam *dmgPerSecond = nullptr, *time = nullptr, *timeLeft = nullptr;

 private:
  void MakeChildren();
};

// Lowers the ship's engine power for a time and gives exactly that back.
class TTimingGravDamage : public TGameObjectEffect {
  VL_GAME_CLASS(TTimingGravDamage)
 public:
  TTimingGravDamage(const std::string& name, TBaseGameObject* parent);
  explicit TTimingGravDamage(TBlank b);
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;

  TGameObjectSubParam *speedDmg = nullptr, *time = nullptr, *timeLeft = nullptr;

 private:
  void MakeChildren();
  // The engine gauge of the ship holding the effect, or null.
  class TGameObjectParam* Engine() const;
};

// Sets off the rockets and mines within "splash" of its holder.
class TMagnitEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TMagnitEffect)
 public:
  TMagnitEffect(const std::string& name, TBaseGameObject* parent);
  explicit TMagnitEffect(TBlank b);
  void onEnableFunc(TEngineObject* o, TEngineObject* holder) override;
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
  void setDamagingObject(TEngineObject* o) { damagingObject->setValue(o); }
  void setSplash(float v) { splash->setValue(v); }

  TGameObjectSubParam* splash = nullptr;
  TGameObjectFreeLink* damagingObject = nullptr;

 private:
  void MakeChildren();
};

// The scene-object classes a magnet sets off.
inline constexpr int32_t kRocketClass = 3;
inline constexpr int32_t kMineClass = 14;

void RegisterDamageClasses();
