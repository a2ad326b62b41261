// The render object that shows a mesh geometry (the low-poly display of the
// bounding-sphere tree): positions and normals, one untextured material.
#pragma once
#include "platform/d3dx9math.h"

class MeshGeometryClass;
class TRenderObject;

// Writes count (position, normal) records of FVF 18 into a locked buffer.
void WritePositionNormals(void* out, const D3DXVECTOR3* positions, const D3DXVECTOR3* normals, unsigned count);

class ROMeshGeometyFactory {
 public:
  // White: white colours; else a red of random shade with grey specular and ambient.
  void SetWhite(bool on) { white_ = on; }
  // A new render object of the geometry's source vertices and indices (the
  // caller owns it); vertex positions are written per frame by its user.
  TRenderObject* Build(const MeshGeometryClass& mesh) const;

 private:
  bool white_ = false;
};
