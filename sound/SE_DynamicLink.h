// The link through which a playing 3D sound follows a moving engine object.
#pragma once
#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class TCustom3DSoundBuffer;

// {236217FD-AAB6-4BC5-8484-A67A2A19046A}
constexpr TGUID IID_ISoundObjectController = {
    0x236217FD, 0xAAB6, 0x4BC5, {0x84, 0x84, 0xA6, 0x7A, 0x2A, 0x19, 0x04, 0x6A}};

// What the moving object's side sees of a link: it asks for this interface by
// IID_ISoundObjectController and pushes its movement in.
class ISoundObjectController : public virtual IEngineObject {
 public:
  virtual void SetPositionAndVelocity(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity) = 0;

 protected:
  // Protected, so nobody can delete a link through this interface.
  ~ISoundObjectController() = default;
};

// Ties one buffer to one controller; either side can end the tie.
class TDynamicLink : public TEngineObject, public ISoundObjectController {
 public:
  // Link and controller become subscribers of each other.
  TDynamicLink(TCustom3DSoundBuffer* buffer, IEngineObject* controller);
  const char* ClassName() const override { return "TDynamicLink"; }

  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void SetPositionAndVelocity(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity) override;
  void Release() override;
  void Free() override;

  TCustom3DSoundBuffer* Buffer() const { return buffer_; }
  // Cuts the link off from the buffer's side without releasing it.
  void ClearBuffer() { buffer_ = nullptr; }

 private:
  // Not owned: the link drops the pointer but does not free the buffer.
  TCustom3DSoundBuffer* buffer_;
};
