// Ship AI models that change a few decisions of the fighting model: another
// weapon choice, the heavy ships' manoeuvres, and the player's followers,
// whose attack movement comes only from their commands.
#pragma once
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

void RegisterAiVariantClasses();
