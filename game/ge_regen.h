// Effects the scripts attach to items and objects: the regenerator of a
// repair or cooling pack (raises the ship's regeneration while the item is
// used, ends the use when all is restored or the charge is gone), the
// modificator (parameter deltas while the item is enabled), and the range
// effects that count which objects of one list are within reach of another.
#pragma once
#include <string>

#include "game/ge_effects.h"

class TGameItem;
class TGameObject;

class TRegeneratorEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TRegeneratorEffect)
 public:
  TRegeneratorEffect(const std::string& name, TBaseGameObject* parent);
  explicit TRegeneratorEffect(TBlank b);

  // With charge left: the item's charge starts running down and the ship's
  // rates go up by the amounts, which are remembered.
  void onEnableFunc(TEngineObject*, TEngineObject*) override;
  // The remembered amounts are taken back exactly.
  void onDisableFunc(TEngineObject*, TEngineObject*) override;
  // Ends the use when the charge is empty or every non-zero rate is done.
  void onTickFunc(TEngineObject*, TEngineObject*) override;
  void InitFromPool(const std::string& name, TBaseGameObject* parent) override;

  TGameObjectSubParam *DPRegen = nullptr, *APRegen = nullptr, *SPRegen = nullptr, *temperatureDecrease = nullptr;

 private:
  void MakeChildren();
  // The amounts added to durability, armor, shield and temperature speeds.
  bool added_ = false;
  float addedDP_ = 0, addedAP_ = 0, addedSP_ = 0, addedTemperature_ = 0;
};

class TModificatorEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TModificatorEffect)
 public:
  TModificatorEffect(const std::string& name, TBaseGameObject* parent);
  explicit TModificatorEffect(TBlank b);

  // The deltas of "param" go onto the ship's parameters of the same names
  // (max, then cur, then speed); a ship is required.
  void onEnableFunc(TEngineObject*, TEngineObject*) override;
  void onDisableFunc(TEngineObject*, TEngineObject*) override;
  // While the item is enabled in its slot it is kept in use.
  void onTickFunc(TEngineObject*, TEngineObject*) override;

  TBaseGameObjectList* param = nullptr;

 private:
  void MakeChildren();
  void Apply(TGameObject* ship, float sign);
};

// An entry of a range list: the object and its reach (0: its unit's radius).
class TGameObjectRangedLink : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjectRangedLink)
 public:
  TGameObjectRangedLink(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjectRangedLink(TBlank b);
  TGameObjectFreeLink* obj = nullptr;
  TGameObjectSubParam* radius = nullptr;

 private:
  void MakeChildren();
};

// A list whose children made by name are ranged links.
class TGameObjsLinksList : public TBaseGameObjectList {
  VL_GAME_CLASS(TGameObjsLinksList)
 public:
  TGameObjsLinksList(const std::string& name, TBaseGameObject* parent);
  explicit TGameObjsLinksList(TBlank b);
};

class TGameRangeEffect : public TGameObjectEffect {
  VL_GAME_CLASS(TGameRangeEffect)
 public:
  TGameRangeEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameRangeEffect(TBlank b);

  void onEnableFunc(TEngineObject*, TEngineObject*) override;
  void onDisableFunc(TEngineObject*, TEngineObject*) override;
  // Drops the entries whose object is gone, then counts the entries of
  // "objs2" with (in) and without (out) an entry of "objs1" in reach.
  void onTickFunc(TEngineObject*, TEngineObject*) override;

  TGameObjectIntParam *inRadiusAll = nullptr, *inRadiusSingle = nullptr, *outRadiusAll = nullptr;
  TGameObjsLinksList *objs1 = nullptr, *objs2 = nullptr;
  TGameObjectFreeLink *funcInRange = nullptr, *funcOutRange = nullptr;

 private:
  void MakeChildren();
};

// Fires one of its three events once, by the counts, and goes.
class TGameUniversalRangeEffect : public TGameRangeEffect {
  VL_GAME_CLASS(TGameUniversalRangeEffect)
 public:
  TGameUniversalRangeEffect(const std::string& name, TBaseGameObject* parent);
  explicit TGameUniversalRangeEffect(TBlank b);
  // An event without script code is passed over and the effect ticks on.
  void onTickFunc(TEngineObject*, TEngineObject*) override;

  TGameEvent *onAllInRange = nullptr, *onOneInRange = nullptr, *onNoneInRange = nullptr;

 private:
  void MakeChildren();
};

void RegisterRegenClasses();
