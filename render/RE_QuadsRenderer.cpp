/*
 * Streams quads into preset vertex buffers for drawing. CreateBuffers fills a ring of render
 * objects whose indices and texture coordinates stay fixed; BeginFrame must then pick one and
 * empty it before quads are added. AddQuad, or OpenQuads, PlaceQuad and CloseQuads used directly,
 * write just positions and colours behind the quads already there. The current material's
 * primitive count, two triangles a quad, is the single record of how full the batch is, and Render
 * draws that many.
 */
#include "render/RE_QuadsRenderer.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/RE_Swap.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"

namespace {
constexpr int kRingSize = 4;

// Additive families add the texture's colour; the alpha family blends by the
// texture's alpha times the client's.
constexpr int32_t kTechniqueAdditive = 60, kTechniqueAlpha = 80;
}  // namespace

TRenderObject* MakeQuadRO(uint32_t capacity, QuadBlend blend, const std::string& name) {
  auto* ro = new TRenderObject();
  ro->Init(D3DPOOL_SYSTEMMEM, kQuadSetStates, kQuadRestoreStates, RO_INDEXEDQUADS, 0, capacity, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  ro->SetName(name);
  // Corners, texture coordinates and colour are preset; indices never change.
  static const QuadVertex corners[4] = {{-1, 1, 0, kQuadPresetColor, 0, 0},
                                        {1, 1, 0, kQuadPresetColor, 1, 0},
                                        {1, -1, 0, kQuadPresetColor, 1, 1},
                                        {-1, -1, 0, kQuadPresetColor, 0, 1}};
  void* p = nullptr;
  if (ro->LockVertices(p, 0, capacity * 4, 0) == D3D_OK) {
    auto* v = static_cast<QuadVertex*>(p);
    for (uint32_t q = 0; q < capacity; ++q)
      for (int c = 0; c < 4; ++c) v[q * 4 + c] = corners[c];
    ro->UnlockVertices();
  }
  ROMaterialClass* m = ro->GetMaterial(0);
  if (m->LockIndices(p, capacity * 6) == D3D_OK) {
    auto* ix = static_cast<uint16_t*>(p);
    static const uint16_t pattern[6] = {0, 1, 2, 2, 3, 0};
    // Quad 1, for example, gets 4, 5, 6, 6, 7, 4. Indices are 16 bits wide, so the capacity can be
    // at most 16384 quads, whose last corner is 65535.
    for (uint32_t q = 0; q < capacity; ++q)
      for (int k = 0; k < 6; ++k) ix[q * 6 + k] = static_cast<uint16_t>(q * 4 + pattern[k]);
    m->UnlockIndices();
    // Draw passes the buffer's index range to the device, so it is brought up to date after the
    // indices are written.
    if (IIndexBuffer* ib = m->GetIB()) ib->UpdateMinMax();
  }
  m->SetTexturingTechnique(blend == QuadBlend::Alpha ? kTechniqueAlpha : kTechniqueAdditive);
  m->SetTwoSided(true);
  // Init set the count for full capacity; zero makes Draw skip the material until quads are added.
  m->SetPrimitiveCount(0);
  return ro;
}

QuadsRendererClass::QuadsRendererClass(uint32_t capacity, std::string textureName)
    : capacity_(capacity), textureName_(std::move(textureName)) {}

void QuadsRendererClass::Free() {
  if (ring_) {
    ring_->FreeObjects();
    ring_->FreeManager();
  }
  ring_ = nullptr;
  current_ = nullptr;
  TEngineObject::Free();
}

void QuadsRendererClass::CreateBuffers(IDirect3DDevice9* device) {
  if (!device) {
    ReportError("QuadsRendererClass.CreateBuffers: d3dd = nil", "mhl");
    return;
  }
  device_ = device;
  ring_ = new SwapManagerClass("quads");
  // blend_ is read here, so SetBlend has to come before CreateBuffers to affect the batches.
  for (int i = 0; i < kRingSize; ++i) ring_->Add(MakeQuadRO(capacity_, blend_, textureName_));
}

void QuadsRendererClass::CheckRO() {
  if (!current_) ReportError("QuadsRendererClass.CheckRO: ro = nil, CreateBufferFirst", "mhl");
}

uint32_t QuadsRendererClass::QuadCount() const {
  return current_ ? static_cast<uint32_t>(current_->GetMaterial(0)->GetPrimitiveCount()) / 2 : 0;
}

void QuadsRendererClass::BeginFrame() {
  if (ring_) current_ = ring_->GetNext<TRenderObject>();
  CheckRO();
  if (current_) current_->GetMaterial(0)->SetPrimitiveCount(0);
}

void QuadsRendererClass::AddQuad(D3DCOLOR color, const D3DXMATRIX& matrix, float size) {
  uint32_t n = 1;
  if (QuadVertex* v = OpenQuads(n)) {
    PlaceQuad(v, color, matrix, size);
    CloseQuads(1);
  }
}

QuadVertex* QuadsRendererClass::OpenQuads(uint32_t& n) {
  CheckRO();
  const uint32_t quads = QuadCount();
  // With a capacity of 100 and 98 quads in use, a request for 5 is cut to 2, and the lock below
  // covers vertices 392 to 399.
  n = current_ && quads < capacity_ ? std::min(n, capacity_ - quads) : 0;
  void* p = nullptr;
  if (n == 0 || current_->LockVertices(p, quads * 4, n * 4, 0) != D3D_OK || !p) {
    n = 0;
    return nullptr;
  }
  return static_cast<QuadVertex*>(p);
}

void QuadsRendererClass::CloseQuads(uint32_t written) {
  // Call this after an OpenQuads that returned vertices, with no more quads than the n it gave.
  current_->UnlockVertices();
  current_->GetMaterial(0)->AddPrimitiveCount(static_cast<int32_t>(2 * written));
}

void QuadsRendererClass::PlaceQuad(QuadVertex* v, D3DCOLOR color, const D3DXMATRIX& matrix, float size) {
  // The corners (-h, h), (h, h), (h, -h), (-h, -h) in the plane of the
  // matrix's first two rows, about its fourth, reckoned in double and rounded
  // once, as the general vector transform reckons them.
  const double h = size / 2;
  float c[3][4];
  for (int axis = 0; axis < 3; ++axis) {
    // A size of 2 under an unrotated matrix at (10, 0, 0) gives h = 1, x of 9, 11, 11, 9 and y of
    // 1, 1, -1, -1.
    const double r = h * matrix.m[0][axis], u = h * matrix.m[1][axis], at = matrix.m[3][axis];
    c[axis][0] = float(-r + u + at);
    c[axis][1] = float(r + u + at);
    c[axis][2] = float(r - u + at);
    c[axis][3] = float(-r - u + at);
  }
  for (int k = 0; k < 4; ++k) {
    v[k].x = c[0][k];
    v[k].y = c[1][k];
    v[k].z = c[2][k];
    v[k].color = color;
  }
}

void QuadsRendererClass::Render() {
  if (!current_) return;
  current_->GetMaterial(0)->SetStageTexture(0, texture_);
  D3DXMATRIX identity;
  device_->SetTransform(D3DTS_WORLD, &identity);
  current_->Draw();
}
