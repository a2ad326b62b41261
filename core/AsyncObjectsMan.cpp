/*
 * Polls a list of lockable objects, each pass under the manager's own lock, and frees them only
 * after a pass finds none locked.
 */
#include "core/AsyncObjectsMan.h"

AsyncObjectsManClass::AsyncObjectsManClass(const std::string& name) : name_(name) {}

void AsyncObjectsManClass::Add(AsyncLockedObjectClass* obj) {
  if (!obj) return;
  Lock();
  objects_.push_back(obj);
  Unlock();
}

bool AsyncObjectsManClass::AnyBusy() {
  Lock();
  bool busy = false;
  for (AsyncLockedObjectClass* o : objects_)
    if (o->IsLocked()) {
      busy = true;
      break;
    }
  Unlock();
  return busy;
}

void AsyncObjectsManClass::WaitAll() {
  while (AnyBusy()) WaitStep();
}

void AsyncObjectsManClass::Free() {
  WaitAll();
  std::vector<AsyncLockedObjectClass*> objects;
  // Emptied before the frees, so a call back into the manager meanwhile meets no dangling
  // pointers.
  objects.swap(objects_);
  for (AsyncLockedObjectClass* o : objects) o->Free();
  TEngineObject::Free();
}

AsyncObjectsManClass*& AsyncObjectsMan() {
  // Runs once: after a caller nulls the returned reference, later calls give null, not a new
  // manager.
  static AsyncObjectsManClass* man = new AsyncObjectsManClass("re_async_man");
  return man;
}

namespace {
// Made before the program body runs.
struct AsyncObjectsManInit {
  AsyncObjectsManInit() { AsyncObjectsMan(); }
} asyncObjectsManInit;
}  // namespace
