// Ship AI models that change a few decisions of the fighting model: another
// weapon choice, the heavy ships' manoeuvres, and the player's followers,
// whose attack movement comes only from their commands.
#pragma once
#include <vector>

#include "game/ge_ai.h"

// Against a target of size 2 only the range weapons whose band holds the
// distance; otherwise only the guns.
class TGameObjectAdvancedAiModel : public TGameObjectShipAIModel {
  VL_GAME_CLASS(TGameObjectAdvancedAiModel)
 public:
  using TGameObjectShipAIModel::TGameObjectShipAIModel;
  void activateBestWeapon(TEngineObject*, TEngineObject*) override;
};

// Plays the "_heavy" variants of the attack manoeuvres; damage changes nothing.
class THeavyShipAiModel : public TGameObjectShipAIModel {
  VL_GAME_CLASS(THeavyShipAiModel)
 public:
  using TGameObjectShipAIModel::TGameObjectShipAIModel;
  void onLargeAttackDistance(TEngineObject*, TEngineObject*) override;
  void onNormalAttackDistance(TEngineObject*, TEngineObject*) override;
  void onSmallAttackDistance(TEngineObject*, TEngineObject*) override;
  void onDamaged(TEngineObject*, TEngineObject*) override {}
};

// Makes no decision by the attack distance.
class TGameObjectFollowerAIModel : public TGameObjectShipAIModel {
  VL_GAME_CLASS(TGameObjectFollowerAIModel)
 public:
  using TGameObjectShipAIModel::TGameObjectShipAIModel;
  void onNormalAttackDistance(TEngineObject*, TEngineObject*) override {}
  void onSmallAttackDistance(TEngineObject*, TEngineObject*) override {}
  void onLargeAttackDistance(TEngineObject*, TEngineObject*) override {}
  void onLostTarget(TEngineObject*, TEngineObject*) override {}
};


// A support ship: keeps the allies around its anchor alive, runs from
// rockets, and blasts itself when no ally of another model is left near it.
class TGameObjectRegenAIModel : public TGameObjectShipAIModel {
  VL_GAME_CLASS(TGameObjectRegenAIModel)
 public:
  TGameObjectRegenAIModel(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectRegenAIModel(TBlank b);
  void onInit(TEngineObject*, TEngineObject*) override;
  // Three blasts of the stored values around the ship.
  void onShutdown(TEngineObject*, TEngineObject*) override;
  void onScan(TEngineObject*, TEngineObject*) override;
  void searshBestEnemy(TEngineObject*, TEngineObject*) override;
  void searshBestAlly(TEngineObject*, TEngineObject*) override;
  void onImLooser(TEngineObject*, TEngineObject*) override {}
  void onDamaged(TEngineObject*, TEngineObject*) override;
  void onRocketLock(TEngineObject*, TEngineObject*) override;
  // Around the anchor, the ally of another model with the greatest need
  // (missing shield, armour and hull times its "priority"; the first of
  // equals); null without an anchor or guard radius.
  TBaseGameObject* BestAlly();

  TGameObjectIntParam* suicide = nullptr;
  TGameObjectSubParam *blastShieldDamage = nullptr, *blastArmorDamage = nullptr, *blastDamage = nullptr,
                      *blastSplash = nullptr;

 protected:
  // The other ships of the own fraction or of one it fully trusts.
  std::vector<TBaseGameObject*> Allies();
  // Allies of another model within the support radius of the ship.
  std::vector<TBaseGameObject*> NearAllies(bool otherModelOnly);
  // A damage effect "dmgIzm_..." on the object, started at once.
  void Blast(TBaseGameObject* target, float splash, float damage, float shieldDamage, float armorDamage);
  // The scan: the anchor lists, the ally search, then move when there is an
  // ally to serve, else the patrol. With keepSuicide a suicide the search has
  // just begun ends the scan and plays on.
  void SupportScan(const char* move, bool keepSuicide);

 private:
  void MakeChildren();
};

// The core support ship: healing sessions that also raise the allies'
// damage and defence factors once, lowered again at its shutdown.
class TGameObjectCoreAIModel : public TGameObjectRegenAIModel {
  VL_GAME_CLASS(TGameObjectCoreAIModel)
 public:
  TGameObjectCoreAIModel(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectCoreAIModel(TBlank b);
  void onInit(TEngineObject*, TEngineObject*) override;
  void onScan(TEngineObject*, TEngineObject*) override;
  void onShutdown(TEngineObject*, TEngineObject*) override;
  void healingSession(TEngineObject*, TEngineObject*);

  TGameEvent* healingSessionEvent = nullptr;
  TGameObjectIntParam* boosted = nullptr;

 private:
  void MakeChildren();
};

void RegisterAiVariantClasses();
