// Engine objects that work beside the main thread carry a busy flag. Lock
// waits (yielding the processor) until the flag is free and takes it in one
// atomic step; Unlock frees it.
#pragma once
#include <atomic>

#include "core/eClasses.h"

class AsyncLockedObjectClass : public TEngineObject {
 public:
  const char* ClassName() const override { return "AsyncLockedObjectClass"; }
  // The plain constructor is not to be used: reported with "mhl"; null.
  static AsyncLockedObjectClass* Create();
  // The object, unlocked.
  static AsyncLockedObjectClass* Init();

  virtual bool IsLocked() const;
  virtual void Lock();
  virtual void Unlock();

 protected:
  AsyncLockedObjectClass() = default;
  // One step of a wait: Lock finds the flag taken, or a manager finds one of
  // its objects busy. Gives the processor away; tests take the step by hand.
  virtual void WaitStep();

 private:
  std::atomic_flag locked_ = ATOMIC_FLAG_INIT;
};
