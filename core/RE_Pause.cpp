#include "core/RE_Pause.h"

#include "ui/IE_desktop.h"

HRESULT RenderPauseClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IRenderPause) {
    *out = static_cast<IRenderPause*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

bool RenderPauseClass::IsPaused() {
  const TDeskTop* d = Desktop();
  return d && d->pause;
}

RenderPauseClass*& RenderPause() {
  static RenderPauseClass* p = new RenderPauseClass();
  return p;
}
