#include "game/ge_world.h"

#include <exception>

#include "core/Errors.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"

TEnv*& Env() {
  static TEnv* e = new TEnv();
  return e;
}

void TEnv::TickPhys(float stepMs) {
  TBaseGameObject* list = GameGlobals().obj;
  if (!list || !list->Children()) return;
  for (TBaseGameObject* o : *list->Children()) {
    if (!o) continue;
    auto* link = dynamic_cast<TGameObjectFreeLink*>(o->Find("ph"));
    auto* unit = link ? dynamic_cast<BaseAIUnitClass*>(link->Value()) : nullptr;
    if (!unit) continue;
    try {
      unit->Tick(stepMs);
      UpdateBRUFromBPU(unit->GetOwnerBRU());
    } catch (const std::exception&) {
      ReportError("TEnv.TickPhys: AV: BaseAIUnitClass(_p.ph.value): " + o->Name(), "mhl");
    }
  }
}

TGameDialog*& GameDialog() {
  static TGameDialog* d = nullptr;
  return d;
}

TStatictics*& Statistics() {
  static TStatictics* s = new TStatictics();
  return s;
}
