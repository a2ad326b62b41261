// Whether the game is paused, for render units that animate on their own.
#pragma once
#include "core/eClasses.h"

// {F544F4CB-D63D-4139-B0B4-3C9765958B14}
constexpr TGUID IID_IRenderPause = {0xF544F4CB, 0xD63D, 0x4139, {0xB0, 0xB4, 0x3C, 0x97, 0x65, 0x95, 0x8B, 0x14}};

class IRenderPause {
 public:
  virtual bool IsPaused() = 0;

 protected:
  ~IRenderPause() = default;
};

class RenderPauseClass : public TEngineObject, public IRenderPause {
 public:
  const char* ClassName() const override { return "RenderPauseClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // True when the desktop exists and its pause flag is set.
  bool IsPaused() override;
};

RenderPauseClass*& RenderPause();
