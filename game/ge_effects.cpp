/*
 * Builds effect nodes and drives them through their own events. Constructors make the events and
 * tie them to virtual callbacks. The created event fires later from its list, and there the timed
 * effect enables itself and starts its tick. Ticks add up time until the maximum is reached, when
 * the linked event is fired and the effect destroys itself. Destruction runs the disable callback
 * first.
 */
#include "game/ge_effects.h"

#include "game/ge_lists.h"

TGameObjectEffect::TGameObjectEffect(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TGameObjectEffect::TGameObjectEffect(TBlank b) : TBaseGameObjectList(b) {
  MakeChildren();
  onCreated->Activate();
}

// The events list comes first because the events are made under it and take its parent, this
// effect, as their eventObj. The callbacks call virtual methods as they fire, so a derived class
// overrides those and need not set the callbacks again.
void TGameObjectEffect::MakeChildren() {
  events = Part(new TGameEventList("events", this));
  onEnable = events->OwnEvent(new TGameEvent("onEnable", events));
  onDisable = events->OwnEvent(new TGameEvent("onDisable", events));
  onTick = events->OwnEvent(new TonTick("onTick", events));
  initiator = Part(new TGameObjectStringParam("initiator", this));
  initiatorLink = Part(new TGameObjectFreeLink("initiatorLink", this));
  onCreated = events->OwnEvent(new TonCreated("onCreated", events));
  onEnable->SetCallback([this](TEngineObject* o, TEngineObject* d) { onEnableFunc(o, d); });
  onDisable->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDisableFunc(o, d); });
  onTick->SetCallback([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
  onCreated->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
}

void TGameObjectEffect::Destroy() {
  // Must come before the base Destroy, since Event does nothing once its node is deleted.
  onDisable->Event();
  onTick->Deactivate();
  // The tree's deletion keeps the parts attached, so a pooled effect keeps
  // its events for the next use.
  TBaseGameObjectList::Destroy();
}

void TGameObjectEffect::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  // The parts come back inactive: a creation still pending (the pool made
  // the effect just now) is registered again.
  const bool creationPending = onCreated->IsActive();
  onCreated->Deactivate();
  TBaseGameObjectList::InitFromPool(name, parent);
  if (creationPending) onCreated->Activate();
  enabled = 0;
}

void TGameObjectEffectList::PauseTicks() {
  if (!Children()) return;
  for (TBaseGameObject* c : *Children())
    if (auto* e = dynamic_cast<TGameObjectEffect*>(c)) e->onTick->Deactivate();
}

void TGameObjectEffectList::ResumeTicks() {
  if (!Children()) return;
  for (TBaseGameObject* c : *Children())
    if (auto* e = dynamic_cast<TGameObjectEffect*>(c)) e->onTick->Activate();
}

TGameTimeEffect::TGameTimeEffect(const std::string& name, TBaseGameObject* parent) : TGameObjectEffect(name, parent) {
  MakeChildren();
}

TGameTimeEffect::TGameTimeEffect(TBlank b) : TGameObjectEffect(b) { MakeChildren(); }

// Runs after the base constructor, whose MakeChildren has made the events list that onEndTime
// joins.
void TGameTimeEffect::MakeChildren() {
  onEndTime = events->OwnEvent(new TGameEvent("onEndTime", events));
  onEndTime->SetCallback([this](TEngineObject* o, TEngineObject* d) { onEndTimeFunc(o, d); });
  funcLink = Part(new TGameObjectFreeLink("funcLink", this));
  timeMax = Part(new TGameObjectSubParam("timeMax", this));
  timeCur = Part(new TGameObjectSubParam("timeCur", this));
}

void TGameTimeEffect::onCreatedFunc(TEngineObject*, TEngineObject*) { onEnable->Event(); }

void TGameTimeEffect::onEnableFunc(TEngineObject*, TEngineObject*) {
  enabled = 1;
  onTick->Activate();
}

void TGameTimeEffect::onDisableFunc(TEngineObject*, TEngineObject*) {
  onTick->Deactivate();
  enabled = 0;
}

// From timeCur 0 with timeMax 2, ticks of 500 ms give 0.5, 1.0 and 1.5, which return early; the
// fourth gives 2.0, no longer below timeMax, and the effect ends. Data that is no ticked list adds
// 0, yet the limit is still tested.
void TGameTimeEffect::onTickFunc(TEngineObject*, TEngineObject* data) {
  auto* ticked = dynamic_cast<tTickedObjects*>(data);
  const float ms = ticked ? ticked->LastTickTime() : 0.0f;
  timeCur->setValue(timeCur->Value() + ms * 0.001f);
  if (timeCur->Value() < timeMax->Value()) return;
  onEndTime->Event();
  Destroy();
}

// The link may hold anything that answers for IGameEvent; an empty link or another object is
// passed over.
void TGameTimeEffect::onEndTimeFunc(TEngineObject*, TEngineObject*) {
  TEngineObject* target = funcLink->Value();
  void* p = nullptr;
  if (target && target->QueryInterface(IID_IGameEvent, &p) == S_OK) static_cast<IGameEvent*>(p)->Event();
}

void RegisterEffectClasses() {
  RegisterGameClass<TGameObjectEffect>("TGameObjectEffect");
  RegisterGameClass<TGameObjectEffectList>("TGameObjectEffectList");
  RegisterGameClass<TGameTimeEffect>("TGameTimeEffect");
}
