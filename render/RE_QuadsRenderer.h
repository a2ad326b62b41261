// Batches of textured quads, each placed by a matrix of its client, drawn
// through a ring of four quad render objects so consecutive runs fill
// different vertex buffers.
#pragma once
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "platform/d3d9.h"
#include "platform/d3dx9math.h"

class SwapManagerClass;
class TRenderObject;
class ITextureNode;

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

// Render-state flags of the quad render objects: depth test on, lighting
// and depth writes off while they draw; lighting and depth writes back on after.
constexpr uint64_t kQuadSetStates = 0x10029, kQuadRestoreStates = 0x14;

// A render object of capacity quads: preset corners (colour 80808080, texture
// coordinates) in a dynamic system-memory buffer, six fixed indices per quad,
// two-sided, no primitives yet.
TRenderObject* MakeQuadRO(uint32_t capacity, QuadBlend blend, const std::string& name);

class QuadsRendererClass : public TEngineObject {
 public:
  // The capacity in quads; the texture name names the batches' family.
  QuadsRendererClass(uint32_t capacity, std::string textureName);
  const char* ClassName() const override { return "QuadsRendererClass"; }
  void Free() override;

  // Keeps the device (none reports and ends the game) and makes the ring of
  // four quad render objects: capacity x 4 preset vertices in a dynamic
  // system-memory buffer, capacity x 6 preset indices.
  void CreateBuffers(IDirect3DDevice9* device);
  // The next render object of the ring becomes the current one, emptied.
  void BeginFrame();
  // Adds a quad of the size placed by the matrix; a full batch drops it.
  void AddQuad(D3DCOLOR color, const D3DXMATRIX& matrix, float size);
  // Many quads under one lock of the vertex buffer: OpenQuads gives room for
  // up to n more (fewer when the batch would be full; n is set to what it
  // gives) as their vertices, four a quad, which PlaceQuad fills; CloseQuads
  // then adds the first written of them. Null, with n 0, when there is no room.
  QuadVertex* OpenQuads(uint32_t& n);
  void CloseQuads(uint32_t written);
  // The quad's four corners, of the size placed by the matrix, and its colour.
  static void PlaceQuad(QuadVertex* v, D3DCOLOR color, const D3DXMATRIX& matrix, float size);
  void SetTexture(ITextureNode* texture) { texture_ = texture; }
  void SetBlend(QuadBlend b) { blend_ = b; }
  // Draws the current render object with the texture on its stage 0 and the
  // world transform at identity.
  void Render();
  // Reports and ends the game when there is no current render object.
  void CheckRO();

  TRenderObject* Current() const { return current_; }
  uint32_t QuadCount() const;
  const std::string& TextureName() const { return textureName_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  IDirect3DDevice9* device_ = nullptr;
  uint32_t capacity_;
  std::string textureName_;
  SwapManagerClass* ring_ = nullptr;
  TRenderObject* current_ = nullptr;
  ITextureNode* texture_ = nullptr;
  QuadBlend blend_ = QuadBlend::Additive;
};
