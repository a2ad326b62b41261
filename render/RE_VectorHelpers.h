// Free vector and matrix routines on the Direct3D records. Row-vector
// convention (translation in the fourth row) unless a routine says otherwise.
// Arithmetic is done in double precision and stored as floats; an output may
// be the same object as an input.
#pragma once
#include "platform/Guid.h"
#include "platform/d3dx9math.h"

extern const D3DMATRIX MatrixIdentityConst;
extern const D3DMATRIX MatrixZeroConst;

D3DVECTOR Vec3Make(float x, float y, float z);
D3DVECTOR Vec3Make(float x, float y, float z, D3DVECTOR& out);
void Vec3Add(const D3DVECTOR& a, const D3DVECTOR& b, D3DVECTOR& out);
void Vec3Subtract(const D3DVECTOR& a, const D3DVECTOR& b, D3DVECTOR& out);
void Vec3Scale(const D3DVECTOR& v, D3DVECTOR& out, float s);
void Vec3Divide(const D3DVECTOR& v, D3DVECTOR& out, float s);
float Vec3Length(const D3DVECTOR& v);
float Vec3LengthForNormalize(const D3DVECTOR& v);
// A zero-length vector gives the zero vector.
void Vec3Normalize(const D3DVECTOR& v, D3DVECTOR& out);
float Vec3Dot(const D3DVECTOR& a, const D3DVECTOR& b);
void Vec3Cross(const D3DVECTOR& a, const D3DVECTOR& b, D3DVECTOR& out);

// out := b x a: a point is transformed by b first, then by a.
void MatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out);
// Column-vector convention: out = M (x, y, z, 1), translation in the fourth column.
void Vec3TransformByColumnMatrix(const D3DVECTOR& v, const D3DMATRIX& m, D3DVECTOR& out);
// Inverse of an affine matrix (last column 0, 0, 0, 1 within 0.001); E_INVALIDARG
// for any other matrix and for a singular 3 x 3 part, out unchanged then.
HRESULT MatrixInvertAffine(D3DMATRIX& out, const D3DMATRIX& m);
void MatrixRotationX(D3DMATRIX& out, float angle);
void MatrixRotationY(D3DMATRIX& out, float angle);
void MatrixRotationZ(D3DMATRIX& out, float angle);
// Rotations by minus the angle.
void MatrixRotationXNegated(D3DMATRIX& out, float angle);
void MatrixRotationZNegated(D3DMATRIX& out, float angle);
// Left-handed projection; _11 is the y scale times xFactor.
void MatrixPerspectiveFov(D3DMATRIX& out, float fov, float xFactor, float zNear, float zFar);
// The left-handed look-at view matrix, then rotated about the view axis by roll.
void MatrixLookAtWithRoll(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up, D3DMATRIX& out,
                          float roll);
