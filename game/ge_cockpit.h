// The cockpit view as an item: a cockpit mesh in a slot of the player's
// ship. Using it hides the ship, shows the cockpit and binds the game camera
// to the cockpit's eye and look helpers; ending the use switches back. The
// player's cockpit control turns the cockpit camera's head.
#pragma once
#include <string>

#include "game/ge_items.h"

class TGameItemCockpit : public TGameItem {
  VL_GAME_CLASS(TGameItemCockpit)
 public:
  using TGameItem::TGameItem;
  void onStartUseFunc(TEngineObject* eventObj, TEngineObject* data) override;
  void onEndUseFunc(TEngineObject* eventObj, TEngineObject* data) override;
  // Mounted, then hidden until used.
  void onInSlotFunc(TEngineObject* eventObj, TEngineObject* data) override;

 private:
  TBaseRenderUnit* ShipUnit() const;
};

class TGameCockpitComponent : public TBaseGameObject {
  VL_GAME_CLASS(TGameCockpitComponent)
 public:
  using TBaseGameObject::TBaseGameObject;
  // Arguments: action ("up", "down", "left", "right", "center"), amount.
  int Execute(lua_State* L) override;
  // Adds to the head offsets (each kept in -1..1) and turns the head by them.
  void addMouseDelta(float upDown, float leftRight);
  float UpDown() const { return upDown_; }
  float LeftRight() const { return leftRight_; }

 private:
  float upDown_ = 0;
  float leftRight_ = 0;
};

void RegisterCockpitClasses();
