#include "render/RE_QuadsRenderer.h"

#include "core/Errors.h"
#include "core/RE_Swap.h"
#include "render/RE_RenderStates.h"

namespace {
constexpr int kRingSize = 4;
}

QuadBatchObject::QuadBatchObject(IDirect3DDevice9* device, uint32_t capacity) : device_(device), capacity_(capacity) {
  const UINT vbytes = capacity * 4 * sizeof(QuadVertex), ibytes = capacity * 6 * sizeof(uint16_t);
  CheckHR(device->CreateVertexBuffer(vbytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kQuadVertexFVF, D3DPOOL_SYSTEMMEM,
                                     &vb_, nullptr),
          "QuadBatchObject: CreateVertexBuffer", "mhl");
  CheckHR(device->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &ib_, nullptr),
          "QuadBatchObject: CreateIndexBuffer", "mhl");
  // Corners, texture coordinates and colour are preset; indices never change.
  static const QuadVertex corners[4] = {{-1, 1, 0, kQuadPresetColor, 0, 0},
                                        {1, 1, 0, kQuadPresetColor, 1, 0},
                                        {1, -1, 0, kQuadPresetColor, 1, 1},
                                        {-1, -1, 0, kQuadPresetColor, 0, 1}};
  void* p = nullptr;
  if (vb_->Lock(0, vbytes, &p, 0) == D3D_OK) {
    auto* v = static_cast<QuadVertex*>(p);
    for (uint32_t q = 0; q < capacity; ++q)
      for (int c = 0; c < 4; ++c) v[q * 4 + c] = corners[c];
    vb_->Unlock();
  }
  if (ib_->Lock(0, ibytes, &p, 0) == D3D_OK) {
    auto* ix = static_cast<uint16_t*>(p);
    static const uint16_t pattern[6] = {0, 1, 2, 2, 3, 0};
    for (uint32_t q = 0; q < capacity; ++q)
      for (int k = 0; k < 6; ++k) ix[q * 6 + k] = static_cast<uint16_t>(q * 4 + pattern[k]);
    ib_->Unlock();
  }
}

void QuadBatchObject::Free() {
  if (vb_) vb_->Release();
  if (ib_) ib_->Release();
  vb_ = nullptr;
  ib_ = nullptr;
  TEngineObject::Free();
}

QuadVertex* QuadBatchObject::LockVertices(uint32_t first, uint32_t n) {
  void* p = nullptr;
  if (vb_->Lock(first * sizeof(QuadVertex), n * sizeof(QuadVertex), &p, 0) != D3D_OK) return nullptr;
  return static_cast<QuadVertex*>(p);
}

void QuadBatchObject::UnlockVertices() { vb_->Unlock(); }

void QuadBatchObject::Draw(IDirect3DBaseTexture9* texture, QuadBlend blend) {
  if (primitives_ == 0) return;
  CachedSetTexture(0, texture);
  CachedSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  CachedSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  CachedSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  CachedSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  CachedSetPixelShader(nullptr);
  DeviceSetRenderState(D3DRS_LIGHTING, FALSE);
  DeviceSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  DeviceSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  DeviceSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  DeviceSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  DeviceSetRenderState(D3DRS_DESTBLEND, blend == QuadBlend::Alpha ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
  CachedSetFVF(kQuadVertexFVF);
  CachedSetStreamSource(0, vb_, sizeof(QuadVertex));
  device_->SetIndices(ib_);
  device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, primitives_ * 2, 0, primitives_);
  DeviceSetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  DeviceSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  DeviceSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  DeviceSetRenderState(D3DRS_LIGHTING, TRUE);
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
  for (int i = 0; i < kRingSize; ++i) ring_->Add(new QuadBatchObject(device, capacity_));
}

void QuadsRendererClass::CheckRO() {
  if (!current_) ReportError("QuadsRendererClass.CheckRO: ro = nil, CreateBufferFirst", "mhl");
}

void QuadsRendererClass::BeginFrame() {
  if (ring_) current_ = ring_->GetNext<QuadBatchObject>();
  CheckRO();
  if (current_) current_->SetPrimitiveCount(0);
}

void QuadsRendererClass::AddQuad(D3DCOLOR color, const D3DXMATRIX& matrix, float size) {
  CheckRO();
  if (!current_) return;
  const uint32_t prims = current_->PrimitiveCount();
  if (prims / 2 >= capacity_) return;
  const float h = size / 2;
  const D3DXVECTOR3 corners[4] = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
  QuadVertex* v = current_->LockVertices(prims * 2, 4);
  if (!v) return;
  for (int c = 0; c < 4; ++c) {
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &corners[c], &matrix);
    v[c].x = out.x;
    v[c].y = out.y;
    v[c].z = out.z;
    v[c].color = color;
  }
  current_->UnlockVertices();
  current_->SetPrimitiveCount(prims + 2);
}

void QuadsRendererClass::Render() {
  if (!current_) return;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  device_->SetTransform(D3DTS_WORLD, &identity);
  current_->Draw(texture_, blend_);
}
