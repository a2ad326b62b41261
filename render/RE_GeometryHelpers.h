// Free geometry routines on the Direct3D records: vector and matrix helpers,
// rays against spheres and triangles, angles, bases, screen projection. Row
// vectors, translation in the fourth row; angles in radians. "Copy" variants
// take their inputs by value, so the output may alias an input. A zero-length
// vector never produces NaN: it normalises to the zero vector.
#pragma once
#include <vector>

#include "platform/d3dx9math.h"

class TBaseRenderUnit;
struct BRUSphereStruct;

struct TVec3d {
  double x = 0, y = 0, z = 0;
};

// ---- Plain vector helpers ----
D3DXVECTOR3 D3DVec3Make(float x, float y, float z);
TVec3d Vec3dMake(double x, double y, double z);
TVec3d Vec3dMakeB(double x, double y, double z);
void D3DVec3Add(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& out);
void Vec3AddCopy(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
void Vec3dAdd(const TVec3d& a, const TVec3d& b, TVec3d& out);
void Vec3dAddCopy(TVec3d a, TVec3d b, TVec3d& out);
void D3DVec3Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& out);
void Vec3SubtractCopy(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
// out := b - a.
void Vec3SubtractFrom(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
void D3DVec3Scale(const D3DXVECTOR3& v, D3DXVECTOR3& out, float s);
void Vec3ScaleCopy(D3DXVECTOR3 v, D3DXVECTOR3& out, float s);
void Vec3Negate(D3DXVECTOR3& v);
// out := out + (a - b) x s.
void Vec3AddScaledDifference(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out, float s);
void Vec3Lerp(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out, float t);
void D3DVec3Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& out);
void Vec3CrossCopy(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
void Vec3CrossD(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
void Vec3CrossE(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
// a x b with the z component negated.
void Vec3CrossNegZ(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3& out);
float Vec3DotB(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
float Vec3DotC(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
float Vec3DotD(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
void Vec3NormalizeInPlace(D3DXVECTOR3& v);
void Vec3NormalizeTo(D3DXVECTOR3 v, D3DXVECTOR3& out);
float Vec3LengthCopy(D3DXVECTOR3 v);
// 0 when below 1e-7.
double Vec3dLength(const TVec3d& v);
double Vec3dLengthCopy(TVec3d v);
void Vec3Copy(const D3DXVECTOR3& src, D3DXVECTOR3& dst);
void Vec3ToVec3d(const D3DXVECTOR3& v, TVec3d& out);
D3DXVECTOR4 Vec4Make(double x, double y, double z, double w);
// (a . b) / sqrt(|a|^2 |b|^2); 0 when that product is 0.
float Vec3CosAngle(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
float Vec3CosAngleCopy(D3DXVECTOR3 a, D3DXVECTOR3 b);
float Vec3AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// a . n - b . n.
float Vec3DistanceAlongNormal(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& n);
void Vec3TransformInPlace(D3DXVECTOR3& v, const D3DXMATRIX& m);
void Vec3TransformTo(D3DXVECTOR3& out, D3DXVECTOR3 v, const D3DXMATRIX& m);
void Vec3TransformAndAdd(D3DXVECTOR3 v, D3DXVECTOR3 offset, const D3DXMATRIX& m, D3DXVECTOR3& out);
void Vec3InverseTransform(D3DXVECTOR3 v, const D3DXMATRIX& m, D3DXVECTOR3& out);
void Vec3RotateAroundAxis(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle, D3DXVECTOR3& out);
void Vec3RotateAroundAxisCopy(D3DXVECTOR3 v, D3DXVECTOR3 axis, float angle, D3DXVECTOR3& out);
bool PointInSphere(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float r);
bool SpheresOverlap(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float r1, float r2);
bool SpheresOverlapSquared(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float r1, float r2);

// ---- Matrix helpers ----
void MatrixNormalizeAxes(D3DXMATRIX& m);
void MatrixGetScale(const D3DXMATRIX& m, D3DXVECTOR3& out);
void MatrixScaleAxes(D3DXMATRIX& m, const D3DXVECTOR3& v);
void MatrixGetTranslation(const D3DXMATRIX& m, D3DXVECTOR3& out);
void MatrixSetTranslation(D3DXMATRIX& m, const D3DXVECTOR3& v);
void MatrixAddTranslation(D3DXMATRIX& m, const D3DXVECTOR3& v);
void MatrixClearTranslation(D3DXMATRIX& m);
// Rows 1 to 3; a null vector is skipped.
void MatrixGetAxes(const D3DXMATRIX& m, D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third);
void MatrixSetAxes(D3DXMATRIX& m, const D3DXVECTOR3* first, const D3DXVECTOR3* second, const D3DXVECTOR3* third);
// A rotation whose third axis points from eye to at.
void MatrixLookAtInverse(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up, float unused,
                         D3DXMATRIX& out);

// ---- Rays, spheres, triangles ----
// When p0 = p1: point := p1, t := 0.5.
void ClosestPointOnLine(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& q, D3DXVECTOR3& point,
                        float& t);
void ClosestPointOnLineCopy(D3DXVECTOR3 p0, D3DXVECTOR3 p1, D3DXVECTOR3 q, D3DXVECTOR3& point, float& t);
bool SegmentHitsSphere(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const BRUSphereStruct& sphere);
// t and inside may be null.
bool IntersectSegmentSphere(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& centre, float r,
                            float* t, D3DXVECTOR3& point, bool* inside);
bool IntersectSegmentTriangle(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& a,
                              const D3DXVECTOR3& b, const D3DXVECTOR3& c, D3DXVECTOR3& point);
void BoxCorners(const D3DXVECTOR3& min, const D3DXVECTOR3& max, D3DXVECTOR3 out[8]);
void BuildBoxTriangles(const D3DXVECTOR3& min, const D3DXVECTOR3& max, D3DXVECTOR3 out[36]);
void TriangleCentroidRadius(float& radius, D3DXVECTOR3& centre, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                            const D3DXVECTOR3& c);

// ---- Screen ----
// A position on the 1024 x 768 interface screen, z kept.
void ProjectToScreen(const D3DXVECTOR3& point, const D3DXMATRIX& m, D3DXVECTOR3& out);
float ScreenAreaOfBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXMATRIX& m);
// A far point on the ray through the screen point; false without a device.
bool ScreenPointToRay(D3DXVECTOR3& point, const D3DXVECTOR3& cameraPosition, const D3DXVECTOR3& cameraDirection,
                      float x, float y, const D3DXVECTOR3& up);

// ---- Directions, angles, bases ----
void Vec3RandomConeDirection(const D3DXVECTOR3& direction, D3DXVECTOR3& out, float angle);
void Vec3RandomDirection(D3DXVECTOR3& out);
void Vec3DirectionAngles(const D3DXVECTOR3& v, float* yaw, float* pitch);
// False when the up vector had to be replaced.
bool MatrixGetBasisForDirVect(const D3DXVECTOR3& direction, const D3DXVECTOR3& up, D3DXMATRIX& out);
void QuaternionBetweenVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXQUATERNION& out);
void QuaternionRotateVector(const D3DXQUATERNION& q, const D3DXVECTOR3& v, D3DXVECTOR3& out);
void Vec3ProjectOntoPlane(const D3DXVECTOR3& v, const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& out);
void CalcSphericAngles(const D3DXVECTOR3& v, float* azimuth, float* polar, const D3DXVECTOR3* axisI = nullptr,
                       const D3DXVECTOR3* axisJ = nullptr, const D3DXVECTOR3* axisK = nullptr);

// ---- Groups of render units ----
void CalcBRUGroupCenter(D3DXVECTOR3& out, const std::vector<TBaseRenderUnit*>& units);
int CalcNearestBRU(const D3DXVECTOR3& point, const std::vector<TBaseRenderUnit*>& units, float* largest);
