// Triggers: scene objects without a model of their own whose render unit is
// a helper (a named point) in the world. The dynamic trigger is a free
// helper of the engine root, placed at another object or moved by its user
// (the aim point of shots, the manoeuvre point of AI models).
#pragma once
#include <string>

#include "game/ge_sceneobject.h"

// A trigger at a helper of a location: "max_name" names the helper in the
// location named by "location"; the scripts' getHelperHex finds it.
class TGameTrigger : public TBaseGameSceneObject {
  VL_GAME_CLASS(TGameTrigger)
 public:
  TGameTrigger(const std::string& name, TBaseGameObject* parent);
  explicit TGameTrigger(TBlank b);
  // The helper becomes the render unit; a missing one is reported.
  void onCreatedFunc(TEngineObject* obj, TEngineObject* data) override;
  // The render unit goes first, then the scene object.
  void Destroy() override;

  TGameObjectStringParam* max_name = nullptr;
};

class TGameDinamicTrigger : public TBaseGameSceneObject {
  VL_GAME_CLASS(TGameDinamicTrigger)
 public:
  TGameDinamicTrigger(const std::string& name, TBaseGameObject* parent);
  explicit TGameDinamicTrigger(TBlank b);
  // With "parentShip": a helper named like the trigger becomes its render
  // unit, placed at once where the parent ship's unit is.
  void onCreatedFunc(TEngineObject* obj, TEngineObject* data) override;

  TGameObjectFreeLink* parentShip = nullptr;
};

void RegisterTriggerClasses();
