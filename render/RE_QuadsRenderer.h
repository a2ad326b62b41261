// Batches of textured quads, each placed by a matrix of its client, drawn
// through a ring of four quad batches so consecutive runs fill different
// vertex buffers.
#pragma once
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "platform/d3d9.h"
#include "platform/d3dx9math.h"

class SwapManagerClass;

// Vertex of the quad batches (position, diffuse colour, u and v).
struct QuadVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kQuadVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142
constexpr D3DCOLOR kQuadPresetColor = 0x80808080;

// How a batch is blended over the scene.
enum class QuadBlend : uint8_t { Additive, Alpha };

// One quad batch: capacity x 4 preset vertices in a dynamic system-memory
// buffer and capacity x 6 indices, filled from the front each frame.
class QuadBatchObject : public TEngineObject {
 public:
  QuadBatchObject(IDirect3DDevice9* device, uint32_t capacity);
  const char* ClassName() const override { return "QuadBatchObject"; }
  void Free() override;

  uint32_t PrimitiveCount() const { return primitives_; }
  void SetPrimitiveCount(uint32_t n) { primitives_ = n; }
  uint32_t Capacity() const { return capacity_; }
  // Locks n vertices from the first one; null when the lock fails.
  QuadVertex* LockVertices(uint32_t first, uint32_t n);
  void UnlockVertices();
  // Draws the filled quads with the texture on stage 0 and the blend.
  void Draw(IDirect3DBaseTexture9* texture, QuadBlend blend);

 private:
  IDirect3DDevice9* device_;
  uint32_t capacity_;
  uint32_t primitives_ = 0;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
};

class QuadsRendererClass : public TEngineObject {
 public:
  // The capacity in quads; the texture name names the batches' family.
  QuadsRendererClass(uint32_t capacity, std::string textureName);
  const char* ClassName() const override { return "QuadsRendererClass"; }
  void Free() override;

  // Keeps the device (none reports and ends the game) and makes the ring of four batches.
  void CreateBuffers(IDirect3DDevice9* device);
  // The next batch of the ring becomes the current one, emptied.
  void BeginFrame();
  // Adds a quad of the size placed by the matrix; a full batch drops it.
  void AddQuad(D3DCOLOR color, const D3DXMATRIX& matrix, float size);
  void SetTexture(IDirect3DBaseTexture9* texture) { texture_ = texture; }
  void SetBlend(QuadBlend b) { blend_ = b; }
  // Draws the current batch with the world transform at identity.
  void Render();
  // Reports and ends the game when there is no current batch.
  void CheckRO();

  QuadBatchObject* Current() const { return current_; }
  const std::string& TextureName() const { return textureName_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  IDirect3DDevice9* device_ = nullptr;
  uint32_t capacity_;
  std::string textureName_;
  SwapManagerClass* ring_ = nullptr;
  QuadBatchObject* current_ = nullptr;
  IDirect3DBaseTexture9* texture_ = nullptr;
  QuadBlend blend_ = QuadBlend::Additive;
};
