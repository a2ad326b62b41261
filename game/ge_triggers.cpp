#include "game/ge_triggers.h"

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"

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
  if (TBaseRenderUnit* at = ship->GetBRUHex()) {
    const D3DXMATRIX& w = at->WorldMatrix();
    const D3DXVECTOR3 p(w._41, w._42, w._43);
    helper->SetPosition(p);
    helper->SetWorldPosition(p);
  }
}

void RegisterTriggerClasses() { RegisterGameClass<TGameDinamicTrigger>("TGameDinamicTrigger"); }
