// The vector object of the physics: a velocity, an angular velocity or a
// direction that several components share. It keeps the vector, its length,
// its unit direction and the previous value; every write goes through Set,
// and the "To" forms only compute.
#pragma once
#include "core/eClasses.h"
#include "platform/d3dx9math.h"

// {77948A1E-32C7-4779-AA67-E57E676E6E60}
constexpr TGUID IID_IPhVector = {0x77948A1E, 0x32C7, 0x4779, {0xAA, 0x67, 0xE5, 0x7E, 0x67, 0x6E, 0x6E, 0x60}};

// Angles are radians; rotations turn by minus the angle about the axis
// (right-hand rule), the axis need not be normalised. "other" stands for
// another vector object, whose vector is used.
class IPhVector : public virtual IEngineObject {
 public:
  // Reading.
  virtual void GetDirection(D3DXVECTOR3& out) = 0;
  virtual float GetLength() = 0;
  virtual float GetPrevLength() = 0;
  virtual void GetVector(D3DXVECTOR3& out) = 0;
  virtual void GetNegated(D3DXVECTOR3& out) = 0;
  virtual void GetPrevVector(D3DXVECTOR3& out) = 0;

  // Writing (each ends in Set).
  // previous := vector; vector := v; direction := v / |v|, or zero when |v| <= 1e-4.
  virtual void Set(const D3DXVECTOR3& v) = 0;
  // Nothing when |d| <= 1e-4; else d is normalised in place and Set(d x length).
  virtual void SetDirection(D3DXVECTOR3& d) = 0;
  virtual void SetFrom(IPhVector* other) = 0;
  virtual void SetDirectionFrom(IPhVector* other) = 0;
  virtual void SetLength(float s) = 0;
  virtual void Add(const D3DXVECTOR3& v, D3DXVECTOR3& out) = 0;
  virtual void Subtract(const D3DXVECTOR3& v, D3DXVECTOR3& out) = 0;
  virtual void Cross(const D3DXVECTOR3& v, D3DXVECTOR3& out) = 0;
  virtual void AddFrom(IPhVector* other, D3DXVECTOR3& out) = 0;
  virtual void SubtractFrom(IPhVector* other, D3DXVECTOR3& out) = 0;
  virtual void CrossFrom(IPhVector* other, D3DXVECTOR3& out) = 0;
  virtual void Scale(D3DXVECTOR3& out, float s) = 0;
  virtual void Rotate(const D3DXVECTOR3& axis, D3DXVECTOR3& out, float angle) = 0;
  virtual void RotateFrom(IPhVector* other, D3DXVECTOR3& out, float angle) = 0;

  // Computing without a write.
  virtual void AddTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) = 0;
  virtual void SubtractTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) = 0;
  virtual void CrossTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) = 0;
  virtual float Dot(const D3DXVECTOR3& v) = 0;
  virtual void AddToFrom(IPhVector* other, D3DXVECTOR3& out) = 0;
  virtual void SubtractToFrom(IPhVector* other, D3DXVECTOR3& out) = 0;
  virtual void CrossToFrom(IPhVector* other, D3DXVECTOR3& out) = 0;
  virtual float DotFrom(IPhVector* other) = 0;
  virtual void ScaleTo(D3DXVECTOR3& out, float s) = 0;
  // arccos of CosAngleTo, the cosine clamped to -1 .. 1.
  virtual float AngleTo(const D3DXVECTOR3& v) = 0;
  // (vector . v) / (|vector| |v|); 0 when either is zero.
  virtual float CosAngleTo(const D3DXVECTOR3& v) = 0;
  virtual void RotateTo(const D3DXVECTOR3& axis, D3DXVECTOR3& out, float angle) = 0;
  virtual float AngleToFrom(IPhVector* other) = 0;
  virtual float CosAngleToFrom(IPhVector* other) = 0;
  virtual void RotateToFrom(IPhVector* other, D3DXVECTOR3& out, float angle) = 0;

  // Set(direction): length 1, or zero when it was 1e-4 or less.
  virtual void Normalize() = 0;
  virtual void Negate() = 0;

 protected:
  ~IPhVector() = default;
};

