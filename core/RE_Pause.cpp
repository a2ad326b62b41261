/*
 * Answers whether the game is paused by calling one bound function through an object created on
 * first use; with no function bound, the answer is false.
 */
#include "core/RE_Pause.h"


HRESULT RenderPauseClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IRenderPause) {
    *out = static_cast<IRenderPause*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

namespace {
PauseSource& Source() {
  static PauseSource s = nullptr;
  return s;
}
}  // namespace

void SetPauseSource(PauseSource source) { Source() = source; }

bool RenderPauseClass::IsPaused() { return Source() && Source()(); }

// RenderPause hands out its pointer by reference, so it may have been set to null.
bool GamePaused() { return RenderPause() && RenderPause()->IsPaused(); }

RenderPauseClass*& RenderPause() {
  static RenderPauseClass* p = new RenderPauseClass();
  return p;
}
