// Cuts a low-poly mesh into the parts that lie in each sphere of a tree and
// keeps them in the model's collision cache: a ".cm2" model file next to the
// ".cm" with one geometry object per sphere (named by its BS name),
// positions relative to the sphere's centre, dated like the model, and an
// empty object "cm2_digest" whose second name is a digest of the source mesh
// and of the spheres' objects: a cache edited or cut from another mesh of
// the same date is cut again. The cache
// is written to a temporary file, read back and checked, dated, then renamed
// into place, so a cache that carries the model's date is always whole. A
// cache that cannot be written (a read-only data folder) leaves the meshes
// built in memory; the next start builds them again.
#pragma once
#include <cstdint>
#include <string>

class BSphereClass;
class MeshGeometryClass;

class BSMeshBuilderClass {
 public:
  void SetSourceDate(int32_t date) { sourceDate_ = date; }
  void SetCacheFileName(const std::string& name) { cacheFileName_ = name; }
  // Gives every child sphere of root (root itself when it has none) its part of the source mesh.
  void Build(BSphereClass* root, const MeshGeometryClass* source);
  // True when the cache is there, current, whole, names every sphere and
  // carries the digest of source and of its objects; the spheres then hold
  // its meshes. A cache refused is deleted.
  bool LoadFromCache(BSphereClass* root, const MeshGeometryClass* source);
  // The sphere's part of the source: the triangles with an edge meeting the sphere.
  static void BuildSphereMesh(BSphereClass* sphere, const MeshGeometryClass* source);

 private:
  std::string cacheFileName_;
  int32_t sourceDate_ = -1;
};

// Writes the spheres' meshes cut from source as a model file with their
// digest (through a temporary file that is checked, dated with date and
// renamed); false when it could not be written.
bool ExportBSphereGeometry(BSphereClass* root, const std::string& fileName, int32_t date,
                           const MeshGeometryClass* source);
