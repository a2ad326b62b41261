// Regimes of the player's ship: object effects in the ship's "effects" list
// that change its values while they are on (defence, attack, heat control,
// stealth, berserk, afterburner) and may change the damage it deals or
// takes. Each remembers what it added and takes exactly that back when it is
// disabled.
#pragma once
#include <string>

#include "game/ge_effects.h"

// The hooks see a damage effect through its values "damage",
// "shieldDamage", "armorDamage" and "temperatureSelf".
class IPlayerShipRegime {
 public:
  virtual void applyToShot(TBaseGameObject* damage) = 0;
  virtual std::string GetRegimeClass() = 0;
  virtual void applyToDamage(TBaseGameObject* damage) = 0;

 protected:
  ~IPlayerShipRegime() = default;
};

class TPlayerShipBaseRegime : public TGameObjectEffect, public IPlayerShipRegime {
  VL_GAME_CLASS(TPlayerShipBaseRegime)
 public:
  using TGameObjectEffect::TGameObjectEffect;
  // On from its creation: the tick starts and "onEnable" fires.
  void onCreatedFunc(TEngineObject*, TEngineObject*) override;
  void applyToShot(TBaseGameObject*) override {}
  std::string GetRegimeClass() override { return ClassName(); }
  void applyToDamage(TBaseGameObject*) override {}

 protected:
  // The owner of the "effects" list holding the regime, or null.
  TBaseGameObject* Ship() const;
  // A gauge of the ship's "param" list, or null.
  TGameObjectParam* Gauge(const char* name) const;
  // A float child of the ship, or null.
  TGameObjectSubParam* ShipValue(const char* name) const;
};

class TPlayerShipDefenceRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipDefenceRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  void applyToShot(TBaseGameObject* damage) override;
  void applyToDamage(TBaseGameObject* damage) override;
  float shieldSpeed = 0, temperatureSpeed = 0;
};

class TPlayerShipAttackRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipAttackRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void applyToShot(TBaseGameObject* damage) override;
};

class TPlayerShipHeatRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipHeatRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  float force = 0;
};

class TPlayerShipFreezeRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipFreezeRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  float force = 0;
};

class TPlayerShipStabilizationRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipStabilizationRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
  float force = 0;
};

class TPlayerShipStealthRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipStealthRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  float engineMax = 0, engineCur = 0, weaponSpeed = 0;
};

class TPlayerShipBerserkRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipBerserkRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  float factorCur = 0, factorMax = 0, shieldSpeed = 0, weaponSpeed = 0;
};

class TPlayerShipForsageRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipForsageRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onEnableFunc(TEngineObject* o, TEngineObject* d) override;
  void onDisableFunc(TEngineObject* o, TEngineObject* d) override;
  float overheat = 0;
};

class TPlayerShipLSFreezeRegime : public TPlayerShipBaseRegime {
  VL_GAME_CLASS(TPlayerShipLSFreezeRegime)
 public:
  using TPlayerShipBaseRegime::TPlayerShipBaseRegime;
  void onTickFunc(TEngineObject* o, TEngineObject* d) override;
};

// The ship's main regime ("pshipRegime" of its "effects"), the only one
// whose damage hooks are called; null when there is none.
IPlayerShipRegime* MainPlayerShipRegime(TBaseGameObject* ship);
// A constant of "bal", or fallback when it is missing.
float BalConstant(const char* name, float fallback = 0.0f);

void RegisterRegimeClasses();
