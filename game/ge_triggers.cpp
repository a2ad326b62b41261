/*
 * Gives a trigger its render unit when the object is created. One class asks the scripts for an
 * existing helper by name and location, and turns the text it gets into a handle and then a unit.
 * The other adds a new helper to the engine root and puts it where its parent ship stands. Names
 * and links must be set before the creation event, because they are read only there.
 */
#include "game/ge_triggers.h"

#include <lua5.1/lua.hpp>

#include "core/LuaAdapter.h"
#include "core/LuaArgs.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"

namespace {

// getHelperHex(helper, location): the helper's handle as text, "" when the
// call fails (told in the log each time) or answers nothing.
std::string HelperHexText(const std::string& helper, const std::string& location) {
  // Without a Lua state the answer is empty and nothing is logged.
  TLuaMachine* lua = LuaMachine();
  if (!lua || !lua->State()) return "";
  const std::optional<std::string> text = lua->CallForText("getHelperHex", helper, location);
  if (!text) ReportError("getHelperHex: " + lua->LastScriptError(), "l");
  return text.value_or(std::string());
}

}  // namespace

TGameTrigger::TGameTrigger(const std::string& name, TBaseGameObject* parent) : TBaseGameSceneObject(name, parent) {
  max_name = Part(new TGameObjectStringParam("max_name", this));
}

TGameTrigger::TGameTrigger(TBlank b) : TBaseGameSceneObject(b) {
  max_name = Part(new TGameObjectStringParam("max_name", this));
}

void TGameTrigger::onCreatedFunc(TEngineObject*, TEngineObject*) {
  const std::string context = "TGameTrigger.onCreatedFunc error: " + GetPath();
  const int32_t handle = ads2i(HelperHexText(max_name->Value(), location->Value()), context);
  // Zero means no helper was found, so the render unit is left as it was.
  if (handle == 0) return;
  // An object that is not a render unit casts to null, and that null is then set.
  SetBRUHex(dynamic_cast<TBaseRenderUnit*>(ObjectFromHandleArg(std::to_string(handle), context)));
}

void TGameTrigger::Destroy() {
  SetBRUHex(nullptr);
  TBaseGameSceneObject::Destroy();
}

TGameDinamicTrigger::TGameDinamicTrigger(const std::string& name, TBaseGameObject* parent)
    : TBaseGameSceneObject(name, parent) {
  parentShip = Part(new TGameObjectFreeLink("parentShip", this));
}

TGameDinamicTrigger::TGameDinamicTrigger(TBlank b) : TBaseGameSceneObject(b) {
  parentShip = Part(new TGameObjectFreeLink("parentShip", this));
}

void TGameDinamicTrigger::onCreatedFunc(TEngineObject*, TEngineObject*) {
  auto* ship = dynamic_cast<TBaseGameSceneObject*>(parentShip->Value());
  if (!ship || !EngineRoot()) return;
  TBaseRenderUnit* helper = EngineRoot()->AddHelper(Name(), D3DXVECTOR3(0, 0, 0));
  if (!helper) return;
  SetBRUHex(helper);
  // The fourth row of the world matrix holds the translation. A ship without a unit leaves the
  // helper at the origin, where it was added.
  if (TBaseRenderUnit* at = ship->GetBRUHex()) {
    const D3DXMATRIX& w = at->WorldMatrix();
    const D3DXVECTOR3 p(w._41, w._42, w._43);
    helper->SetPosition(p);
    helper->SetWorldPosition(p);
  }
}

void RegisterTriggerClasses() {
  RegisterGameClass<TGameTrigger>("TGameTrigger");
  RegisterGameClass<TGameDinamicTrigger>("TGameDinamicTrigger");
}
