/*
 * Keeps a mesh on the CPU as source vertices, a transformed copy of them and one index list for
 * both. LoadFromCM or SetVertexData fills the arrays, and GetTransformedData brings the copy up to
 * date from the owner's world matrix at most once per frame. The four vertex arrays must keep the
 * same length, since they are read with one shared index. Views hand out raw pointers into these
 * arrays, so they must not be kept across a call that reloads, clears or collapses the mesh.
 */
#include "scene/RE_MeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FrameCounter.h"

void MeshGeometryClass::Free() {
  Clear();
  indices_.clear();
  TEngineObject::Free();
}

void MeshGeometryClass::Clear() {
  indices_.clear();
  pos_.clear();
  srcPos_.clear();
  normals_.clear();
  srcNormals_.clear();
  loaded_ = false;
  // Stands for "not transformed yet", so the next UpdateTransformed of a loaded mesh does its
  // work.
  frame_ = UINT64_MAX;
  indicesInRange_ = true;
}

// Has to run again whenever the indices or the vertex count change. An empty list counts as in
// range.
void MeshGeometryClass::CheckIndices() {
  const size_t n = srcPos_.size();
  indicesInRange_ = std::all_of(indices_.begin(), indices_.end(), [n](uint32_t ix) { return ix < n; });
}

// The check uses the present vertices, so SetVertexData must come first; it also clears the index
// list.
void MeshGeometryClass::SetIndices(std::vector<uint32_t> indices) {
  indices_ = std::move(indices);
  CheckIndices();
}

// Moves the source alone; the transformed copy follows at the next transform that runs, which is
// in a later frame if this one is already done.
void MeshGeometryClass::MoveSourcePositions(const D3DXVECTOR3& offset) {
  for (D3DXVECTOR3& p : srcPos_) p += offset;
}

void MeshGeometryClass::UpdateTransformed(const D3DXMATRIX& m) {
  // At most one transform per rendered frame, whatever matrix a second caller passes.
  const uint64_t frame = RenderFrameNumber();
  if (frame == frame_ || !loaded_) return;
  D3DXMATRIX rotation = m;
  // Without the translation, normals are only turned and scaled; normalising below removes the
  // scale, so (0, 0, 1) scaled by 5 becomes (0, 0, 1) again.
  rotation._41 = rotation._42 = rotation._43 = 0;
  for (size_t i = 0; i < srcPos_.size(); ++i) {
    D3DXVec3TransformCoord(&pos_[i], &srcPos_[i], &m);
    D3DXVec3TransformCoord(&normals_[i], &srcNormals_[i], &rotation);
    D3DXVec3Normalize(&normals_[i], &normals_[i]);
  }
  frame_ = frame;
}

MeshGeometryClass::View MeshGeometryClass::GetTransformedData() {
  if (owner_) UpdateTransformed(owner_->WorldMatrix());
  return {pos_.data(), normals_.data(), indices_.data(), GetIndicesCount()};
}

MeshGeometryClass::View MeshGeometryClass::GetSourceData() const {
  return {srcPos_.data(), srcNormals_.data(), indices_.data(), GetIndicesCount()};
}

// Returns 0 on success and 1 on failure. An unknown object leaves the old mesh in place, while one
// without vertices leaves it empty.
int32_t MeshGeometryClass::LoadFromCM(const std::string& objectName, const CMTreeClass& tree) {
  const GeomObjStruct* g = tree.GetGeomobject(objectName);
  if (!g) return 1;
  Clear();
  if (g->vertices.empty()) return 1;
  srcPos_.reserve(g->vertices.size());
  srcNormals_.reserve(g->vertices.size());
  for (const CMVertex& v : g->vertices) {
    srcPos_.emplace_back(v.x, v.y, v.z);
    srcNormals_.emplace_back(v.nx, v.ny, v.nz);
  }
  // Gives the transformed arrays their full length, which UpdateTransformed relies on, and
  // model-space values until it runs.
  pos_ = srcPos_;
  normals_ = srcNormals_;
  // Per-material index groups in group order, else the object's own index list.
  if (g->materials) {
    // Groups are joined without an offset because their indices all refer to the object's one
    // vertex array.
    for (const CMMaterialStruct& m : *g->materials) indices_.insert(indices_.end(), m.indices.begin(), m.indices.end());
  } else {
    indices_ = g->indices;
  }
  CheckIndices();
  loaded_ = true;
  return 0;
}

// Measured from the model's origin, not from the middle of the mesh: a farthest vertex at (3, 4,
// 0) gives 5, and an empty mesh gives 0.
float MeshGeometryClass::GetMaxRadius() const {
  float best = 0;
  for (const D3DXVECTOR3& p : srcPos_) best = std::fmax(best, p.x * p.x + p.y * p.y + p.z * p.z);
  return std::sqrt(best);
}