class TPhVector : public TEngineObject, public IPhVector {
 public:
  // All zero.
  TPhVector() = default;
  const char* ClassName() const override { return "TPhVector"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // Reads for the owner without the interface.
  const D3DXVECTOR3& Vector() const { return vector_; }
  const D3DXVECTOR3& Direction() const { return direction_; }
  float Length() const { return length_; }

  void GetDirection(D3DXVECTOR3& out) override { out = direction_; }
  float GetLength() override { return length_; }
  float GetPrevLength() override { return prevLength_; }
  void GetVector(D3DXVECTOR3& out) override { out = vector_; }
  void GetNegated(D3DXVECTOR3& out) override { out = -vector_; }
  void GetPrevVector(D3DXVECTOR3& out) override { out = prevVector_; }

  void Set(const D3DXVECTOR3& v) override;
  void SetDirection(D3DXVECTOR3& d) override;
  void SetFrom(IPhVector* other) override;
  void SetDirectionFrom(IPhVector* other) override;
  void SetLength(float s) override { Set(direction_ * s); }
  void Add(const D3DXVECTOR3& v, D3DXVECTOR3& out) override;
  void Subtract(const D3DXVECTOR3& v, D3DXVECTOR3& out) override;
  void Cross(const D3DXVECTOR3& v, D3DXVECTOR3& out) override;
  void AddFrom(IPhVector* other, D3DXVECTOR3& out) override { Add(Of(other), out); }
  void SubtractFrom(IPhVector* other, D3DXVECTOR3& out) override { Subtract(Of(other), out); }
  void CrossFrom(IPhVector* other, D3DXVECTOR3& out) override { Cross(Of(other), out); }
  void Scale(D3DXVECTOR3& out, float s) override;
  void Rotate(const D3DXVECTOR3& axis, D3DXVECTOR3& out, float angle) override;
  void RotateFrom(IPhVector* other, D3DXVECTOR3& out, float angle) override { Rotate(Of(other), out, angle); }

  void AddTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) override { out = vector_ + v; }
  void SubtractTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) override { out = vector_ - v; }
  void CrossTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) override;
  float Dot(const D3DXVECTOR3& v) override { return D3DXVec3Dot(&vector_, &v); }
  void AddToFrom(IPhVector* other, D3DXVECTOR3& out) override { AddTo(Of(other), out); }
  void SubtractToFrom(IPhVector* other, D3DXVECTOR3& out) override { SubtractTo(Of(other), out); }
  void CrossToFrom(IPhVector* other, D3DXVECTOR3& out) override { CrossTo(Of(other), out); }
  float DotFrom(IPhVector* other) override { return Dot(Of(other)); }
  void ScaleTo(D3DXVECTOR3& out, float s) override { out = vector_ * s; }
  float AngleTo(const D3DXVECTOR3& v) override;
  float CosAngleTo(const D3DXVECTOR3& v) override;
  void RotateTo(const D3DXVECTOR3& axis, D3DXVECTOR3& out, float angle) override;
  float AngleToFrom(IPhVector* other) override { return AngleTo(Of(other)); }
  float CosAngleToFrom(IPhVector* other) override { return CosAngleTo(Of(other)); }
  void RotateToFrom(IPhVector* other, D3DXVECTOR3& out, float angle) override {
    RotateTo(Of(other), out, angle);
  }

  void Normalize() override { Set(direction_); }
  void Negate() override { Set(-vector_); }

 protected:
  ~TPhVector() override = default;

 private:
  static D3DXVECTOR3 Of(IPhVector* other);

  D3DXVECTOR3 prevVector_{0, 0, 0};
  D3DXVECTOR3 vector_{0, 0, 0};
  D3DXVECTOR3 direction_{0, 0, 0};
  float length_ = 0;
  float prevLength_ = 0;
};

// Below this length a vector has no direction.
inline constexpr float kPhVectorMinLength = 1e-4f;
