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

// {6D2B9E14-7C3A-4F58-8B1D-0E5A9C7F2B46}
constexpr TGUID IID_ICreateCopy = {0x6D2B9E14, 0x7C3A, 0x4F58, {0x8B, 0x1D, 0x0E, 0x5A, 0x9C, 0x7F, 0x2B, 0x46}};

// Components that copy themselves onto a new carrier.
class ICreateCopy : public virtual IEngineObject {
 public:
  virtual IEngineObject* CreateCopy(IEngineObject* carrier) = 0;

 protected:
  ~ICreateCopy() = default;
};
