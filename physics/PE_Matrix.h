// Orientation matrices, planes and view frusta shared by the physics units,
// the roll component, the camera and the renderer. Matrices are row-vector
// Direct3D records: forward, side and up axes in rows 1 to 3, the position
// in row 4.
#pragma once
#include "core/ObjStreamSaver.h"
#include "platform/d3dx9math.h"

// A saveable 4x4 matrix: the matrix is the object's one 64-byte saved item.
class MatrixClass : public TSaveDataClass {
 public:
  // Starts from the identity.
  MatrixClass();
  explicit MatrixClass(const D3DXMATRIX& m);
  const char* ClassName() const override { return "MatrixClass"; }

  // Copies.
  void Set(const D3DXMATRIX& m) { m_ = m; }
  void Get(D3DXMATRIX& out) const { out = m_; }
  const D3DXMATRIX& Matrix() const { return m_; }

  // Row 4.
  void GetTranslation(D3DXVECTOR3& out) const;
  void SetTranslation(const D3DXVECTOR3& v);
  // The 3x3 part.
  void NormalizeAxes();
  void GetScale(D3DXVECTOR3& out) const;
  // Rows 1 to 3 (each may be null).
  void GetAxes(D3DXVECTOR3* first, D3DXVECTOR3* second, D3DXVECTOR3* third) const;
  void SetAxes(const D3DXVECTOR3* first, const D3DXVECTOR3* second, const D3DXVECTOR3* third);
  // Rows 1 to 3 := the basis of the direction and the up vector (row 1 the
  // direction, row 2 up x row 1, row 3 row 1 x row 2); the translation stays.
  // False when the up vector was parallel and had to be replaced.
  bool SetDirection(const D3DXVECTOR3& direction, const D3DXVECTOR3& up);

 protected:
  ~MatrixClass() override = default;

 private:
  D3DXMATRIX m_;
};

// A plane through a point with a unit normal.
struct PlaneClass {
  D3DXVECTOR3 normal{0, 0, 1};
  float d = 0;
  void Set(const D3DXVECTOR3& point, const D3DXVECTOR3& n);
  // Strictly on the normal's side: a point on the plane is not in front.
  bool IsInFront(const D3DXVECTOR3& q) const { return D3DXVec3Dot(&normal, &q) + d > 0; }
};

// The four side planes of a view volume, normals inward: top and bottom
// first, then the two sides. Near and far are not tested.
class FrustumClass {
 public:
  // fovDeg is the vertical field of view; aspect is width / height. The side
  // planes sit at 4/3 of the vertical half-angle, and never inside the
  // viewport's own half-angle atan(aspect x tan(half)), so a wide window
  // keeps what it shows.
  void Build(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction, float fovDeg, const D3DXVECTOR3& up,
             float aspect);
  bool ContainsPoint(const D3DXVECTOR3& q) const;
  const PlaneClass& Plane(int i) const { return planes_[i]; }

 private:
  PlaneClass planes_[4];
};

// out := a x b through copies of both, so out may be a or b.
void MatrixMultiplySafe(const D3DXMATRIX& a, const D3DXMATRIX& b, D3DXMATRIX& out);
// out := a x b straight through the D3DX product (out must not alias).
void MatrixMultiplyD3DX(const D3DXMATRIX& a, const D3DXMATRIX& b, D3DXMATRIX& out);
