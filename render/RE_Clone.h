// Engine objects that hand out copies of themselves.
#pragma once
#include "core/eClasses.h"

// {3C1E5B7A-8D2F-4E61-9A0B-5F7C2D4E8A13}
constexpr TGUID IID_IClone = {0x3C1E5B7A, 0x8D2F, 0x4E61, {0x9A, 0x0B, 0x5F, 0x7C, 0x2D, 0x4E, 0x8A, 0x13}};

class IClone : public virtual IEngineObject {
 public:
  // A copy of the object as an interface; some objects answer themselves.
  virtual IClone* CreateCopy() = 0;

 protected:
  ~IClone() = default;
};
