// Components bound to a carrier engine object: they release themselves when
// the carrier is freed.
#pragma once
#include "core/eClasses.h"

class ClamClass : public TEngineObject {
 public:
  // Not to be used: components are made with a carrier. Reports and ends the game.
  ClamClass();
  // Holds the carrier (may be null) and subscribes mutually with it.
  explicit ClamClass(IEngineObject* carrier);
  const char* ClassName() const override { return "ClamClass"; }

  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  IEngineObject* Carrier() const { return carrier_; }

 protected:
  // Called before the component releases itself because its carrier is gone.
  virtual void CarrierLost() {}

 private:
  IEngineObject* carrier_ = nullptr;
};
