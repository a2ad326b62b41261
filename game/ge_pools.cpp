/*
 * Hands out game objects from one pool per class and takes them back. NewGameObject looks the
 * class up, draws an object through the registry and at once calls its InitFromPool; the object
 * carries its slot, which leads it back to Return. In a pool, order_ is split at used_: handed-out
 * slots stand before it, free ones from it on, and a slot's pos must match its index. While
 * ObjManagers() is null, objects are simply constructed.
 */
#include "game/ge_pools.h"

TDynamicObjManager::TDynamicObjManager(const TGameClass& cls, int32_t capacity, int32_t growStep, bool eager)
    : cls_(cls), name_(cls.name + "_m"), growStep_(growStep), eager_(eager) {
  Grow(capacity);
}

void TDynamicObjManager::Grow(int32_t count) {
  // A pool that makes its objects on hand-out makes its slots then too: a slot is only a handle.
  if (eager_) {
    order_.reserve(order_.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) AddSlot();
  }
  limit_ += count;
}

TDynamicObjManager::Slot* TDynamicObjManager::AddSlot() {
  auto* s = new Slot;
  s->owner = this;
  s->pos = static_cast<int32_t>(order_.size());
  if (eager_) s->object = MakeObject();
  order_.push_back(s);
  return s;
}

TBaseGameObject* TDynamicObjManager::MakeObject() {
  TBaseGameObject* object = cls_.createBlank();
  // The first object made decides for the whole pool whether Return keeps objects or lets them go.
  if (!probed_) renews_ = !object->HoldsOnlyParts();
  probed_ = true;
  // Each later hand-out gives the object back as it is now.
  object->KeepFirstState();
  return object;
}

TBaseGameObject* TDynamicObjManager::getObject() {
  if (used_ >= limit_) Grow(growStep_ > 0 ? growStep_ : 1);
  // Only a pool that makes its objects on hand-out gets here; an eager one already has limit_
  // slots.
  if (used_ == static_cast<int32_t>(order_.size())) AddSlot();
  Slot* s = order_[used_++];
  if (!s->object) s->object = MakeObject();
  // Grows ahead of need: with capacity 100 and step 500, the 100th hand-out raises limit_ to 600,
  // and an eager pool builds 500 objects within that call.
  if (used_ == limit_ && growStep_ > 0) Grow(growStep_);
  s->object->SetPoolSlot(s);
  return s->object;
}

bool TDynamicObjManager::Return(Slot* s) {
  // A slot that is not handed out changes nothing.
  if (s->pos >= used_ || order_[s->pos] != s) return true;
  // The last handed-out slot fills the gap: with used_ 5 and pos 1 returned, slot 4 moves to 1,
  // the returned one to 4, and used_ becomes 4. last->pos must be set before s->pos is
  // overwritten.
  Slot* last = order_[used_ - 1];
  std::swap(order_[s->pos], order_[used_ - 1]);
  last->pos = s->pos;
  s->pos = used_ - 1;
  --used_;
  if (!renews_) return true;
  s->object = nullptr;  // made anew when the slot is next taken
  return false;
}

void TDynamicObjManager::Free() {
  for (Slot* s : order_) {
    if (s->object) {
      // The object must lose its slot first, since the slot is deleted just below.
      s->object->SetPoolSlot(nullptr);
      s->object->FreeSubtree();
    }
    delete s;
  }
  order_.clear();
  TEngineObject::Free();
}

TObjManagersManager::~TObjManagersManager() {
  for (auto* p : pools_) p->Free();
}

int32_t TObjManagersManager::FindManager(const std::string& className) const {
  for (size_t i = 0; i < pools_.size(); ++i)
    if (pools_[i]->GameClassName() == className) return static_cast<int32_t>(i);
  return -1;
}

TDynamicObjManager* TObjManagersManager::getManager(const TGameClass& cls, int32_t capacity) {
  const int32_t i = FindManager(cls.name);
  // A pool that exists keeps its own capacity; the argument counts only for a new one.
  if (i >= 0) return pools_[i];
  // Pools asked for on demand make their objects as they are first taken.
  pools_.push_back(new TDynamicObjManager(cls, capacity, 500, capacity <= 1000));
  return pools_.back();
}

void TObjManagersManager::createStandartManagers() {
  static const struct {
    const char* cls;
    int32_t capacity;
  } standard[] = {
      {"TGameObjectBullet", 100},
      {"TGameObjectRocket", 50},
      {"TGameObjectFx", 150},
      {"TGameObjectDestroyFx", 150},
      {"TDamageEffect", 150},
      {"TTaskteleportToHelper", 100},
      {"TTaskstartShotToDefAiObj", 100},
      {"TTaskoneStepAttackToDefAiObj", 100},
      {"TTaskoneStepFollowToDefAiObj", 100},
      {"TTaskuseSequence", 150},
      {"TTaskoneShotToDefAiObj", 100},
      {"TTaskrelinkDefaultAiObject", 100},
      {"TTaskstartShooting", 100},
      {"TTaskaiEvent", 100},
      {"TTaskoneStepToDefAiObj", 100},
      {"TTaskwait", 100},
      {"TTaskstop", 100},
      {"TTaskendShooting", 100},
      {"TTaskstepToPoint", 100},
      {"TTaskstepToGameObj", 100},
      {"TTasksendMessage", 100},
      {"TTasksetAiParam", 500},
  };
  // The classes must be registered before this runs: one that is not found is skipped without a
  // report.
  for (const auto& s : standard)
    if (const TGameClass* cls = FindGameClass(s.cls)) getManager(*cls, s.capacity);
}

TObjManagersManager*& ObjManagers() {
  static TObjManagersManager* m = nullptr;
  return m;
}

TBaseGameObject* NewGameObject(const std::string& className, const std::string& name, TBaseGameObject* parent) {
  const TGameClass* cls = FindGameClass(className);
  if (!cls) return nullptr;
  if (!ObjManagers()) return cls->create(name, parent);
  TBaseGameObject* node = ObjManagers()->getObject(*cls);
  node->InitFromPool(name, parent);
  return node;
}
