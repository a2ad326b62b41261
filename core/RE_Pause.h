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
  // The bound pause source's answer.
  bool IsPaused() override;
};

RenderPauseClass*& RenderPause();

// Where the pause comes from: the interface's pause byte, bound at start-up
// (BindEngineServices). Unbound, the game never pauses.
using PauseSource = bool (*)();
void SetPauseSource(PauseSource source);
// Whether the game stands still now: what the render pause object answers.
bool GamePaused();
