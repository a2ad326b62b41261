/*
 * Keeps a vector together with its length, direction and previous value. Add, Subtract, Cross,
 * Scale and Rotate compute through their To forms into out and then call Set once, so the previous
 * value is the one before the whole operation.
 */
#include "physics/PE_PhVector.h"

#include <algorithm>
#include <cmath>

#include "render/RE_GeometryHelpers.h"

HRESULT TPhVector::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IPhVector) {
    *out = static_cast<IPhVector*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

D3DXVECTOR3 TPhVector::Of(IPhVector* other) {
  D3DXVECTOR3 v;
  other->GetVector(v);
  return v;
}

void TPhVector::Set(const D3DXVECTOR3& v) {
  prevVector_ = vector_;
  prevLength_ = length_;
  vector_ = v;
  length_ = D3DXVec3Length(&v);
  // (0, 3, 4) has length 5 and direction (0, 0.6, 0.8); the threshold also keeps the division away
  // from zero.
  direction_ = length_ > kPhVectorMinLength ? v / length_ : D3DXVECTOR3(0, 0, 0);
}

void TPhVector::SetDirection(D3DXVECTOR3& d) {
  const float len = D3DXVec3Length(&d);
  if (len <= kPhVectorMinLength) return;
  d /= len;
  // length_ is still the old length here, so only the direction changes; a zero vector stays zero.
  Set(d * length_);
}

void TPhVector::SetFrom(IPhVector* other) { Set(Of(other)); }

void TPhVector::SetDirectionFrom(IPhVector* other) {
  D3DXVECTOR3 d = Of(other);
  SetDirection(d);
}

void TPhVector::Add(const D3DXVECTOR3& v, D3DXVECTOR3& out) {
  AddTo(v, out);
  Set(out);
}

void TPhVector::Subtract(const D3DXVECTOR3& v, D3DXVECTOR3& out) {
  SubtractTo(v, out);
  Set(out);
}

void TPhVector::Cross(const D3DXVECTOR3& v, D3DXVECTOR3& out) {
  CrossTo(v, out);
  Set(out);
}

void TPhVector::CrossTo(const D3DXVECTOR3& v, D3DXVECTOR3& out) {
  // Copies, so that out may be the same object as v or vector_.
  const D3DXVECTOR3 a = vector_, b = v;
  D3DXVec3Cross(&out, &a, &b);
}

void TPhVector::Scale(D3DXVECTOR3& out, float s) {
  ScaleTo(out, s);
  Set(out);
}

void TPhVector::Rotate(const D3DXVECTOR3& axis, D3DXVECTOR3& out, float angle) {
  RotateTo(axis, out, angle);
  Set(out);
}

void TPhVector::RotateTo(const D3DXVECTOR3& axis, D3DXVECTOR3& out, float angle) {
  Vec3RotateAroundAxisCopy(vector_, axis, angle, out);
}

float TPhVector::CosAngleTo(const D3DXVECTOR3& v) {
  const float lengths = length_ * D3DXVec3Length(&v);
  return lengths == 0 ? 0.0f : D3DXVec3Dot(&vector_, &v) / lengths;
}

// Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp.
float TPhVector::AngleTo(const D3DXVECTOR3& v) { return std::acos(std::clamp(CosAngleTo(v), -1.0f, 1.0f)); }
