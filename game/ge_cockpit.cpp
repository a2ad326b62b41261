/*
 * Switches the player between the outside view and the cockpit view, and turns the head of the
 * cockpit camera. Starting the use finds the camera helpers, swaps which mesh is visible and hands
 * the helpers to the game camera before the base item handler runs; ending the use undoes this in
 * the same manner. The control component drives the same camera, either directly by script action
 * or through head offsets that mouse movement builds up.
 */
#include "game/ge_cockpit.h"

#include <algorithm>

#include "core/Errors.h"
#include "game/ge_camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "core/LuaArgs.h"

// ---- cockpit item ----

TBaseRenderUnit* TGameItemCockpit::ShipUnit() const {
  auto* ship = dynamic_cast<TBaseGameSceneObject*>(parentShip->Value());
  return ship ? ship->GetBRUHex() : nullptr;
}

void TGameItemCockpit::onStartUseFunc(TEngineObject* eventObj, TEngineObject* data) {
  if (used->Value() == 1) return;
  TBaseRenderUnit* unit = GetBRUHex();
  TBaseRenderUnit* eye = nullptr;
  TBaseRenderUnit* look = nullptr;
  // Both helpers are looked up before anything is hidden, so a missing one leaves the outside view
  // as it was. An item with no mesh is reported as lacking "cam_pos".
  for (auto [name, out] : {std::pair<const char*, TBaseRenderUnit**>{"cam_pos", &eye}, {"cam_dir", &look}})
    if (!unit || !unit->GetHelper(name, *out)) {
      ReportError("TGameItemCockpit.onStartUseFunc error: в кокпите " + GetPath() +
                      " не приписан один из хелперов камеры (" + name + ")",
                  "mhl");
      return;
    }
  if (TBaseRenderUnit* ship = ShipUnit()) ship->SetVisibleTree(false);
  unit->SetVisibleTree(true);
  if (GameCamera()) GameCamera()->SetCockpitMode(unit, eye, look, 2.0f, 0.5f);
  TGameItem::onStartUseFunc(eventObj, data);
}

void TGameItemCockpit::onEndUseFunc(TEngineObject* eventObj, TEngineObject* data) {
  if (used->Value() == 0) return;
  if (TBaseRenderUnit* ship = ShipUnit()) ship->SetVisibleTree(true);
  if (TBaseRenderUnit* unit = GetBRUHex()) unit->SetVisibleTree(false);
  if (GameCamera()) GameCamera()->ResetCockpitMode();
  TGameItem::onEndUseFunc(eventObj, data);
}

void TGameItemCockpit::onInSlotFunc(TEngineObject* eventObj, TEngineObject* data) {
  TGameItem::onInSlotFunc(eventObj, data);
  // Hidden only after the base handler has run, so that whatever visibility mounting leaves is
  // overridden.
  if (TBaseRenderUnit* unit = GetBRUHex()) unit->SetVisibleTree(false);
}

// ---- cockpit control ----

int TGameCockpitComponent::Execute(lua_State* L) {
  TScriptArgs args(L, "TGameCockpitComponent.Execute");
  const std::string& action = args.Text(2);
  TGameCamera* camera = GameCamera();
  if (action == "up" || action == "down" || action == "left" || action == "right") {
    // The amount goes straight to the camera; the stored head offsets do not change here.
    const float x = args.FloatOrZero(3);
    if (!camera) return 0;
    if (action == "up") camera->CockpitLookUp(x);
    if (action == "down") camera->CockpitLookDown(x);
    if (action == "left") camera->CockpitLookLeft(x);
    if (action == "right") camera->CockpitLookRight(x);
    return 0;
  }
  if (action == "center") {
    // The offsets are cleared even without a camera, so that the next mouse movement counts from
    // the centre.
    upDown_ = leftRight_ = 0;
    if (camera) camera->CockpitLookReset();
    return 0;
  }
  ReportError("TGameCockpitComponent.Execute error: action- \"" + action + "\" не используется", "mhl");
  return 0;
}

void TGameCockpitComponent::addMouseDelta(float upDown, float leftRight) {
  // The sum is limited, not the step: 0.9 plus 0.3 is kept as 1, and a following -0.25 gives 0.75
  // at once.
  leftRight_ = std::clamp(leftRight_ + leftRight, -1.0f, 1.0f);
  upDown_ = std::clamp(upDown_ + upDown, -1.0f, 1.0f);
  TGameCamera* camera = GameCamera();
  if (!camera) return;
  // The camera gets the whole offset, not the last step, as a positive amount; the sign picks the
  // call, so -0.25 becomes CockpitLookLeft(0.25).
  if (leftRight_ > 0) camera->CockpitLookRight(leftRight_);
  if (leftRight_ < 0) camera->CockpitLookLeft(-leftRight_);
  if (upDown_ < 0) camera->CockpitLookDown(-upDown_);
  if (upDown_ > 0) camera->CockpitLookUp(upDown_);
}

void RegisterCockpitClasses() {
  RegisterGameClass<TGameItemCockpit>("TGameItemCockpit");
  RegisterGameClass<TGameCockpitComponent>("TGameCockpitComponent");
}
