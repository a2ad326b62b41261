// The manager of asynchronous objects: the main thread waits through it until
// none of its objects is busy (before each render and at shutdown).
#pragma once
#include <string>
#include <vector>

#include "core/LockedObj.h"

class AsyncObjectsManClass : public AsyncLockedObjectClass {
 public:
  explicit AsyncObjectsManClass(const std::string& name);
  const char* ClassName() const override { return "AsyncObjectsManClass"; }
  const std::string& Name() const { return name_; }

  // The manager owns the object from now on and frees it with itself.
  void Add(AsyncLockedObjectClass* obj);
  size_t Count() const { return objects_.size(); }
  // Under the manager's own lock: whether any managed object is locked.
  bool AnyBusy();
  // Takes wait steps (yielding the processor) while any managed object is busy.
  void WaitAll();
  // Waits for all, frees every managed object, then itself.
  void Free() override;

 private:
  std::string name_;
  std::vector<AsyncLockedObjectClass*> objects_;
};

// The global manager "re_async_man"; null after shutdown freed it.
AsyncObjectsManClass*& AsyncObjectsMan();
