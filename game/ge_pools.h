// Object pools of game objects: per class, objects made in advance, handed
// out and named by InitFromPool, given back by the "deleted" list's tick.
#pragma once
#include <string>
#include <vector>

#include "game/ge_objects.h"

// One pool of objects of one class, named after the class with "_m" appended.
class TDynamicObjManager : public TEngineObject {
 public:
  // With eager set, the objects of all slots are made at once (and at every
  // growth); otherwise each is made when its slot is first handed out.
  TDynamicObjManager(const TGameClass& cls, int32_t capacity, int32_t growStep = 500, bool eager = true);
  const char* ClassName() const override { return "TDynamicObjManager"; }
  // An object of the pool, its pool slot set; the caller then calls its
  // InitFromPool, which makes it again the object its constructor made. Grows the pool by the grow step when the used count reaches
  // the capacity.
  TBaseGameObject* getObject();
  int32_t GetCount() const { return used_; }
  int32_t GetLimit() const { return limit_; }
  const std::string& GetName() const { return name_; }
  const std::string& GameClassName() const { return cls_.name; }
  // Frees the pool and every object it made (their subtrees with them).
  void Free() override;

 private:
  struct Slot final : IGamePoolSlot {
    bool ReturnToPool() override { return owner->Return(this); }
    TDynamicObjManager* owner = nullptr;
    int32_t pos = 0;  // place in order_
    TBaseGameObject* object = nullptr;
  };
  // Raises the capacity by count; an eager pool makes the new slots and their objects now.
  void Grow(int32_t count);
  Slot* AddSlot();
  // A new object of the class by its blank constructor, its first state kept.
  TBaseGameObject* MakeObject();
  // Takes the slot back; false when the pool lets its object go.
  bool Return(Slot* slot);
  TGameClass cls_;
  std::string name_;
  int32_t limit_ = 0, growStep_ = 0, used_ = 0;
  bool eager_ = true;
  // Whether the objects of the class hold children that are no parts when
  // made (told by the first object made). Those children leave with the
  // object's Destroy, so such an object is not handed out again: its slot
  // gets a new one.
  bool renews_ = false, probed_ = false;
  std::vector<Slot*> order_;  // [0, used_) handed out, the rest free (up to limit_ slots, made as needed)
};

// The registry of the pools by class.
class TObjManagersManager {
 public:
  ~TObjManagersManager();
  // Index of the pool of the class, -1 when none.
  int32_t FindManager(const std::string& className) const;
  // The pool of the class; a new one with the capacity when there is none.
  TDynamicObjManager* getManager(const TGameClass& cls, int32_t capacity);
  // The same with the capacity of pools asked for without a standard one.
  TDynamicObjManager* getManager(const TGameClass& cls) { return getManager(cls, 30000); }
  TBaseGameObject* getObject(const TGameClass& cls) { return getManager(cls)->getObject(); }
  // The standard pools, for each class that is registered.
  void createStandartManagers();
  int32_t Count() const { return static_cast<int32_t>(pools_.size()); }
  TDynamicObjManager* Pool(int32_t i) const { return pools_[i]; }

 private:
  std::vector<TDynamicObjManager*> pools_;
};
TObjManagersManager*& ObjManagers();

// A node of the registered class named and placed under parent: taken from
// the class's pool when pools exist, else made new. Null for an unknown class.
TBaseGameObject* NewGameObject(const std::string& className, const std::string& name, TBaseGameObject* parent);
