/*
 * Builds the child nodes of a 3D scene object, ties it to its render unit and takes it through
 * creation, pooling and destruction. Both constructors make the same children, so later code can
 * use the part pointers without null checks. The "hex" link is the shared state: binding sets it,
 * physics lookup and ray switching read it, and destruction clears it. A pooled object runs from
 * the blank constructor through InitFromPool to Destroy, and InitFromPool can then start it again.
 */
#include "game/ge_sceneobject.h"

#include "core/Errors.h"
#include "game/ge_effects.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_RayOps.h"
#include "core/LuaArgs.h"

TBaseGameSceneObject::TBaseGameSceneObject(const std::string& name, TBaseGameObject* parent)
    : TBaseGameObjectList(name, parent) {
  MakeChildren();
}

TBaseGameSceneObject::TBaseGameSceneObject(TBlank b) : TBaseGameObjectList(b) {
  MakeChildren();
  // A blank object waits in a pool, so its creation event must stay silent until InitFromPool
  // activates it.
  onCreated->Deactivate();
}

void TBaseGameSceneObject::MakeChildren() {
  svitch = Part(new TBaseGameObjectList("svitch", this));
  hex = Part(new TGameObjectFreeLink("hex", this));
  selectable = Part(new TGameObjectIntParam("selectable", this));
  SOClass = Part(new TGameObjectIntParam("SOClass", this));
  radius = Part(new TGameObjectSubParam("radius", this));
  events = Part(new TGameEventList("events", this));
  onCreated = events->OwnEvent(new TonCreated("onCreated", events));
  onDestroyed = events->OwnEvent(new TGameEvent("onDestroyed", events));
  onCollision = events->OwnEvent(new tOnCollision("onCollision", events));
  // The lambdas call virtual methods when the event fires, not now, so a derived class's override
  // is reached although its constructor has not run yet.
  onCreated->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
  onDestroyed->SetCallback([this](TEngineObject* o, TEngineObject* d) { onDestroyedFunc(o, d); });
  onCollision->SetCallback([this](TEngineObject* o, TEngineObject* d) { onCollisionFunc(o, d); });
  effects = Part(new TGameObjectEffectList("effects", this));
  spawner = Part(new TGameObjectFreeLink("spawner", this));
  ph = Part(new TGameObjectFreeLink("ph", this));
  location = Part(new TGameObjectStringParam("location", this));
}

TBaseRenderUnit* TBaseGameSceneObject::GetBRUHex() const { return dynamic_cast<TBaseRenderUnit*>(hex->Value()); }

// Goes through the render unit in "hex"; the object's own "ph" link is not consulted.
BaseAIUnitClass* PhysicUnitOfObject(TBaseGameObject* object) {
  auto* so = dynamic_cast<TBaseGameSceneObject*>(object);
  TBaseRenderUnit* unit = so ? so->GetBRUHex() : nullptr;
  return unit ? PhysicUnitOf(unit) : nullptr;
}

void TBaseGameSceneObject::SetBRUHex(TBaseRenderUnit* unit) {
  if (unit) {
    // "hex" still names the previous unit here, so this must come before the link is overwritten
    // below.
    if (TBaseRenderUnit* old = GetBRUHex()) RemoveMutualSubscriber(old);
    AddMutualSubscriber(unit);
    radius->setValue(static_cast<float>(unit->GetRadius()));
  }
  hex->setValue(unit);
}

void TBaseGameSceneObject::InitFromPool(const std::string& name, TBaseGameObject* parent) {
  // The parts come back as made; their events belong to this object again.
  TBaseGameObjectList::InitFromPool(name, parent);
  onCreated->Activate();
}

void TBaseGameSceneObject::Destroy() {
  // A second call ends here, so the steps below run once per life.
  if (IsDeleted()) return;
  // 1. No more callbacks; the collision event leaves the render unit.
  onCreated->Deactivate();
  onDestroyed->Deactivate();
  onCollision->Deactivate();
  // 2. The render unit goes in this tick.
  if (TBaseRenderUnit* unit = GetBRUHex()) {
    unit->MarkForRelease();
    hex->setValue(nullptr);
  }
  // 3-4. A pooled node keeps its children: its values start again, and the
  // tree's deletion (which keeps parts attached) empties only the switches
  // and the effects, whose children are no parts.
  if (PoolSlot()) {
    selectable->setValue(0);
    SOClass->setValue(0);
    radius->setValue(0);
    spawner->setValue(nullptr);
    ph->setValue(nullptr);
    location->setValue("");
  }
  // Comes last because the steps above still use the child nodes.
  TBaseGameObjectList::Destroy();
}

int TBaseGameSceneObject::Execute(lua_State* L) {
  TScriptArgs args(L, "TBaseGameSceneObject.Execute");
  // engine_Execute passes its own Lua stack on, so argument 1 is still the node's path, 2 the
  // action and 3 the ray group.
  const std::string& action = args.Text(2);
  if (action == "onRayGroup" || action == "offRayGroup") {
    GameOpsClass* ops = GameOpsOf(GetBRUHex());
    if (RayOpsClass* rays = ops ? ops->GetRaysController() : nullptr)
      rays->EnableRay(args.Text(3), action == "onRayGroup");
    return 0;
  }
  ReportError("TBaseGameSceneObject.Execute error:(" + GetChainName() + ") action- \"" + action +
                  "\" не используется",
              "mhl");
  return 0;
}
