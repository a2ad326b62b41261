/*
 * Makes a drawable object from a mesh geometry: Build packs the untransformed vertices through
 * WritePositionNormals into a write-only buffer and hands the indices to a single material.
 */
#include "scene/RE_MeshGeometryRO.h"

#include <cstdlib>
#include <cstring>

#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_MeshGeometry.h"

namespace {
constexpr DWORD kFVFPositionNormal = 18;
constexpr int32_t kUntexturedTechnique = 10;
}  // namespace

void WritePositionNormals(void* out, const D3DXVECTOR3* positions, const D3DXVECTOR3* normals, unsigned count) {
  auto* f = static_cast<float*>(out);
  for (unsigned i = 0; i < count; ++i) {
    // Six floats make one record of 24 bytes: record 2 has its position at float 12 and its normal
    // at float 15.
    std::memcpy(f + i * 6, &positions[i], 12);
    std::memcpy(f + i * 6 + 3, &normals[i], 12);
  }
}

TRenderObject* ROMeshGeometyFactory::Build(const MeshGeometryClass& mesh) const {
  const MeshGeometryClass::View src = mesh.GetSourceData();
  const auto n = static_cast<UINT>(mesh.GetVerticesCount());
  auto* ro = new TRenderObject();
  ro->Init(D3DPOOL_DEFAULT, 0, 0, 0, 0, 0, D3DUSAGE_WRITEONLY);
  ro->SetName(mesh.GetName());
  IVertexBuffer* vb = nullptr;
  BuffersManager().GetVB(n, kFVFPositionNormal, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, nullptr, vb);
  ro->SetVertexBuffer(vb);
  ro->VertexCount = n;
  ro->PrimitiveType = D3DPT_TRIANGLELIST;
  void* data = nullptr;
  // An empty mesh or a failed lock skips only the filling; the caller still gets a render object.
  if (n > 0 && ro->LockVertices(data, 0, n, 0) == D3D_OK && data) {
    WritePositionNormals(data, src.positions, src.normals, n);
    ro->UnlockVertices();
  }
  ROMaterialClass* m = ro->AddMaterial();
  CMFillIndices(m, src.indices, static_cast<uint32_t>(src.indexCount));
  // The random part is 0 to 0xFFFE, so it touches green and blue only and red stays 0xFF.
  if (white_) m->SetColors(0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0, 0);
  else m->SetColors(0xFF0000u | static_cast<DWORD>(std::rand() % 0xFFFF), 0x808080, 0x808080, 0, 0);
  m->SetTexturingTechnique(kUntexturedTechnique);
  return ro;
}
