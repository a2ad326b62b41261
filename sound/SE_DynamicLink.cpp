/*
 * Hands the position and velocity of a moving object to its 3D sound buffer, and turns the
 * controller's end into OnFinished on that buffer. Once the buffer pointer is cleared, neither
 * reaches the buffer any more.
 */
#include "sound/SE_DynamicLink.h"

#include "sound/SE_Buffers.h"

TDynamicLink::TDynamicLink(TCustom3DSoundBuffer* buffer, IEngineObject* controller) : buffer_(buffer) {
  controller->AddMutualSubscriber(this);
}

HRESULT TDynamicLink::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_ISoundObjectController) {
    *out = static_cast<ISoundObjectController*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TDynamicLink::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // The controller is going: the sound stops following it (a looping sound stops).
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && buffer_) buffer_->OnFinished();
  TEngineObject::Message(sender, code, param);
  // Sent after the base has handled the message: the link's own subscribers learn that it is
  // ending too.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
}

void TDynamicLink::SetPositionAndVelocity(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity) {
  if (!buffer_) return;
  buffer_->SetPosition(position);
  buffer_->SetVelocity(velocity);
}

void TDynamicLink::Release() {
  // Any Release cuts the buffer off, before the base does its part.
  buffer_ = nullptr;
  TEngineObject::Release();
}

void TDynamicLink::Free() {
  buffer_ = nullptr;
  TEngineObject::Free();
}
