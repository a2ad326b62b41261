// The triangle mesh that collision works on: vertex positions and normals
// with a 32-bit index list, in two copies: the source copy in model space and
// the transformed copy in world space, recomputed at most once per rendered
// frame. The owner unit's world matrix places the mesh; the owner is
// borrowed, never owned.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"

class CMTreeClass;
class TBaseRenderUnit;

class MeshGeometryClass : public TEngineObject {
 public:
  MeshGeometryClass(TBaseRenderUnit* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  const char* ClassName() const override { return "MeshGeometryClass"; }
  void Free() override;

  // Transforms the source copy by the matrix, unless it was already done in
  // this rendered frame or the data did not come from a model.
  void UpdateTransformed(const D3DXMATRIX& m);
  // The transformed copy, refreshed first with the owner's world matrix.
  struct View {
    const D3DXVECTOR3* positions;
    const D3DXVECTOR3* normals;
    const uint32_t* indices;
    int32_t indexCount;
  };
  View GetTransformedData();
  View GetSourceData() const;
  // Fills the mesh from a model's geometry object: 0 on success, 1 when the
  // object is missing (nothing changes) or has no vertices.
  int32_t LoadFromCM(const std::string& objectName, const CMTreeClass& tree);
  float GetMaxRadius() const;
  // Drops triangles whose indices are kMeshDropped and the vertices nothing
  // names any more.
  void Collapse();
  int32_t GetVerticesCount() const { return static_cast<int32_t>(srcPos_.size()); }
  int32_t GetIndicesCount() const { return static_cast<int32_t>(indices_.size()); }
  // Reports ("mhl") an index that names no vertex; the result is always 0.
  int32_t CheckForValid(const std::string& caller);
  // Every index names a vertex: worked out whenever the index list or the
  // vertices change, so that readers of the triangles need not check each.
  bool IndicesInRange() const { return indicesInRange_; }
  // Takes the arrays over (equal sizes) and empties the index list; the
  // transformed copy is never recomputed.
  void SetVertexData(std::vector<D3DXVECTOR3> positions, std::vector<D3DXVECTOR3> srcPositions,
                     std::vector<D3DXVECTOR3> normals, std::vector<D3DXVECTOR3> srcNormals);
  // A copy owned by the new owner, named "_copy_" + name.
  MeshGeometryClass* CreateCopy(TBaseRenderUnit* newOwner) const;

  const std::vector<uint32_t>& Indices() const { return indices_; }
  // Takes the index list over, whatever it names (see IndicesInRange).
  void SetIndices(std::vector<uint32_t> indices);
  const std::vector<D3DXVECTOR3>& SourcePositions() const { return srcPos_; }
  // Moves the source positions by the offset.
  void MoveSourcePositions(const D3DXVECTOR3& offset);
  // Copies the source positions over the transformed ones.
  void ResetTransformedPositions() { pos_ = srcPos_; }
  const std::string& GetName() const { return name_; }
  TBaseRenderUnit* Owner() const { return owner_; }

  static constexpr uint32_t kMeshDropped = 0xFFFFFFFFu;

 private:
  void Clear();
  // Works IndicesInRange out again; every change of the indices or the vertex count ends with it.
  void CheckIndices();

  TBaseRenderUnit* owner_;
  std::vector<uint32_t> indices_;
  std::vector<D3DXVECTOR3> pos_, srcPos_, normals_, srcNormals_;
  bool loaded_ = false;
  bool indicesInRange_ = true;
  uint64_t frame_ = UINT64_MAX;
  std::string name_;
};
