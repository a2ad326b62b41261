#include "game/ge_aivariants.h"

#include "game/ge_gameobject.h"
#include "game/ge_items.h"
#include "game/ge_sceneobject.h"

namespace {

// The size of the target the advanced model holds back its guns for.
constexpr int32_t kRangeWeaponTargetSize = 2;

int32_t IntOf(TBaseGameObject* node, const char* name) {
  auto* i = dynamic_cast<TGameObjectIntParam*>(node ? node->Find(name) : nullptr);
  return i ? i->Value() : 0;
}

float FloatOf(TBaseGameObject* node, const char* name) {
  auto* f = dynamic_cast<TGameObjectSubParam*>(node ? node->Find(name) : nullptr);
  return f ? f->Value() : 0.0f;
}

}  // namespace

void TGameObjectAdvancedAiModel::activateBestWeapon(TEngineObject*, TEngineObject*) {
  auto* enemy = dynamic_cast<TBaseGameSceneObject*>(curEnemy->Value());
  TBaseGameObject* ship = getOwner();
  TBaseGameObject* slots = ship ? ship->Find("slots") : nullptr;
  if (!enemy || !enemy->GetBRUHex() || !slots) return;
  const float d = getRangeToObj(enemy);
  const bool large = IntOf(enemy, "size") == kRangeWeaponTargetSize;
  int it;
  TBaseGameObject* child;
  slots->EnumFirst(it);
  while (slots->EnumNext(it, child)) {
    auto* slot = dynamic_cast<TGameSlot*>(child);
    TGameItem* item = slot ? slot->item->Item() : nullptr;
    if (!item) continue;
    const bool rangeWeapon = IntOf(item, "bulletType") == 1;
    const bool on = large ? rangeWeapon && item->minRange->Value() <= d && d <= FloatOf(item, "range")
                          : !rangeWeapon && item->itemClass->Value() == 1;
    (on ? item->onEnable : item->onDisable)->Event();
  }
}

void THeavyShipAiModel::onLargeAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("newAttackManeur_heavy", "newAttackManeur_");
}

void THeavyShipAiModel::onNormalAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("continueAttackManeur_heavy", "continueAttackManeur_");
}

void THeavyShipAiModel::onSmallAttackDistance(TEngineObject*, TEngineObject*) {
  RunSequence("leaveFromObj_heavy", "leaveFromObj_");
}

void RegisterAiVariantClasses() {
  RegisterGameClass<TGameObjectAdvancedAiModel>("TGameObjectAdvancedAiModel");
  RegisterGameClass<THeavyShipAiModel>("THeavyShipAiModel");
  RegisterGameClass<TGameObjectFollowerAIModel>("TGameObjectFollowerAIModel");
}
