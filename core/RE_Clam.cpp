#include "core/RE_Clam.h"

#include "core/Errors.h"

ClamClass::ClamClass() { ReportError("ClamClass.Create: use Init(_carrier) instead", "mhl"); }

ClamClass::ClamClass(IEngineObject* carrier) : carrier_(carrier) {
  if (carrier_) AddMutualSubscriber(carrier_);
}

void ClamClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && carrier_ && sender && sender->GetSelf() == carrier_->GetSelf()) {
    CarrierLost();
    carrier_ = nullptr;
    // Released already in this frame (both went into the queue): it is freed there.
    if (!IsReleased()) Release();
  }
  TEngineObject::Message(sender, code, param);
}