// Removes dropped indices and then the vertices no index uses. Entries are dropped singly, so all
// three of a triangle must be marked or the later triangles would shift.
void MeshGeometryClass::Collapse() {
  const size_t vertexCount = srcPos_.size();
  if (vertexCount == 0 || indices_.empty()) return;
  // 1. Compaction: dropped entries go; an index naming no vertex is reported.
  std::vector<uint32_t> kept;
  kept.reserve(indices_.size());
  for (uint32_t ix : indices_) {
    if (ix == kMeshDropped) continue;
    if (ix >= vertexCount) {
      ReportError("MeshGeometryClass.Collapse: pindices[i] > verticesCount: " + std::to_string(ix), "mhl");
      // Nothing has been changed up to here, so the mesh stays as it was.
      return;
    }
    kept.push_back(ix);
  }
  // A mesh whose triangles were all dropped is empty.
  if (kept.empty()) {
    Clear();
    return;
  }
  indices_ = std::move(kept);
  // 2. Use marks.
  std::vector<uint8_t> used(vertexCount, 0);
  for (uint32_t ix : indices_) used[ix] = 1;
  // 3. Hole filling: the highest vertex in use moves into the lowest free slot.
  std::vector<uint32_t> moved(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i) moved[i] = static_cast<uint32_t>(i);
  size_t low = 0, high = vertexCount;
  for (;;) {
    while (low < vertexCount && used[low]) ++low;
    while (high > 0 && !used[high - 1]) --high;
    // Stops when no free slot lies below the highest vertex in use. With 0, 2 and 4 used out of
    // five, vertex 4 moves to slot 1, the search ends, and indices 0, 2, 4 become 0, 2, 1 with
    // three vertices left.
    if (low >= vertexCount || high == 0 || low >= high - 1) break;
    const size_t from = high - 1;
    srcPos_[low] = srcPos_[from];
    srcNormals_[low] = srcNormals_[from];
    used[low] = 1;
    used[from] = 0;
    moved[from] = static_cast<uint32_t>(low);
  }
  for (uint32_t& ix : indices_) ix = moved[ix];
  // 4. The vertex count is the first free slot.
  size_t count = 0;
  while (count < vertexCount && used[count]) ++count;
  srcPos_.resize(count);
  srcNormals_.resize(count);
  // The transformed arrays are only cut to length; the next transform that runs refills them from
  // the source.
  pos_.resize(count);
  normals_.resize(count);
  CheckIndices();
}

// Stops at the first problem, so one call reports at most one.
int32_t MeshGeometryClass::CheckForValid(const std::string& caller) {
  const size_t n = srcPos_.size();
  if (pos_.size() != n || normals_.size() != n || srcNormals_.size() != n) {
    ReportError("MeshGeometryClass.CheckForValid: verticesCount>0, but one of pointer is nill, " + name_ + ", " + caller,
                "mhl");
    return 0;
  }
  for (uint32_t ix : indices_)
    if (ix >= n) {
      ReportError("MeshGeometryClass.CheckForValid: : pindices[i]>=verticesCount, " + caller, "mhl");
      return 0;
    }
  return 0;
}

void MeshGeometryClass::SetVertexData(std::vector<D3DXVECTOR3> positions, std::vector<D3DXVECTOR3> srcPositions,
                                      std::vector<D3DXVECTOR3> normals, std::vector<D3DXVECTOR3> srcNormals) {
  // Arrays of unequal length are refused before Clear, so the old mesh survives.
  const size_t n = srcPositions.size();
  if (positions.size() != n || normals.size() != n || srcNormals.size() != n) {
    ReportError("MeshGeometryClass.SetVertexData: invalid data, " + name_, "mhl");
    return;
  }
  // Leaves loaded_ false, so UpdateTransformed returns early and the transformed positions given
  // here stay as they are.
  Clear();
  pos_ = std::move(positions);
  srcPos_ = std::move(srcPositions);
  normals_ = std::move(normals);
  srcNormals_ = std::move(srcNormals);
}

MeshGeometryClass* MeshGeometryClass::CreateCopy(TBaseRenderUnit* newOwner) const {
  auto* c = new MeshGeometryClass(newOwner, "_copy_" + name_);
  c->indices_ = indices_;
  c->pos_ = pos_;
  c->srcPos_ = srcPos_;
  c->normals_ = normals_;
  c->srcNormals_ = srcNormals_;
  c->loaded_ = loaded_;
  // A copy made after this frame's transform keeps the source's transformed vertices until the
  // next frame, even with another owner.
  c->frame_ = frame_;
  c->indicesInRange_ = indicesInRange_;
  return c;
}
