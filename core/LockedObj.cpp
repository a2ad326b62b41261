/*
 * A spin lock on one atomic flag: the release in Unlock pairs with the acquire in Lock, so the
 * next holder sees earlier writes.
 */
#include "core/LockedObj.h"

#include "core/Errors.h"
#include "platform/Platform.h"

AsyncLockedObjectClass* AsyncLockedObjectClass::Create() {
  ReportError("AsyncLockedObjectClass.Create: use Init", "mhl");
  return nullptr;
}

AsyncLockedObjectClass* AsyncLockedObjectClass::Init() { return new AsyncLockedObjectClass(); }

bool AsyncLockedObjectClass::IsLocked() const { return locked_.test(std::memory_order_acquire); }

// No owner is recorded, so a holder that locks again waits too.
void AsyncLockedObjectClass::Lock() {
  while (locked_.test_and_set(std::memory_order_acquire)) WaitStep();
}

void AsyncLockedObjectClass::WaitStep() { platform::YieldThread(); }

void AsyncLockedObjectClass::Unlock() { locked_.clear(std::memory_order_release); }
