/*
 * Keeps a saveable 4x4 matrix and builds the planes of a view volume. The matrix methods hand the
 * one stored matrix to shared geometry helpers. A frustum is four planes through the eye, so Build
 * must run before ContainsPoint gives a meaningful answer.
 */
#include "physics/PE_Matrix.h"

#include <algorithm>
#include <cmath>

#include "render/RE_GeometryHelpers.h"

MatrixClass::MatrixClass() : TSaveDataClass(kInit) {
  D3DXMatrixIdentity(&m_);
  // The saver is given the member's address and size, so each constructor has to register it.
  RegisterData(&m_, sizeof m_);
}

MatrixClass::MatrixClass(const D3DXMATRIX& m) : TSaveDataClass(kInit), m_(m) { RegisterData(&m_, sizeof m_); }

void MatrixClass::GetTranslation(D3DXVECTOR3& out) const { MatrixGetTranslation(m_, out); }
void MatrixClass::SetTranslation(const D3DXVECTOR3& v) { MatrixSetTranslation(m_, v); }
void MatrixClass::NormalizeAxes() { MatrixNormalizeAxes(m_); }
void MatrixClass::GetScale(D3DXVECTOR3& out) const { MatrixGetScale(m_, out); }

void MatrixClass::GetAxes(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) const {
  MatrixGetAxes(m_, first, second, third);
}

void MatrixClass::SetAxes(const D3DXVECTOR3* first, const D3DXVECTOR3* second, const D3DXVECTOR3* third) {
  MatrixSetAxes(m_, first, second, third);
}

bool MatrixClass::SetDirection(const D3DXVECTOR3& direction, const D3DXVECTOR3& up) {
  return MatrixGetBasisForDirVect(direction, up, m_);
}

void PlaneClass::Set(const D3DXVECTOR3& point, const D3DXVECTOR3& n) {
  D3DXVec3Normalize(&normal, &n);
  // Makes normal . q + d the signed distance: normal (0, 0, 1) through (0, 0, 5) gives d = -5, and
  // q at z = 7 yields 2.
  d = -D3DXVec3Dot(&normal, &point);
}

namespace {
D3DXVECTOR3 Rotated(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle) {
  D3DXMATRIX r;
  D3DXMatrixRotationAxis(&r, &axis, angle);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &r);
  return out;
}
}  // namespace

void FrustumClass::Build(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction, float fovDeg, const D3DXVECTOR3& up,
                         float aspect) {
  constexpr float kRadPerDeg = 0.0174532925f;
  // At 60 degrees h is 0.524 and 4/3 of it 0.698; aspect 16:9 gives 0.798 and wins, 4:3 gives
  // 0.656 and loses.
  const float h = fovDeg * kRadPerDeg * 0.5f;
  // The viewport's real half-angle decides when it is wider than 4/3 of h.
  const float side = std::max(h * 1.3333f, std::atan(std::fabs(aspect) * std::tan(h)));
  D3DXVECTOR3 f, s, u;
  D3DXVec3Normalize(&f, &direction);
  // The up vector need not be perpendicular, but must not be parallel to the direction.
  D3DXVec3Cross(&s, &up, &f);
  D3DXVec3Normalize(&s, &s);
  D3DXVec3Cross(&u, &f, &s);
  // Tilting makes each normal lean along f: with f (1, 0, 0), u (0, 0, 1) and h 30 degrees the top
  // one is (0.5, 0, -0.866).
  planes_[0].Set(eye, -Rotated(u, s, -h));
  planes_[1].Set(eye, Rotated(u, s, h));
  planes_[2].Set(eye, -Rotated(s, u, side));
  planes_[3].Set(eye, Rotated(s, u, -side));
}

bool FrustumClass::ContainsPoint(const D3DXVECTOR3& q) const {
  return std::all_of(std::begin(planes_), std::end(planes_), [&q](const PlaneClass& p) { return p.IsInFront(q); });
}

void MatrixMultiplySafe(const D3DXMATRIX& a, const D3DXMATRIX& b, D3DXMATRIX& out) {
  const D3DXMATRIX ca = a, cb = b;
  D3DXMatrixMultiply(&out, &ca, &cb);
}

void MatrixMultiplyD3DX(const D3DXMATRIX& a, const D3DXMATRIX& b, D3DXMATRIX& out) { D3DXMatrixMultiply(&out, &a, &b); }
